/*
 * Derived allocators supply Allocate, Deallocate and Contains; the other virtuals have defaults
 * that an allocator overrides when it can answer better. The statistics getters read counters that
 * the derived class keeps current by pairing each RegisterAllocation with an UnregisterAllocation.
 * Contains is what lets a caller find the owner of a block before freeing it.
 */
#pragma once
// The interface every allocator of the memory manager implements, with the
// byte statistics that the memory overview prints.
#include <cstddef>
#include <cstdint>

class BaseAllocator
{
  public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() {}
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    // Alignment is a power of two.
    virtual void* Allocate(size_t size, size_t align) = 0;
    virtual void* Reallocate(void* p, size_t size, size_t align);
    virtual void Deallocate(void* p) = 0;
    virtual bool Contains(const void* p) = 0;
    virtual bool IsUsableOnThread() { return true; }
    virtual bool VerifyHeap() { return true; }

    virtual size_t UsedBytes() { return m_TotalRequestedBytes; }
    virtual size_t UsedBytesWithOverhead() { return m_TotalRequestedBytes + m_BookKeepingMemoryUsage; }
    virtual size_t ReservedBytes() { return m_TotalReservedMemory; }
    virtual size_t PeakUsedBytes() { return m_PeakRequestedBytes; }

    virtual void CountFreeBlocksBySize(uint32_t* counts, int count) { (void)counts, (void)count; }
    virtual void CountUsedBlocksBySize(uint32_t* counts, int count) { (void)counts, (void)count; }

    // The size the block was requested with.
    virtual size_t BlockSize(const void* p) { return (void)p, 0; }
    virtual void* AllocationHeaderOf(const void* p) { return (void)p, nullptr; }
    virtual bool IsPointerValid(const void* p) { return (void)p, true; }
    virtual const char* Name() const { return m_Name; }
    virtual void AttachThreadAllocator(BaseAllocator* allocator) { (void)allocator; }

    int AllocatorIdentifier() const { return m_AllocatorIdentifier; }
    int NumberOfAllocations() const { return m_NumAllocations; }

  protected:
    // Both calls for one block must pass the same size and overhead: the totals are unsigned and
    // plainly subtracted, so a mismatch would leave them off or wrap them. Neither call locks.
    void RegisterAllocation(size_t size, size_t overhead);
    void UnregisterAllocation(size_t size, size_t overhead);

    const char* m_Name;
    int m_AllocatorIdentifier;
    size_t m_TotalRequestedBytes;
    size_t m_TotalReservedMemory;
    size_t m_BookKeepingMemoryUsage;
    size_t m_PeakRequestedBytes;
    int m_NumAllocations;
};

// Rounds an alignment up to a power of two (0 counts as 1).
inline size_t RoundUpToPowerOfTwo(size_t align)
{
    if (align <= 1)
        return 1;
    if ((align & (align - 1)) == 0)
        return align;
    // For 24, align - 1 is 23 with 59 leading zeros, so the result is 1 << 5 = 32.
    return size_t(1) << (64 - __builtin_clzll(align - 1));
}
