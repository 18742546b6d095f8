// The two allocators that write the allocation header: the system-heap one
// with its address map, and the TLSF pools.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/RarodDefaultAllocator.h"
#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"

namespace
{
// Copying with memcpy lets header words be read from a byte pointer without breaking aliasing or
// alignment rules.
uint32_t ReadU32(const unsigned char* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
uint16_t ReadU16(const unsigned char* p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

// Selects the allocator under test, so that the same expectations run against both.
enum HeaderAllocatorKind
{
    kDefaultAllocator,
    kDynamicHeapAllocator
};

std::unique_ptr<BaseAllocator> MakeAllocator(HeaderAllocatorKind kind)
{
    if (kind == kDefaultAllocator)
        return std::make_unique<RarodDefaultAllocator<LowLevelAllocator>>("TEST_DEFAULT");
    // The pool size is 1 MB, so the small blocks requested by the shared tests come from a pool.
    return std::make_unique<DynamicHeapAllocator<LowLevelAllocator>>(1024 * 1024, 0, true, "TEST_DYNAMIC");
}

class HeaderAllocatorTest : public testing::TestWithParam<HeaderAllocatorKind>
{
};
} // namespace

// Checks the header byte by byte. The word at p - 8 holds the size shifted left by one, with bit 0
// telling whether padding precedes the header: 100 is stored as 200 or 201. The identifier sits at
// p - 4. The last two bytes combine the marker 0xDFA with the alignment's exponent, so 16 gives
// 0xDFA4 and 4096 gives 0xDFAC.
TEST_P(HeaderAllocatorTest, BlockCarriesMarkerSizeIdentifierAndGuard)
{
    auto allocator = MakeAllocator(GetParam());
    for (size_t align : {16u, 32u, 64u, 4096u})
    {
        SCOPED_TRACE(align);
        const size_t size = 100;
        unsigned char* p = static_cast<unsigned char*>(allocator->Allocate(size, align));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, align));

        const uint32_t sizeWord = ReadU32(p - 8);
        EXPECT_EQ(sizeWord >> 1, size);
        EXPECT_EQ(ReadU16(p - 4), uint16_t(allocator->AllocatorIdentifier()));
        EXPECT_EQ(ReadU16(p - 2) >> 4, 0xDFA);
        EXPECT_EQ(size_t(1) << (ReadU16(p - 2) & 15), align);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(p[size + i], 0xFD);

        // Padding: its length in the word before the header, the rest 0xAA.
        if (sizeWord & 1)
        {
            // The length takes the last four bytes of the padding, which is why the fill check
            // stops four short. With 8 bytes of padding, raw is p - 16, the fill covers p - 16 to
            // p - 13 and the length starts at p - 12.
            const uint32_t padding = ReadU32(p - 12);
            ASSERT_GE(padding, 4u);
            ASSERT_LT(padding, align);
            const unsigned char* raw = p - 8 - padding;
            for (uint32_t i = 0; i + 4 < padding; ++i)
                ASSERT_EQ(raw[i], 0xAA);
        }
        EXPECT_EQ(allocator->BlockSize(p), size);
        EXPECT_EQ(allocator->AllocationHeaderOf(p), p);
        allocator->Deallocate(p);
    }
}

// Used bytes count requested sizes only, and the peak survives later frees.
TEST_P(HeaderAllocatorTest, StatisticsFollowTheBlocks)
{
    auto allocator = MakeAllocator(GetParam());
    void* a = allocator->Allocate(100, 16);
    void* b = allocator->Allocate(50, 32);
    EXPECT_EQ(allocator->UsedBytes(), 150u);
    // Each block is charged its alignment plus 11 bytes: 27 for a and 43 for b, at least 70 in
    // all. The bound is a minimum because bookkeeping, such as the nodes of the address map, is
    // added on top.
    EXPECT_EQ(allocator->UsedBytesWithOverhead() - allocator->UsedBytes() >= (16 + 11) + (32 + 11), true);
    EXPECT_EQ(allocator->NumberOfAllocations(), 2);
    allocator->Deallocate(a);
    EXPECT_EQ(allocator->UsedBytes(), 50u);
    EXPECT_EQ(allocator->PeakUsedBytes(), 150u);
    allocator->Deallocate(b);
    EXPECT_EQ(allocator->UsedBytes(), 0u);
    EXPECT_EQ(allocator->NumberOfAllocations(), 0);
    // Holds for the pools too, because a pool is given back when its last block is freed.
    EXPECT_EQ(allocator->ReservedBytes(), 0u);
}

