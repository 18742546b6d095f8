/*
 * Keeps pending callbacks in a multiset sorted by due time and runs the due ones in Update. Adding
 * stamps a record with the current pass number, so a call added by a running callback waits for a
 * later pass. Callbacks may add or remove records while Update walks the queue: m_NextIterator
 * holds the place to go on from, and RemoveRecord moves it when that record goes. User data is
 * released through the record's clean-up after a one-shot call, or when the record is removed or
 * the queue cleared. Nodes come from a shared pool created by the first allocation.
 */
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Utilities/FiniteNumbers.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryPool.h"

RAROD_IMPLEMENT_CLASS(DelayedCallManager, false)

namespace
{
const int kDelayedCallBubbleSize = 0x8000;
MemoryPool* g_DelayedCallPool;
size_t g_DelayedCallBlockSize;

DelayedCallClock g_Clock;
} // namespace

DelayedCallClock& GetDelayedCallClock()
{
    return g_Clock;
}

void* AllocateDelayedCallNode(size_t size)
{
    if (g_DelayedCallPool == nullptr)
    {
        // Every node of the queue has the same size: the first one sets the block size.
        g_DelayedCallBlockSize = size;
        g_DelayedCallPool =
            RAROD_NEW(MemoryPool, kMemPoolAlloc, false, "mempoolalloc", int(size), kDelayedCallBubbleSize, kMemPoolAlloc);
        MemoryPool::RegisterPool(g_DelayedCallPool);
    }
    if (size > g_DelayedCallBlockSize)
        return RAROD_MALLOC(kMemPoolAlloc, size);
    return g_DelayedCallPool->Allocate(size);
}

void FreeDelayedCallNode(void* node)
{
    if (g_DelayedCallPool != nullptr)
        g_DelayedCallPool->Deallocate(node);
}

void DelayedCallManager::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

DelayedCallManager::DelayedCallManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_TimeStamp(0)
{
    m_NextIterator = m_CallQueue.end();
}

DelayedCallManager::~DelayedCallManager()
{
    ClearAll();
}

void DelayedCallManager::AddDelayedCall(DelayedCall* call, PPtr<Object> object, float delay, void* userData,
                                        float repeatRate, CleanupUserData* cleanup, int mode)
{
    // The queue is ordered by time: a NaN time would break its order and hold
    // back every call behind it, and an infinite one would never come due.
    if (!CheckDelay(delay, "A delayed call") || !CheckDelay(repeatRate, "A repeating delayed call"))
    {
        // The caller hands over the user data whatever the outcome, so a refused call has to
        // release it here.
        if (cleanup != nullptr && userData != nullptr)
            cleanup(userData);
        return;
    }
    const DelayedCallClock& clock = GetDelayedCallClock();
    Callback callback;
    // A delay of exactly 0 is due at once: one second in the past.
    callback.time = float(clock.currentTime + (delay == 0.0f ? -1.0 : double(delay)));
    // At frame 7 a waiting call gets 8, and Update skips it until the count reaches 8; -1 is below
    // any frame count from 0 up, so it holds nothing back.
    callback.frame = (mode & kWaitForNextFrame) ? clock.frameCount + 1 : -1;
    callback.repeatRate = repeatRate;
    callback.repeat = repeatRate != 0.0f;
    callback.userData = userData;
    callback.call = call;
    callback.cleanup = cleanup;
    callback.objectInstanceID = object.GetInstanceID();
    callback.mode = uint32_t(mode);
    callback.timeStamp = m_TimeStamp;
    m_CallQueue.insert(callback);
}

void DelayedCallManager::RemoveRecord(Container::iterator it)
{
    if (m_NextIterator == it)
        ++m_NextIterator;
    // Both fields are copied because the erase frees the node. The record leaves the queue before
    // its clean-up runs, so the clean-up cannot find it there again.
    CleanupUserData* cleanup = it->cleanup;
    void* userData = it->userData;
    m_CallQueue.erase(it);
    if (cleanup != nullptr && userData != nullptr)
        cleanup(userData);
}

void DelayedCallManager::RemoveDelayedCalls(PPtr<Object> object, DelayedCall* call, ShouldRemoveDelayedCall* match,
                                            void* matchData)
{
    int instanceID = object.GetInstanceID();
    for (Container::iterator it = m_CallQueue.begin(); it != m_CallQueue.end();)
    {
        Container::iterator current = it++;
        if (current->objectInstanceID != instanceID || current->call != call)
            continue;
        if (match != nullptr && match(current->userData, matchData) != 1)
            continue;
        RemoveRecord(current);
    }
}

