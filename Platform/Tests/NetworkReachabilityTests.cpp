/*
 * Checks how connection flags become the engine's reachability number: 0 for none, 1 for cellular,
 * 2 for any other usable connection. Each case goes through the plain conversion and then through
 * CurrentNetworkReachability with a replaced flags reader.
 */
#include <gtest/gtest.h>
#include "Platform/NetworkReachability.h"

TEST(NetworkReachability, TheEngineAnswerFollowsTheFlags)
{
    struct Case
    {
        bool read;
        uint32_t flags;
        int expected;
    };
    const uint32_t reachable = kReachabilityReachable, required = kReachabilityConnectionRequired,
                   cellular = kReachabilityIsWWAN;
    const Case cases[] = {
        {false, reachable, 0},
        {true, 0, 0},
        {true, cellular, 0},
        {true, reachable, 2},
        {true, reachable | cellular, 1},
        {true, reachable | required, 0},
        {true, reachable | required | cellular, 1},
        {true, reachable | required | kReachabilityConnectionOnDemand, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(NetworkReachabilityFromFlags(c.read, c.flags), c.expected) << c.read << " " << c.flags;
        SetReachabilityFlagsReader([&](uint32_t& flags) {
            flags = c.flags;
            return c.read;
        });
        EXPECT_EQ(CurrentNetworkReachability(), c.expected) << c.flags;
    }
    // The reader above refers to the loop's case by reference, so it must be taken out before
    // anything else asks.
    SetReachabilityFlagsReader(nullptr);
    // The machine's interfaces: read, and never cellular or a required connection.
    uint32_t flags = 0xFFFFFFFF;
    // The flags start with all bits set, so a reader that left them untouched would fail the next
    // check.
    ASSERT_TRUE(ReadReachabilityFlags(flags));
    EXPECT_TRUE(flags == 0 || flags == kReachabilityReachable) << flags;
    EXPECT_EQ(CurrentNetworkReachability(), flags != 0 ? 2 : 0);
}
