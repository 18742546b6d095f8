#pragma once
// The block layout of the header-writing allocators: optional padding (its
// length in the word before the header, the rest filled with 0xAA), an 8-byte
// header (size and padding bit, allocator id, marker 0xDFA with log2 of the
// alignment), the block, and a 0xFDFDFDFD guard after it.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace AllocationHeader
{
const size_t kHeaderSize = 8;
const size_t kGuardSize = 4;
// Raw bytes beyond the block and its alignment: header plus guard, less one
// byte because the padding never reaches the full alignment.
const size_t kExtraBytes = kHeaderSize + kGuardSize - 1;
const uint32_t kGuard = 0xFDFDFDFDu;
const uint16_t kMarker = 0xDFA;
const unsigned char kPaddingFill = 0xAA;
// The size has 31 bits in the header and log2 of the alignment 4 bits.
const size_t kMaxSize = 0x7FFFFFFFu;
const size_t kMaxAlign = size_t(1) << 15;

// Raw bytes for a block (size + align + 11), or false when the request cannot
// be laid out (too large, or an alignment the header cannot hold).
inline bool RawSizeFor(size_t size, size_t align, size_t* rawSize)
{
    if (size > kMaxSize || align > kMaxAlign || align == 0)
        return false;
    *rawSize = size + align + kExtraBytes;
    return true;
}

inline uint32_t ReadU32(const unsigned char* at)
{
    uint32_t v;
    memcpy(&v, at, sizeof(v));
    return v;
}
inline void WriteU32(unsigned char* at, uint32_t v)
{
    memcpy(at, &v, sizeof(v));
}
inline uint16_t ReadU16(const unsigned char* at)
{
    uint16_t v;
    memcpy(&v, at, sizeof(v));
    return v;
}
inline void WriteU16(unsigned char* at, uint16_t v)
{
    memcpy(at, &v, sizeof(v));
}

inline size_t PaddingFor(const void* raw, size_t align)
{
    const uintptr_t addr = reinterpret_cast<uintptr_t>(raw) + kHeaderSize;
    return (align - (addr & (align - 1))) & (align - 1);
}

// Writes padding, header and guard into raw; returns the user pointer.
inline void* Layout(void* raw, size_t size, size_t align, int allocatorId)
{
    unsigned char* base = static_cast<unsigned char*>(raw);
    const size_t padding = PaddingFor(raw, align);
    unsigned char* user = base + padding + kHeaderSize;
    if (padding)
    {
        memset(base, kPaddingFill, padding - 4);
        WriteU32(base + padding - 4, uint32_t(padding));
    }
    unsigned char* header = user - kHeaderSize;
    WriteU32(header, uint32_t(size << 1) | (padding ? 1u : 0u));
    WriteU16(header + 4, uint16_t(allocatorId));
    WriteU16(header + 6, uint16_t((kMarker << 4) | (__builtin_ctzll(align) & 15)));
    WriteU32(user + size, kGuard);
    return user;
}

inline const unsigned char* HeaderOf(const void* user)
{
    return static_cast<const unsigned char*>(user) - kHeaderSize;
}
inline size_t Size(const void* user)
{
    return ReadU32(HeaderOf(user)) >> 1;
}
inline bool HasPadding(const void* user)
{
    return (ReadU32(HeaderOf(user)) & 1) != 0;
}
inline size_t Padding(const void* user)
{
    return HasPadding(user) ? ReadU32(HeaderOf(user) - 4) : 0;
}
inline size_t Alignment(const void* user)
{
    return size_t(1) << (ReadU16(HeaderOf(user) + 6) & 15);
}
inline uint16_t Marker(const void* user)
{
    return ReadU16(HeaderOf(user) + 6) >> 4;
}
inline int AllocatorId(const void* user)
{
    return ReadU16(HeaderOf(user) + 4);
}
inline void* Raw(const void* user)
{
    return const_cast<unsigned char*>(HeaderOf(user) - Padding(user));
}
} // namespace AllocationHeader