void DelayedCallManager::RemoveCallsWithEither(PPtr<Object> object, DelayedCall* callA, DelayedCall* callB)
{
    int instanceID = object.GetInstanceID();
    for (Container::iterator it = m_CallQueue.begin(); it != m_CallQueue.end();)
    {
        Container::iterator current = it++;
        if (current->objectInstanceID == instanceID && (current->call == callA || current->call == callB))
            RemoveRecord(current);
    }
}

bool DelayedCallManager::HasDelayedCall(PPtr<Object> object, DelayedCall* call, ShouldRemoveDelayedCall* match,
                                        void* matchData)
{
    int instanceID = object.GetInstanceID();
    for (Container::iterator it = m_CallQueue.begin(); it != m_CallQueue.end(); ++it)
        if (it->objectInstanceID == instanceID && it->call == call &&
            (match == nullptr || match(it->userData, matchData) == 1))
            return true;
    return false;
}

void DelayedCallManager::Update(int modeMask)
{
    const DelayedCallClock& clock = GetDelayedCallClock();
    const float now = float(clock.currentTime);
    const int frame = clock.frameCount;
    ++m_TimeStamp;

    Container::iterator it = m_CallQueue.begin();
    // The queue is sorted by time, so the first record not yet due ends the walk.
    while (it != m_CallQueue.end() && it->time <= now)
    {
        m_NextIterator = it;
        ++m_NextIterator;

        const Callback& record = *it;
        if ((record.mode & uint32_t(modeMask)) == 0 || record.timeStamp == m_TimeStamp || record.frame > frame)
        {
            it = m_NextIterator;
            continue;
        }

        // The object is looked up by ID at run time, so a call whose object is gone is dropped
        // here, with its clean-up.
        Object* object = FindObjectByInstanceIDUnlocked(record.objectInstanceID);
        if (object == nullptr)
        {
            RemoveRecord(it);
            it = m_NextIterator;
            continue;
        }

        Callback copy = record;
        if (copy.repeat)
        {
            // Counted from the scheduled time, not from now, so lateness does not add up: due at
            // 10.0 with rate 0.5 and run at 10.2, it is next due at 10.5.
            copy.time += copy.repeatRate;
            if (copy.mode & kWaitForNextFrame)
                copy.frame = frame + 1;
            // A rate too small to move the float time would keep the record
            // due for ever; it runs again in the next update instead.
            if (!(copy.time > record.time))
                copy.timeStamp = m_TimeStamp;
            // The next run is queued before the call, so the callback can cancel its own
            // repetition with RemoveDelayedCalls. The erase ends the life of record; after it,
            // only copy may be used.
            m_CallQueue.insert(copy);
            m_CallQueue.erase(it);
            copy.call(object, copy.userData);
        }
        else
        {
            // Erased before the call, so HasDelayedCall no longer counts this record from inside
            // the callback; the user data lives until the call returns.
            m_CallQueue.erase(it);
            copy.call(object, copy.userData);
            if (copy.cleanup != nullptr && copy.userData != nullptr)
                copy.cleanup(copy.userData);
        }
        it = m_NextIterator;
    }
    m_NextIterator = m_CallQueue.end();
}

void DelayedCallManager::ClearAll()
{
    // Clean-ups run on copies: they may not touch the queue being emptied.
    Container records;
    records.swap(m_CallQueue);
    // When a callback calls ClearAll, Update goes on from this end position and its walk stops.
    m_NextIterator = m_CallQueue.end();
    for (Container::iterator it = records.begin(); it != records.end(); ++it)
        if (it->cleanup != nullptr && it->userData != nullptr)
            it->cleanup(it->userData);
    records.clear();
}

DelayedCallManager* GetDelayedCallManagerPtr()
{
    return dynamic_cast<DelayedCallManager*>(GetManagerSlotOrNull(kDelayedCallManager));
}

// Requires the manager to be in its slot; GetDelayedCallManagerPtr gives null instead when it is
// absent.
DelayedCallManager& DelayedCallManagerInstance()
{
    return *GetDelayedCallManagerPtr();
}
