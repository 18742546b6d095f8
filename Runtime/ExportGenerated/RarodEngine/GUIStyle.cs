using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // Wraps a native rectangle offset; the constructor makes the native record.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class RectOffset
    {
        [NonSerialized] internal IntPtr m_Ptr;

        public RectOffset() { Init(); }
        ~RectOffset() { Cleanup(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();

        public extern int left { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int right { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int top { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int bottom { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // Wraps a native GUI style; the constructor makes the native record.
    [StructLayout(LayoutKind.Sequential)]
    [Serializable]
    public class GUIStyle
    {
        [NonSerialized] internal IntPtr m_Ptr;

        public GUIStyle() { Init(); }
        ~GUIStyle() { Cleanup(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();

        // Called by the engine after it has read a style's fields.
        internal void Apply() { }

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
