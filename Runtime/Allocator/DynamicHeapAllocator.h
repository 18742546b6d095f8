/*
 * Serves aligned blocks by trying the front pool of one of two circular lists, then the other
 * pools, then a new pool, and finally a direct allocation kept in a singly linked list. Every
 * block is laid out by AllocationHeader, so its size, alignment and raw address can be recovered
 * from the user pointer alone when it is freed or resized. The pool that last served a request is
 * moved to the front, where the next request looks first. One mutex guards the lists; the helpers
 * take it again while an operation already holds it.
 */
#pragma once
// Pools of a fixed size, each a TLSF heap, plus a list of direct large
// allocations. Request sizes are rounded to 32 steps per power of two so
// freed blocks are reused for similar requests; an emptied pool is returned
// at once.
#include <cstring>
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/tlsf.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"

// Rounds a raw request up to one of 32 steps per power of two (above 32 bytes).
inline size_t DynamicHeapRoundedRequestSize(size_t total)
{
    if (total <= 32)
        return total;
    const int log2 = 63 - __builtin_clzll(total);
    // The step is 1/32 of the power of two below the request. For 1000 bytes log2 is 9 and the
    // step 16, giving 1008; requests of 33 to 63 bytes have a step of 1 and stay as they are.
    const size_t step = size_t(1) << (log2 - 5);
    return (total + step - 1) & ~(step - 1);
}

template <class LLAlloctor> class DynamicHeapAllocator : public BaseAllocator
{
  public:
    DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    // True when every pool's heap is consistent.
    bool VerifyHeap() override;
    void CountFreeBlocksBySize(uint32_t* counts, int count) override;
    void CountUsedBlocksBySize(uint32_t* counts, int count) override;
    size_t BlockSize(const void* p) override { return AllocationHeader::Size(p); }
    void* AllocationHeaderOf(const void* p) override { return const_cast<void*>(p); }

  private:
    // One pool and its place in a circular list: the head's prev is the tail, and a lone element
    // points to itself. The record is allocated apart from the memory it describes, so both must
    // be freed.
    struct PoolElement
    {
        PoolElement* prev;
        PoolElement* next;
        tlsf_t tlsf;
        void* memory;
        // The bytes really obtained, which may be less than m_PoolSize; FindPool's range test and
        // the reserved total depend on it.
        size_t size;
        // Live blocks in this pool. Reaching zero in DeallocateLocked releases the pool, so each
        // tlsf_malloc that is kept must be counted.
        int allocationCount;
        size_t allocationSize;
    };
    // A block taken straight from the low-level allocator. DeallocateLocked looks it up by the raw
    // address in block, Contains by the address in user.
    struct LargeAllocation
    {
        LargeAllocation* next;
        void* block;
        void* user;
        size_t size;
    };

    // Locks for the whole operation when use-locking is on.
    class OperationLock
    {
      public:
        OperationLock(Mutex& m, bool on) : m_Mutex(m), m_On(on)
        {
            if (m_On)
                m_Mutex.Lock();
        }
        ~OperationLock()
        {
            if (m_On)
                m_Mutex.Unlock();
        }
        OperationLock(const OperationLock&) = delete;
        OperationLock& operator=(const OperationLock&) = delete;

      private:
        Mutex& m_Mutex;
        bool m_On;
    };

    void PushFront(PoolElement*& list, PoolElement* e);
    void Unlink(PoolElement*& list, PoolElement* e);
    PoolElement* FindPool(const void* p);
    // Returns the head pointer itself by reference, because Unlink may have to change it.
    PoolElement*& ListOf(PoolElement* e);
    PoolElement* NewPool(PoolElement*& list, size_t size);
    void* AllocateLocked(size_t size, size_t align, size_t total, bool* largeFailed);
    void* AllocateLarge(size_t size, size_t align, size_t total, bool* largeFailed);
    // False when p is in no pool and no large allocation.
    bool DeallocateLocked(void* p);
    template <class F> void ForEachPool(F f);

    // Compared with the rounded raw size, not the requested size. With 0 no request counts as
    // small and every pool goes into m_LargePools.
    size_t m_SplitSize;
    PoolElement* m_SmallPools;
    PoolElement* m_LargePools;
    // Must allow the same thread to lock it again: PushFront, Unlink and the large-allocation list
    // lock it inside operations that already hold it.
    Mutex m_Mutex;
    bool m_UseLocking;
    size_t m_PoolSize;
    LargeAllocation* m_FirstLargeAllocation;
};

