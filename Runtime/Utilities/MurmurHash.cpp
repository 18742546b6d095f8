/*
 * Computes three hashes over raw bytes: each folds whole blocks into a running state, then the
 * leftover bytes, then scrambles the result with final shifts and multiplies. The two 32-bit
 * versions share one mixing step and differ in how they bring in the length and the tail. Blocks
 * are assembled byte by byte, so the key needs no alignment and the result does not depend on the
 * machine's byte order.
 */
#include "Runtime/Utilities/MurmurHash.h"

namespace
{
inline uint32_t ReadLE32(const unsigned char* p)
{
    // Bytes 01 02 03 04 give 0x04030201.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint64_t ReadLE64(const unsigned char* p)
{
    return uint64_t(ReadLE32(p)) | (uint64_t(ReadLE32(p + 4)) << 32);
}

const uint32_t kM32 = 0x5bd1e995u;
const int kR32 = 24;

// Scrambles one word on its own before folding it into the state; k is a copy, so only h changes
// for the caller.
inline void Mix32(uint32_t& h, uint32_t k)
{
    k *= kM32;
    k ^= k >> kR32;
    k *= kM32;
    h *= kM32;
    h ^= k;
}
} // namespace

uint32_t MurmurHash2(const void* key, size_t length, uint32_t seed)
{
    const unsigned char* data = static_cast<const unsigned char*>(key);
    // The length enters at the start, and only its low 32 bits count.
    uint32_t h = seed ^ uint32_t(length);
    size_t remaining = length;
    while (remaining >= 4)
    {
        Mix32(h, ReadLE32(data));
        data += 4;
        remaining -= 4;
    }
    // Cases fall through from the highest leftover byte down: a 7-byte key leaves 3, so data[2],
    // data[1] and data[0] are all folded in. With nothing left, the multiply is skipped too.
    switch (remaining)
    {
    case 3:
        h ^= uint32_t(data[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= uint32_t(data[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= uint32_t(data[0]);
        h *= kM32;
    }
    h ^= h >> 13;
    h *= kM32;
    h ^= h >> 15;
    return h;
}

uint32_t MurmurHash2A(const void* key, size_t length, uint32_t seed)
{
    const unsigned char* data = static_cast<const unsigned char*>(key);
    const uint32_t lengthWord = uint32_t(length);
    uint32_t h = seed;
    size_t remaining = length;
    while (remaining >= 4)
    {
        Mix32(h, ReadLE32(data));
        data += 4;
        remaining -= 4;
    }
    uint32_t tail = 0;
    switch (remaining)
    {
    case 3:
        tail ^= uint32_t(data[2]) << 16;
        [[fallthrough]];
    case 2:
        tail ^= uint32_t(data[1]) << 8;
        [[fallthrough]];
    case 1:
        tail ^= uint32_t(data[0]);
        break;
    default:
        break;
    }
    // Unlike MurmurHash2, the tail is mixed even when it is zero, and the length comes last.
    Mix32(h, tail);
    Mix32(h, lengthWord);
    h ^= h >> 13;
    h *= kM32;
    h ^= h >> 15;
    return h;
}

uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed)
{
    const uint64_t m = 0xc6a4a7935bd1e995ull;
    const int r = 47;
    const unsigned char* data = static_cast<const unsigned char*>(key);
    uint64_t h = seed ^ (uint64_t(length) * m);
    for (size_t blocks = length / 8; blocks > 0; --blocks, data += 8)
    {
        uint64_t k = ReadLE64(data);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    // A 13-byte key has one full block and enters at case 5 for the other five bytes.
    switch (length & 7)
    {
    case 7:
        h ^= uint64_t(data[6]) << 48;
        [[fallthrough]];
    case 6:
        h ^= uint64_t(data[5]) << 40;
        [[fallthrough]];
    case 5:
        h ^= uint64_t(data[4]) << 32;
        [[fallthrough]];
    case 4:
        h ^= uint64_t(data[3]) << 24;
        [[fallthrough]];
    case 3:
        h ^= uint64_t(data[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= uint64_t(data[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= uint64_t(data[0]);
        h *= m;
        break;
    default:
        break;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}
