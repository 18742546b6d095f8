/*
 * Runs a function on a pthread and tracks which threads are alive. Start enters the object in a
 * fixed table, marks it running and creates the thread; ThreadEntry runs the function, clears the
 * running mark and leaves the table; WaitUntilFinished joins, after which the object can be
 * started again. The table lets other code ask the live threads to quit, visit their names or
 * count them. Quitting is cooperative: a request has an effect when the thread's function polls
 * for it. The last functions convert priority levels and sleep times for the system.
 */
#include "Runtime/Threads/Thread.h"
#include <cstring>
#include <cerrno>
#include <cstdint>
#include <sched.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The live threads, a slot each. A thread leaving clears its own slot and
// writes into no other thread's object: an owner may free its Thread once
// joined, whatever the other threads are doing.
constexpr int kMaxLiveThreads = 1024;
pthread_mutex_t g_LiveLock = PTHREAD_MUTEX_INITIALIZER;
Thread* g_Live[kMaxLiveThreads];
int g_LiveCount = 0;
} // namespace

Thread::Thread()
    : m_Thread()
    , m_HasThread(false)
    , m_DefaultPriority(0)
    , m_Processor(-1)
    , m_UserData(nullptr)
    , m_Function(nullptr)
    , m_Running(false)
    , m_QuitRequested(false)
    , m_Priority(kNormalPriority)
    , m_Name(nullptr)
    , m_LiveSlot(-1)
    , m_Live(false)
{
}

// Takes the first empty slot; setting m_Live ends the loop. Returns false when all 1024 are taken.
bool Thread::EnterLiveList()
{
    pthread_mutex_lock(&g_LiveLock);
    for (int slot = 0; slot < kMaxLiveThreads && !m_Live; ++slot)
        if (g_Live[slot] == nullptr)
        {
            g_Live[slot] = this;
            m_LiveSlot = slot;
            m_Live = true;
            ++g_LiveCount;
        }
    const bool entered = m_Live;
    pthread_mutex_unlock(&g_LiveLock);
    return entered;
}

void Thread::LeaveLiveList()
{
    pthread_mutex_lock(&g_LiveLock);
    if (m_Live)
    {
        g_Live[m_LiveSlot] = nullptr;
        m_LiveSlot = -1;
        m_Live = false;
        --g_LiveCount;
    }
    pthread_mutex_unlock(&g_LiveLock);
}

// Holding the lock keeps the pointers valid: a thread must take it to leave the table before it
// can end, so no owner can finish joining it meanwhile.
void SignalQuitToRunningThreads()
{
    pthread_mutex_lock(&g_LiveLock);
    for (Thread* t : g_Live)
        if (t != nullptr)
            t->SignalQuit();
    pthread_mutex_unlock(&g_LiveLock);
}

// visit runs with the lock held, and the lock is not recursive, so it must not start threads or
// call the functions that use the table.
void ForEachRunningThreadName(void (*visit)(const char* name))
{
    pthread_mutex_lock(&g_LiveLock);
    for (Thread* t : g_Live)
        if (t != nullptr)
            visit(t->m_Name != nullptr ? t->m_Name : "");
    pthread_mutex_unlock(&g_LiveLock);
}

int RunningEngineThreadCount()
{
    pthread_mutex_lock(&g_LiveLock);
    const int count = g_LiveCount;
    pthread_mutex_unlock(&g_LiveLock);
    return count;
}

Thread::~Thread()
{
    // m_HasThread also catches a thread whose function has returned but which was not joined.
    if (IsRunning() || m_HasThread)
    {
        ErrorStringMsg("***Thread '%s' was not cleaned up!***", m_Name != nullptr ? m_Name : "");
        // The thread still writes to this object when its function returns:
        // let it finish before the memory goes away.
        WaitUntilFinished(true);
    }
}

