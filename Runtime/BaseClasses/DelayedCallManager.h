#pragma once
// A time-ordered queue of callbacks bound to objects, run by the player loop
// at fixed points of the frame chosen by a mode mask. It carries Invoke,
// coroutine resumption, delayed destruction and the first Start of scripts.
#include <cstdint>
#include <set>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

// What the queue reads of the time manager: the current time in seconds and
// the frame count. The time manager writes it every frame; until it exists,
// whoever drives the frames (tests, the player loop) fills it.
struct DelayedCallClock
{
    double currentTime = 0.0;
    int frameCount = 0;
};
DelayedCallClock& GetDelayedCallClock();

typedef void DelayedCall(Object* object, void* userData);
typedef void CleanupUserData(void* userData);
// Removal filter: a record is removed when it answers exactly 1.
typedef int ShouldRemoveDelayedCall(void* userData, void* matchData);

// Mode bits: the phases in which a call may run; kWaitForNextFrame makes it
// wait for the next frame.
enum DelayedCallMode
{
    kRunFixedFrameRate = 1 << 0,
    kRunDynamicFrameRate = 1 << 1,
    kRunStartupFrame = 1 << 2,
    kWaitForNextFrame = 1 << 3,
    kEndOfFrame = 1 << 5
};

// The queue's nodes come from one process-wide pool of fixed-size blocks
// ("mempoolalloc"), made on first use and released at shutdown.
void* AllocateDelayedCallNode(size_t size);
void FreeDelayedCallNode(void* node);

template <class T>
class DelayedCallPoolAllocator
{
public:
    typedef T value_type;
    DelayedCallPoolAllocator() {}
    template <class U>
    DelayedCallPoolAllocator(const DelayedCallPoolAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        if (n == 1)
            return static_cast<T*>(AllocateDelayedCallNode(sizeof(T)));
        return static_cast<T*>(RAROD_MALLOC_ALIGNED(kMemPoolAlloc, n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        if (n == 1)
            FreeDelayedCallNode(p);
        else
            RAROD_FREE(kMemPoolAlloc, p);
    }
    template <class U>
    bool operator==(const DelayedCallPoolAllocator<U>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const DelayedCallPoolAllocator<U>&) const
    {
        return false;
    }
};

class DelayedCallManager : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(DelayedCallManager, GlobalGameManager)
public:
    struct Callback
    {
        float time;
        int frame;
        float repeatRate;
        bool repeat;
        void* userData;
        DelayedCall* call;
        CleanupUserData* cleanup;
        int objectInstanceID;
        uint32_t mode;
        int timeStamp;
        bool operator<(const Callback& other) const { return time < other.time; }
    };

    DelayedCallManager(MemLabelId label, ObjectCreationMode mode);
    ~DelayedCallManager() override;

    void AddDelayedCall(DelayedCall* call, PPtr<Object> object, float delay = 0.0f, void* userData = nullptr,
                        float repeatRate = 0.0f, CleanupUserData* cleanup = nullptr, int mode = 3);
    void RemoveDelayedCalls(PPtr<Object> object, DelayedCall* call, ShouldRemoveDelayedCall* match = nullptr,
                            void* matchData = nullptr);
    void RemoveCallsWithEither(PPtr<Object> object, DelayedCall* callA, DelayedCall* callB);
    bool HasDelayedCall(PPtr<Object> object, DelayedCall* call, ShouldRemoveDelayedCall* match = nullptr,
                        void* matchData = nullptr);
    void Update(int modeMask);
    void ClearAll();


    typedef std::multiset<Callback, std::less<Callback>, DelayedCallPoolAllocator<Callback>> Container;

    // The records in queue order.
    const Container& GetCallQueue() const { return m_CallQueue; }

private:
    void RemoveRecord(Container::iterator it);

    Container m_CallQueue;
    Container::iterator m_NextIterator;
    int m_TimeStamp;
};

// Manager-context slot 9.
DelayedCallManager& DelayedCallManagerInstance();
DelayedCallManager* GetDelayedCallManagerPtr();