// Grows a block while raising its alignment, then shrinks it. The preserved prefix is the smaller
// of the old and new sizes: 64 bytes the first time, 10 the second.
TEST_P(HeaderAllocatorTest, ReallocateKeepsContentsAcrossSizeAndAlignmentChanges)
{
    auto allocator = MakeAllocator(GetParam());
    void* p = allocator->Allocate(64, 16);
    FillPattern(p, 64, 1);
    p = allocator->Reallocate(p, 5000, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsAligned(p, 64));
    EXPECT_TRUE(HasPattern(p, 64, 1));
    EXPECT_EQ(allocator->BlockSize(p), 5000u);
    // A new seed over all 5000 bytes, so the check after shrinking cannot pass on data left from
    // the first pattern.
    FillPattern(p, 5000, 2);
    // Shrinking with a smaller alignment keeps the larger one and the prefix.
    p = allocator->Reallocate(p, 10, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(HasPattern(p, 10, 2));
    // The guard has to follow the new size, directly after byte 9.
    EXPECT_EQ(static_cast<unsigned char*>(p)[10], 0xFD);
    EXPECT_EQ(allocator->UsedBytes(), 10u);
    EXPECT_TRUE(allocator->Contains(p));
    allocator->Deallocate(p);
    EXPECT_EQ(allocator->UsedBytes(), 0u);
    EXPECT_TRUE(allocator->VerifyHeap());
}

// Two allocators of the same kind are alive together, so a positive answer must depend on
// ownership and not merely on a valid header.
TEST_P(HeaderAllocatorTest, ContainsOnlyLiveUserPointers)
{
    auto allocator = MakeAllocator(GetParam());
    auto other = MakeAllocator(GetParam());
    char* p = static_cast<char*>(allocator->Allocate(256, 16));
    char* q = static_cast<char*>(other->Allocate(256, 16));
    EXPECT_TRUE(allocator->Contains(p));
    EXPECT_FALSE(allocator->Contains(q));
    // Left out for the pools, which answer true for any address within their memory.
    if (GetParam() == kDefaultAllocator)
    {
        // The map knows user pointers, not addresses inside blocks.
        EXPECT_FALSE(allocator->Contains(p + 16));
        EXPECT_FALSE(allocator->Contains(p + 1));
    }
    allocator->Deallocate(p);
    other->Deallocate(q);
    // The pool allocator passes as well, since p was its pool's only block and the emptied pool is
    // returned.
    EXPECT_FALSE(allocator->Contains(p));
}

// Sizes close to SIZE_MAX would wrap once the header and padding are added. 0x80000000 is 2 to the
// power 31, one more than the 31 bits left in the size word can hold.
TEST_P(HeaderAllocatorTest, RequestsNearTheTopOfTheRangeAreRefused)
{
    auto allocator = MakeAllocator(GetParam());
    for (size_t size : {SIZE_MAX, SIZE_MAX - 16, SIZE_MAX / 2, size_t(0x80000000u)})
        EXPECT_EQ(allocator->Allocate(size, 16), nullptr) << size;
    // The header keeps the alignment's exponent in four bits, so 15 is the largest; this request
    // would need 20.
    EXPECT_EQ(allocator->Allocate(16, size_t(1) << 20), nullptr);
    void* p = allocator->Allocate(16, 16);
    // Refusal must come before the old block is touched, which the next checks confirm.
    EXPECT_EQ(allocator->Reallocate(p, SIZE_MAX - 8, 16), nullptr);
    EXPECT_TRUE(allocator->Contains(p));
    EXPECT_EQ(allocator->UsedBytes(), 16u);
    allocator->Deallocate(p);
}

// Runs every TEST_P above once for each kind.
INSTANTIATE_TEST_SUITE_P(Allocators, HeaderAllocatorTest, testing::Values(kDefaultAllocator, kDynamicHeapAllocator));

// The low-level allocation for the new block is refused, so Reallocate returns before copying or
// freeing. Contents, map entry and statistics must be just as they were.
TEST(RarodDefaultAllocator, FailedReallocationKeepsTheOldBlock)
{
    TestLowLevelAllocator::Reset();
    RarodDefaultAllocator<TestLowLevelAllocator> allocator("TEST");
    void* p = allocator.Allocate(1000, 16);
    FillPattern(p, 1000, 3);
    const size_t reserved = allocator.ReservedBytes();
    // Set only after the first block exists; 200000 bytes exceed the limit, whereas the original
    // 1000 would not.
    TestLowLevelAllocator::failAtOrAbove = 100000;
    EXPECT_EQ(allocator.Reallocate(p, 200000, 16), nullptr);
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_TRUE(HasPattern(p, 1000, 3));
    EXPECT_EQ(allocator.UsedBytes(), 1000u);
    EXPECT_EQ(allocator.ReservedBytes(), reserved);
    EXPECT_EQ(allocator.NumberOfAllocations(), 1);
    TestLowLevelAllocator::Reset();
    allocator.Deallocate(p);
    EXPECT_EQ(allocator.UsedBytes(), 0u);
}

// Here the memory itself is granted and the registration fails. Allocate then has to free the raw
// block again and return null, and Reallocate must not have released p.
TEST(RarodDefaultAllocator, AReallocationTheAddressMapCannotTakeKeepsTheOldBlock)
{
    TestLowLevelAllocator::Reset();
    RarodDefaultAllocator<TestLowLevelAllocator> allocator("TEST");
    void* p = allocator.Allocate(1000, 16);
    FillPattern(p, 1000, 5);
    // 64 MB lands far from the small block, where the map has no node yet.
    TestLowLevelAllocator::failCalloc = true;
    EXPECT_EQ(allocator.Reallocate(p, 64u << 20, 16), nullptr);
    TestLowLevelAllocator::Reset();
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_TRUE(HasPattern(p, 1000, 5));
    EXPECT_EQ(allocator.UsedBytes(), 1000u);
    EXPECT_EQ(allocator.NumberOfAllocations(), 1);
    // The same request succeeds once map nodes can be allocated, so the failed attempt left the
    // map usable.
    void* q = allocator.Reallocate(p, 64u << 20, 16);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(HasPattern(q, 1000, 5));
    allocator.Deallocate(q);
    EXPECT_EQ(allocator.UsedBytes(), 0u);
}

// Map nodes appear in the overhead but not in the used bytes. Freeing the only block returns the
// lower nodes of its path and keeps the upper ones for reuse.
TEST(RarodDefaultAllocator, AddressMapNodesCountAsBookkeepingAndLowerOnesAreReturned)
{
    RarodDefaultAllocator<LowLevelAllocator> allocator("TEST");
    void* first = allocator.Allocate(8, 16);
    const size_t withFirst = allocator.UsedBytesWithOverhead() - allocator.UsedBytes();
    EXPECT_GT(withFirst, size_t(16 + 11)); // the nodes on its path
    allocator.Deallocate(first);
    // Nothing is in use now, so the overhead consists of the remaining nodes alone.
    const size_t upperLevels = allocator.UsedBytesWithOverhead();
    EXPECT_GT(upperLevels, 0u);
    // Subtracting the block's own 27 bytes leaves the node bytes at their height, and some of
    // those must have gone.
    EXPECT_LT(upperLevels, withFirst - (16 + 11));

    void* again = allocator.Allocate(8, 16);
    // A second round costs the same as the first and ends at the same level, so nodes do not pile
    // up.
    EXPECT_EQ(allocator.UsedBytesWithOverhead() - allocator.UsedBytes(), withFirst);
    allocator.Deallocate(again);
    EXPECT_EQ(allocator.UsedBytesWithOverhead(), upperLevels);
}

// The step is 1/32 of the power of two at or below the size, and at least 1. From 64 the step is
// 2, so 65 becomes 66; from 128 it is 4, so 129 becomes 132; from 4096 it is 128, so 4097 becomes
// 4224. Exact multiples stay as they are.
TEST(DynamicHeapAllocator, SizeClassesHave32StepsPerPowerOfTwo)
{
    const struct
    {
        size_t in, out;
    } cases[] = {{1, 1},
                 {32, 32},
                 {33, 33},
                 {64, 64},
                 {65, 66},
                 {101, 102},
                 {129, 132},
                 {4096, 4096},
                 {4097, 4224},
                 {1u << 20, 1u << 20},
                 {(1u << 20) + 1, (1u << 20) + 32768}};
    for (const auto& c : cases)
        EXPECT_EQ(DynamicHeapRoundedRequestSize(c.in), c.out) << c.in;
}

// A quarter of the 1 MB pool is 256 KB, so 300 KB goes to a block of its own while the small
// requests share a pool.
TEST(DynamicHeapAllocator, QuarterPoolRequestIsLargeAndEmptyPoolsAreReturned)
{
    DynamicHeapAllocator<LowLevelAllocator> heap(1024 * 1024, 0, true, "TEST");
    void* large = heap.Allocate(300 * 1024, 16);
    ASSERT_NE(large, nullptr);
    // A large allocation reserves its requested size, not a pool.
    EXPECT_EQ(heap.ReservedBytes(), 300u * 1024);
    EXPECT_TRUE(heap.Contains(large));

    void* a = heap.Allocate(1000, 16);
    void* b = heap.Allocate(2000, 16);
    // Both small blocks fit in one pool, so the reservation grows by 1 MB once.
    EXPECT_EQ(heap.ReservedBytes(), 300u * 1024 + 1024 * 1024);
    EXPECT_TRUE(heap.Contains(static_cast<char*>(a) + 10)); // pools answer for their whole memory
    heap.Deallocate(a);
    // The pool stays while b still lives in it, and goes with b.
    EXPECT_EQ(heap.ReservedBytes(), 300u * 1024 + 1024 * 1024);
    heap.Deallocate(b);
    EXPECT_EQ(heap.ReservedBytes(), 300u * 1024);
    EXPECT_FALSE(heap.Contains(b));
    heap.Deallocate(large);
    EXPECT_EQ(heap.ReservedBytes(), 0u);
    EXPECT_EQ(heap.NumberOfAllocations(), 0);
}

// When a pool cannot be obtained, half its size is tried as long as that is more than twice the
// request. The log of requested sizes shows the order of the attempts.
TEST(DynamicHeapAllocator, SmallerPoolsAreTriedWhileAboveTwiceTheRequest)
{
    TestLowLevelAllocator::Reset();
    {
        DynamicHeapAllocator<TestLowLevelAllocator> heap(1024 * 1024, 0, true, "TEST");
        // Refuses the 1 MB pool but lets the 512 KB one through.
        TestLowLevelAllocator::failAtOrAbove = 600 * 1024;
        void* p = heap.Allocate(1000, 16);
        ASSERT_NE(p, nullptr);
        ASSERT_GE(TestLowLevelAllocator::requestCount, 2);
        EXPECT_EQ(TestLowLevelAllocator::requests[0], 1024u * 1024);
        EXPECT_EQ(TestLowLevelAllocator::requests[1], 512u * 1024);
        EXPECT_EQ(heap.ReservedBytes(), 512u * 1024);
        // Returns the 512 KB pool; otherwise the next request could be served from it without
        // asking for memory.
        heap.Deallocate(p);

        // 200 KB: 1 MB and 512 KB fail, 256 KB is not above 400 KB: a large allocation.
        TestLowLevelAllocator::requestCount = 0;
        TestLowLevelAllocator::failAtOrAbove = 300 * 1024;
        void* q = heap.Allocate(200 * 1024, 16);
        ASSERT_NE(q, nullptr);
        ASSERT_GE(TestLowLevelAllocator::requestCount, 3);
        EXPECT_EQ(TestLowLevelAllocator::requests[0], 1024u * 1024);
        EXPECT_EQ(TestLowLevelAllocator::requests[1], 512u * 1024);
        // The third request is the large block itself: 200 KB plus its header and padding, still
        // under 256 KB.
        EXPECT_LT(TestLowLevelAllocator::requests[2], 256u * 1024);
        EXPECT_EQ(heap.ReservedBytes(), 200u * 1024);
        heap.Deallocate(q);
    }
    TestLowLevelAllocator::Reset();
}

// With the limit at the pool size, neither a new pool nor a 200 KB block can be had. The failure
// is reported on standard output, and the old block must survive it.
TEST(DynamicHeapAllocator, FailedReallocationKeepsTheOldBlock)
{
    TestLowLevelAllocator::Reset();
    DynamicHeapAllocator<TestLowLevelAllocator> heap(64 * 1024, 0, true, "TEST");
    void* p = heap.Allocate(1000, 16);
    FillPattern(p, 1000, 4);
    TestLowLevelAllocator::failAtOrAbove = 64 * 1024;
    testing::internal::CaptureStdout();
    EXPECT_EQ(heap.Reallocate(p, 200 * 1024, 16), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DynamicHeapAllocator out of memory - Could not get memory for large allocation"),
              std::string::npos);
    EXPECT_TRUE(heap.Contains(p));
    EXPECT_TRUE(HasPattern(p, 1000, 4));
    EXPECT_EQ(heap.UsedBytes(), 1000u);
    EXPECT_EQ(heap.NumberOfAllocations(), 1);
    TestLowLevelAllocator::Reset();
    heap.Deallocate(p);
    EXPECT_EQ(heap.ReservedBytes(), 0u);
}

// The pointer has a well-formed header but belongs to another allocator. The heap finds it in
// neither its pools nor its large allocations, so the statistics must not move and the real owner
// can still free it.
TEST(DynamicHeapAllocator, FreeOfAnUnknownBlockIsReportedAndIgnored)
{
    DynamicHeapAllocator<LowLevelAllocator> heap(64 * 1024, 0, true, "TEST");
    RarodDefaultAllocator<LowLevelAllocator> other("OTHER");
    void* mine = heap.Allocate(10, 16);
    void* foreign = other.Allocate(10, 16);
    testing::internal::CaptureStdout();
    heap.Deallocate(foreign);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Could not find reallocpointer in LargeAllocationlist"), std::string::npos);
    EXPECT_EQ(heap.UsedBytes(), 10u);
    EXPECT_EQ(heap.NumberOfAllocations(), 1);
    heap.Deallocate(mine);
    other.Deallocate(foreign);
}

TEST(DynamicHeapAllocator, VerifyHeapFindsACorruptedPool)
{
    DynamicHeapAllocator<LowLevelAllocator> heap(64 * 1024, 0, true, "TEST");
    void* p = heap.Allocate(100, 16);
    // Keeps the pool alive after p is freed; without it the pool would be returned and there would
    // be nothing left to inspect.
    void* q = heap.Allocate(100, 16);
    // Taken while p is live, since the header may be overwritten once the block is free.
    void* raw = AllocationHeader::Raw(p);
    heap.Deallocate(p);
    EXPECT_TRUE(heap.VerifyHeap());
    // The pool's size word of the freed block: clear its free bit.
    size_t* sizeWord = reinterpret_cast<size_t*>(static_cast<char*>(raw) - sizeof(size_t));
    const size_t saved = *sizeWord;
    *sizeWord &= ~size_t(1);
    EXPECT_FALSE(heap.VerifyHeap());
    *sizeWord = saved;
    // The word must be restored before q is freed, because freeing works on the same pool
    // structures.
    EXPECT_TRUE(heap.VerifyHeap());
    heap.Deallocate(q);
}

// Mixes allocation, freeing and resizing against a simple list of live blocks. Steps fall about
// 50, 30 and 20 percent to the three operations, and the fixed seed gives the same sequence on
// every run.
TEST(DynamicHeapAllocator, RandomWorkloadKeepsHeapsConsistent)
{
    // Small pools and a split size exercise both lists, pool reuse and returns.
    DynamicHeapAllocator<LowLevelAllocator> heap(64 * 1024, 512, true, "TEST");
    std::mt19937 rng(1234);
    struct Block
    {
        void* p;
        size_t size;
        unsigned seed;
    };
    std::vector<Block> live;
    size_t expectedUsed = 0;
    for (int step = 0; step < 20000; ++step)
    {
        const int op = rng() % 10;
        if (op < 5 || live.empty())
        {
            // About a quarter of the sizes range up to 19999. A quarter of a 64 KB pool is 16384,
            // so some of them become large allocations. Size 0 can occur as well.
            const size_t size = (rng() % 4 == 0) ? rng() % 20000 : rng() % 300;
            const size_t align = size_t(16) << (rng() % 3);
            void* p = heap.Allocate(size, align);
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(IsAligned(p, align));
            FillPattern(p, size, unsigned(step));
            live.push_back({p, size, unsigned(step)});
            expectedUsed += size;
        }
        else if (op < 8)
        {
            const size_t i = rng() % live.size();
            ASSERT_TRUE(HasPattern(live[i].p, live[i].size, live[i].seed));
            ASSERT_TRUE(heap.Contains(live[i].p));
            heap.Deallocate(live[i].p);
            expectedUsed -= live[i].size;
            // Order does not matter, so the last entry fills the gap.
            live[i] = live.back();
            live.pop_back();
        }
        else
        {
            Block& b = live[rng() % live.size()];
            const size_t size = rng() % 3000;
            void* p = heap.Reallocate(b.p, size, 16);
            ASSERT_NE(p, nullptr);
            // Only the common prefix survives a resize; the block is then refilled so that its
            // whole new length carries the pattern.
            ASSERT_TRUE(HasPattern(p, std::min(size, b.size), b.seed));
            FillPattern(p, size, b.seed);
            expectedUsed = expectedUsed - b.size + size;
            b.p = p;
            b.size = size;
        }
        if (step % 1000 == 0)
        {
            // The structural check runs every 1000 steps, the byte count after each one.
            ASSERT_TRUE(heap.VerifyHeap());
        }
        ASSERT_EQ(heap.UsedBytes(), expectedUsed);
    }
    uint32_t used[32], freeBlocks[32];
    for (uint32_t& u : used)
        u = 0;
    heap.CountUsedBlocksBySize(used, 32);
    heap.CountFreeBlocksBySize(freeBlocks, 32);
    uint32_t usedTotal = 0;
    for (uint32_t u : used)
        usedTotal += u;
    EXPECT_LE(usedTotal, live.size()); // large allocations are not pool blocks
    for (Block& b : live)
        heap.Deallocate(b.p);
    EXPECT_EQ(heap.UsedBytes(), 0u);
    // Freeing the survivors must return every pool and large allocation, whatever order the random
    // steps left them in.
    EXPECT_EQ(heap.ReservedBytes(), 0u);
}
