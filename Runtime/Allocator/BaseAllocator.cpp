/*
 * Keeps the running byte and block counters that concrete allocators update through
 * RegisterAllocation and UnregisterAllocation, and numbers each allocator from one atomic counter
 * starting at 16.
 */
#include "Runtime/Allocator/BaseAllocator.h"
#include <atomic>

namespace
{
std::atomic<int> s_NextAllocatorIdentifier{16};
}

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name), m_AllocatorIdentifier(s_NextAllocatorIdentifier.fetch_add(1)), m_TotalRequestedBytes(0),
      m_TotalReservedMemory(0), m_BookKeepingMemoryUsage(0), m_PeakRequestedBytes(0), m_NumAllocations(0)
{
}

void* BaseAllocator::Reallocate(void*, size_t, size_t)
{
    return nullptr;
}

void BaseAllocator::RegisterAllocation(size_t size, size_t overhead)
{
    m_TotalRequestedBytes += size;
    m_BookKeepingMemoryUsage += overhead;
    // The peak is raised here and never lowered, so it survives later frees.
    if (m_TotalRequestedBytes > m_PeakRequestedBytes)
        m_PeakRequestedBytes = m_TotalRequestedBytes;
    m_NumAllocations++;
}

void BaseAllocator::UnregisterAllocation(size_t size, size_t overhead)
{
    m_TotalRequestedBytes -= size;
    m_BookKeepingMemoryUsage -= overhead;
    m_NumAllocations--;
}
