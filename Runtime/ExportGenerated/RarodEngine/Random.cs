using System.Runtime.CompilerServices;

namespace RarodEngine
{
    // Draws from the engine's one random generator.
    public sealed class Random
    {
        // A whole number from [min, max): max is never returned; equal bounds
        // give min without a draw, and min > max draws from (max, min].
        public static int RangeInt(int min, int max) { return RandomRangeInt(min, max); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int RandomRangeInt(int min, int max);
    }
}
