#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Threads/CrashExit.h"
#include <atomic>
#include <cstdio>
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
struct OwnerEntry
{
    EngineThreadStage stage;
    const char* name;
    EngineThreadStop stop;
    void* owner;
};

// Fixed storage: the table is used while the allocators come and go.
constexpr int kMaxOwners = 64;
OwnerEntry g_Owners[kMaxOwners];
int g_OwnerCount = 0;
pthread_mutex_t g_OwnerLock = PTHREAD_MUTEX_INITIALIZER;

std::atomic<int> g_WayOutExitCode{0};

double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void ReportNotStopped(const char* name)
{
    ErrorStringMsg("The engine thread '%s' did not stop in time: the engine's memory is left to the process's exit",
                   name);
}

// Times each entered stop from a thread of its own (a plain one: it is no
// engine thread and the stops never wait for it). A stop that blocks for
// good cannot be left by the thread running it, so the watch ends the process.
struct StopWatch
{
    pthread_mutex_t lock;
    pthread_cond_t wake;
    const char* running = nullptr; // the stop under way
    double deadline = 0.0;
    bool done = false;

    StopWatch()
    {
        pthread_mutex_init(&lock, nullptr);
        pthread_condattr_t attributes;
        pthread_condattr_init(&attributes);
        pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
        pthread_cond_init(&wake, &attributes);
        pthread_condattr_destroy(&attributes);
    }
    ~StopWatch()
    {
        pthread_cond_destroy(&wake);
        pthread_mutex_destroy(&lock);
    }
    void Enter(const char* name, double seconds)
    {
        pthread_mutex_lock(&lock);
        running = name;
        deadline = MonotonicSeconds() + seconds;
        pthread_cond_signal(&wake);
        pthread_mutex_unlock(&lock);
    }
    void Leave(bool last)
    {
        pthread_mutex_lock(&lock);
        running = nullptr;
        done = last;
        pthread_cond_signal(&wake);
        pthread_mutex_unlock(&lock);
    }
    static void* Watch(void* self)
    {
        StopWatch& w = *static_cast<StopWatch*>(self);
        pthread_mutex_lock(&w.lock);
        while (!w.done)
        {
            if (w.running == nullptr)
            {
                pthread_cond_wait(&w.wake, &w.lock);
                continue;
            }
            if (MonotonicSeconds() >= w.deadline)
            {
                const char* name = w.running;
                pthread_mutex_unlock(&w.lock);
                ReportNotStopped(name);
                LeaveWithEngineThreadsRunning();
            }
            timespec until;
            const double whole = double(long(w.deadline));
            until.tv_sec = time_t(whole);
            until.tv_nsec = long((w.deadline - whole) * 1e9);
            pthread_cond_timedwait(&w.wake, &w.lock, &until);
        }
        pthread_mutex_unlock(&w.lock);
        return nullptr;
    }
};

// Takes the first entry of the earliest stage out of the table.
bool TakeNextOwner(OwnerEntry& out)
{
    pthread_mutex_lock(&g_OwnerLock);
    int best = -1;
    for (int i = 0; i < g_OwnerCount; ++i)
        if (best < 0 || g_Owners[i].stage < g_Owners[best].stage)
            best = i;
    if (best >= 0)
    {
        out = g_Owners[best];
        for (int i = best + 1; i < g_OwnerCount; ++i)
            g_Owners[i - 1] = g_Owners[i];
        --g_OwnerCount;
    }
    pthread_mutex_unlock(&g_OwnerLock);
    return best >= 0;
}
} // namespace

void AddEngineThreadOwner(EngineThreadStage stage, const char* name, EngineThreadStop stop, void* owner)
{
    pthread_mutex_lock(&g_OwnerLock);
    bool added = false;
    for (int i = 0; i < g_OwnerCount && !added; ++i)
        if (g_Owners[i].owner == owner)
        {
            g_Owners[i] = OwnerEntry{stage, name, stop, owner};
            added = true;
        }
    if (!added && g_OwnerCount < kMaxOwners)
    {
        g_Owners[g_OwnerCount++] = OwnerEntry{stage, name, stop, owner};
        added = true;
    }
    pthread_mutex_unlock(&g_OwnerLock);
    if (!added)
        ErrorStringMsg("Too many engine thread owners: '%s' is not stopped on the way out", name);
}

void RemoveEngineThreadOwner(void* owner)
{
    pthread_mutex_lock(&g_OwnerLock);
    for (int i = 0; i < g_OwnerCount; ++i)
        if (g_Owners[i].owner == owner)
        {
            for (int j = i + 1; j < g_OwnerCount; ++j)
                g_Owners[j - 1] = g_Owners[j];
            --g_OwnerCount;
            break;
        }
    pthread_mutex_unlock(&g_OwnerLock);
}

void SetEngineWayOutExitCode(int code)
{
    g_WayOutExitCode.store(code, std::memory_order_relaxed);
}

int EngineWayOutExitCode()
{
    return g_WayOutExitCode.load(std::memory_order_relaxed);
}

void LeaveWithEngineThreadsRunning()
{
    // A thread stuck in its crash's report ends the process by the crash.
    WaitWhileProcessCrashes();
    std::fflush(stdout);
    std::fflush(stderr);
    // A run that ended but could not stop is no clean end.
    const int code = EngineWayOutExitCode();
    ::_exit(code == 0 ? kEngineThreadsLeftRunningExitCode : code);
}

bool StopEngineThreads(double seconds, double stopSeconds)
{
    StopWatch watch;
    pthread_t watcher;
    const bool watched = pthread_create(&watcher, nullptr, &StopWatch::Watch, &watch) == 0;
    OwnerEntry entry;
    while (TakeNextOwner(entry))
    {
        watch.Enter(entry.name, stopSeconds);
        entry.stop(entry.owner);
        watch.Leave(false);
    }
    watch.Leave(true);
    if (watched)
        pthread_join(watcher, nullptr);

    // Threads whose owners entered no stop: asked to quit, and given the time.
    SignalQuitToRunningThreads();
    const double deadline = MonotonicSeconds() + seconds;
    while (RunningEngineThreadCount() > 0 && MonotonicSeconds() < deadline)
        SleepSeconds(0.002);
    if (RunningEngineThreadCount() == 0)
        return true;
    ForEachRunningThreadName(&ReportNotStopped);
    return false;
}
