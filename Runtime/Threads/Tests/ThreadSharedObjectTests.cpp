/*
 * Checks that an object shared by several threads is destroyed once, by the release that takes its
 * count to zero.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/Threads/ThreadSharedObject.h"

namespace
{
std::atomic<int> g_Destroyed{0};

struct Shared : ThreadSharedObject
{
    ~Shared() override { ++g_Destroyed; }
};
} // namespace

TEST(ThreadSharedObject, TheLastOfManyHoldersOnManyThreadsDestroysItOnce)
{
    g_Destroyed = 0;
    Shared* shared = new Shared();
    EXPECT_EQ(shared->RefCount(), 1);
    const int kThreads = 4, kHolds = 10000;
    // Adds 40,000 holds to the one from creation. Four threads drop 10,000 each, which leaves
    // exactly 1 for the final Release.
    for (int i = 0; i < kThreads * kHolds; ++i)
        shared->Retain();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [shared]
            {
                for (int i = 0; i < kHolds; ++i)
                    shared->Release();
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(g_Destroyed, 0);
    EXPECT_EQ(shared->RefCount(), 1);
    shared->Release();
    EXPECT_EQ(g_Destroyed, 1);
}
