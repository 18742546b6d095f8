#pragma once
// Base of reference-counted objects that other threads may hold while their
// owner lets go (property sheets kept by render data, for example). The maker
// holds the first reference; whoever drops the last one destroys the object.
#include <atomic>

class ThreadSharedObject
{
public:
    ThreadSharedObject() : m_RefCount(1) {}
    // A copy is a new object with a reference of its own.
    ThreadSharedObject(const ThreadSharedObject&) : m_RefCount(1) {}
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;
    virtual ~ThreadSharedObject() {}

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    // Destroys the object (on this thread) when this was the last reference.
    void Release()
    {
        if (m_RefCount.fetch_add(-1, std::memory_order_seq_cst) == 1)
            delete this;
    }
    int RefCount() const { return m_RefCount.load(std::memory_order_seq_cst); }

private:
    std::atomic<int> m_RefCount;
};
