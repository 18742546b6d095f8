#include "Runtime/Threads/EngineThreads.h"
#include <pthread.h>
#include <time.h>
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

double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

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

bool StopEngineThreads(double seconds)
{
    OwnerEntry entry;
    while (TakeNextOwner(entry))
        entry.stop(entry.owner);

    // Threads whose owners entered no stop: asked to quit, and given the time.
    SignalQuitToRunningThreads();
    const double deadline = MonotonicSeconds() + seconds;
    while (RunningEngineThreadCount() > 0 && MonotonicSeconds() < deadline)
        SleepSeconds(0.002);
    if (RunningEngineThreadCount() == 0)
        return true;
    ForEachRunningThreadName([](const char* name) {
        ErrorStringMsg("The engine thread '%s' did not stop in time: the engine's memory is left to the process's "
                       "exit",
                       name);
    });
    return false;
}
