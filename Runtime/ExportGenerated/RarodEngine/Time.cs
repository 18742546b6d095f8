using System.Runtime.CompilerServices;

namespace RarodEngine
{
    // The engine's clock, in seconds.
    public sealed class Time
    {
        // The frame time as a float: its resolution coarsens as the run grows long.
        public static extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float deltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float realtimeSinceStartup { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
