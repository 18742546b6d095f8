/*
 * Defines a dense hash map from int keys to values whose memory is booked under a label chosen at
 * compile time. The alias at the end ties the parts together: the hash spreads the key over 32
 * bits, std::equal_to settles collisions, and the allocator takes the table's storage from the
 * memory manager. A map needs its empty key set before the first insert and its deleted key before
 * the first erase, and neither value may then serve as a real key.
 */
#pragma once
// Hash maps keyed by instance ID (sparsehash's dense map): the object map and
// the unused-asset collection's ID mapping. The callers set the empty key -1
// and the deleted key -2.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <sparsehash/dense_hash_map>
#include <utility>
#include "Runtime/Allocator/MemoryManager.h"

// Robert Jenkins' 32-bit integer hash.
struct InstanceIDHash
{
    size_t operator()(int key) const
    {
        // Unsigned arithmetic wraps on overflow, so negative instance IDs hash to well-defined
        // values; -1 starts as 0xffffffff.
        uint32_t a = uint32_t(key);
        a = (a + 0x7ed55d16) + (a << 12);
        a = (a ^ 0xc761c23c) ^ (a >> 19);
        a = (a + 0x165667b1) + (a << 5);
        a = (a + 0xd3a2646c) ^ (a << 9);
        a = (a + 0xfd7046c5) + (a << 3);
        a = (a ^ 0xb55a4f09) ^ (a >> 16);
        return a;
    }
};

// The full allocator interface that sparsehash asks for, under one label.
template <class T, MemLabelIdentifier Label>
class LabelledHashMapAllocator
{
public:
    typedef T value_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    template <class U>
    struct rebind
    {
        typedef LabelledHashMapAllocator<U, Label> other;
    };

    LabelledHashMapAllocator() {}
    template <class U>
    LabelledHashMapAllocator(const LabelledHashMapAllocator<U, Label>&)
    {
    }

    pointer allocate(size_type n)
    {
        // The alignment is at least 16: a type aligned to 4 gets 16, one aligned to 32 keeps 32.
        void* p = LabelledAllocateAligned(n * sizeof(T), alignof(T) < 16 ? 16 : alignof(T), Label, 0, "", __LINE__);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<pointer>(p);
    }
    void deallocate(pointer p, size_type) { LabelledFree(p, Label); }
    size_type max_size() const { return std::numeric_limits<size_type>::max() / sizeof(T); }
    void construct(pointer p, const T& value) { new (p) T(value); }
    void destroy(pointer p) { p->~T(); }
    pointer address(reference r) const { return &r; }
    const_pointer address(const_reference r) const { return &r; }
    template <class U>
    bool operator==(const LabelledHashMapAllocator<U, Label>&) const
    {
        // The allocator holds no state, so storage taken through one instance can be freed through
        // another with the same label.
        return true;
    }
    template <class U>
    bool operator!=(const LabelledHashMapAllocator<U, Label>&) const
    {
        return false;
    }
};

template <class Value, MemLabelIdentifier Label>
using InstanceIDHashMap = google::dense_hash_map<int, Value, InstanceIDHash, std::equal_to<int>,
                                                 LabelledHashMapAllocator<std::pair<const int, Value>, Label>>;