void* Thread::ThreadEntry(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    // The system's tools and a crash report name the thread as the engine does
    // (the system keeps 15 bytes of it).
    if (thread->m_Name != nullptr && *thread->m_Name != '\0')
    {
        // Zero-filled, with at most 15 bytes copied, so the terminator stays; pthread_setname_np
        // rejects a longer name instead of cutting it.
        char name[16] = {};
        std::strncpy(name, thread->m_Name, sizeof(name) - 1);
        pthread_setname_np(pthread_self(), name);
    }
    EngineMemoryThreadStarted();
    int result = thread->m_Function(thread->m_UserData);
    // IsRunning turns false here, while the thread still has to leave the table through this
    // object. An owner must therefore join, not just poll, before freeing it.
    thread->m_Running.store(false, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    EngineMemoryThreadStopped();
    // Last: past this the thread touches nothing the way out releases.
    thread->LeaveLiveList();
    return reinterpret_cast<void*>(intptr_t(result));
}

bool Thread::Start(ThreadFunction function, void* userData, size_t stackSize, int processor)
{
    if (m_HasThread)
    {
        ErrorStringMsg("Thread '%s' is already started", m_Name != nullptr ? m_Name : "");
        return false;
    }
    m_Function = function;
    m_UserData = userData;
    m_Processor = processor;
    // Cleared before the object enters the table, so a quit request sent to the live threads from
    // then on is not wiped.
    m_QuitRequested.store(false, std::memory_order_relaxed);
    if (!EnterLiveList())
    {
        ErrorStringMsg("Failed to start thread '%s' (too many engine threads)", m_Name != nullptr ? m_Name : "");
        return false;
    }
    // Set before the thread exists, so the thread's own clear cannot be lost.
    m_Running.store(true, std::memory_order_release);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attr, stackSize);
    int rc = pthread_create(&m_Thread, &attr, &Thread::ThreadEntry, this);
    pthread_attr_destroy(&attr);
    if (rc != 0)
    {
        m_Running.store(false, std::memory_order_release);
        LeaveLiveList();
        ErrorStringMsg("Failed to start thread '%s' (error: %d)", m_Name != nullptr ? m_Name : "", rc);
        return false;
    }
    m_HasThread = true;

    int policy;
    sched_param param;
    // The priority the system gave the thread becomes the meaning of normal, so ApplyPriority,
    // which needs it, comes after.
    if (pthread_getschedparam(m_Thread, &policy, &param) == 0)
        m_DefaultPriority = param.sched_priority;

    if (m_Priority != kNormalPriority)
        ApplyPriority(m_Priority);
    return true;
}

void Thread::WaitUntilFinished(bool requestQuit)
{
    if (IsRunning() && requestQuit)
        SignalQuit();
    if (m_HasThread)
    {
        int rc = pthread_join(m_Thread, nullptr);
        if (rc != 0)
            ErrorStringMsg("Error joining threads: %d", rc);
        m_HasThread = false;
        m_Thread = pthread_t();
    }
    if (IsRunning())
        ErrorString("Thread shouldn't be running anymore");
    m_Running.store(false, std::memory_order_release);
}

int ThreadPriorityForLevel(int level, int defaultPriority, int minPriority, int maxPriority)
{
    switch (level)
    {
    case Thread::kHighPriority:
        return maxPriority;
    case Thread::kNormalPriority:
        return defaultPriority;
    case Thread::kBelowNormalPriority:
        return minPriority + (defaultPriority - minPriority) / 2;
    default:
        return minPriority;
    }
}

void Thread::ApplyPriority(int level)
{
    int policy;
    sched_param param;
    if (pthread_getschedparam(m_Thread, &policy, &param) != 0)
    {
        ErrorString("pthread_getschedparam(m_Thread, &policy, &param)");
        return;
    }
    int priority = ThreadPriorityForLevel(level, m_DefaultPriority, sched_get_priority_min(policy),
                                          sched_get_priority_max(policy));
    if (priority != param.sched_priority)
    {
        param.sched_priority = priority;
        if (pthread_setschedparam(m_Thread, policy, &param) != 0)
            ErrorString("pthread_setschedparam(m_Thread, policy, &param)");
    }
}

void Thread::ChangePriority(int level)
{
    // Without a running thread the level is just stored, and Start applies it.
    if (IsRunning() && m_HasThread && level != m_Priority)
        ApplyPriority(level);
    m_Priority = level;
}

struct timespec SleepSecondsToTimespec(double seconds)
{
    if (seconds != seconds) // NaN: no sleep
        seconds = 0.0;
    else if (seconds > 2147483647.0)
        seconds = 2147483647.0;
    else if (seconds < -2147483647.0)
        seconds = -2147483647.0;
    float whole = float(seconds);
    // Conversion to long cuts towards zero; taking off almost 1 first makes negative values round
    // down: -0.5 becomes about -1.5, then -1.
    if (whole < 0.0f)
        whole -= 0.99999994f;
    long wholeSeconds = long(whole);
    long nanoseconds = long((seconds - double(wholeSeconds)) * 1000000.0) * 1000;
    // Rounding to single precision can overshoot or undershoot the argument
    // by more than a microsecond; carry so that nanosleep accepts the value.
    if (nanoseconds < 0 || nanoseconds >= 1000000000L)
    {
        // Division cuts towards zero, so a negative remainder needs one more step down. 32.9999985
        // arrives as 33 s and -1000 ns: carry goes from 0 to -1, leaving 32 s and 999999000 ns.
        long carry = nanoseconds / 1000000000L;
        if (nanoseconds % 1000000000L < 0)
            --carry;
        wholeSeconds += carry;
        nanoseconds -= carry * 1000000000L;
    }
    struct timespec ts;
    ts.tv_sec = time_t(wholeSeconds);
    ts.tv_nsec = nanoseconds;
    return ts;
}

void SleepSeconds(double seconds)
{
    struct timespec request = SleepSecondsToTimespec(seconds);
    // Rounding down gives a value such as -0.5 a negative second count, so it returns here too,
    // although its nanoseconds are positive.
    if (request.tv_sec < 0)
        return;
    struct timespec remaining;
    // A signal cuts the sleep short; going on with the remaining time keeps the total.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}
