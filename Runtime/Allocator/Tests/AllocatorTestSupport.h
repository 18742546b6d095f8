/*
 * Supplies the tests with memory that fails on demand and with helpers that check contents and
 * alignment. TestLowLevelAllocator stands in for the low-level template argument of an allocator
 * and passes requests to the system heap unless a switch refuses them. Its switches and log are
 * static, hence shared by every allocator built on it, so a test calls Reset before relying on
 * them and again after changing them.
 */
#pragma once
// Low-level memory and allocators that fail on purpose, for the allocator tests.
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"

// The system heap, except that requests of failAtOrAbove bytes and more fail.
// Remembers the sizes asked for.
struct TestLowLevelAllocator
{
    static inline size_t failAtOrAbove = SIZE_MAX;
    // The address map's nodes come from Calloc: this fails only them.
    static inline bool failCalloc = false;
    static inline size_t requests[64];
    static inline int requestCount = 0;

    static void Reset()
    {
        failAtOrAbove = SIZE_MAX;
        failCalloc = false;
        requestCount = 0;
    }
    static void Record(size_t size)
    {
        // Sizes past the 64th are dropped but still counted.
        if (requestCount < 64)
            requests[requestCount] = size;
        requestCount++;
    }
    static void* Malloc(size_t size)
    {
        // Recorded before the failure check, so refused requests appear in the log too.
        Record(size);
        return size >= failAtOrAbove ? nullptr : LowLevelAllocator::Malloc(size);
    }
    static void* Calloc(size_t count, size_t size)
    {
        Record(count * size);
        return failCalloc || count * size >= failAtOrAbove ? nullptr : LowLevelAllocator::Calloc(count, size);
    }
    // A refused request leaves p untouched, as a failing realloc does.
    static void* Realloc(void* p, size_t size)
    {
        Record(size);
        return size >= failAtOrAbove ? nullptr : LowLevelAllocator::Realloc(p, size);
    }
    static void Free(void* p) { LowLevelAllocator::Free(p); }
};

// Never has memory.
class FailingAllocator : public BaseAllocator
{
  public:
    FailingAllocator() : BaseAllocator("FAILING") {}
    void* Allocate(size_t, size_t) override { return nullptr; }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void*) override {}
    bool Contains(const void*) override { return false; }
};

// Byte i is seed * 31 + i * 7 modulo 256: seed 1 gives 31, 38, 45. Different seeds below 256
// differ in every byte, which exposes overlapping blocks.
inline void FillPattern(void* p, size_t size, unsigned seed)
{
    unsigned char* c = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < size; ++i)
        c[i] = static_cast<unsigned char>(seed * 31 + i * 7);
}

inline bool HasPattern(const void* p, size_t size, unsigned seed)
{
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < size; ++i)
        if (c[i] != static_cast<unsigned char>(seed * 31 + i * 7))
            return false;
    return true;
}

inline bool IsAligned(const void* p, size_t align)
{
    // The mask requires align to be a power of two.
    return (reinterpret_cast<uintptr_t>(p) & (align - 1)) == 0;
}
