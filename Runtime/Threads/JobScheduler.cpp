/*
 * Runs small jobs on worker threads and on the thread that waits for them. A caller opens a group,
 * adds jobs and completes the group; workers claim jobs by advancing the group's nextJob towards
 * jobsAdded. The pending count ties both sides together: whoever brings it to zero knows the group
 * is finished. m_Lock guards the choice and reset of groups and the attachedWorkers counts, while
 * claiming itself is atomic. One scheduler for the process is started and stopped by the functions
 * at the end.
 */
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Threads/EngineThreads.h"
#include <new>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
JobScheduler* g_JobScheduler = nullptr;
}

JobScheduler::JobScheduler(int workerCount, int groupCount, int processor)
    : m_Groups(nullptr)
    , m_GroupCount(groupCount < 1 ? 1 : groupCount)
    , m_WorkerCount(workerCount < 0 ? 0 : (workerCount > kMaxWorkerThreads ? kMaxWorkerThreads : workerCount))
    , m_Threads(nullptr)
    , m_Quit(false)
    , m_IdleWorkers(0)
    , m_CurrentGroupHint(0)
{
    // Raw aligned memory with placement new, so the destructor has to call each destructor by
    // hand. The groups must exist before the first thread starts, because a worker scans them at
    // once.
    m_Groups = static_cast<JobGroup*>(
        RAROD_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup) * size_t(m_GroupCount), alignof(JobGroup)));
    for (int i = 0; i < m_GroupCount; ++i)
        new (&m_Groups[i]) JobGroup();

    if (m_WorkerCount > 0)
    {
        m_Threads = static_cast<Thread*>(
            RAROD_MALLOC_ALIGNED(kMemThread, sizeof(Thread) * size_t(m_WorkerCount), alignof(Thread)));
        for (int i = 0; i < m_WorkerCount; ++i)
        {
            new (&m_Threads[i]) Thread();
            m_Threads[i].SetName("RarodWorker");
            m_Threads[i].Start(&JobScheduler::WorkerLoop, this, 0, processor);
        }
    }
}

