using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // Wraps a native colour gradient; the constructor makes it with its
    // default keys, the finalizer frees it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Gradient
    {
        internal IntPtr m_Ptr;

        public Gradient() { Init(); }
        ~Gradient() { Cleanup(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
    }
}
