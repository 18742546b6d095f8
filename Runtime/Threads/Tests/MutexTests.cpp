/*
 * Checks from two threads that a held Mutex lets its owner in again and keeps others out, and that
 * the main thread is told apart from another.
 */
#include <gtest/gtest.h>
#include <thread>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadIdentity.h"

TEST(Mutex, IsRecursiveAndTryLockFailsFromAnotherThread)
{
    Mutex m;
    m.Lock();
    EXPECT_TRUE(m.TryLock()); // recursive on the owning thread
    // Undoes the TryLock alone: the first Lock still holds the mutex for the thread below.
    m.Unlock();
    bool otherGotIt = true, otherSawLocked = false;
    std::thread t([&] {
        otherGotIt = m.TryLock();
        otherSawLocked = m.IsLocked();
    });
    t.join();
    EXPECT_FALSE(otherGotIt);
    EXPECT_TRUE(otherSawLocked);
    m.Unlock();
    EXPECT_FALSE(m.IsLocked());
}

TEST(ThreadIdentity, MainThreadIsRecognisedOnlyOnMain)
{
    EXPECT_TRUE(CurrentThreadIsMainThread());
    bool onWorker = true;
    std::thread t([&] { onWorker = CurrentThreadIsMainThread(); });
    t.join();
    EXPECT_FALSE(onWorker);
}
