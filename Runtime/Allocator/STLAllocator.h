/*
 * Lets standard containers take storage from LabelledAllocateAligned and return it through
 * LabelledFree, with label and minimum alignment fixed at compile time.
 */
#pragma once
// A standard-library allocator that allocates under a fixed memory label.
#include <cstddef>
#include "Runtime/Allocator/MemoryManager.h"

template <class T, MemLabelIdentifier Label = kMemSTLId, int Align = 16>
class stl_allocator
{
public:
    typedef T value_type;
    template <class U>
    struct rebind
    {
        // Spelled out because the library can derive a rebind only for templates whose further
        // parameters are types; Label and Align are values.
        typedef stl_allocator<U, Label, Align> other;
    };

    stl_allocator() noexcept = default;
    template <class U>
    stl_allocator(const stl_allocator<U, Label, Align>&) noexcept {}

    T* allocate(size_t n)
    {
        // The stricter alignment wins: with Align 16, a type aligned to 8 gets 16 and one aligned
        // to 64 gets 64.
        size_t align = alignof(T) > size_t(Align) ? alignof(T) : size_t(Align);
        void* p = LabelledAllocateAligned(n * sizeof(T), align, Label, 0, "", __LINE__);
        // Containers expect an exception on failure and never test for null.
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { LabelledFree(p, Label); }

    // No state is held, so memory from one instance may be freed through another.
    template <class U>
    bool operator==(const stl_allocator<U, Label, Align>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const stl_allocator<U, Label, Align>&) const noexcept { return false; }
};
