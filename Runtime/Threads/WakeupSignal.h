#pragma once
// A poll interval that the awaited thread can cut short. A poller reads the
// generation, looks at what it waits for, and sleeps up to its interval
// unless the generation has moved since; whoever changes what pollers look
// at wakes them. A late or missing wake costs only the interval.
#include <condition_variable>
#include <cstdint>
#include <mutex>

class WakeupSignal
{
public:
    WakeupSignal() = default;
    WakeupSignal(const WakeupSignal&) = delete;
    WakeupSignal& operator=(const WakeupSignal&) = delete;

    uint64_t Generation();
    void Wake();
    // Returns after at most `seconds`, at once when woken after `seen` was read.
    void SleepUnlessWoken(uint64_t seen, double seconds);

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    uint64_t m_Generation = 0;
};

// The loading thread and the main thread wait for each other through this
// one: queued work, objects handed over or integrated, uploads taken,
// operations finished.
WakeupSignal& LoadingWakeup();
