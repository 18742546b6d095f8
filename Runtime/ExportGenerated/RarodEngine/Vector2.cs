using System;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // Laid out as the engine's Vector2f: internal calls read and write it in place.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2
    {
        // The square of the single-precision 1e-5.
        internal const float kSquaredEpsilon = 9.99999944e-11f;

        public float x, y;

        public Vector2(float x, float y) { this.x = x; this.y = y; }

        public static Vector2 FromXY(float x, float y) { return new Vector2(x, y); }

        public float GetComponentAt(int index)
        {
            switch (index)
            {
                case 0: return x;
                case 1: return y;
                default: throw new IndexOutOfRangeException("Invalid Vector2 index!");
            }
        }

        public float this[int index] { get { return GetComponentAt(index); } }

        public static Vector2 MultiplyComponents(Vector2 a, Vector2 b) { return new Vector2(a.x * b.x, a.y * b.y); }

        public string ToText() { return TextFormatting.Format("({0:F1}, {1:F1})", new object[] { x, y }); }
        public override string ToString() { return ToText(); }

        public int HashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2); }
        public override int GetHashCode() { return HashCode(); }

        public bool EqualsBoxed(object other)
        {
            if (!(other is Vector2))
                return false;
            Vector2 v = (Vector2)other;
            return x.Equals(v.x) && y.Equals(v.y);
        }
        public override bool Equals(object other) { return EqualsBoxed(other); }

        public float Length() { return Mathf.Sqrt(x * x + y * y); }
        public float SquaredLength() { return x * x + y * y; }
        public static float DistanceBetween(Vector2 a, Vector2 b) { return Subtract(a, b).Length(); }
        public static float SquaredLengthOf(Vector2 v) { return v.x * v.x + v.y * v.y; }

        public static Vector2 AllZeros { get { return new Vector2(0f, 0f); } }

        public static Vector2 Add(Vector2 a, Vector2 b) { return new Vector2(a.x + b.x, a.y + b.y); }
        public static Vector2 Subtract(Vector2 a, Vector2 b) { return new Vector2(a.x - b.x, a.y - b.y); }
        public static Vector2 Negate(Vector2 v) { return new Vector2(-v.x, -v.y); }
        public static Vector2 MultiplyScalar(Vector2 v, float s) { return new Vector2(v.x * s, v.y * s); }

        public static bool NearlyEqual(Vector2 a, Vector2 b) { return SquaredLengthOf(Subtract(a, b)) < kSquaredEpsilon; }

        public Vector3 ToVector3() { return new Vector3(x, y, 0f); }

        public static Vector2 operator +(Vector2 a, Vector2 b) { return Add(a, b); }
        public static Vector2 operator -(Vector2 a, Vector2 b) { return Subtract(a, b); }
        public static Vector2 operator -(Vector2 v) { return Negate(v); }
        public static Vector2 operator *(Vector2 v, float s) { return MultiplyScalar(v, s); }
        public static Vector2 operator *(float s, Vector2 v) { return MultiplyScalar(v, s); }
        public static bool operator ==(Vector2 a, Vector2 b) { return NearlyEqual(a, b); }
        // The language wants the pair; for a NaN difference neither holds.
        public static bool operator !=(Vector2 a, Vector2 b) { return SquaredLengthOf(Subtract(a, b)) >= kSquaredEpsilon; }
        public static implicit operator Vector3(Vector2 v) { return v.ToVector3(); }
    }
}
