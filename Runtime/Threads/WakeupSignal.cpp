/*
 * The sleep rests on a counter compared under the mutex, so a wake that lands between a poller's
 * reading and its sleep is still noticed.
 */
#include "Runtime/Threads/WakeupSignal.h"
#include <chrono>

uint64_t WakeupSignal::Generation()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Generation;
}

void WakeupSignal::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Generation;
    }
    m_Changed.notify_all();
}

void WakeupSignal::SleepUnlessWoken(uint64_t seen, double seconds)
{
    // Written as a negation so that NaN returns at once too.
    if (!(seconds > 0.0))
        return;
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_Generation != seen; });
}

WakeupSignal& LoadingWakeup()
{
    static WakeupSignal signal;
    return signal;
}