template <class LL>
DynamicHeapAllocator<LL>::DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, const char* name)
    : BaseAllocator(name), m_SplitSize(splitSize), m_SmallPools(nullptr), m_LargePools(nullptr),
      m_UseLocking(useLocking), m_PoolSize(poolSize), m_FirstLargeAllocation(nullptr)
{
}

template <class LL> DynamicHeapAllocator<LL>::~DynamicHeapAllocator()
{
    // Large allocations are left to their owners.
    Mutex::AutoLock lock(m_Mutex);
    for (PoolElement** list : {&m_SmallPools, &m_LargePools})
    {
        while (*list)
        {
            // Unlink moves the head on to the next element, or to null after the last one, which
            // ends the loop.
            PoolElement* e = *list;
            Unlink(*list, e);
            LL::Free(e->memory);
            LL::Free(e);
        }
    }
}

template <class LL> void DynamicHeapAllocator<LL>::PushFront(PoolElement*& list, PoolElement* e)
{
    Mutex::AutoLock lock(m_Mutex);
    if (!list)
    {
        e->prev = e->next = e;
    }
    else
    {
        // The new element goes between the tail and the old head; moving the head pointer
        // afterwards is what makes it the front.
        e->next = list;
        e->prev = list->prev;
        list->prev->next = e;
        list->prev = e;
    }
    list = e;
}

template <class LL> void DynamicHeapAllocator<LL>::Unlink(PoolElement*& list, PoolElement* e)
{
    Mutex::AutoLock lock(m_Mutex);
    // An element that is its own successor is the only one, so the list becomes empty.
    if (e->next == e)
    {
        list = nullptr;
    }
    else
    {
        e->prev->next = e->next;
        e->next->prev = e->prev;
        if (list == e)
            list = e->next;
    }
    e->prev = e->next = nullptr;
}

template <class LL> template <class F> void DynamicHeapAllocator<LL>::ForEachPool(F f)
{
    // The heads are copied before the walk, and the inner loop ends on returning to that copy, so
    // f must not unlink pools or change the heads.
    for (PoolElement* list : {m_SmallPools, m_LargePools})
    {
        if (!list)
            continue;
        PoolElement* e = list;
        do
        {
            PoolElement* next = e->next;
            // A true result ends the whole walk, including the list not yet visited.
            if (f(e))
                return;
            e = next;
        } while (e != list);
    }
}

template <class LL> typename DynamicHeapAllocator<LL>::PoolElement* DynamicHeapAllocator<LL>::FindPool(const void* p)
{
    PoolElement* found = nullptr;
    const char* c = static_cast<const char*>(p);
    ForEachPool(
        [&](PoolElement* e)
        {
            const char* mem = static_cast<const char*>(e->memory);
            // The range is half open: the address just past a pool does not belong to it, as it
            // may be the start of another.
            if (c >= mem && c < mem + e->size)
                found = e;
            return found != nullptr;
        });
    return found;
}

template <class LL> typename DynamicHeapAllocator<LL>::PoolElement*& DynamicHeapAllocator<LL>::ListOf(PoolElement* e)
{
    // A pool does not record which list it is in, so the small list is searched and the large one
    // is the answer otherwise. The element must still be linked when this is called.
    if (PoolElement* list = m_SmallPools)
    {
        PoolElement* it = list;
        do
        {
            if (it == e)
                return m_SmallPools;
            it = it->next;
        } while (it != list);
    }
    return m_LargePools;
}

