#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "Runtime/Threads/WakeupSignal.h"

namespace
{
// Far longer than any test may take: a sleep that ends on its own here is a
// lost wake, and the test's time limit reports it.
const double kForever = 3600.0;
} // namespace

TEST(WakeupSignal, AWakeEndsASleepAndIsNeverLost)
{
    WakeupSignal signal;
    // The wake may come before the sleeper sleeps or while it does: either
    // way the sleep ends, and only through the wake.
    for (int round = 0; round < 200; ++round)
    {
        std::atomic<bool> read{false};
        uint64_t seen = 0, after = 0;
        std::thread sleeper([&] {
            seen = signal.Generation();
            read = true;
            signal.SleepUnlessWoken(seen, kForever);
            after = signal.Generation();
        });
        while (!read)
            std::this_thread::yield();
        signal.Wake();
        sleeper.join();
        ASSERT_NE(after, seen) << "round " << round;
    }
}

TEST(WakeupSignal, AnOldGenerationOrNoTimeDoesNotSleep)
{
    WakeupSignal signal;
    const uint64_t before = signal.Generation();
    signal.Wake();
    EXPECT_EQ(signal.Generation(), before + 1);
    signal.SleepUnlessWoken(before, kForever); // woken since `before` was read
    const uint64_t now = signal.Generation();
    signal.SleepUnlessWoken(now, 0.0);
    signal.SleepUnlessWoken(now, -1.0);
    EXPECT_EQ(signal.Generation(), now);
}
