using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace RarodEngine
{
    // Translations test for World (anything else acts as Self); rotations
    // test for Self (anything else acts as World).
    public enum Space
    {
        World = 0,
        Self = 1
    }

    public class Transform : Component, IEnumerable
    {
        // Degrees to radians as a 32-bit float (bits 0x3C8EFA35); products
        // with it are formed in double precision.
        const float kDegreesToRadians = 0.0174532924f;

        public Transform()
        {
        }

        static float ToRadians(float degrees)
        {
            return (float)((double)degrees * (double)kDegreesToRadians);
        }

        public Vector3 GetPosition() { Vector3 v; INTERNAL_get_position(out v); return v; }
        public void SetPosition(Vector3 value) { INTERNAL_set_position(ref value); }
        public Vector3 GetLocalPosition() { Vector3 v; INTERNAL_get_localPosition(out v); return v; }
        public void SetLocalPosition(Vector3 value) { INTERNAL_set_localPosition(ref value); }

        public Vector3 GetEulerAngles() { return GetRotation().GetEulerDegrees(); }
        public void SetEulerAngles(Vector3 value) { SetRotation(Quaternion.FromEulerVector(value)); }
        public Vector3 GetLocalEulerAngles() { Vector3 v; INTERNAL_get_localEulerAngles(out v); return v; }
        public void SetLocalEulerAngles(Vector3 value) { INTERNAL_set_localEulerAngles(ref value); }

        public Vector3 GetRight() { return Quaternion.RotateVector(GetRotation(), Vector3.UnitX); }
        public void SetRight(Vector3 value) { SetRotation(Quaternion.FromToRotation(Vector3.UnitX, value)); }
        public Vector3 GetUp() { return Quaternion.RotateVector(GetRotation(), Vector3.UnitY); }
        public void SetUp(Vector3 value) { SetRotation(Quaternion.FromToRotation(Vector3.UnitY, value)); }
        public Vector3 GetForward() { return Quaternion.RotateVector(GetRotation(), Vector3.UnitZ); }
        public void SetForward(Vector3 value) { SetRotation(Quaternion.LookRotationUp(value)); }

        public Quaternion GetRotation() { Quaternion q; INTERNAL_get_rotation(out q); return q; }
        public void SetRotation(Quaternion value) { INTERNAL_set_rotation(ref value); }
        public Quaternion GetLocalRotation() { Quaternion q; INTERNAL_get_localRotation(out q); return q; }
        public void SetLocalRotation(Quaternion value) { INTERNAL_set_localRotation(ref value); }
        public Vector3 GetLocalScale() { Vector3 v; INTERNAL_get_localScale(out v); return v; }
        public void SetLocalScale(Vector3 value) { INTERNAL_set_localScale(ref value); }
        public Vector3 GetLossyScale() { Vector3 v; INTERNAL_get_lossyScale(out v); return v; }
        public Matrix4x4 GetWorldToLocalMatrix() { Matrix4x4 m; INTERNAL_get_worldToLocalMatrix(out m); return m; }
        public Matrix4x4 GetLocalToWorldMatrix() { Matrix4x4 m; INTERNAL_get_localToWorldMatrix(out m); return m; }

        public Vector3 TransformDirection(Vector3 direction)
        {
            Vector3 result;
            INTERNAL_CALL_TransformDirection(out result, this, ref direction);
            return result;
        }

        public Vector3 TransformDirectionXYZ(float x, float y, float z) { return TransformDirection(Vector3.FromXYZ(x, y, z)); }

        public Vector3 InverseTransformDirection(Vector3 direction)
        {
            Vector3 result;
            INTERNAL_CALL_InverseTransformDirection(out result, this, ref direction);
            return result;
        }

        public Vector3 InverseTransformDirectionXYZ(float x, float y, float z)
        {
            return InverseTransformDirection(Vector3.FromXYZ(x, y, z));
        }

        public Vector3 TransformPoint(Vector3 position)
        {
            Vector3 result;
            INTERNAL_CALL_TransformPoint(out result, this, ref position);
            return result;
        }

        public Vector3 TransformPointXYZ(float x, float y, float z) { return TransformPoint(Vector3.FromXYZ(x, y, z)); }

        public Vector3 InverseTransformPoint(Vector3 position)
        {
            Vector3 result;
            INTERNAL_CALL_InverseTransformPoint(out result, this, ref position);
            return result;
        }

        public Vector3 InverseTransformPointXYZ(float x, float y, float z)
        {
            return InverseTransformPoint(Vector3.FromXYZ(x, y, z));
        }

        public Transform FindChild(string name) { return Find(name); }

        public IEnumerator GetEnumerator() { return new TransformChildEnumerator(this); }

        public void RotateAroundAxis(Vector3 axis, float angle) { INTERNAL_CALL_RotateAround(this, ref axis, angle); }
        public void RotateAroundLocalAxis(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundLocal(this, ref axis, angle); }
        internal void RotateAroundInternal(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundInternal(this, ref axis, angle); }

        // Translation.
        public void Translate(Vector3 translation) { TranslateRelative(translation, Space.Self); }

        public void TranslateRelative(Vector3 translation, Space relativeTo)
        {
            if (relativeTo == Space.World)
                SetPosition(GetPosition() + translation);
            else
                SetPosition(GetPosition() + TransformDirection(translation));
        }

        public void TranslateXYZ(float x, float y, float z) { TranslateXYZRelative(x, y, z, Space.Self); }

        public void TranslateXYZRelative(float x, float y, float z, Space relativeTo)
        {
            TranslateRelative(Vector3.FromXYZ(x, y, z), relativeTo);
        }

        public void TranslateAlongTransform(Vector3 translation, Transform relativeTo)
        {
            if (IsAlive(relativeTo))
                SetPosition(GetPosition() + relativeTo.TransformDirection(translation));
            else
                SetPosition(GetPosition() + translation);
        }

        public void TranslateXYZAlongTransform(float x, float y, float z, Transform relativeTo)
        {
            TranslateAlongTransform(Vector3.FromXYZ(x, y, z), relativeTo);
        }

        // Rotation.
        public void RotateEuler(Vector3 eulerAngles) { RotateEulerRelative(eulerAngles, Space.Self); }

        public void RotateEulerRelative(Vector3 eulerAngles, Space relativeTo)
        {
            Quaternion q = Quaternion.FromEulerDegrees(eulerAngles.x, eulerAngles.y, eulerAngles.z);
            if (relativeTo == Space.Self)
            {
                SetLocalRotation(Quaternion.Multiply(GetLocalRotation(), q));
            }
            else
            {
                Quaternion r = GetRotation();
                SetRotation(Quaternion.Multiply(r, Quaternion.Multiply(Quaternion.Multiply(Quaternion.Inverse(r), q), r)));
            }
        }

        public void RotateXYZ(float x, float y, float z) { RotateXYZRelative(x, y, z, Space.Self); }

        public void RotateXYZRelative(float x, float y, float z, Space relativeTo)
        {
            RotateEulerRelative(Vector3.FromXYZ(x, y, z), relativeTo);
        }

        public void RotateAxisAngle(Vector3 axis, float angle) { RotateAxisAngleRelative(axis, angle, Space.Self); }

        public void RotateAxisAngleRelative(Vector3 axis, float angle, Space relativeTo)
        {
            if (relativeTo == Space.Self)
                RotateAroundInternal(TransformDirection(axis), ToRadians(angle));
            else
                RotateAroundInternal(axis, ToRadians(angle));
        }

        public void RotateAboutPoint(Vector3 point, Vector3 axis, float angle)
        {
            Vector3 p = GetPosition();
            Quaternion q = Quaternion.AngleAxis(angle, axis);
            Vector3 d = Quaternion.RotateVector(q, p - point);
            SetPosition(point + d);
            RotateAroundInternal(axis, ToRadians(angle));
        }

        // Looking.
        public void LookAtTarget(Transform target) { LookAtTargetUp(target, Vector3.UnitY); }

        public void LookAtTargetUp(Transform target, Vector3 worldUp)
        {
            if (IsAlive(target))
                LookAtPointUp(target.GetPosition(), worldUp);
        }

        public void LookAtPointUp(Vector3 worldPosition, Vector3 worldUp) { INTERNAL_CALL_LookAt(this, ref worldPosition, ref worldUp); }

        public void LookAtPoint(Vector3 worldPosition)
        {
            Vector3 up = Vector3.UnitY;
            INTERNAL_CALL_LookAt(this, ref worldPosition, ref up);
        }

        public extern Transform parent
        {
            [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get;
            [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Transform root { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int childCount { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern bool hasChanged
        {
            [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get;
            [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] public extern void DetachChildren();
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] public extern Transform Find(string name);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsChildOf(Transform parent);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] public extern Transform GetChild(int index);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetChildCount();

        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_position(out Vector3 value);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_position(ref Vector3 value);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localPosition(out Vector3 value);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localPosition(ref Vector3 value);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localEulerAngles(out Vector3 value);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localEulerAngles(ref Vector3 value);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rotation(out Quaternion value);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_rotation(ref Quaternion value);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localRotation(out Quaternion value);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localRotation(ref Quaternion value);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localScale(out Vector3 value);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localScale(ref Vector3 value);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_lossyScale(out Vector3 value);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_worldToLocalMatrix(out Matrix4x4 value);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localToWorldMatrix(out Matrix4x4 value);

        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAroundInternal(Transform self, ref Vector3 axis, float angle);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAround(Transform self, ref Vector3 axis, float angle);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAroundLocal(Transform self, ref Vector3 axis, float angle);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookAt(Transform self, ref Vector3 worldPosition, ref Vector3 worldUp);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformDirection(out Vector3 result, Transform self, ref Vector3 direction);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformDirection(out Vector3 result, Transform self, ref Vector3 direction);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformPoint(out Vector3 result, Transform self, ref Vector3 position);
        [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformPoint(out Vector3 result, Transform self, ref Vector3 position);
    }

    // Reads the live child list at each step: no snapshot.
    public sealed class TransformChildEnumerator : IEnumerator
    {
        Transform m_Outer;
        int m_CurrentIndex = -1;

        internal TransformChildEnumerator(Transform outer)
        {
            m_Outer = outer;
        }

        public object Current
        {
            get { return m_Outer.GetChild(m_CurrentIndex); }
        }

        public bool MoveNext()
        {
            int count = m_Outer.childCount;
            return ++m_CurrentIndex < count;
        }

        public void Reset()
        {
            m_CurrentIndex = -1;
        }
    }
}
