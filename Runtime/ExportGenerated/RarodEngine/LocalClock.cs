using System;

namespace RarodEngine
{
    public sealed class LocalClock
    {
        public static DateTime Now() { return DateTime.Now; }
    }
}
