#pragma once
// System heap blocks with an allocation header and guard, and an address map
// that tells whether a pointer is one of this allocator's blocks.
#include <cstring>
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/AllocationMap.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Threads/Mutex.h"

template <class LLAlloctor> class RarodDefaultAllocator : public BaseAllocator
{
  public:
    explicit RarodDefaultAllocator(const char* name) : BaseAllocator(name) {}

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t BlockSize(const void* p) override { return AllocationHeader::Size(p); }
    void* AllocationHeaderOf(const void* p) override { return const_cast<void*>(p); }

  private:
    // Both under m_Mutex. False when the address map could not grow.
    bool RegisterBlock(void* user, size_t size, size_t align);
    void UnregisterBlock(void* user, size_t size, size_t align);

    AllocationMap<LLAlloctor> m_AllocationMap;
    Mutex m_Mutex;
};

template <class LL> bool RarodDefaultAllocator<LL>::RegisterBlock(void* user, size_t size, size_t align)
{
    const size_t nodeBytes = m_AllocationMap.NodeBytes();
    if (!m_AllocationMap.Mark(user))
        return false;
    m_BookKeepingMemoryUsage += m_AllocationMap.NodeBytes() - nodeBytes;
    RegisterAllocation(size, align + AllocationHeader::kExtraBytes);
    m_TotalReservedMemory += size + align + AllocationHeader::kExtraBytes;
    return true;
}

template <class LL> void RarodDefaultAllocator<LL>::UnregisterBlock(void* user, size_t size, size_t align)
{
    const size_t nodeBytes = m_AllocationMap.NodeBytes();
    m_AllocationMap.Unmark(user);
    m_BookKeepingMemoryUsage -= nodeBytes - m_AllocationMap.NodeBytes();
    UnregisterAllocation(size, align + AllocationHeader::kExtraBytes);
    m_TotalReservedMemory -= size + align + AllocationHeader::kExtraBytes;
}

template <class LL> void* RarodDefaultAllocator<LL>::Allocate(size_t size, size_t align)
{
    align = RoundUpToPowerOfTwo(align);
    size_t rawSize;
    if (!AllocationHeader::RawSizeFor(size, align, &rawSize))
        return nullptr;
    void* raw = LL::Malloc(rawSize);
    if (!raw)
        return nullptr;
    void* user = AllocationHeader::Layout(raw, size, align, m_AllocatorIdentifier);
    bool registered;
    {
        Mutex::AutoLock lock(m_Mutex);
        registered = RegisterBlock(user, size, align);
    }
    if (!registered)
    {
        LL::Free(raw);
        return nullptr;
    }
    return user;
}

template <class LL> void* RarodDefaultAllocator<LL>::Reallocate(void* p, size_t size, size_t align)
{
    if (!p)
        return Allocate(size, align);
    align = RoundUpToPowerOfTwo(align);
    const size_t oldSize = AllocationHeader::Size(p);
    const size_t oldAlign = AllocationHeader::Alignment(p);
    const size_t newAlign = align > oldAlign ? align : oldAlign;
    // A new block first, the old one freed only after the copy: when the
    // address map cannot take the new block, the caller's block stays valid
    // (a realloc that moved it would already have released it).
    void* user = Allocate(size, newAlign);
    if (!user)
        return nullptr;
    memcpy(user, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return user;
}

template <class LL> void RarodDefaultAllocator<LL>::Deallocate(void* p)
{
    if (!p)
        return;
    {
        Mutex::AutoLock lock(m_Mutex);
        UnregisterBlock(p, AllocationHeader::Size(p), AllocationHeader::Alignment(p));
    }
    LL::Free(AllocationHeader::Raw(p));
}

template <class LL> bool RarodDefaultAllocator<LL>::Contains(const void* p)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_AllocationMap.Test(p);
}

extern template class RarodDefaultAllocator<LowLevelAllocator>;
