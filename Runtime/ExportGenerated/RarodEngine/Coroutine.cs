using System.Runtime.CompilerServices;

namespace RarodEngine
{
    public sealed partial class Coroutine
    {
        Coroutine()
        {
        }

        ~Coroutine()
        {
            ReleaseCoroutine();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ReleaseCoroutine();
    }
}
