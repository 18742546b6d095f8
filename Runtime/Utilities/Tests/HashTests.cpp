/*
 * Checks the Murmur hashes against known values and for independence from alignment, and the index
 * list that hands out small integers and reuses released ones. The list's error reports are caught
 * by routing log messages into g_Errors through the process-wide callback, which the test removes
 * afterwards.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Utilities/FreeIndexList.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MurmurHash.h"

namespace
{
// The published verification procedure for these hash functions: hash the
// keys {}, {0}, {0,1}, ... {0..254} with seed 256 - length, hash the
// concatenated little-endian results with seed 0, and read the first four
// bytes of that as a little-endian word.
template <class Hash>
uint32_t VerificationValue(Hash hash, size_t hashBytes)
{
    unsigned char key[256];
    std::vector<unsigned char> hashes(hashBytes * 256);
    for (int i = 0; i < 256; ++i)
    {
        key[i] = (unsigned char)i;
        // Hashes the bytes 0 to i - 1; key[i] is already set but first counts in the next round.
        uint64_t h = hash(key, size_t(i), uint32_t(256 - i));
        // Stored by shifts, low byte first, so the result does not depend on the machine's byte
        // order.
        for (size_t b = 0; b < hashBytes; ++b)
            hashes[size_t(i) * hashBytes + b] = (unsigned char)(h >> (8 * b));
    }
    uint64_t final = hash(hashes.data(), hashes.size(), 0);
    return uint32_t(final);
}
} // namespace

TEST(MurmurHash, MatchesThePublishedVerificationValues)
{
    // The lambdas widen the 32-bit hashes to 64 bits so that one template serves all three; the
    // last argument gives the hash's real size in bytes.
    EXPECT_EQ(VerificationValue([](const void* k, size_t n, uint32_t s) { return uint64_t(MurmurHash2(k, n, s)); }, 4),
              0x27864C1Eu);
    EXPECT_EQ(VerificationValue([](const void* k, size_t n, uint32_t s) { return uint64_t(MurmurHash2A(k, n, s)); }, 4),
              0x7FBD4396u);
    EXPECT_EQ(VerificationValue([](const void* k, size_t n, uint32_t s) { return MurmurHash64A(k, n, s); }, 8),
              0x1F0D3804u);
}

TEST(MurmurHash, ReadsBytesNotAlignedWords)
{
    // The same bytes at an odd address hash the same, for every tail length.
    alignas(8) unsigned char buffer[64];
    for (int i = 0; i < 64; ++i)
        buffer[i] = (unsigned char)(i * 37 + 11);
    alignas(8) unsigned char shifted[65];
    memcpy(shifted + 1, buffer, 32);
    // Lengths up to 32 cover each remainder after 4-byte and 8-byte blocks, and 32 is all that was
    // copied.
    for (size_t n = 0; n <= 32; ++n)
    {
        EXPECT_EQ(MurmurHash2(buffer, n, 7), MurmurHash2(shifted + 1, n, 7)) << n;
        EXPECT_EQ(MurmurHash2A(buffer, n, 7), MurmurHash2A(shifted + 1, n, 7)) << n;
        EXPECT_EQ(MurmurHash64A(buffer, n, 7), MurmurHash64A(shifted + 1, n, 7)) << n;
    }
    EXPECT_NE(MurmurHash2A(buffer, 16, 1), MurmurHash2A(buffer, 16, 2));
    EXPECT_NE(MurmurHash64A(buffer, 16, 1), MurmurHash64A(buffer, 16, 2));
    // No bytes and a zero seed leave nothing to mix, so the hash stays 0.
    EXPECT_EQ(MurmurHash64A("", 0, 0), 0u);
}

namespace
{
std::vector<std::string> g_Errors;
void RecordError(const std::string& message, const std::string&, int) { g_Errors.push_back(message); }
} // namespace

TEST(FreeIndexList, ReusesTheLastReleasedIndexFirst)
{
    FreeIndexList list;
    EXPECT_EQ(list.Acquire(), 1);
    EXPECT_EQ(list.Acquire(), 2);
    EXPECT_EQ(list.Acquire(), 3);
    list.Release(2);
    list.Release(1);
    // Index 1 was released after 2, so it comes back first; with both in use again, 4 is new.
    EXPECT_EQ(list.Acquire(), 1);
    EXPECT_EQ(list.Acquire(), 2);
    EXPECT_EQ(list.Acquire(), 4);

    list.Release(1);
    list.Release(4);
    list.Release(2);
    EXPECT_EQ(list.Acquire(), 2);
    EXPECT_EQ(list.Acquire(), 4);
    EXPECT_EQ(list.Acquire(), 1);
    EXPECT_EQ(list.Acquire(), 5);
    // Indices start at 1, so the size is one more than the highest index handed out, 5.
    EXPECT_EQ(list.GetSize(), 6);
}

TEST(FreeIndexList, RefusesIndicesNeverHandedOut)
{
    g_Errors.clear();
    SetLogMessageCallback(&RecordError, false);
    FreeIndexList list;
    EXPECT_EQ(list.Acquire(), 1);
    list.Release(0);
    list.Release(-3);
    list.Release(2); // one past the last handed out
    list.Release(1000);
    SetLogMessageCallback(nullptr, false);
    ASSERT_EQ(g_Errors.size(), 4u);
    EXPECT_EQ(g_Errors[2], "FreeIndexList: index 2 was never handed out");
    // The four refused releases left the list as it was, so numbering goes on after 1.
    EXPECT_EQ(list.Acquire(), 2);
    EXPECT_EQ(list.Acquire(), 3);
}
