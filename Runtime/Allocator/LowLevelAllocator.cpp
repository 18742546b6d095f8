/*
 * Stores the byte count at the start of a system block and hands out the address 16 bytes further
 * on. Realloc, Free and Size step back by the same amount, so they take only null or addresses
 * made here.
 */
#include "Runtime/Allocator/LowLevelAllocator.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>

void* LowLevelAllocator::Malloc(size_t size)
{
    if (size > SIZE_MAX - kPrefixSize)
        return nullptr;
    void* raw = malloc(size + kPrefixSize);
    if (!raw)
        return nullptr;
    *static_cast<size_t*>(raw) = size;
    return static_cast<char*>(raw) + kPrefixSize;
}

void* LowLevelAllocator::Calloc(size_t count, size_t size)
{
    // The division bounds product plus prefix before either is computed; testing size first avoids
    // dividing by zero.
    if (size != 0 && count > (SIZE_MAX - kPrefixSize) / size)
        return nullptr;
    const size_t bytes = count * size;
    void* raw = calloc(1, bytes + kPrefixSize);
    if (!raw)
        return nullptr;
    *static_cast<size_t*>(raw) = bytes;
    return static_cast<char*>(raw) + kPrefixSize;
}

void* LowLevelAllocator::Realloc(void* p, size_t size)
{
    if (!p)
        return Malloc(size);
    if (size > SIZE_MAX - kPrefixSize)
        return nullptr;
    // The prefix keeps this request above zero, so size 0 still gives a live block.
    void* raw = realloc(static_cast<char*>(p) - kPrefixSize, size + kPrefixSize);
    if (!raw)
        return nullptr;
    *static_cast<size_t*>(raw) = size;
    return static_cast<char*>(raw) + kPrefixSize;
}

void LowLevelAllocator::Free(void* p)
{
    if (p)
        free(static_cast<char*>(p) - kPrefixSize);
}

size_t LowLevelAllocator::Size(const void* p)
{
    return p ? *reinterpret_cast<const size_t*>(static_cast<const char*>(p) - kPrefixSize) : 0;
}
