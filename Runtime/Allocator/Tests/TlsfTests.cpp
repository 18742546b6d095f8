/*
 * Checks the pool heap through its public calls: first which sizes and addresses tlsf_create
 * accepts, then 20000 random operations on one 256 KB pool. CountBlocks walks the heap and totals
 * what it finds, so a test can compare the whole layout with an expected one. In the random run a
 * live allocation carries a pattern made from its own seed, which is verified before the block is
 * freed and after it is resized. Once everything is freed, the layout must equal that of a fresh
 * pool.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include "Runtime/Allocator/tlsf.h"
#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"

namespace
{
struct BlockCounts
{
    int used;
    int free;
    size_t freeBytes;
    bool operator==(const BlockCounts& o) const { return used == o.used && free == o.free && freeBytes == o.freeBytes; }
};
void Count(void*, size_t size, int used, void* user)
{
    BlockCounts* c = static_cast<BlockCounts*>(user);
    if (used)
        c->used++;
    else
    {
        c->free++;
        c->freeBytes += size;
    }
}
BlockCounts CountBlocks(tlsf_t tlsf)
{
    BlockCounts c = {0, 0, 0};
    tlsf_walk_heap(tlsf, Count, &c);
    return c;
}
} // namespace

TEST(Tlsf, PoolSizeOutsideTheBoundsIsRefusedWithTheBoundsPrinted)
{
    const size_t minSize = tlsf_pool_size_min();
    const size_t maxSize = tlsf_pool_size_max();
    EXPECT_EQ(minSize, tlsf_size() + tlsf_pool_overhead() + 24);
    EXPECT_EQ(maxSize, tlsf_size() + tlsf_pool_overhead() + (size_t(1) << 30));

    std::vector<unsigned char> memory(minSize + 64);
    testing::internal::CaptureStdout();
    // Eight bytes short leaves a payload of 16, below the 24-byte minimum block.
    EXPECT_EQ(tlsf_create(memory.data(), minSize - 8), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "tlsf_create: Pool size must be between " + std::to_string(minSize) + " and " +
                       std::to_string(maxSize) + " bytes.\n");
    testing::internal::CaptureStdout();
    // Five bytes is less than the control structure alone, so this covers the subtraction in
    // tlsf_create that must not wrap.
    EXPECT_EQ(tlsf_create(memory.data(), 5), nullptr);
    EXPECT_EQ(tlsf_create(memory.data() + 4, minSize + 32), nullptr); // misaligned memory
    testing::internal::GetCapturedStdout();
    EXPECT_NE(tlsf_create(memory.data(), minSize), nullptr);
}

TEST(Tlsf, RandomWorkloadStaysConsistentAndCoalescesBack)
{
    const size_t bytes = 256 * 1024;
    void* memory = malloc(bytes);
    tlsf_t tlsf = tlsf_create(memory, bytes);
    ASSERT_NE(tlsf, nullptr);
    EXPECT_EQ(CountBlocks(tlsf), (BlockCounts{0, 1, bytes - tlsf_size() - tlsf_pool_overhead()}));

    EXPECT_EQ(tlsf_malloc(tlsf, 0), nullptr);
    // A request has to be strictly smaller than 2^30, so this is the first size refused for being
    // too large.
    EXPECT_EQ(tlsf_malloc(tlsf, size_t(1) << 30), nullptr);

    std::mt19937 rng(99);
    struct Block
    {
        void* p;
        size_t size;
        unsigned seed;
    };
    std::vector<Block> live;
    for (int step = 0; step < 20000; ++step)
    {
        const int op = rng() % 3;
        // With nothing live the other two operations would take a modulus by zero, so the step
        // allocates instead.
        if (op == 0 || live.empty())
        {
            const size_t size = 1 + rng() % 3000;
            if (void* p = tlsf_malloc(tlsf, size))
            {
                ASSERT_TRUE(IsAligned(p, 8));
                ASSERT_GE(tlsf_block_size(p), size);
                FillPattern(p, size, unsigned(step));
                live.push_back({p, size, unsigned(step)});
            }
        }
        else if (op == 1)
        {
            const size_t i = rng() % live.size();
            ASSERT_TRUE(HasPattern(live[i].p, live[i].size, live[i].seed));
            tlsf_free(tlsf, live[i].p);
            // Order in the list does not matter, so the last entry fills the gap.
            live[i] = live.back();
            live.pop_back();
        }
        else
        {
            Block& b = live[rng() % live.size()];
            const size_t size = 1 + rng() % 5000;
            if (void* p = tlsf_realloc(tlsf, b.p, size))
            {
                ASSERT_TRUE(HasPattern(p, std::min(size, b.size), b.seed));
                // Refilling the full new size lets later checks cover a grown tail as well.
                FillPattern(p, size, b.seed);
                b.p = p;
                b.size = size;
            }
            else
            {
                ASSERT_TRUE(HasPattern(b.p, b.size, b.seed)); // untouched on failure
            }
        }
        if (step % 500 == 0)
        {
            ASSERT_EQ(tlsf_check_heap(tlsf), 0);
        }
    }
    for (Block& b : live)
        tlsf_free(tlsf, b.p);
    EXPECT_EQ(tlsf_check_heap(tlsf), 0);
    // Everything merged back into the one free block of a fresh pool.
    EXPECT_EQ(CountBlocks(tlsf), (BlockCounts{0, 1, bytes - tlsf_size() - tlsf_pool_overhead()}));
    free(memory);
}
