using System.Runtime.CompilerServices;

namespace RarodEngine
{
    // The device's facts as the phone platform numbers them.
    public sealed class iPhone
    {
        // The device generation from the model identifier; cached by the
        // engine after the first call.
        public static extern int generation { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
