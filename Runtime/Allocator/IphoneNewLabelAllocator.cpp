/*
 * Puts a 16-byte prefix right in front of each address handed out and works from it afterwards:
 * the tag marks ownership, the size bounds copies, and the offset leads back to the address the
 * system heap expects. Place writes the prefix after each successful system allocation, and the
 * other methods read it, so except in Contains a non-null p must be a live block made here.
 */
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include <malloc.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
const uintptr_t kMagic = 0x4E45574C41424C31ull; // "NEWLABL1"
const size_t kPrefix = 16;
const int kOffsetShift = 56;
const size_t kMaxAlign = size_t(1) << 40;
const size_t kSizeMask = (size_t(1) << kOffsetShift) - 1;

struct Prefix
{
    uintptr_t tag;        // kMagic ^ user address while the block is live
    size_t sizeAndOffset; // requested size; top byte: log2 of the offset from the system block
};

inline Prefix* PrefixOf(const void* p)
{
    return reinterpret_cast<Prefix*>(const_cast<char*>(static_cast<const char*>(p)) - kPrefix);
}
inline size_t OffsetOf(const void* p)
{
    return size_t(1) << (PrefixOf(p)->sizeAndOffset >> kOffsetShift);
}
inline void* SystemBlockOf(const void* p)
{
    return const_cast<char*>(static_cast<const char*>(p)) - OffsetOf(p);
}

// The offset is a power of two of at least 16, so its log2 fits the top byte. Size 100 at align 64
// gives offset 64, a prefix at system + 48 and a top byte of 6.
void* Place(void* system, size_t offset, size_t size)
{
    char* user = static_cast<char*>(system) + offset;
    Prefix* prefix = PrefixOf(user);
    prefix->tag = kMagic ^ reinterpret_cast<uintptr_t>(user);
    prefix->sizeAndOffset = size | (size_t(__builtin_ctzll(offset)) << kOffsetShift);
    return user;
}
} // namespace

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t align)
{
    align = RoundUpToPowerOfTwo(align);
    // Testing align first keeps the subtraction from wrapping, and the bound keeps the size out of
    // the top byte.
    if (align > kMaxAlign || size > kSizeMask - align - kPrefix)
        return nullptr;
    // The system gives 16-byte alignment; larger alignments get a block with
    // room for the prefix in front of the aligned address.
    if (align <= kPrefix)
    {
        void* system = malloc(size + kPrefix);
        return system ? Place(system, kPrefix, size) : nullptr;
    }
    void* system = nullptr;
    if (posix_memalign(&system, align, size + align) != 0)
        return nullptr;
    return Place(system, align, size);
}

void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (!p)
        return Allocate(size, align);
    align = RoundUpToPowerOfTwo(align);
    if (align > kMaxAlign || size > kSizeMask - align - kPrefix)
        return nullptr;
    if (align <= kPrefix && OffsetOf(p) == kPrefix)
    {
        Prefix* prefix = PrefixOf(p);
        const uintptr_t tag = prefix->tag;
        // The tag is cleared before realloc because the old prefix may not be touched once the
        // block has moved. On failure the old block is still live, so it gets its tag back.
        prefix->tag = 0;
        void* system = realloc(SystemBlockOf(p), size + kPrefix);
        if (!system)
        {
            prefix->tag = tag;
            return nullptr;
        }
        return Place(system, kPrefix, size);
    }
    // Other offsets need a fresh block, since realloc promises only the system's alignment.
    // Allocating first leaves the old block intact on failure.
    void* moved = Allocate(size, align);
    if (!moved)
        return nullptr;
    const size_t oldSize = BlockSize(p);
    memcpy(moved, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return moved;
}

void IphoneNewLabelAllocator::Deallocate(void* p)
{
    if (!p)
        return;
    PrefixOf(p)->tag = 0;
    free(SystemBlockOf(p));
}

bool IphoneNewLabelAllocator::Contains(const void* p)
{
    // Every user address is a multiple of 16, so other pointers are turned away before the bytes
    // in front of them are read.
    if (!p || (reinterpret_cast<uintptr_t>(p) & 15) != 0)
        return false;
#if defined(__SANITIZE_ADDRESS__)
    // A foreign system block's prefix is the sanitizer's red zone.
    if (__asan_region_is_poisoned(PrefixOf(p), kPrefix))
        return false;
#endif
    uintptr_t tag;
    memcpy(&tag, PrefixOf(p), sizeof(tag));
    return tag == (kMagic ^ reinterpret_cast<uintptr_t>(p));
}

size_t IphoneNewLabelAllocator::BlockSize(const void* p)
{
    return PrefixOf(p)->sizeAndOffset & kSizeMask;
}

size_t IphoneNewLabelAllocator::SystemBlockSize(const void* p)
{
    return malloc_usable_size(SystemBlockOf(p)) - OffsetOf(p);
}
