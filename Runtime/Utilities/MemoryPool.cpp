/*
 * Hands out fixed-size blocks from larger bubbles through a free list threaded through the unused
 * blocks themselves. Allocation pops the head of that list and adds a bubble only when it is
 * empty; deallocation pushes the block back, and bubbles go back to the allocator only together.
 * Beside the pools stands a process-wide list of registered ones, which the shutdown callback
 * deletes along with their bubbles.
 */
#include "Runtime/Utilities/MemoryPool.h"
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// A free block's first word links to the next free block. Blocks need not be
// pointer-aligned (any block size is allowed), hence the copies.
inline void* NextFree(void* block)
{
    void* next;
    memcpy(&next, block, sizeof(next));
    return next;
}
inline void SetNextFree(void* block, void* next)
{
    memcpy(block, &next, sizeof(next));
}

typedef dynamic_array<MemoryPool*> PoolList;
PoolList* g_Pools = nullptr;

RegisterRuntimeInitializeAndCleanup s_PoolListCallbacks(&MemoryPool::StaticInitialize, &MemoryPool::StaticDestroy);
} // namespace

MemoryPool::MemoryPool(bool /*threadSafe*/, const char* /*name*/, int blockSize, int bubbleSize, MemLabelId label)
    : m_Bubbles(label), m_HeadOfFreeList(nullptr), m_AllowGrowth(true), m_Label(label)
{
    // A free block has to hold the link to the next one, so smaller sizes are raised to a
    // pointer's size.
    const int minBlock = int(sizeof(void*));
    m_BlockSize = blockSize < minBlock ? minBlock : blockSize;
    // A bubble smaller than a block would hold no block at all.
    m_BubbleSize = bubbleSize < m_BlockSize ? m_BlockSize : bubbleSize;
    // Rounds down: 32768-byte bubbles of 40-byte blocks hold 819, and the last 8 bytes stay
    // unused.
    m_BlocksPerBubble = int(unsigned(m_BubbleSize) / unsigned(m_BlockSize));
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > size_t(m_BlockSize))
    {
        ErrorStringMsg("requested larger amount than block size! requested: %d, blocksize: %d", int(size), m_BlockSize);
        return nullptr;
    }
    // With growth switched off the list stays empty, and the caller gets null without an error.
    if (m_HeadOfFreeList == nullptr)
        AddBubble();
    if (m_HeadOfFreeList == nullptr)
        return nullptr;
    void* block = m_HeadOfFreeList;
    m_HeadOfFreeList = NextFree(block);
    return block;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // The link overwrites the block's first bytes, so its contents are gone once it is freed.
    SetNextFree(block, m_HeadOfFreeList);
    m_HeadOfFreeList = block;
}

void MemoryPool::DeallocateAll()
{
    for (void* bubble : m_Bubbles)
        LabelledFree(bubble, m_Label);
    m_Bubbles.clear();
    // The links lived inside the freed bubbles; the next allocation starts again with a new one.
    m_HeadOfFreeList = nullptr;
}

void MemoryPool::AddBubble()
{
    if (!m_AllowGrowth)
        return;
    char* bubble = static_cast<char*>(LabelledAllocateAligned(size_t(m_BubbleSize), 16, m_Label, 0, "", __LINE__));
    if (bubble == nullptr)
    {
        ErrorString("out of memory!");
        return;
    }
    const size_t before = m_Bubbles.size();
    m_Bubbles.push_back(bubble);
    // An unchanged size means the array could not grow. An unrecorded bubble would never be freed,
    // so it is given back here.
    if (m_Bubbles.size() == before)
    {
        LabelledFree(bubble, m_Label);
        ErrorString("out of memory!");
        return;
    }
    // In address order within the bubble; the bubble comes before older free blocks.
    for (int i = 0; i < m_BlocksPerBubble - 1; ++i)
        SetNextFree(bubble + size_t(i) * size_t(m_BlockSize), bubble + size_t(i + 1) * size_t(m_BlockSize));
    // In a one-block bubble the loop above does nothing and this is the only link.
    SetNextFree(bubble + size_t(m_BlocksPerBubble - 1) * size_t(m_BlockSize), m_HeadOfFreeList);
    m_HeadOfFreeList = bubble;
}

void MemoryPool::RegisterPool(MemoryPool* pool)
{
    if (g_Pools == nullptr)
        StaticInitialize();
    if (g_Pools != nullptr && pool != nullptr)
        g_Pools->push_back(pool);
}

size_t MemoryPool::GetRegisteredPoolCount()
{
    return g_Pools != nullptr ? g_Pools->size() : 0;
}

void MemoryPool::StaticInitialize()
{
    if (g_Pools != nullptr)
        return;
    void* mem = LabelledAllocateAligned(sizeof(PoolList), alignof(PoolList), kMemPoolAlloc, 0,
                                        "Runtime/Utilities/MemoryPool", __LINE__);
    if (mem != nullptr)
        g_Pools = new (mem) PoolList(kMemPoolAlloc);
}

void MemoryPool::StaticDestroy()
{
    if (g_Pools == nullptr)
        return;
    // Pools go first, since the list is what finds them.
    for (MemoryPool* pool : *g_Pools)
        RAROD_DELETE(pool, kMemPoolAlloc);
    RAROD_DELETE(g_Pools, kMemPoolAlloc);
    g_Pools = nullptr;
}
