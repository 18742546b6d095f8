using System.Runtime.CompilerServices;

namespace RarodEngine
{
    public sealed class iPhone
    {
        // The device generation code of the model this runs on.
        public static extern int generation { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
