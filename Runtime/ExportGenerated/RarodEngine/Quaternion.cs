using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // Laid out as the engine's Quaternionf: (x, y, z) the vector part, w the
    // scalar part. The rotation constructors, interpolations, inversion and
    // the Euler conversions are the engine's; results come back through the
    // leading out argument.
    [StructLayout(LayoutKind.Sequential)]
    public struct Quaternion
    {
        // The single-precision 180/pi and pi/180.
        const float kRadiansToDegrees = 57.2957802f;
        const float kDegreesToRadians = 0.0174532924f;

        public float x, y, z, w;

        // Not normalised.
        public Quaternion(float x, float y, float z, float w) { this.x = x; this.y = y; this.z = z; this.w = w; }

        public static Quaternion FromXYZW(float x, float y, float z, float w) { return new Quaternion(x, y, z, w); }

        public static Quaternion MakeIdentity() { return new Quaternion(0f, 0f, 0f, 1f); }

        // The angle in degrees; an axis of length at most 1e-6 gives the identity.
        public static Quaternion AngleAxis(float angle, Vector3 axis)
        {
            Quaternion result;
            INTERNAL_CALL_AngleAxis(out result, angle, ref axis);
            return result;
        }

        public static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            Quaternion result;
            INTERNAL_CALL_FromToRotation(out result, ref fromDirection, ref toDirection);
            return result;
        }

        public static Quaternion LookRotationUp(Vector3 forward)
        {
            Vector3 up = Vector3.UnitY;
            Quaternion result;
            INTERNAL_CALL_LookRotation(out result, ref forward, ref up);
            return result;
        }

        public static Quaternion Slerp(Quaternion from, Quaternion to, float t)
        {
            Quaternion result;
            INTERNAL_CALL_Slerp(out result, ref from, ref to, t);
            return result;
        }

        public static Quaternion Lerp(Quaternion from, Quaternion to, float t)
        {
            Quaternion result;
            INTERNAL_CALL_Lerp(out result, ref from, ref to, t);
            return result;
        }

        // The conjugate: exact for unit rotations only.
        public static Quaternion Inverse(Quaternion rotation)
        {
            Quaternion result;
            INTERNAL_CALL_Inverse(out result, ref rotation);
            return result;
        }

        public string ToText() { return TextFormatting.Format(MathTexts.FourComponentFormat, new object[] { x, y, z, w }); }
        public override string ToString() { return ToText(); }

        public Vector3 GetEulerDegrees() { return Internal_ToEulerRad(this) * kRadiansToDegrees; }
        public void AssignEulerDegrees(Vector3 degrees) { this = Internal_FromEulerRad(degrees * kDegreesToRadians); }

        public static Quaternion FromEulerDegrees(float x, float y, float z)
        {
            return Internal_FromEulerRad(new Vector3(x, y, z) * kDegreesToRadians);
        }
        public static Quaternion FromEulerVector(Vector3 degrees) { return Internal_FromEulerRad(degrees * kDegreesToRadians); }

        static Vector3 Internal_ToEulerRad(Quaternion rotation)
        {
            Vector3 result;
            INTERNAL_CALL_Internal_ToEulerRad(out result, ref rotation);
            return result;
        }

        static Quaternion Internal_FromEulerRad(Vector3 euler)
        {
            Quaternion result;
            INTERNAL_CALL_Internal_FromEulerRad(out result, ref euler);
            return result;
        }

        // The same mix as a Vector4 of the four components.
        public int HashCode() { return new Vector4(x, y, z, w).HashCode(); }
        public override int GetHashCode() { return HashCode(); }

        public bool EqualsBoxed(object other)
        {
            if (!(other is Quaternion))
                return false;
            Quaternion q = (Quaternion)other;
            return x.Equals(q.x) && y.Equals(q.y) && z.Equals(q.z) && w.Equals(q.w);
        }
        public override bool Equals(object other) { return EqualsBoxed(other); }

        // The Hamilton product lhs * rhs (rhs applied first); not normalised.
        public static Quaternion Multiply(Quaternion lhs, Quaternion rhs)
        {
            return new Quaternion(lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y,
                                  lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z,
                                  lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x,
                                  lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z);
        }

        // The rotation matrix of the rotation applied to the point, without
        // normalising the rotation first.
        public static Vector3 RotateVector(Quaternion rotation, Vector3 point)
        {
            float X = rotation.x * 2f;
            float Y = rotation.y * 2f;
            float Z = rotation.z * 2f;
            float xx = rotation.x * X;
            float yy = rotation.y * Y;
            float zz = rotation.z * Z;
            float xy = rotation.x * Y;
            float xz = rotation.x * Z;
            float yz = rotation.y * Z;
            float wx = rotation.w * X;
            float wy = rotation.w * Y;
            float wz = rotation.w * Z;
            Vector3 result;
            result.x = (1f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z;
            result.y = (xy + wz) * point.x + (1f - (xx + zz)) * point.y + (yz - wx) * point.z;
            result.z = (xz - wy) * point.x + (yz + wx) * point.y + (1f - (xx + yy)) * point.z;
            return result;
        }

        public static Quaternion operator *(Quaternion lhs, Quaternion rhs) { return Multiply(lhs, rhs); }
        public static Vector3 operator *(Quaternion rotation, Vector3 point) { return RotateVector(rotation, point); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AngleAxis(out Quaternion value, float angle, ref Vector3 axis);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_FromToRotation(out Quaternion value, ref Vector3 fromDirection, ref Vector3 toDirection);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookRotation(out Quaternion value, ref Vector3 forward, ref Vector3 upwards);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Slerp(out Quaternion value, ref Quaternion from, ref Quaternion to, float t);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Lerp(out Quaternion value, ref Quaternion from, ref Quaternion to, float t);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Inverse(out Quaternion value, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_ToEulerRad(out Vector3 value, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_FromEulerRad(out Quaternion value, ref Vector3 euler);
    }
}
