#include "Runtime/Utilities/Ticks.h"
#include <ctime>

namespace
{
struct Timebase
{
    uint32_t numerator;
    uint32_t denominator;
};

// CLOCK_MONOTONIC counts nanoseconds.
const Timebase& GetTimebase()
{
    static const Timebase timebase = {1, 1};
    return timebase;
}
} // namespace

uint64_t CurrentTicks()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    const Timebase& tb = GetTimebase();
    // Wide product so that a timebase other than 1/1 cannot overflow.
    return uint64_t((unsigned __int128)ticks * tb.numerator / tb.denominator);
}
