#pragma once
// An engine thread over pthreads. Every engine thread is registered with the
// memory manager for its lifetime (its own temporary stack allocator).
#include <atomic>
#include <cstddef>
#include <ctime>
#include <pthread.h>

class Thread
{
public:
    typedef int (*ThreadFunction)(void* userData);

    enum Priority
    {
        kLowPriority = 0,
        kBelowNormalPriority = 1,
        kNormalPriority = 2,
        kHighPriority = 4
    };

    Thread();
    // A thread must be joined before its owner goes away; one that is not is
    // reported, asked to quit and joined here.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Stack size 0 takes the system default; the processor hint (-1 for any)
    // is kept but not used for placement. False when the thread could not start.
    bool Start(ThreadFunction function, void* userData, size_t stackSize = 0, int processor = -1);
    void WaitUntilFinished(bool requestQuit = true);
    void ChangePriority(int level);

    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }
    // Polled by the thread function to learn that its owner wants it to stop.
    bool IsQuitSignaled() const { return m_QuitRequested.load(std::memory_order_acquire); }
    void SignalQuit() { m_QuitRequested.store(true, std::memory_order_release); }
    int GetPriority() const { return m_Priority; }
    int GetProcessor() const { return m_Processor; }
    // The name is not copied; it is only used in the clean-up warning.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

private:
    static void* ThreadEntry(void* self);
    void ApplyPriority(int level);
    bool EnterLiveList(); // false when every slot is taken
    void LeaveLiveList();
    friend void SignalQuitToRunningThreads();
    friend void ForEachRunningThreadName(void (*visit)(const char* name));

    pthread_t m_Thread;
    bool m_HasThread;
    int m_DefaultPriority;
    int m_Processor;
    void* m_UserData;
    ThreadFunction m_Function;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_QuitRequested;
    int m_Priority;
    const char* m_Name;
    // The threads between their start and the end of their entry (their
    // memory manager clean-up included), for the way out of the process.
    int m_LiveSlot;
    bool m_Live;
};

// The engine's running threads, for StopEngineThreads.
void SignalQuitToRunningThreads();
void ForEachRunningThreadName(void (*visit)(const char* name));

// The scheduling priority for a priority level, given the policy's range and
// the thread's priority right after creation.
int ThreadPriorityForLevel(int level, int defaultPriority, int minPriority, int maxPriority);

// How SleepSeconds splits its argument for nanosleep: whole seconds and a
// nanosecond part with microsecond resolution, always in [0, 1e9).
struct timespec SleepSecondsToTimespec(double seconds);
void SleepSeconds(double seconds);