template <class LL>
typename DynamicHeapAllocator<LL>::PoolElement* DynamicHeapAllocator<LL>::NewPool(PoolElement*& list, size_t size)
{
    // Smaller pools are tried while they stay above twice the request.
    size_t amount = m_PoolSize;
    void* memory = nullptr;
    // With a pool size of 64 KB and a request of 10 KB, 64 KB and then 32 KB are tried; 16 KB is
    // not above 20 KB, so the loop ends with memory still null.
    while (amount > 2 * size)
    {
        memory = LL::Malloc(amount);
        if (memory)
            break;
        amount /= 2;
    }
    if (!memory)
        return nullptr;
    PoolElement* e = static_cast<PoolElement*>(LL::Malloc(sizeof(PoolElement)));
    tlsf_t tlsf = e ? tlsf_create(memory, amount) : nullptr;
    // One test covers a failed record and a failed heap, as tlsf is also null when there is no
    // record. The pool memory is given back in both cases.
    if (!tlsf)
    {
        LL::Free(e);
        LL::Free(memory);
        return nullptr;
    }
    memset(static_cast<void*>(e), 0, sizeof(PoolElement));
    e->tlsf = tlsf;
    e->memory = memory;
    e->size = amount;
    m_TotalReservedMemory += amount;
    // Becoming the front is part of the contract: AllocateLocked counts its block on the list head
    // afterwards.
    PushFront(list, e);
    return e;
}

template <class LL> void* DynamicHeapAllocator<LL>::Allocate(size_t size, size_t align)
{
    align = RoundUpToPowerOfTwo(align);
    size_t total;
    // This also bounds size and alignment to what the header can store, so the additions inside it
    // cannot overflow.
    if (!AllocationHeader::RawSizeFor(size, align, &total))
        return nullptr;
    total = DynamicHeapRoundedRequestSize(total);
    bool largeFailed = false;
    void* user;
    {
        OperationLock lock(m_Mutex, m_UseLocking);
        user = AllocateLocked(size, align, total, &largeFailed);
    }
    // Reported outside the lock: the report itself may allocate.
    if (largeFailed)
        ConsolePrintf("DynamicHeapAllocator out of memory - Could not get memory for large allocation");
    return user;
}

template <class LL>
void* DynamicHeapAllocator<LL>::AllocateLocked(size_t size, size_t align, size_t total, bool* largeFailed)
{
    // A reference to the member, so that the moves to the front below change the real head and
    // list always names the current front pool.
    PoolElement*& list = m_SplitSize > total ? m_SmallPools : m_LargePools;
    void* raw = list ? tlsf_malloc(list->tlsf, total) : nullptr;
    if (!raw)
    {
        // Requests of a quarter pool or more do not search further or open a pool. With 64 KB
        // pools, a 16 KB request that the front pool cannot serve is allocated directly.
        if (size >= m_PoolSize / 4)
            return AllocateLarge(size, align, total, largeFailed);
        if (list)
        {
            // Runs from the tail back towards the head and stops before it, since the head has
            // just been tried.
            for (PoolElement* e = list->prev; e != list; e = e->prev)
            {
                raw = tlsf_malloc(e->tlsf, total);
                if (raw)
                {
                    // Moving the pool to the front serves the next request sooner and also makes
                    // it the list head, on which the counters below are kept.
                    Unlink(list, e);
                    PushFront(list, e);
                    break;
                }
            }
        }
        if (!raw)
        {
            PoolElement* e = NewPool(list, size);
            raw = e ? tlsf_malloc(e->tlsf, total) : nullptr;
            if (!raw)
                return AllocateLarge(size, align, total, largeFailed);
        }
    }
    // Whichever way raw was found, its pool is now the head: it was there already, was moved
    // there, or was just created.
    list->allocationCount++;
    list->allocationSize += size;
    void* user = AllocationHeader::Layout(raw, size, align, m_AllocatorIdentifier);
    // The overhead is computed from the alignment alone, leaving out the size rounding, so that
    // DeallocateLocked can rebuild the same figure from the header.
    RegisterAllocation(size, align + AllocationHeader::kExtraBytes);
    return user;
}

