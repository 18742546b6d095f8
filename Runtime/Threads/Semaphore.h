#pragma once
// A counting semaphore (initial value 0), and a lock that enters the kernel
// only when two threads meet.
#include <atomic>
#include <semaphore.h>

class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Signal();
    void WaitForSignal();

private:
    sem_t m_Semaphore;
    bool m_Valid;
};

class SemaphoreLock
{
public:
    SemaphoreLock() : m_Count(0) {}
    SemaphoreLock(const SemaphoreLock&) = delete;
    SemaphoreLock& operator=(const SemaphoreLock&) = delete;

    void Acquire()
    {
        if (m_Count.fetch_add(1, std::memory_order_acq_rel) + 1 != 1)
            m_Semaphore.WaitForSignal();
    }
    void Release()
    {
        if (m_Count.fetch_sub(1, std::memory_order_acq_rel) - 1 != 0)
            m_Semaphore.Signal();
    }

private:
    std::atomic<int> m_Count; // 0 when free
    Semaphore m_Semaphore;
};
