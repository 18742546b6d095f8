/*
 * Measures elapsed time on a steady clock from the moment these statics were initialised, unless
 * an atomically stored replacement function is installed, which then answers instead.
 */
#include "Runtime/Utilities/SystemClock.h"
#include <atomic>
#include <chrono>

namespace
{
const std::chrono::steady_clock::time_point g_ProcessStart = std::chrono::steady_clock::now();
std::atomic<SecondsSinceStartupFunction> g_Clock{nullptr};
} // namespace

double SecondsSinceStartup()
{
    // Loaded once, so a concurrent reset to null cannot slip in between the test and the call.
    SecondsSinceStartupFunction clock = g_Clock.load(std::memory_order_acquire);
    if (clock != nullptr)
        return clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_ProcessStart).count();
}

void SetSecondsSinceStartupFunction(SecondsSinceStartupFunction clock)
{
    g_Clock.store(clock, std::memory_order_release);
}
