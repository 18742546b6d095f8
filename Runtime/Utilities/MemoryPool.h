#pragma once
// Blocks of one fixed size handed out from large chunks ("bubbles") and taken
// back in constant time. A pool grows by whole bubbles and gives memory back
// only when it is cleared. It never locks: one thread at a time.
#include <cstddef>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryPool
{
public:
    // The thread-safety flag and the name are accepted for the callers' sake
    // and not kept.
    MemoryPool(bool threadSafe, const char* name, int blockSize, int bubbleSize, MemLabelId label = kMemPoolAlloc);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void* Allocate() { return Allocate(size_t(m_BlockSize)); }
    // A block of at least size bytes, or null (with an error when size is
    // larger than the block size).
    void* Allocate(size_t size);
    // Last freed, first reused. Null is ignored.
    void Deallocate(void* block);
    // Frees every bubble; blocks still in use become invalid.
    void DeallocateAll();

    int GetBlockSize() const { return m_BlockSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }
    void SetAllowGrowth(bool allow) { m_AllowGrowth = allow; }

    // Appends a pool to the process-wide list destroyed at shutdown. The pool
    // must have been allocated under kMemPoolAlloc: shutdown frees it so.
    static void RegisterPool(MemoryPool* pool);
    static size_t GetRegisteredPoolCount();
    // The list's start-up and shutdown callbacks.
    static void StaticInitialize();
    static void StaticDestroy();

private:
    void AddBubble();

    int m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    void* m_HeadOfFreeList;
    bool m_AllowGrowth;
    MemLabelId m_Label;
};
