using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // A clip of curves over time; made empty here or loaded with the scene.
    public sealed class AnimationClip : Object
    {
        public AnimationClip()
        {
            Internal_CreateAnimationClip(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateAnimationClip(AnimationClip self);

        // The stop of the clip's range (not stop minus start).
        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float startTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float stopTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float frameRate { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Sets, or with a null curve removes, the curve of one property of the
        // component of the type at the path.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetCurve(string relativePath, Type type, string propertyName, AnimationCurve curve);

        public void MakeQuaternionsContinuous()
        {
            INTERNAL_CALL_EnsureQuaternionContinuity(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_EnsureQuaternionContinuity(AnimationClip self);

        public void RemoveAllCurves()
        {
            INTERNAL_CALL_ClearCurves(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearCurves(AnimationClip self);

        public extern WrapMode wrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddEvent(AnimationEvent evt);

        public Bounds ReadLocalBounds()
        {
            Bounds value = new Bounds();
            INTERNAL_get_localBounds(out value);
            return value;
        }

        public void WriteLocalBounds(Bounds value)
        {
            INTERNAL_set_localBounds(ref value);
        }

        public Bounds localBounds { get { return ReadLocalBounds(); } set { WriteLocalBounds(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localBounds(ref Bounds value);
    }

    // An event of a clip: the engine's event record and whether this object
    // owns it. Events handed to scripts by the engine own their record.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationEvent
    {
        internal IntPtr m_Ptr;
        internal int m_Owner;

        ~AnimationEvent()
        {
            Release();
        }

        void Release()
        {
            if (m_Owner != 0)
                Destroy();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Destroy();
    }
}
