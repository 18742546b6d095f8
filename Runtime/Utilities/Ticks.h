#pragma once
// Clock ticks of the monotonic clock and their conversion to nanoseconds.
// On this machine a tick is one nanosecond (timebase 1/1).
#include <cstdint>

uint64_t CurrentTicks();
uint64_t TicksToNanoseconds(uint64_t ticks);
