/*
 * Folds the monotonic clock's seconds and nanoseconds into one 64-bit count, widening before the
 * multiply.
 */
#include "Runtime/Utilities/Ticks.h"
#include <ctime>

uint64_t CurrentTicks()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    // CLOCK_MONOTONIC counts nanoseconds.
    return ticks;
}
