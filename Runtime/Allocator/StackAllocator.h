#pragma once
// One fixed block used last-in-first-out for temporary memory; requests that
// do not fit spill to the memory manager (label TempOverflow). Never locked:
// an instance belongs to one thread.
#include <cstddef>
#include "Runtime/Allocator/BaseAllocator.h"

class StackAllocator : public BaseAllocator
{
  public:
    StackAllocator(size_t blockSize, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t BlockSize(const void* p) override;

    // Bytes between an allocation's region start and its user pointer.
    static size_t HeaderAreaSize(size_t align);
    bool InBlock(const void* p) const;

  private:
    // Sits just before each user pointer.
    struct Header
    {
        size_t sizeAndFreed; // bit 0: freed mark; the rest: requested size
        void* prev;          // the allocation below, or null
        void* region;        // where the allocation's region begins
    };
    static Header* HeaderOf(const void* p)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
    }
    static size_t SizeOf(const void* p) { return HeaderOf(p)->sizeAndFreed >> 1; }
    static bool IsFreed(const void* p) { return (HeaderOf(p)->sizeAndFreed & 1) != 0; }
    static size_t EffectiveAlign(size_t align);
    // Pops the top allocation, giving back an overflow region.
    void ReleaseTop();

    char* m_Block;
    size_t m_BlockSize;
    void* m_LastAlloc;
};
