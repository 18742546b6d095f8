/*
 * Runs queued functions in order on one thread, started by the first AddOperation. Adding signals
 * m_Wake; Run signals m_Idle once nothing is queued or running. Stop sets m_Quit, wakes the thread
 * and waits for it to finish.
 */
#include "Classes/Notifications/OperationQueue.h"
#include "Runtime/Threads/EngineThreads.h"

OperationQueue::OperationQueue(const char* name)
{
    m_Thread.SetName(name);
}

OperationQueue::~OperationQueue()
{
    Stop();
}

void OperationQueue::Stop()
{
    RemoveEngineThreadOwner(this);
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Quit = true;
    }
    m_Wake.notify_all();
    if (m_Started)
        m_Thread.WaitUntilFinished(false);
    m_Started = false;
}

bool OperationQueue::AddOperation(std::function<void()> operation)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Started)
    {
        if (m_Quit || !m_Thread.Start(&OperationQueue::Run, this))
            return false;
        m_Started = true;
        AddEngineThreadOwner(kStopOtherThreads, m_Thread.GetName(),
                             [](void* queue) { static_cast<OperationQueue*>(queue)->Stop(); }, this);
    }
    m_Operations.push_back(std::move(operation));
    m_Wake.notify_one();
    return true;
}

void OperationQueue::WaitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Idle.wait(lock, [this] { return m_Operations.empty() && m_Running == 0; });
}

int OperationQueue::OperationCount()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return int(m_Operations.size()) + m_Running;
}

int OperationQueue::Run(void* self)
{
    OperationQueue& queue = *static_cast<OperationQueue*>(self);
    std::unique_lock<std::mutex> lock(queue.m_Lock);
    for (;;)
    {
        queue.m_Wake.wait(lock, [&queue] { return queue.m_Quit || !queue.m_Operations.empty(); });
        // Tests the queue rather than m_Quit, so operations still held at Stop run before the
        // thread ends.
        if (queue.m_Operations.empty())
            return 0; // quitting with nothing left
        std::function<void()> operation = std::move(queue.m_Operations.front());
        queue.m_Operations.pop_front();
        // Counts the operation while it is in no queue, so waiters still see it. Running it
        // unlocked lets it call AddOperation itself.
        ++queue.m_Running;
        lock.unlock();
        operation();
        // Destroys what the function captured outside the lock and before the operation counts as
        // finished.
        operation = nullptr;
        lock.lock();
        --queue.m_Running;
        if (queue.m_Operations.empty() && queue.m_Running == 0)
            queue.m_Idle.notify_all();
    }
}