JobScheduler::~JobScheduler()
{
    if (m_WorkerCount > 0)
    {
        // Set before the signals: a worker woken while this is still false would find no job and
        // go back to sleep. Each worker takes at most one of the signals, so one per worker is
        // enough.
        m_Quit.store(true, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        for (int i = 0; i < m_WorkerCount; ++i)
            m_WakeUp.Signal();
        // Every worker must be out of WorkerLoop before the groups it reads are destroyed.
        for (int i = 0; i < m_WorkerCount; ++i)
            m_Threads[i].WaitUntilFinished(true);
        for (int i = 0; i < m_WorkerCount; ++i)
            m_Threads[i].~Thread();
        RAROD_FREE(kMemThread, m_Threads);
    }
    for (int i = 0; i < m_GroupCount; ++i)
        m_Groups[i].~JobGroup();
    RAROD_FREE(kMemThread, m_Groups);
}

JobScheduler::JobGroupID JobScheduler::OpenJobGroup(int maxJobs)
{
    if (maxJobs < 0)
        maxJobs = 0;
    m_Lock.Acquire();
    // Prefer a group no worker still remembers, so nobody has to wait.
    int chosen = -1;
    // The first pass takes a free group with no attached worker, the second any free group.
    for (int pass = 0; pass < 2 && chosen < 0; ++pass)
    {
        for (int i = 0; i < m_GroupCount; ++i)
        {
            JobGroup& group = m_Groups[i];
            if (group.pending.load(std::memory_order_acquire) == -1 && (pass == 1 || group.attachedWorkers == 0))
            {
                chosen = i;
                break;
            }
        }
    }
    if (chosen < 0)
    {
        m_Lock.Release();
        ErrorString("JobScheduler: too many job groups");
        return -1;
    }

    JobGroup& group = m_Groups[chosen];
    group.pending.store(1, std::memory_order_seq_cst);
    // A worker still attached may claim without the lock: let it detach
    // before the counters start over.
    while (group.attachedWorkers > 0)
    {
        // A worker detaches in FetchJob under this lock, so the lock has to be let go for the
        // count to fall. The group cannot be given away meanwhile, as pending is already 1.
        m_Lock.Release();
        m_Lock.Acquire();
    }
    group.nextJob.store(0, std::memory_order_seq_cst);
    group.jobsAdded.store(0, std::memory_order_seq_cst);
    // Capacity is rounded up to a multiple of 256, but the size stays exact: 300 jobs reserve 512
    // records, and AddJob still refuses the 301st.
    size_t rounded = (size_t(maxJobs) + kJobArrayGranularity - 1) / kJobArrayGranularity * kJobArrayGranularity;
    group.jobs.reserve(rounded);
    group.jobs.resize_uninitialized(size_t(maxJobs));
    m_Lock.Release();
    return chosen;
}

bool JobScheduler::AddJob(JobGroupID groupID, JobFunction function, void* userData, int* result)
{
    // Without workers the job is finished on return, and the group ID is not looked at.
    if (m_WorkerCount == 0)
    {
        int value = function(userData);
        if (result != nullptr)
            *result = value;
        return true;
    }
    if (!IsValidGroup(groupID))
    {
        ErrorString("Invalid job group ID");
        return false;
    }
    JobGroup& group = m_Groups[groupID];
    // The index is read here and advanced only after the record is written, so one thread at a
    // time may add to a group.
    const int index = group.jobsAdded.load(std::memory_order_relaxed);
    if (index >= int(group.jobs.size()))
    {
        ErrorStringMsg("JobScheduler: job group %d is full (%d jobs)", groupID, int(group.jobs.size()));
        return false;
    }
    // Raised before the job can be claimed. Otherwise a quick worker could lower pending to zero
    // and signal done while this job was still being counted.
    group.pending.fetch_add(1, std::memory_order_seq_cst);
    JobInfo& job = group.jobs[size_t(index)];
    job.function = function;
    job.userData = userData;
    job.result = result;
    // Publishes the record: ClaimJob hands out an index only below jobsAdded, so the fields above
    // must be written first.
    const int added = group.jobsAdded.fetch_add(1, std::memory_order_seq_cst) + 1;
    // Asks for as many workers as there are unclaimed jobs: with 5 added and 3 claimed, at most 2
    // are woken.
    WakeWorkers(added - group.nextJob.load(std::memory_order_seq_cst));
    return true;
}

void JobScheduler::CompleteJobGroup(JobGroupID groupID)
{
    if (!IsValidGroup(groupID))
    {
        ErrorString("Invalid job group ID");
        return;
    }
    JobGroup& group = m_Groups[groupID];
    if (group.pending.load(std::memory_order_acquire) < 0)
    {
        // Completing a free group would wait forever for a signal nobody sends.
        ErrorStringMsg("JobScheduler: job group %d is not open", groupID);
        return;
    }
    // Drops the opener's hold. With 3 jobs queued and none finished, pending goes from 4 to 3, and
    // the last job brings it to 0 and signals. If all 3 had finished, it goes from 1 to 0 here and
    // there is nothing to wait for.
    if (group.pending.fetch_sub(1, std::memory_order_seq_cst) - 1 != 0)
    {
        m_CurrentGroupHint.store(groupID, std::memory_order_relaxed);
        int index;
        // Claiming here as well means queued jobs get done even if no worker takes them; the wait
        // below is for jobs already running elsewhere.
        while (ClaimJob(group, index))
            RunJob(group, index);
        group.done.WaitForSignal();
    }
    // From 0 to -1, which marks the group free for OpenJobGroup.
    group.pending.fetch_sub(1, std::memory_order_seq_cst);
}

bool JobScheduler::ClaimJob(JobGroup& group, int& index)
{
    int next = group.nextJob.load(std::memory_order_acquire);
    for (;;)
    {
        if (next >= group.jobsAdded.load(std::memory_order_acquire))
            return false;
        // A failed exchange loads the current value into next, so the loop checks the bound again
        // before it retries.
        if (group.nextJob.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            index = next;
            return true;
        }
    }
}

void JobScheduler::RunJob(JobGroup& group, int index)
{
    const JobInfo job = group.jobs[size_t(index)];
    const int value = job.function(job.userData);
    if (job.result != nullptr)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        *job.result = value;
    }
    // Comes after the result is stored, so the completing thread finds every result in place. Zero
    // is reached only once the opener's hold is gone.
    if (group.pending.fetch_sub(1, std::memory_order_seq_cst) - 1 == 0)
        group.done.Signal();
}

