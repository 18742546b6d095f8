/*
 * Counts references and keeps at most one pending coroutine callback. SetCoroutineCallback stores
 * it; invoking or cancelling consumes it and runs the clean-up either way.
 */
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"

// The creator holds the first reference and must drop it.
AsyncOperation::AsyncOperation()
    : m_RefCount(1), m_Callback(nullptr), m_Cleanup(nullptr), m_UserData(nullptr), m_BehaviourInstanceID(0)
{
}

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::AddReference()
{
    m_RefCount.fetch_add(1, std::memory_order_acq_rel);
}

void AsyncOperation::DropReference()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        AsyncOperation* self = this;
        RAROD_DELETE(self, kMemManager);
    }
}

void AsyncOperation::SetCoroutineCallback(CoroutineCallback* callback, Object* behaviour, void* userData,
                                          CleanupFunction* cleanup)
{
    m_Callback = callback;
    m_BehaviourInstanceID = behaviour != nullptr ? behaviour->GetInstanceID() : 0;
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::InvokeCoroutineCallback()
{
    if (m_Callback == nullptr)
        return;
    CoroutineCallback* callback = m_Callback;
    // Cleared before the call, so a nested invoke or cancel returns early and does not run the
    // clean-up a second time.
    m_Callback = nullptr;
    // The waiting behaviour may be gone by now: then only the clean-up runs.
    if (Object* behaviour = ResolveInstanceID(m_BehaviourInstanceID))
        callback(behaviour, m_UserData);
    if (m_Cleanup != nullptr)
        m_Cleanup(m_UserData);
}

void AsyncOperation::CancelCoroutineCallback()
{
    if (m_Callback == nullptr)
        return;
    m_Callback = nullptr;
    if (m_Cleanup != nullptr)
        m_Cleanup(m_UserData);
}
