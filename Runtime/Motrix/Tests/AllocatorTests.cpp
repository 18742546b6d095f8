/*
 * Tests the allocators that hand out memory by moving a cursor, and the creation helpers built on
 * the allocator interface. The fixed buffer and the chunk list are first filled up to their
 * limits, then a random run checks the properties both share. The last test swaps in a recording
 * allocator, whose log shows the sizes, alignments and counts the helpers ask for. Each test
 * builds its own allocators, so no test depends on another.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <utility>
#include "Runtime/Motrix/Allocator.h"
#include "Runtime/Motrix/Skeleton.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"
#include "Runtime/Motrix/ValueArray.h"

using namespace motrix;
using namespace motrix::memory;
using motrix_test::RecordingAllocator;

TEST(MotrixAllocator, AlignRoundsUpToPowersOfTwo)
{
    struct Case
    {
        uintptr_t value;
        size_t alignment, expected;
    };
    const Case cases[] = {{13, 16, 16}, {16, 16, 16}, {0, 16, 0}, {17, 16, 32}, {5, 4, 8}, {5, 1, 5}, {1, 8, 8}};
    MotrixAllocator allocator(kMemAnimation);
    const Allocator& base = allocator;
    for (const Case& c : cases)
        EXPECT_EQ(base.Align(c.value, c.alignment), c.expected) << c.value << " to " << c.alignment;
}

TEST(MotrixAllocator, InPlaceAllocatorRefusesWhatDoesNotFit)
{
    alignas(16) uint8_t buffer[192];
    InPlaceAllocator allocator(buffer, sizeof(buffer));
    EXPECT_EQ(allocator.Allocate(192, 16), buffer);
    EXPECT_EQ(allocator.Allocate(192, 16), nullptr);
    EXPECT_EQ(allocator.Allocate(1, 1), nullptr);

    // Alignment padding counts against the buffer.
    InPlaceAllocator padded(buffer, sizeof(buffer));
    EXPECT_EQ(padded.Allocate(4, 1), buffer);
    // The cursor stands at 4 and is padded to 16; 16 + 176 = 192 then fits exactly.
    EXPECT_EQ(padded.Allocate(176, 16), buffer + 16);
    EXPECT_EQ(padded.Allocate(1, 16), nullptr);
    // The refusal above left the cursor in place, so a request for no bytes still succeeds and
    // gives the end of the buffer, an address that must not be written to.
    EXPECT_EQ(padded.Allocate(0, 16), buffer + 192);
}

TEST(MotrixAllocator, ChainedAllocatorChunks)
{
    ChainedAllocator allocator(4096);
    EXPECT_EQ(allocator.FirstChunk(), nullptr);
    // No chunk exists before the first request. 5000 bytes exceed the normal 4096, so a chunk of
    // normal size comes first, and a second one sized to the request becomes the current one.
    void* big = allocator.Allocate(5000, 16);
    ASSERT_NE(big, nullptr);
    const ChainedAllocator::Chunk* first = allocator.FirstChunk();
    const ChainedAllocator::Chunk* current = allocator.CurrentChunk();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->capacity, 4096u);
    ASSERT_EQ(first->next, current);
    EXPECT_EQ(current->capacity, 5000u);
    EXPECT_EQ(big, current->dataStart);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(current->dataStart) % 16, 0u);
    EXPECT_GE(current->dataStart, reinterpret_cast<const uint8_t*>(current + 1));

    // A request wider than the chunks' own alignment still lies inside its chunk.
    ChainedAllocator wide(256);
    for (int i = 0; i < 4; ++i)
    {
        // A request as large as the chunk leaves no room for padding to a multiple of 64 unless
        // the chunk's capacity grows with it; the end check below would show the overrun.
        uint8_t* p = static_cast<uint8_t*>(wide.Allocate(256, 64));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        const ChainedAllocator::Chunk* chunk = wide.CurrentChunk();
        EXPECT_LE(p + 256, chunk->dataStart + chunk->capacity);
    }
    allocator.Release();
    EXPECT_EQ(allocator.FirstChunk(), nullptr);
    EXPECT_EQ(allocator.CurrentChunk(), nullptr);
}

// Random requests never overlap and keep their alignment.
TEST(MotrixAllocator, BumpAllocatorsNeverOverlap)
{
    motrix_test::Random rng(3);
    alignas(16) static uint8_t buffer[1 << 16];
    InPlaceAllocator inPlace(buffer, sizeof(buffer));
    ChainedAllocator chained(4096);
    const size_t alignments[] = {1, 4, 16};
    for (Allocator* allocator : {static_cast<Allocator*>(&inPlace), static_cast<Allocator*>(&chained)})
    {
        std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
        for (int i = 0; i < 400; ++i)
        {
            size_t size = 1 + rng.Below(300);
            size_t alignment = alignments[rng.Below(3)];
            void* p = allocator->Allocate(size, alignment);
            // The fixed buffer can run out before 400 requests, which ends its run early. The
            // count below still holds: at no more than 300 bytes and 15 of padding each, 208
            // requests fit into 65536 bytes.
            if (p == nullptr)
                break;
            uintptr_t at = reinterpret_cast<uintptr_t>(p);
            ASSERT_EQ(at % alignment, 0u);
            memset(p, 0xAB, size);
            ranges.push_back({at, at + size});
        }
        ASSERT_GT(ranges.size(), 100u);
        // Once the ranges are sorted by start, comparing neighbours is enough: if each ends before
        // the next begins, no two can overlap.
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 1; i < ranges.size(); ++i)
            ASSERT_LE(ranges[i - 1].second, ranges[i].first);
    }
}

TEST(MotrixAllocator, CreationFunctionsAnnounceThenAllocate)
{
    RecordingAllocator allocator;
    EXPECT_EQ(CreateArray<int32_t>(allocator, 0, 4), nullptr);
    EXPECT_TRUE(allocator.calls.empty());

    int32_t* ints = CreateArray<int32_t>(allocator, 5, 4);
    ValueArray* record = CreateValueArrayRecord(allocator, 4);
    SkeletonMask* mask = CreateSkeletonMaskRecord(allocator, 4);
    float4* vectors = CreateArray<float4>(allocator, 3, 16);
    uint8_t* bytes = CreateArray<uint8_t>(allocator, 7, 1);
    SkeletonMaskElement* pairs = CreateZeroedArray<SkeletonMaskElement>(allocator, 2, 4);
    ASSERT_TRUE(ints && record && mask && vectors && bytes && pairs);
    EXPECT_TRUE(allocator.EachAllocateAnnounced());
    EXPECT_EQ(allocator.Blocks(), (std::vector<std::string>{"+20@4", "+48@4", "+12@4", "+48@16", "+7@1", "+16@4"}));
    // Each creation logs an announcement and then an allocation, so the even entries are
    // announcements: 0 for the ints, 2 for the record, 6 for the vectors. They carry element
    // counts, not bytes.
    EXPECT_EQ(allocator.calls[0].count, 5u);
    EXPECT_EQ(allocator.calls[2].count, 1u);
    EXPECT_EQ(allocator.calls[6].count, 3u);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(record);
    EXPECT_TRUE(std::all_of(raw, raw + sizeof(ValueArray), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(mask->m_Count, 0u);
    EXPECT_TRUE(mask->m_Data.IsNull());
    EXPECT_EQ(pairs[1].m_Index, 0u);
    EXPECT_EQ(pairs[1].m_Weight, 0.0f);
    for (void* p : {static_cast<void*>(ints), static_cast<void*>(record), static_cast<void*>(mask),
                    static_cast<void*>(vectors), static_cast<void*>(bytes), static_cast<void*>(pairs)})
        allocator.Deallocate(p);

    // A refused block gives null; nothing is zeroed.
    alignas(16) uint8_t small[8];
    // Eight bytes hold neither the 48 of the record nor the 16 of two elements, so zeroing before
    // the null check would write through null.
    InPlaceAllocator tooSmall(small, sizeof(small));
    EXPECT_EQ(CreateValueArrayRecord(tooSmall, 4), nullptr);
    EXPECT_EQ(CreateZeroedArray<SkeletonMaskElement>(tooSmall, 2, 4), nullptr);
}
