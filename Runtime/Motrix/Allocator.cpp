/*
 * Implements three ways to get memory behind one interface: the engine's labelled heap, a bump
 * pointer in a caller's buffer, and a bump pointer over a growing chain of chunks. The two bump
 * allocators round their position up with Align and free nothing singly. The chain keeps its
 * current chunk last, so both Allocate and Reserve can append after it.
 */
#include "Runtime/Motrix/Allocator.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryManager.h"

namespace motrix
{
const char* const kAllocationSite = "unknow";

namespace memory
{
uintptr_t Allocator::Align(uintptr_t value, size_t alignment) const
{
    // Unsigned wraparound yields the distance to the next multiple: 13 with alignment 16 adds 3,
    // while 16 adds 0. Alignment 0 would make the mask all ones and the result 0, which is why
    // ChainedAllocator turns 0 into 1.
    return value + ((0 - value) & (uintptr_t(alignment) - 1));
}

void Allocator::Bookkeeping(size_t, size_t, size_t, const char*, int, int) {}

void* MotrixAllocator::Allocate(size_t size, size_t alignment)
{
    return LabelledAllocateAligned(size, alignment, m_Label, 0, "", __LINE__);
}

void MotrixAllocator::Deallocate(void* p)
{
    LabelledFree(p, m_Label);
}

void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
{
    uintptr_t p = Align(reinterpret_cast<uintptr_t>(m_Current), alignment);
    // Tested before m_Current moves, so a refused request uses up nothing and a smaller one may
    // still fit.
    if (reinterpret_cast<uintptr_t>(m_Start) + m_Size < p + size)
        return nullptr;
    m_Current = reinterpret_cast<uint8_t*>(p + size);
    return reinterpret_cast<void*>(p);
}

ChainedAllocator::Chunk* ChainedAllocator::NewChunk(size_t capacity)
{
    // The extra 15 bytes pay for rounding the data start up: a 24-byte header puts the data at
    // offset 32, using 8 of them.
    void* block = LabelledAllocateAligned(sizeof(Chunk) + capacity + kChunkAlignment - 1, kChunkAlignment,
                                          kMemAnimation, 0, "", __LINE__);
    if (block == nullptr)
        return nullptr;
    Chunk* chunk = static_cast<Chunk*>(block);
    chunk->next = nullptr;
    chunk->dataStart = reinterpret_cast<uint8_t*>(Align(reinterpret_cast<uintptr_t>(chunk + 1), kChunkAlignment));
    chunk->capacity = capacity;
    return chunk;
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (m_Current == nullptr)
    {
        Chunk* chunk = NewChunk(m_BlockSize);
        if (chunk == nullptr)
            return nullptr;
        m_First = m_Current = chunk;
        m_Position = chunk->dataStart;
    }
    uintptr_t end = reinterpret_cast<uintptr_t>(m_Current->dataStart) + m_Current->capacity;
    // Counts the largest possible alignment shift, so a request that passes still fits after
    // Align.
    if (end < reinterpret_cast<uintptr_t>(m_Position) + size + alignment - 1)
    {
        // A chunk's data start is 16-aligned; a wider alignment needs room to
        // move the request up, or it would run past the chunk.
        size_t padding = alignment > kChunkAlignment ? alignment - kChunkAlignment : 0;
        // For alignment 64 the padding is 48, the most a 16-aligned start can fall short of a
        // multiple of 64.
        Chunk* chunk = NewChunk(std::max(m_BlockSize, size) + padding);
        if (chunk == nullptr)
            return nullptr;
        m_Current->next = chunk;
        m_Current = chunk;
        m_Position = chunk->dataStart;
    }
    uintptr_t p = Align(reinterpret_cast<uintptr_t>(m_Position), alignment);
    m_Position = reinterpret_cast<uint8_t*>(p + size);
    return reinterpret_cast<void*>(p);
}

bool ChainedAllocator::Reserve(size_t size)
{
    if (size == 0)
        return true;
    Chunk* chunk = NewChunk(m_Current == nullptr ? size : std::max(m_BlockSize, size));
    if (chunk == nullptr)
        return false;
    if (m_Current == nullptr)
        m_First = chunk;
    else
        m_Current->next = chunk;
    m_Current = chunk;
    m_Position = chunk->dataStart;
    return true;
}

void ChainedAllocator::Release()
{
    for (Chunk* chunk = m_First; chunk != nullptr;)
    {
        // The link lives inside the chunk, so it must be read before the chunk is freed.
        Chunk* next = chunk->next;
        LabelledFree(chunk, kMemAnimation);
        chunk = next;
    }
    // Back to the empty state, so a second Release, such as the destructor's, finds nothing to
    // free.
    m_First = m_Current = nullptr;
    m_Position = nullptr;
}
} // namespace memory
} // namespace motrix
