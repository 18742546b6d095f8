/*
 * Drives JobScheduler with real worker threads, and without any, and checks what its callers see:
 * job results, how often each job ran, refused groups and jobs, and the messages logged. A Work
 * object holds one slot per job index; Compute fills the slot on whichever thread runs the job,
 * and ExpectedResult repeats the arithmetic for comparison. As a rule a test opens a group, adds
 * jobs whose arguments point into the Work, completes the group and then reads the slots. The
 * fixture's tests share one list of logged messages, cleared before each of them.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::vector<std::string> g_SchedulerErrors;
void RecordSchedulerError(const std::string& message, const std::string&, int) { g_SchedulerErrors.push_back(message); }

class JobSchedulerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_SchedulerErrors.clear();
        SetLogMessageCallback(&RecordSchedulerError, false);
    }
    void TearDown() override { SetLogMessageCallback(nullptr, false); }
};

// Enough workers to run concurrently even on a small machine.
const int kWorkers = 4;

struct Work
{
    // The vectors get their full size here and are not resized, so the pointers into args and
    // results that go to AddJob stay valid until the Work is destroyed. It must therefore outlive
    // the jobs. Results start at -1, which lets a test see that a refused job wrote nothing.
    explicit Work(int n) : hits(size_t(n)), results(size_t(n), -1), args(size_t(n)) {}
    struct Arg
    {
        Work* work;
        int index;
    };
    std::vector<std::atomic<int>> hits;
    std::vector<int> results;
    std::vector<Arg> args;
    std::atomic<int> offMainThread{0};
};

int Compute(void* data)
{
    Work::Arg* arg = static_cast<Work::Arg*>(data);
    // Counted per index rather than as one total, so one job run twice and another skipped cannot
    // cancel out.
    arg->work->hits[size_t(arg->index)].fetch_add(1);
    if (!CurrentThreadIsMainThread())
        arg->work->offMainThread.fetch_add(1);
    // Unsigned, because the product overflows: uint32_t wraps modulo 2^32, where a signed int
    // would be undefined. Index 0 gives 12345 after the first round, index 1 gives 1103527590.
    uint32_t x = uint32_t(arg->index);
    for (int i = 0; i < 50; ++i) // a little work, so that workers overlap
        x = x * 1103515245u + 12345u;
    return int(x);
}

// 10,000 jobs spread over four groups that are open together.
void RunTenThousand(JobScheduler& scheduler, Work& work)
{
    const int kGroups = 4, kPerGroup = 2500;
    JobScheduler::JobGroupID groups[kGroups];
    for (int g = 0; g < kGroups; ++g)
    {
        groups[g] = scheduler.OpenJobGroup(kPerGroup);
        ASSERT_GE(groups[g], 0);
    }
    for (int i = 0; i < kPerGroup; ++i)
        for (int g = 0; g < kGroups; ++g)
        {
            // Each group owns a contiguous block of indices: group 2, job 7 is 2 * 2500 + 7 =
            // 5007. The outer loop runs over jobs, so the groups fill in turn rather than one
            // after another.
            int index = g * kPerGroup + i;
            work.args[size_t(index)] = {&work, index};
            ASSERT_TRUE(scheduler.AddJob(groups[g], &Compute, &work.args[size_t(index)], &work.results[size_t(index)]));
        }
    // Completed in the reverse of the opening order, so a scheduler that relied on first opened,
    // first completed would show up here.
    for (int g = kGroups - 1; g >= 0; --g)
        scheduler.CompleteJobGroup(groups[g]);
}

// Must stay the same arithmetic as Compute: 50 rounds on the index alone, so the value does not
// depend on thread or order.
int ExpectedResult(int index)
{
    uint32_t x = uint32_t(index);
    for (int i = 0; i < 50; ++i)
        x = x * 1103515245u + 12345u;
    return int(x);
}
} // namespace

TEST_F(JobSchedulerTest, TenThousandJobsOverFourGroupsRunExactlyOnce)
{
    Work work(10000);
    {
        JobScheduler scheduler(kWorkers, JobScheduler::kDefaultGroupCount);
        EXPECT_EQ(scheduler.GetWorkerCount(), kWorkers);
        RunTenThousand(scheduler, work);
        for (int i = 0; i < 10000; ++i)
        {
            ASSERT_EQ(work.hits[size_t(i)].load(), 1) << i;
            ASSERT_EQ(work.results[size_t(i)], ExpectedResult(i)) << i;
        }
        // The groups are free again: the same again in the same scheduler.
        Work again(10000);
        RunTenThousand(scheduler, again);
        EXPECT_EQ(again.results, work.results);
    }
    EXPECT_TRUE(g_SchedulerErrors.empty());
}

TEST_F(JobSchedulerTest, WithoutWorkersJobsRunInlineWithTheSameResults)
{
    Work threaded(10000);
    {
        JobScheduler scheduler(kWorkers, JobScheduler::kDefaultGroupCount);
        RunTenThousand(scheduler, threaded);
    }
    Work inlined(10000);
    JobScheduler scheduler(0, JobScheduler::kDefaultGroupCount);
    EXPECT_EQ(scheduler.GetWorkerCount(), 0);

    // Each job runs inside AddJob, on the caller.
    JobScheduler::JobGroupID group = scheduler.OpenJobGroup(1);
    inlined.args[0] = {&inlined, 0};
    ASSERT_TRUE(scheduler.AddJob(group, &Compute, &inlined.args[0], &inlined.results[0]));
    // Read before the group is completed: the result being there already shows that AddJob ran the
    // job itself.
    EXPECT_EQ(inlined.results[0], ExpectedResult(0));
    scheduler.CompleteJobGroup(group);
    // Job 0 runs again in the full set below; without the reset its count would end at 2.
    inlined.hits[0] = 0;

    RunTenThousand(scheduler, inlined);
    EXPECT_EQ(inlined.offMainThread.load(), 0);
    EXPECT_EQ(inlined.results, threaded.results);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(inlined.hits[size_t(i)].load(), 1) << i;
    EXPECT_TRUE(g_SchedulerErrors.empty());
}

TEST_F(JobSchedulerTest, AFifthConcurrentGroupIsRefused)
{
    for (int workers : {kWorkers, 0})
    {
        g_SchedulerErrors.clear();
        JobScheduler scheduler(workers, JobScheduler::kDefaultGroupCount);
        JobScheduler::JobGroupID groups[4];
        for (int g = 0; g < 4; ++g)
            groups[g] = scheduler.OpenJobGroup(10);
        EXPECT_EQ(groups[0], 0);
        EXPECT_EQ(groups[3], 3);
        EXPECT_EQ(scheduler.OpenJobGroup(10), -1);
        ASSERT_EQ(g_SchedulerErrors.size(), 1u);
        EXPECT_EQ(g_SchedulerErrors[0], "JobScheduler: too many job groups");
        // Slot 2 is reused, so the ID in groups[2] is valid again for the loop at the end, which
        // completes all four groups.
        scheduler.CompleteJobGroup(groups[2]);
        EXPECT_EQ(scheduler.OpenJobGroup(10), 2); // free again once completed
        for (int g = 0; g < 4; ++g)
            scheduler.CompleteJobGroup(groups[g]);
        EXPECT_EQ(g_SchedulerErrors.size(), 1u);
    }
}

TEST_F(JobSchedulerTest, AJobPastTheGroupCapacityIsRefused)
{
    JobScheduler scheduler(kWorkers, JobScheduler::kDefaultGroupCount);
    Work work(4);
    JobScheduler::JobGroupID group = scheduler.OpenJobGroup(3);
    for (int i = 0; i < 4; ++i)
        work.args[size_t(i)] = {&work, i};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(scheduler.AddJob(group, &Compute, &work.args[size_t(i)], &work.results[size_t(i)]));
    // The fourth job meets a group of three: AddJob returns false and logs, and the job must not
    // run later either, which hits[3] and the untouched -1 show after completion.
    EXPECT_FALSE(scheduler.AddJob(group, &Compute, &work.args[3], &work.results[3]));
    ASSERT_EQ(g_SchedulerErrors.size(), 1u);
    EXPECT_EQ(g_SchedulerErrors[0], "JobScheduler: job group 0 is full (3 jobs)");
    scheduler.CompleteJobGroup(group);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(work.hits[size_t(i)].load(), 1);
    EXPECT_EQ(work.hits[3].load(), 0);
    EXPECT_EQ(work.results[3], -1);

    // A group opened for nothing takes nothing, and completes at once.
    group = scheduler.OpenJobGroup(0);
    EXPECT_FALSE(scheduler.AddJob(group, &Compute, &work.args[3], nullptr));
    scheduler.CompleteJobGroup(group);
    EXPECT_EQ(work.hits[3].load(), 0);
}

TEST_F(JobSchedulerTest, InvalidGroupIDsAreReportedAndLeaveGroupsAlone)
{
    JobScheduler scheduler(kWorkers, JobScheduler::kDefaultGroupCount);
    Work work(2);
    work.args[0] = {&work, 0};
    // With four groups the valid IDs are 0 to 3, so -1 and 4 lie just outside at either end.
    EXPECT_FALSE(scheduler.AddJob(-1, &Compute, &work.args[0], nullptr));
    EXPECT_FALSE(scheduler.AddJob(4, &Compute, &work.args[0], nullptr));
    scheduler.CompleteJobGroup(4);
    scheduler.CompleteJobGroup(-1);
    EXPECT_EQ(g_SchedulerErrors, std::vector<std::string>(4, "Invalid job group ID"));
    EXPECT_EQ(work.hits[0].load(), 0);

    // A group that is not open is left alone instead of waited on forever.
    g_SchedulerErrors.clear();
    scheduler.CompleteJobGroup(1);
    EXPECT_EQ(g_SchedulerErrors, std::vector<std::string>{"JobScheduler: job group 1 is not open"});

    // Every group still opens and completes normally.
    JobScheduler::JobGroupID groups[4];
    for (int g = 0; g < 4; ++g)
        groups[g] = scheduler.OpenJobGroup(1);
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(groups[g], g);
    EXPECT_TRUE(scheduler.AddJob(groups[1], &Compute, &work.args[0], &work.results[0]));
    for (int g = 0; g < 4; ++g)
        scheduler.CompleteJobGroup(groups[g]);
    EXPECT_EQ(work.results[0], ExpectedResult(0));
    EXPECT_EQ(g_SchedulerErrors.size(), 1u);
}

namespace
{
// Lets a test hold a job in mid-run: the job sets started, then spins until the test sets open.
struct Gate
{
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
};

int WaitAtGate(void* data)
{
    Gate* gate = static_cast<Gate*>(data);
    gate->started = true;
    while (!gate->open)
        std::this_thread::yield();
    // The result names the kind of thread: 1 for main, 2 for another. The test's initial 0 would
    // mean that the job never ran.
    return CurrentThreadIsMainThread() ? 1 : 2;
}
} // namespace

TEST_F(JobSchedulerTest, WorkersPickUpJobsBeforeTheGroupIsCompleted)
{
    JobScheduler scheduler(kWorkers, JobScheduler::kDefaultGroupCount);
    Gate gate;
    int result = 0;
    JobScheduler::JobGroupID group = scheduler.OpenJobGroup(1);
    ASSERT_TRUE(scheduler.AddJob(group, &WaitAtGate, &gate, &result));
    // Only a worker can start it: this thread has not begun completing.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!gate.started && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // EXPECT and not ASSERT: the gate below must be opened even after a failure, or a job still
    // waiting at it would never return.
    EXPECT_TRUE(gate.started);
    gate.open = true;
    scheduler.CompleteJobGroup(group);
    EXPECT_EQ(result, 2);

    // Completing a group after the workers have run all its jobs returns
    // (nobody signals the group then: waiting would hang).
    Work work(64);
    group = scheduler.OpenJobGroup(64);
    for (int i = 0; i < 64; ++i)
    {
        work.args[size_t(i)] = {&work, i};
        ASSERT_TRUE(scheduler.AddJob(group, &Compute, &work.args[size_t(i)], nullptr));
    }
    // Compute raises hits on entry, so a nonzero count shows that a job has started, not that it
    // has returned; hence the short sleep after this wait.
    auto allDone = [&] {
        for (std::atomic<int>& h : work.hits)
            if (h.load() == 0)
                return false;
        return true;
    };
    while (!allDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(allDone());
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the last ones return
    scheduler.CompleteJobGroup(group);
    EXPECT_EQ(work.offMainThread.load(), 64);
}

TEST_F(JobSchedulerTest, SeveralOpenersShareTheWorkersSafely)
{
    JobScheduler scheduler(kWorkers, JobScheduler::kDefaultGroupCount);
    const int kOpeners = 4, kRounds = 40, kJobs = 300;
    std::vector<std::unique_ptr<Work>> works;
    for (int t = 0; t < kOpeners; ++t)
        works.push_back(std::make_unique<Work>(kJobs));
    std::atomic<int> refused{0}, wrong{0};
    std::vector<std::thread> openers;
    // t is captured by value because the loop goes on changing it; the rest is captured by
    // reference and stays alive until the joins below.
    for (int t = 0; t < kOpeners; ++t)
        openers.emplace_back([&, t] {
            Work& work = *works[size_t(t)];
            for (int round = 0; round < kRounds; ++round)
            {
                JobScheduler::JobGroupID group = scheduler.OpenJobGroup(kJobs);
                if (group < 0)
                {
                    refused++;
                    continue;
                }
                for (int i = 0; i < kJobs; ++i)
                {
                    work.args[size_t(i)] = {&work, i};
                    scheduler.AddJob(group, &Compute, &work.args[size_t(i)], &work.results[size_t(i)]);
                }
                scheduler.CompleteJobGroup(group);
                for (int i = 0; i < kJobs; ++i)
                    if (work.results[size_t(i)] != ExpectedResult(i))
                        wrong++;
                // Cleared for the next round, so a job that is skipped then cannot pass on the
                // value left from this one.
                for (int i = 0; i < kJobs; ++i)
                    work.results[size_t(i)] = -1;
            }
        });
    for (std::thread& t : openers)
        t.join();
    EXPECT_EQ(refused.load(), 0); // one group per opener: four always suffice
    EXPECT_EQ(wrong.load(), 0);
    // One run per round for each index: 40 hits. A refused or lost job leaves fewer, one run twice
    // leaves more.
    for (int t = 0; t < kOpeners; ++t)
        for (int i = 0; i < kJobs; ++i)
            ASSERT_EQ(works[size_t(t)]->hits[size_t(i)].load(), kRounds);
}

// A process held to some cores counts only those: two allowed cores make
// one worker, not one per core of the machine.
TEST(JobSchedulerInstance, TheProcessorCountIsTheCoresTheProcessMayUse)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    const int allowed = CPU_COUNT(&all);
    EXPECT_EQ(ProcessorCount(), allowed);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Picks the lowest processor that the mask allows, since processor 0 may not be among them.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
        {
            CPU_SET(cpu, &one);
            break;
        }
    // The calling thread's own mask: only it is held to one core, and only
    // until the mask is put back.
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    // Kept in a variable and checked after the mask is restored, so a wrong count does not leave
    // the thread held to one core for later tests.
    const int held = ProcessorCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(JobSchedulerWorkerCountFor(held), 0);
}

TEST(JobSchedulerInstance, WorkerCountFollowsTheProcessorCount)
{
    struct Case
    {
        int processors, workers;
    };
    // One worker fewer than processors, kept within 0 to 128: 129 gives 128, 512 is cut to 128,
    // and 0 gives 0 rather than -1.
    for (Case c : {Case{1, 0}, Case{2, 1}, Case{8, 7}, Case{129, 128}, Case{512, 128}, Case{0, 0}})
        EXPECT_EQ(JobSchedulerWorkerCountFor(c.processors), c.workers) << c.processors;

    // The instance is global, so this needs a start with none running; StopJobScheduler at the end
    // puts that state back.
    ASSERT_EQ(GetJobSchedulerInstance(), nullptr);
    StartJobScheduler();
    JobScheduler* scheduler = GetJobSchedulerInstance();
    ASSERT_NE(scheduler, nullptr);
    EXPECT_EQ(scheduler->GetWorkerCount(), JobSchedulerWorkerCountFor(ProcessorCount()));
    EXPECT_EQ(scheduler->GetGroupCount(), 4);
    Work work(100);
    JobScheduler::JobGroupID group = scheduler->OpenJobGroup(100);
    for (int i = 0; i < 100; ++i)
    {
        work.args[size_t(i)] = {&work, i};
        scheduler->AddJob(group, &Compute, &work.args[size_t(i)], &work.results[size_t(i)]);
    }
    scheduler->CompleteJobGroup(group);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(work.results[size_t(i)], ExpectedResult(i));
    StopJobScheduler();
    EXPECT_EQ(GetJobSchedulerInstance(), nullptr);
}
