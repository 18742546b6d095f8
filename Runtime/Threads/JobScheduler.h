#pragma once
// A fixed pool of "RarodWorker" threads running small jobs in a few job
// groups. Jobs are claimed lock-free; the thread completing a group runs the
// group's remaining jobs itself while it waits. With no worker threads every
// job runs inside AddJob on the caller.
#include <atomic>
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/dynamic_array.h"

class Thread;

class JobScheduler
{
public:
    typedef int (*JobFunction)(void* userData);
    typedef int JobGroupID;

    enum
    {
        kDefaultGroupCount = 4,
        kMaxWorkerThreads = 128,
        kJobArrayGranularity = 256
    };

    JobScheduler(int workerCount, int groupCount, int processor = -1);
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // Reserves a group for up to maxJobs jobs; -1 (with an error) when every
    // group is in use. The caller then runs its work itself.
    JobGroupID OpenJobGroup(int maxJobs);
    // Queues one job; the result, when a slot is given, is stored there.
    bool AddJob(JobGroupID group, JobFunction function, void* userData, int* result);
    // Returns when every job of the group has finished; frees the group.
    void CompleteJobGroup(JobGroupID group);

    int GetWorkerCount() const { return m_WorkerCount; }
    int GetGroupCount() const { return m_GroupCount; }

private:
    struct JobInfo
    {
        JobFunction function;
        void* userData;
        int* result;
    };

    struct alignas(64) JobGroup
    {
        JobGroup() : pending(-1), attachedWorkers(0), nextJob(0), jobsAdded(0) {}
        std::atomic<int> pending;   // -1 free; 1 opener's hold, +1 per queued job
        int attachedWorkers;        // under the scheduler lock
        std::atomic<int> nextJob;   // next index to claim
        std::atomic<int> jobsAdded; // records written so far
        dynamic_array<JobInfo> jobs;
        Semaphore done;
    };

    static int WorkerLoop(void* self);
    bool ClaimJob(JobGroup& group, int& index);
    void RunJob(JobGroup& group, int index);
    // A claimed job from any group: the group index, or -1 when none.
    int FetchJob(int& lastGroup, int& index);
    void WakeWorkers(int count);
    bool IsValidGroup(JobGroupID group) const { return group >= 0 && group < m_GroupCount; }

    JobGroup* m_Groups;
    int m_GroupCount;
    int m_WorkerCount;
    Thread* m_Threads;
    std::atomic<bool> m_Quit;
    SemaphoreLock m_Lock;
    Semaphore m_WakeUp;
    std::atomic<int> m_IdleWorkers;
    std::atomic<int> m_CurrentGroupHint;
};

// Worker threads for a device with this many processors: one fewer, at most 128.
int JobSchedulerWorkerCountFor(int processorCount);

void StartJobScheduler();
void StopJobScheduler();
JobScheduler* GetJobSchedulerInstance();