template <class LL>
void* DynamicHeapAllocator<LL>::AllocateLarge(size_t size, size_t align, size_t total, bool* largeFailed)
{
    // The record is obtained before the block, so a block never exists without the entry needed to
    // find it again.
    LargeAllocation* record = static_cast<LargeAllocation*>(LL::Malloc(sizeof(LargeAllocation)));
    void* block = record ? LL::Malloc(total) : nullptr;
    if (!block)
    {
        LL::Free(record);
        *largeFailed = true;
        return nullptr;
    }
    void* user = AllocationHeader::Layout(block, size, align, m_AllocatorIdentifier);
    record->block = block;
    record->user = user;
    record->size = size;
    {
        Mutex::AutoLock listLock(m_Mutex);
        record->next = m_FirstLargeAllocation;
        m_FirstLargeAllocation = record;
    }
    // The requested size is counted, not the raw total; record->size keeps the same value for the
    // subtraction on free.
    m_TotalReservedMemory += size;
    RegisterAllocation(size, align + AllocationHeader::kExtraBytes);
    return user;
}

template <class LL> void DynamicHeapAllocator<LL>::Deallocate(void* p)
{
    if (!p)
        return;
    bool found;
    {
        OperationLock lock(m_Mutex, m_UseLocking);
        found = DeallocateLocked(p);
    }
    if (!found)
        EmitLogMessage("Could not find reallocpointer in LargeAllocationlist", 0, "", __LINE__, kLogModeError);
}

template <class LL> bool DynamicHeapAllocator<LL>::DeallocateLocked(void* p)
{
    // Size, alignment and raw address come from the header in front of p, so they are read before
    // tlsf_free can reuse those bytes. The pointer must be one that Layout returned.
    const size_t size = AllocationHeader::Size(p);
    const size_t overhead = AllocationHeader::Alignment(p) + AllocationHeader::kExtraBytes;
    void* raw = AllocationHeader::Raw(p);
    if (PoolElement* e = FindPool(raw))
    {
        UnregisterAllocation(size, overhead);
        e->allocationCount--;
        e->allocationSize -= size;
        tlsf_free(e->tlsf, raw);
        if (e->allocationCount == 0)
        {
            // The pool leaves its list before its memory goes, so no later search can reach it.
            // ListOf has to run first, while the element is still linked.
            Unlink(ListOf(e), e);
            m_TotalReservedMemory -= e->size;
            LL::Free(e->memory);
            LL::Free(e);
        }
        return true;
    }

    Mutex::AutoLock listLock(m_Mutex);
    // Holding the address of the link rather than of the record lets the first entry and a later
    // one be removed by the same assignment.
    LargeAllocation** link = &m_FirstLargeAllocation;
    while (*link && (*link)->block != raw)
        link = &(*link)->next;
    if (!*link)
        return false;
    LargeAllocation* record = *link;
    *link = record->next;
    UnregisterAllocation(size, overhead);
    m_TotalReservedMemory -= record->size;
    LL::Free(record->block);
    LL::Free(record);
    return true;
}

// Tries to resize inside the owning pool and otherwise allocates, copies and frees. Direct large
// allocations take the second way every time. On failure the result is null and the old block is
// untouched.
template <class LL> void* DynamicHeapAllocator<LL>::Reallocate(void* p, size_t size, size_t align)
{
    if (!p)
        return Allocate(size, align);
    align = RoundUpToPowerOfTwo(align);
    // Held across the nested Allocate and Deallocate below, which lock the same mutex again.
    OperationLock lock(m_Mutex, m_UseLocking);
    const size_t oldSize = AllocationHeader::Size(p);
    // Saved now because Layout overwrites the header and padding these are read from.
    const size_t oldPadding = AllocationHeader::Padding(p);
    const size_t oldAlign = AllocationHeader::Alignment(p);
    // Keep the larger alignment so the old contents fit before they move into place.
    const size_t newAlign = align > oldAlign ? align : oldAlign;
    size_t total;
    if (!AllocationHeader::RawSizeFor(size, newAlign, &total))
        return nullptr;
    const size_t copySize = oldSize < size ? oldSize : size;

    void* raw = AllocationHeader::Raw(p);
    if (PoolElement* e = FindPool(raw))
    {
        // Taken out of the statistics first, so that a resize in place does not raise the peak by
        // old and new size together. If tlsf_realloc fails, the same figures are registered again.
        UnregisterAllocation(oldSize, oldAlign + AllocationHeader::kExtraBytes);
        if (void* newRaw = tlsf_realloc(e->tlsf, raw, total))
        {
            const size_t newPadding = AllocationHeader::PaddingFor(newRaw, newAlign);
            unsigned char* base = static_cast<unsigned char*>(newRaw);
            // Padding depends on the raw address, which may have changed. At alignment 16, a raw
            // address ending in 8 needs none and one ending in 0 needs 8 bytes, so the contents
            // shift from base + 8 to base + 16. The ranges can overlap, hence memmove, and it must
            // precede Layout, whose header would overwrite the contents.
            if (newPadding != oldPadding)
                memmove(base + newPadding + AllocationHeader::kHeaderSize,
                        base + oldPadding + AllocationHeader::kHeaderSize, copySize);
            void* user = AllocationHeader::Layout(newRaw, size, newAlign, m_AllocatorIdentifier);
            RegisterAllocation(size, newAlign + AllocationHeader::kExtraBytes);
            // The block count stays as it is: the same pool still holds one block for this caller.
            e->allocationSize += size;
            e->allocationSize -= oldSize;
            return user;
        }
        RegisterAllocation(oldSize, oldAlign + AllocationHeader::kExtraBytes);
    }

    void* moved = Allocate(size, align);
    if (!moved)
        return nullptr; // the old block stays valid and registered
    // The old block is released only after the copy; both are registered for a moment, so the peak
    // may include both.
    memcpy(moved, p, copySize);
    Deallocate(p);
    return moved;
}

