#pragma once
// The raw source of memory under the header-writing allocators: system heap
// blocks with a 16-byte prefix that holds the size, so returned addresses keep
// the system's 16-byte alignment.
#include <cstddef>

class LowLevelAllocator
{
  public:
    static constexpr size_t kPrefixSize = 16;

    static void* Malloc(size_t size);
    // Zeroes the whole system block.
    static void* Calloc(size_t count, size_t size);
    // Null leaves the old block untouched.
    static void* Realloc(void* p, size_t size);
    static void Free(void* p);
    static size_t Size(const void* p);
};
