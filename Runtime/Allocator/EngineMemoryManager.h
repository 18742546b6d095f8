#pragma once
// Maps every memory label to one allocator and routes allocate, reallocate
// and free through it; hands frees made on other threads back to the main
// thread; gives every engine thread its own temporary stack allocator.
#include <atomic>
#include <cstddef>
#include <new>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"

class BaseAllocator;
class TLSAllocator;
class StackAllocator;
class EngineMemoryManager;

// Frees queued by threads that could not free the block themselves; only the
// main thread processes them.
class DeferredFreeQueue
{
  public:
    explicit DeferredFreeQueue(EngineMemoryManager& manager) : m_Manager(manager) {}
    ~DeferredFreeQueue() { ReleaseStorage(); }
    DeferredFreeQueue(const DeferredFreeQueue&) = delete;
    DeferredFreeQueue& operator=(const DeferredFreeQueue&) = delete;

    void Queue(void* p, MemLabelId label);
    void Process();
    void ReleaseStorage();
    bool IsPending() const { return m_Pending.load(std::memory_order_acquire) != 0; }
    size_t Count();

  private:
    struct Entry
    {
        void* pointer;
        MemLabelId label;
    };
    EngineMemoryManager& m_Manager;
    Entry* m_Entries = nullptr;
    size_t m_Count = 0;
    size_t m_Capacity = 0;
    std::atomic<int> m_Pending{0};
    Mutex m_Mutex;
};

class EngineMemoryManager
{
  public:
    static constexpr int kMaxAllocators = 16;
    static constexpr int kMaxThreadStackAllocators = 128;
    static constexpr size_t kThreadStackBlockSize = 64 * 1024;
    static constexpr size_t kFallbackPoolSize = 1024 * 1024;

    // Only the fallback allocator exists until SetupAllocators.
    EngineMemoryManager();
    // Releases what the manager made; the process's own manager is never destroyed.
    ~EngineMemoryManager();
    EngineMemoryManager(const EngineMemoryManager&) = delete;
    EngineMemoryManager& operator=(const EngineMemoryManager&) = delete;

    void* Allocate(size_t size, size_t align, MemLabelId label, int options, const char* file, int line);
    void* Reallocate(void* p, size_t size, size_t align, MemLabelId label, int options, const char* file, int line);
    void Deallocate(void* p, MemLabelId label);

    void ThreadStarted();
    void ThreadStopped();
    void SetupAllocators();

    BaseAllocator* GetAllocator(MemLabelId label);
    BaseAllocator* FindOwner(const void* p);
    void FreeByOwner(void* p);

    void QueueDeferredFree(void* p, MemLabelId label);
    void ProcessDeferredFrees();
    void ReleaseDeferredFreeQueue();

    size_t GetTempAllocatorUsedBytes();
    size_t CountUsedBytes();
    size_t UsedBytesOfLabelAllocator();
    void EnterGarbageScan() {}
    void LeaveGarbageScan() {}

    // Appends the overview to the NUL-terminated text in buffer (capacity bytes).
    void AppendMemoryOverview(char* buffer, size_t capacity);

    BaseAllocator* GetFallbackAllocator() { return m_FallbackAllocator; }
    int GetAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetAllocatorAt(int index)
    {
        return index >= 0 && index < m_NumAllocators ? m_Allocators[index] : nullptr;
    }
    bool IsSetup() const { return m_IsInitialized; }
    bool IsReleased() const { return m_IsReleased; }
    // Routes a label to an allocator that the caller owns (tests route labels
    // to allocators that fail on purpose).
    void SetLabelAllocator(MemLabelId label, BaseAllocator* allocator);

    // Bytes of the placement area that the allocator objects need.
    static size_t PlacementAreaSize();

  private:
    template <class T, class... Args> T* Place(Args&&... args);
    void AddAllocator(BaseAllocator* allocator);
    bool IsTempAllocator(const BaseAllocator* allocator) const;
    void ProcessDeferredFreesIfNeeded(const BaseAllocator* allocator);
    void FreeOnOwnerThread(void* p, MemLabelId label);
    void OutOfMemoryError(size_t size, size_t align, MemLabelId label, int line, const char* file);
    void ReleaseAllocators();

    BaseAllocator* m_TempAllocator; // the TLSAllocator
    BaseAllocator* m_FallbackAllocator;
    BaseAllocator* m_Allocators[kMaxAllocators];
    int m_NumAllocators;
    std::atomic<StackAllocator*> m_ThreadTempAllocators[kMaxThreadStackAllocators];
    bool m_IsInitialized;
    bool m_IsReleased;
    DeferredFreeQueue* m_DeferredFreeQueue;
    BaseAllocator* m_AllocatorMap[kMemLabelCount];

    // The allocator objects are carved from here in creation order.
    static constexpr size_t kPlacementBytes = 5880;
    alignas(16) unsigned char m_Placement[kPlacementBytes];
    size_t m_PlacementUsed;
};

EngineMemoryManager& GetEngineMemoryManager();
