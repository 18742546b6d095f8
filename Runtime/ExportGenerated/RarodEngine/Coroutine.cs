using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // Frees its native record, unless it still runs, when the runtime finalizes it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine
    {
        internal IntPtr m_Ptr;

        Coroutine()
        {
        }

        ~Coroutine()
        {
            Release();
        }

        void Release()
        {
            ReleaseCoroutine();
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ReleaseCoroutine();
    }
}
