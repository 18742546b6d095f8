#pragma once
// Single nodes of ordered sets of 32-bit integers come from one shared pool
// ("mempoolalloc", 32768-byte bubbles), made once under a one-time guard and
// kept until the process ends; requests for several nodes go to the labelled
// allocator.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>

// One node of the given size (from the pool when it fits its blocks), or
// count nodes from the labelled allocator.
void* AllocateSetNodes(size_t count, size_t size);
void FreeSetNodes(void* nodes, size_t count, size_t size);

template <class T>
struct SetNodePoolAllocator
{
    typedef T value_type;
    SetNodePoolAllocator() = default;
    template <class U>
    SetNodePoolAllocator(const SetNodePoolAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(AllocateSetNodes(n, sizeof(T))); }
    void deallocate(T* p, size_t n) { FreeSetNodes(p, n, sizeof(T)); }
    template <class U>
    bool operator==(const SetNodePoolAllocator<U>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const SetNodePoolAllocator<U>&) const
    {
        return false;
    }
};

typedef std::set<int32_t, std::less<int32_t>, SetNodePoolAllocator<int32_t>> PooledIntSet;
