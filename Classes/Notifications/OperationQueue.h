#pragma once
// An operation queue with one thread of its own: operations run one after
// another, in the order they were added, never on the thread that added
// them. The queue finishes what it holds before it goes.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include "Runtime/Threads/Thread.h"

class OperationQueue
{
  public:
    explicit OperationQueue(const char* name = "OperationQueue");
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // A block operation; false when the queue's thread could not start.
    bool AddOperation(std::function<void()> operation);
    void WaitUntilAllOperationsAreFinished();
    int OperationCount();
    // Finishes what the queue holds and ends its thread; nothing is added after.
    void Stop();

  private:
    static int Run(void* self);

    Thread m_Thread;
    bool m_Started = false;
    bool m_Quit = false;
    int m_Running = 0;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    std::deque<std::function<void()>> m_Operations;
};