// Any address inside a pool counts as contained, even between blocks, while a large allocation
// matches only on its exact user pointer. Off the main thread the walk locks even when use-locking
// is off.
template <class LL> bool DynamicHeapAllocator<LL>::Contains(const void* p)
{
    OperationLock lock(m_Mutex, m_UseLocking || !CurrentThreadIsMainThread());
    if (FindPool(p))
        return true;
    for (LargeAllocation* a = m_FirstLargeAllocation; a; a = a->next)
        if (a->user == p)
            return true;
    return false;
}

namespace DynamicHeapDetail
{
struct BlockCount
{
    uint32_t* counts;
    int count;
    int used;
};
// Adds a block to the bucket of its floor log2: 100 bytes go to bucket 6. Larger blocks than the
// table covers gather in the last bucket. Size 0 is skipped because its leading-zero count is
// undefined.
inline void CountBlock(void*, size_t size, int used, void* user)
{
    BlockCount* c = static_cast<BlockCount*>(user);
    if ((used != 0) != (c->used != 0) || size == 0)
        return;
    int bucket = 63 - __builtin_clzll(size);
    if (bucket > c->count - 1)
        bucket = c->count - 1;
    c->counts[bucket]++;
}
inline void IgnoreBlock(void*, size_t, int, void*) {}
} // namespace DynamicHeapDetail

template <class LL> bool DynamicHeapAllocator<LL>::VerifyHeap()
{
    Mutex::AutoLock lock(m_Mutex);
    int errors = 0;
    ForEachPool(
        [&](PoolElement* e)
        {
            errors += tlsf_check_heap(e->tlsf);
            tlsf_walk_heap(e->tlsf, DynamicHeapDetail::IgnoreBlock, nullptr);
            return false;
        });
    return errors == 0;
}

template <class LL> void DynamicHeapAllocator<LL>::CountFreeBlocksBySize(uint32_t* counts, int count)
{
    // With no buckets the clamp in CountBlock would give index -1.
    if (count <= 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    for (int i = 0; i < count; ++i)
        counts[i] = 0;
    DynamicHeapDetail::BlockCount c = {counts, count, 0};
    ForEachPool(
        [&](PoolElement* e)
        {
            tlsf_walk_heap(e->tlsf, DynamicHeapDetail::CountBlock, &c);
            return false;
        });
}

template <class LL> void DynamicHeapAllocator<LL>::CountUsedBlocksBySize(uint32_t* counts, int count)
{
    if (count <= 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    DynamicHeapDetail::BlockCount c = {counts, count, 1};
    // Only pools are walked, so direct large allocations do not appear in these counts.
    ForEachPool(
        [&](PoolElement* e)
        {
            tlsf_walk_heap(e->tlsf, DynamicHeapDetail::CountBlock, &c);
            return false;
        });
}

extern template class DynamicHeapAllocator<LowLevelAllocator>;
