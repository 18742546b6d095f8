using System;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // Laid out as the engine's Vector3f: internal calls read and write it in place.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3
    {
        // The single-precision 1e-5: shorter vectors have no direction.
        internal const float kEpsilon = 9.99999975e-06f;

        public float x, y, z;

        public Vector3(float x, float y, float z) { this.x = x; this.y = y; this.z = z; }
        public Vector3(float x, float y) { this.x = x; this.y = y; z = 0f; }

        public static Vector3 FromXYZ(float x, float y, float z) { return new Vector3(x, y, z); }
        public static Vector3 FromXY(float x, float y) { return new Vector3(x, y); }

        public static Vector3 InterpolateClamped(Vector3 a, Vector3 b, float t)
        {
            t = Mathf.ClampUnit(t);
            return new Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
        }

        public float GetComponentAt(int index)
        {
            switch (index)
            {
                case 0: return x;
                case 1: return y;
                case 2: return z;
                default: throw new IndexOutOfRangeException(MathTexts.ComponentIndexMessage);
            }
        }

        public float this[int index] { get { return GetComponentAt(index); } }

        public int HashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2); }
        public override int GetHashCode() { return HashCode(); }

        public bool EqualsBoxed(object other)
        {
            if (!(other is Vector3))
                return false;
            Vector3 v = (Vector3)other;
            return x.Equals(v.x) && y.Equals(v.y) && z.Equals(v.z);
        }
        public override bool Equals(object other) { return EqualsBoxed(other); }

        // A NaN length fails the test as well.
        public static Vector3 UnitOf(Vector3 v)
        {
            float length = LengthOf(v);
            if (length > kEpsilon)
                return DivideScalar(v, length);
            return AllZeros;
        }
        public Vector3 ToUnit() { return UnitOf(this); }

        public string ToText() { return TextFormatting.Format("({0:F1}, {1:F1}, {2:F1})", new object[] { x, y, z }); }
        public override string ToString() { return ToText(); }

        public static float DistanceBetween(Vector3 a, Vector3 b) { return Mathf.Sqrt(SquaredLengthOf(Subtract(a, b))); }
        public static float LengthOf(Vector3 v) { return Mathf.Sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
        public static float SquaredLengthOf(Vector3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

        public static Vector3 AllZeros { get { return new Vector3(0f, 0f, 0f); } }
        public static Vector3 AllOnes { get { return new Vector3(1f, 1f, 1f); } }
        public static Vector3 UnitZ { get { return new Vector3(0f, 0f, 1f); } }
        public static Vector3 NegativeUnitZ { get { return new Vector3(0f, 0f, -1f); } }
        public static Vector3 UnitY { get { return new Vector3(0f, 1f, 0f); } }
        public static Vector3 NegativeUnitY { get { return new Vector3(0f, -1f, 0f); } }
        public static Vector3 NegativeUnitX { get { return new Vector3(-1f, 0f, 0f); } }
        public static Vector3 UnitX { get { return new Vector3(1f, 0f, 0f); } }

        public static Vector3 Add(Vector3 a, Vector3 b) { return new Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
        public static Vector3 Subtract(Vector3 a, Vector3 b) { return new Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
        public static Vector3 Negate(Vector3 v) { return new Vector3(-v.x, -v.y, -v.z); }
        public static Vector3 MultiplyScalar(Vector3 v, float s) { return new Vector3(v.x * s, v.y * s, v.z * s); }
        public static Vector3 DivideScalar(Vector3 v, float s) { return new Vector3(v.x / s, v.y / s, v.z / s); }

        // Written as the ordered test, so that a NaN difference gives false.
        public static bool NotNearlyEqual(Vector3 a, Vector3 b)
        {
            return SquaredLengthOf(Subtract(a, b)) >= Vector2.kSquaredEpsilon;
        }

        public static Vector3 operator +(Vector3 a, Vector3 b) { return Add(a, b); }
        public static Vector3 operator -(Vector3 a, Vector3 b) { return Subtract(a, b); }
        public static Vector3 operator -(Vector3 v) { return Negate(v); }
        public static Vector3 operator *(Vector3 v, float s) { return MultiplyScalar(v, s); }
        public static Vector3 operator *(float s, Vector3 v) { return MultiplyScalar(v, s); }
        public static Vector3 operator /(Vector3 v, float s) { return DivideScalar(v, s); }
        public static bool operator !=(Vector3 a, Vector3 b) { return NotNearlyEqual(a, b); }
        // The language wants the pair; for a NaN difference neither holds.
        public static bool operator ==(Vector3 a, Vector3 b) { return SquaredLengthOf(Subtract(a, b)) < Vector2.kSquaredEpsilon; }
    }
}
