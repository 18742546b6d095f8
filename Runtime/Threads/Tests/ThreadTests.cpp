/*
 * Exercises Thread, the list of live engine threads, Semaphore, SemaphoreLock and the sleep
 * conversion. Small thread functions receive a record or owner object as their data pointer and
 * report through its atomics, while a log callback collects messages for the fixture's tests. The
 * two death tests run their bodies in a child process, because a bad write or a stuck thread there
 * ends the process.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::vector<std::pair<std::string, int>> g_ThreadReports;
void RecordReport(const std::string& message, const std::string&, int logType)
{
    g_ThreadReports.push_back({message, logType});
}

class ThreadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_ThreadReports.clear();
        SetLogMessageCallback(&RecordReport, false);
    }
    void TearDown() override { SetLogMessageCallback(nullptr, false); }
};

struct RunRecord
{
    std::atomic<bool> ranOffMain{false};
    std::atomic<int> calls{0};
};

int RecordRun(void* data)
{
    RunRecord* r = static_cast<RunRecord*>(data);
    r->ranOffMain = !CurrentThreadIsMainThread();
    r->calls++;
    return 0;
}

// The function gets the owner, not just the Thread, so it can both poll the quit flag and leave
// its answer where the test reads it.
struct PollingOwner
{
    Thread thread;
    std::atomic<bool> sawQuit{false};
};

int PollUntilQuit(void* data)
{
    PollingOwner* owner = static_cast<PollingOwner*>(data);
    while (!owner->thread.IsQuitSignaled())
        SleepSeconds(0.001);
    owner->sawQuit = true;
    return 0;
}
// Kept apart from the Thread it points to, because sawQuit is read after the Thread has been
// destroyed.
struct Watched
{
    Thread* thread = nullptr;
    std::atomic<bool> sawQuit{false};
};

int WatchUntilQuit(void* data)
{
    Watched* w = static_cast<Watched*>(data);
    while (!w->thread->IsQuitSignaled())
        SleepSeconds(0.001);
    w->sawQuit = true;
    return 0;
}
} // namespace

TEST_F(ThreadTest, RunsTheFunctionOnItsOwnThreadAndJoins)
{
    RunRecord record;
    Thread thread;
    EXPECT_EQ(thread.GetPriority(), Thread::kNormalPriority);
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start(&RecordRun, &record));
    // No quit is requested, so IsQuitSignaled must still be false afterwards.
    thread.WaitUntilFinished(false);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_EQ(record.calls, 1);
    EXPECT_TRUE(record.ranOffMain);

    // The object can start another thread once joined.
    ASSERT_TRUE(thread.Start(&RecordRun, &record, 256 * 1024, 1));
    EXPECT_EQ(thread.GetProcessor(), 1);
    // RecordRun ignores a quit request, so the count reaches 2 whether or not it has finished by
    // now.
    thread.WaitUntilFinished(true);
    EXPECT_EQ(record.calls, 2);
    EXPECT_TRUE(g_ThreadReports.empty());
}

TEST_F(ThreadTest, WaitUntilFinishedAsksTheThreadToQuit)
{
    PollingOwner owner;
    ASSERT_TRUE(owner.thread.Start(&PollUntilQuit, &owner));
    owner.thread.WaitUntilFinished(true);
    EXPECT_TRUE(owner.sawQuit);
    EXPECT_FALSE(owner.thread.IsRunning());
    EXPECT_TRUE(g_ThreadReports.empty());
}

TEST_F(ThreadTest, DestroyingAnUnjoinedThreadReportsItsNameAndJoins)
{
    RunRecord record;
    {
        Thread finished;
        finished.SetName("Finisher");
        ASSERT_TRUE(finished.Start(&RecordRun, &record));
        // Waiting for the running flag does not join: the thread still has to be collected, so the
        // destructor reports it.
        while (finished.IsRunning())
            SleepSeconds(0.001);
    } // finished but never joined
    ASSERT_EQ(g_ThreadReports.size(), 1u);
    EXPECT_EQ(g_ThreadReports[0].first, "***Thread 'Finisher' was not cleaned up!***");
    EXPECT_EQ(g_ThreadReports[0].second, kLogTypeError);

    // Still running: reported, then asked to quit and joined before the
    // memory goes away.
    Watched watched;
    {
        Thread poller;
        watched.thread = &poller;
        poller.SetName("Poller");
        ASSERT_TRUE(poller.Start(&WatchUntilQuit, &watched));
    }
    ASSERT_EQ(g_ThreadReports.size(), 2u);
    EXPECT_EQ(g_ThreadReports[1].first, "***Thread 'Poller' was not cleaned up!***");
    // Set by the thread after it saw the request, so true here shows that the destructor both
    // signalled and joined.
    EXPECT_TRUE(watched.sawQuit);
    {
        Thread neverStarted;
    }
    EXPECT_EQ(g_ThreadReports.size(), 2u); // a never-started thread is quiet
}

// Never looks at its quit request, and allocates all the while: memory
// released under it would not go unnoticed.
int AllocateForEver(void*)
{
    for (;;)
    {
        delete new std::string(64, 'x');
        SleepSeconds(0.001);
    }
}

// Blocks until its semaphore is signalled, so the test chooses when each thread leaves the list.
int WaitForRelease(void* data)
{
    static_cast<Semaphore*>(data)->WaitForSignal();
    return 0;
}

// A thread leaving the live list touches no other thread's object: one
// started before it and one after it end while the object of a thread
// between them is read-only (the old list wrote the neighbours' links into
// it, and into freed memory once that owner had joined and deleted it).
TEST(ThreadLiveList, AThreadLeavingWritesIntoNoOtherThread)
{
    // The threadsafe style runs the test binary afresh for the child, so threads of this process
    // cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The held Thread has a page to itself, read-only while its neighbours leave: a write into it
    // would fault and the child would not exit with 0. The page is made writable again before
    // releaseHeld is signalled, because the held thread writes to its own object as it ends. The
    // counts go to stderr, which the pattern is matched against.
    EXPECT_EXIT(
        {
            const size_t page = size_t(sysconf(_SC_PAGESIZE));
            void* memory = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            Semaphore releaseFirst;
            Semaphore releaseHeld;
            Semaphore releaseLast;
            Thread first;
            first.Start(&WaitForRelease, &releaseFirst);
            Thread* held = new (memory) Thread;
            held->Start(&WaitForRelease, &releaseHeld);
            Thread last;
            last.Start(&WaitForRelease, &releaseLast);
            mprotect(memory, page, PROT_READ);
            releaseFirst.Signal();
            releaseLast.Signal();
            first.WaitUntilFinished(false);
            last.WaitUntilFinished(false);
            const int running = RunningEngineThreadCount();
            mprotect(memory, page, PROT_READ | PROT_WRITE);
            releaseHeld.Signal();
            held->WaitUntilFinished(false);
            held->~Thread();
            munmap(memory, page);
            std::fprintf(stderr, "running %d then %d\n", running, RunningEngineThreadCount());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^running 1 then 0\n$");
}

TEST(EngineThreadStop, AStopThatNeverEndsIsNamedAndTheProcessLeavesWithTheWayOutsCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // AllocateForEver never returns, so the owner's callback blocks in its join. Exit code 7 shows
    // that StopEngineThreads ended the process, since a return from it would reach the exit with
    // 0. Standard output is redirected to standard error, the stream the death test matches.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            static Thread stuck;
            stuck.SetName("RarodStuck");
            stuck.Start(&AllocateForEver, nullptr);
            AddEngineThreadOwner(kStopOtherThreads, "the stuck thread",
                                 [](void* thread) { static_cast<Thread*>(thread)->WaitUntilFinished(true); }, &stuck);
            SetEngineWayOutExitCode(7);
            StopEngineThreads(0.1, 0.5);
            std::_Exit(0);
        },
        testing::ExitedWithCode(7),
        "The engine thread 'the stuck thread' did not stop in time: the engine's memory is left to the process's exit");
}

TEST(ThreadPriority, LevelsMapOntoThePolicyRange)
{
    struct Case
    {
        int level, expected;
    };
    // Default 50 within 1..99.
    const Case cases[] = {{4, 99}, {2, 50}, {1, 25}, {3, 1}, {0, 1}, {7, 1}};
    // Level 1 is halfway between minimum and default: 1 + (50 - 1) / 2 = 25. Levels 4 and 2 give
    // the maximum and the default; 0, 3 and 7 fall to the minimum.
    for (Case c : cases)
        EXPECT_EQ(ThreadPriorityForLevel(c.level, 50, 1, 99), c.expected) << c.level;
    // The halfway step is measured from the minimum, also in a range that starts below zero: -20 +
    // (0 + 20) / 2 = -10.
    EXPECT_EQ(ThreadPriorityForLevel(1, 0, -20, 19), -10);
    EXPECT_EQ(ThreadPriorityForLevel(1, 4, 1, 99), 2); // (4 - 1) / 2 truncates
}

TEST_F(ThreadTest, ChangePriorityIsStoredAndAppliedQuietly)
{
    PollingOwner owner;
    owner.thread.ChangePriority(Thread::kLowPriority); // before start: stored only
    EXPECT_EQ(owner.thread.GetPriority(), Thread::kLowPriority);
    ASSERT_TRUE(owner.thread.Start(&PollUntilQuit, &owner));
    owner.thread.ChangePriority(3);
    owner.thread.ChangePriority(Thread::kHighPriority);
    owner.thread.ChangePriority(Thread::kNormalPriority);
    EXPECT_EQ(owner.thread.GetPriority(), Thread::kNormalPriority);
    owner.thread.WaitUntilFinished(true);
    EXPECT_TRUE(g_ThreadReports.empty());
}

TEST(SleepSeconds, SplitsIntoSecondsAndNanoseconds)
{
    struct Case
    {
        double seconds;
        long sec, nsec;
    };
    // The fraction is cut to whole microseconds: 0.0000015 s is 1.5 of them and becomes 1000 ns.
    // Negative values round the seconds down and keep the nanoseconds positive: -0.5 is -1 s plus
    // 500000000 ns.
    const Case cases[] = {
        {1.5, 1, 500000000},      {0.0, 0, 0},       {0.000001, 0, 1000}, {0.0000015, 0, 1000},
        {2.25, 2, 250000000},     {-0.5, -1, 500000000},
        // Single precision rounds 32.9999985 up to 33: the remainder borrows a second.
        {32.9999985, 32, 999999000},
    };
    for (Case c : cases)
    {
        timespec ts = SleepSecondsToTimespec(c.seconds);
        EXPECT_EQ(long(ts.tv_sec), c.sec) << c.seconds;
        EXPECT_EQ(ts.tv_nsec, c.nsec) << c.seconds;
    }
    SleepSeconds(-1.0); // returns at once
    SleepSeconds(0.0005);
}

TEST(Semaphore, SignalsAreCountedAndWakeWaiters)
{
    Semaphore sem;
    sem.Signal();
    sem.Signal();
    sem.WaitForSignal(); // already signalled: no block
    sem.WaitForSignal();

    std::atomic<int> consumed{0};
    std::thread consumer([&] {
        for (int i = 0; i < 1000; ++i)
        {
            sem.WaitForSignal();
            consumed++;
        }
    });
    // One signal for each wait. A lost signal would leave the consumer blocked and show as a hang
    // in the join, not as a wrong count.
    for (int i = 0; i < 1000; ++i)
        sem.Signal();
    consumer.join();
    EXPECT_EQ(consumed, 1000);
}

TEST(SemaphoreLock, ExcludesOtherThreads)
{
    SemaphoreLock lock;
    long counter = 0; // plain: only the lock protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                lock.Acquire();
                ++counter;
                lock.Release();
            }
        });
    for (std::thread& t : threads)
        t.join();
    // 4 threads * 20000 rounds; increments lost to two threads inside the lock at once would leave
    // it lower.
    EXPECT_EQ(counter, 80000);
}