int JobScheduler::FetchJob(int& lastGroup, int& index)
{
    // The quick path needs no lock because the worker is still attached to this group, which keeps
    // OpenJobGroup from resetting its counters.
    if (lastGroup >= 0 && lastGroup == m_CurrentGroupHint.load(std::memory_order_relaxed) &&
        ClaimJob(m_Groups[lastGroup], index))
        return lastGroup;

    m_Lock.Acquire();
    if (lastGroup >= 0)
        --m_Groups[lastGroup].attachedWorkers;
    const int hint = m_CurrentGroupHint.load(std::memory_order_relaxed);
    int found = -1;
    for (int i = 0; i < m_GroupCount; ++i)
    {
        // Starts at the hinted group and wraps round: hint 2 of 4 groups gives 2, 3, 0, 1.
        const int g = (hint + i) % m_GroupCount;
        if (ClaimJob(m_Groups[g], index))
        {
            found = g;
            ++m_Groups[g].attachedWorkers;
            m_CurrentGroupHint.store(g, std::memory_order_relaxed);
            break;
        }
    }
    lastGroup = found;
    m_Lock.Release();
    return found;
}

void JobScheduler::WakeWorkers(int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (m_IdleWorkers.load(std::memory_order_seq_cst) < 1)
            return;
        // The waker, not the woken worker, lowers the idle count. A negative result means another
        // waker took the last idle worker, so the step is undone.
        if (m_IdleWorkers.fetch_sub(1, std::memory_order_seq_cst) - 1 >= 0)
            m_WakeUp.Signal();
        else
        {
            m_IdleWorkers.fetch_add(1, std::memory_order_seq_cst);
            return;
        }
    }
}

int JobScheduler::WorkerLoop(void* self)
{
    JobScheduler* scheduler = static_cast<JobScheduler*>(self);
    int lastGroup = -1;
    while (!scheduler->m_Quit.load(std::memory_order_acquire))
    {
        int index;
        const int group = scheduler->FetchJob(lastGroup, index);
        if (group >= 0)
            scheduler->RunJob(scheduler->m_Groups[group], index);
        else
        {
            // FetchJob has already detached this worker and set lastGroup to -1, so a sleeping
            // worker does not hold up OpenJobGroup.
            scheduler->m_IdleWorkers.fetch_add(1, std::memory_order_seq_cst);
            scheduler->m_WakeUp.WaitForSignal();
        }
    }
    return 0;
}

int JobSchedulerWorkerCountFor(int processorCount)
{
    // 8 processors give 7 workers; 1 gives 0, and then AddJob runs the jobs itself.
    int workers = processorCount - 1;
    if (workers < 0)
        workers = 0;
    if (workers > JobScheduler::kMaxWorkerThreads)
        workers = JobScheduler::kMaxWorkerThreads;
    return workers;
}

void StartJobScheduler()
{
    if (g_JobScheduler != nullptr)
        return;
    g_JobScheduler = RAROD_NEW(JobScheduler, kMemThread, JobSchedulerWorkerCountFor(ProcessorCount()),
                               int(JobScheduler::kDefaultGroupCount), -1);
    // The key is the address of the global pointer, which stays the same whichever scheduler it
    // holds.
    AddEngineThreadOwner(kStopWorkerThreads, "RarodWorker", [](void*) { StopJobScheduler(); }, &g_JobScheduler);
}

void StopJobScheduler()
{
    // Finds nothing when called from StopEngineThreads, which takes the entry out first; a direct
    // call needs it so that the stop is not run again later.
    RemoveEngineThreadOwner(&g_JobScheduler);
    RAROD_DELETE(g_JobScheduler, kMemThread);
    g_JobScheduler = nullptr;
}

JobScheduler* GetJobSchedulerInstance()
{
    return g_JobScheduler;
}
