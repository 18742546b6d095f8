using System;

namespace RarodEngine
{
    public sealed class LocalClock
    {
        // Tests pin the clock to a fixed time; 0 ticks is the wall clock.
        static long s_PinnedTicks;

        public static DateTime Now() { return s_PinnedTicks != 0 ? new DateTime(s_PinnedTicks) : DateTime.Now; }

        internal static void PinTicks(long ticks) { s_PinnedTicks = ticks; }
    }
}
