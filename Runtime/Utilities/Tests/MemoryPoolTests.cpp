/*
 * Exercises a fixed-size block pool through its public calls: blocks are taken and given back,
 * then addresses, byte patterns and bubble counts show where they came from. The fixture routes
 * log messages into one shared vector, so its tests can check both the null result and the text
 * reported with it. The vector is cleared before the callback is installed, and the callback is
 * removed again after the test. The registry test does without the fixture and runs in a child
 * process, because it tears down process-wide state.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryPool.h"

namespace
{
std::vector<std::string> g_PoolErrors;
void RecordPoolError(const std::string& message, const std::string&, int) { g_PoolErrors.push_back(message); }

class MemoryPoolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_PoolErrors.clear();
        SetLogMessageCallback(&RecordPoolError, false);
    }
    void TearDown() override { SetLogMessageCallback(nullptr, false); }
};

// Byte distance from a to b, negative when b lies lower. The casts are needed because arithmetic
// on void pointers is not standard C++.
ptrdiff_t Distance(void* a, void* b)
{
    return static_cast<char*>(b) - static_cast<char*>(a);
}
} // namespace

TEST_F(MemoryPoolTest, FreedBlocksComeBackLastInFirstOut)
{
    MemoryPool pool(false, "test", 32, 4096);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    void* c = pool.Allocate();
    EXPECT_EQ(Distance(a, b), 32); // address order within a bubble
    EXPECT_EQ(Distance(b, c), 32);
    pool.Deallocate(a);
    pool.Deallocate(b);
    // b was freed last and so heads the free list, with a behind it. Handing out a first would
    // mean the list had become a queue.
    EXPECT_EQ(pool.Allocate(), b);
    EXPECT_EQ(pool.Allocate(), a);
    // Both freed blocks are in use again, so this request gets the block after c, 96 bytes from a.
    // Asking for 24 bytes still takes a whole 32-byte block.
    EXPECT_EQ(Distance(c, pool.Allocate(24)), 32); // then on through the bubble
    pool.Deallocate(nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    EXPECT_TRUE(g_PoolErrors.empty());
}

TEST_F(MemoryPoolTest, TinyBlocksStillHoldTheFreeLink)
{
    MemoryPool pool(false, "tiny", 2, 64);
    // A free block stores the pointer to the next free one, so a block size of 2 is raised to the
    // pointer size. With 8-byte pointers the 64-byte bubble then holds 8 blocks, not 32.
    EXPECT_EQ(pool.GetBlockSize(), int(sizeof(void*)));
    EXPECT_EQ(pool.GetBlocksPerBubble(), int(64 / sizeof(void*)));
    void* a = pool.Allocate();
    void* b = pool.Allocate(2);
    EXPECT_EQ(Distance(a, b), ptrdiff_t(sizeof(void*)));
    pool.Deallocate(a);
    pool.Deallocate(b);
    EXPECT_EQ(pool.Allocate(), b);
    EXPECT_EQ(pool.Allocate(), a);
}

TEST_F(MemoryPoolTest, BubblesOfOneBlockAndBubblesSmallerThanABlock)
{
    struct Case
    {
        int blockSize, bubbleSize;
    };
    // 48 / 48 gives one block, while 48 / 16 gives zero in integer division. The pool must still
    // provide one block per bubble in the second case.
    for (Case c : {Case{48, 48}, Case{48, 16}})
    {
        MemoryPool pool(false, "single", c.blockSize, c.bubbleSize);
        EXPECT_EQ(pool.GetBlocksPerBubble(), 1);
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < 5; ++i)
        {
            unsigned char* p = static_cast<unsigned char*>(pool.Allocate());
            ASSERT_NE(p, nullptr);
            memset(p, 0xA0 + i, 48); // the whole block is usable
            blocks.push_back(p);
            // With one block per bubble, each further block needs a bubble of its own.
            EXPECT_EQ(pool.GetBubbleCount(), size_t(i + 1));
        }
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 48; ++k)
                ASSERT_EQ(blocks[i][k], 0xA0 + i);
        pool.Deallocate(blocks[3]);
        EXPECT_EQ(pool.Allocate(), blocks[3]);
        EXPECT_EQ(pool.GetBubbleCount(), 5u);
    }
}

TEST_F(MemoryPoolTest, ManyBlocksAcrossBubblesDoNotOverlap)
{
    const int kBlock = 24; // not a multiple of the link size
    MemoryPool pool(false, "many", kBlock, 1000);
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 2000; ++i)
    {
        blocks.push_back(static_cast<unsigned char*>(pool.Allocate()));
        memset(blocks.back(), i & 0xFF, kBlock);
    }
    // 1000 / 24 gives 41 blocks per bubble with 16 bytes left over. Adding 40 rounds the division
    // up: 2040 / 41 is 49 bubbles for 2000 blocks.
    EXPECT_EQ(pool.GetBubbleCount(), (2000 + 40) / 41u);
    // Free every other block and take them back: all reused, none new.
    for (int i = 0; i < 2000; i += 2)
        pool.Deallocate(blocks[i]);
    // A set drops duplicates, so a size of 1000 proves that no block was handed out twice.
    std::set<unsigned char*> reused;
    for (int i = 0; i < 1000; ++i)
        reused.insert(static_cast<unsigned char*>(pool.Allocate()));
    EXPECT_EQ(reused.size(), 1000u);
    for (int i = 0; i < 2000; i += 2)
        EXPECT_EQ(reused.count(blocks[i]), 1u);
    // The odd blocks stayed allocated throughout. Their patterns would be damaged if a free link
    // or a neighbour's fill reached past its own 24 bytes.
    for (int i = 1; i < 2000; i += 2)
        for (int k = 0; k < kBlock; ++k)
            ASSERT_EQ(blocks[i][k], i & 0xFF);
    EXPECT_EQ(pool.GetBubbleCount(), 49u);

    pool.DeallocateAll();
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
}

TEST_F(MemoryPoolTest, OversizedRequestIsReportedWithBothNumbers)
{
    MemoryPool pool(false, "small", 32, 1024);
    EXPECT_EQ(pool.Allocate(33), nullptr);
    ASSERT_EQ(g_PoolErrors.size(), 1u);
    EXPECT_EQ(g_PoolErrors[0], "requested larger amount than block size! requested: 33, blocksize: 32");
    EXPECT_NE(pool.Allocate(32), nullptr); // still usable
    EXPECT_EQ(g_PoolErrors.size(), 1u);
}

TEST_F(MemoryPoolTest, PoolThatMayNotGrowYieldsNull)
{
    // 32 / 16 gives two blocks. The first is taken before growth is switched off, so a bubble
    // exists by then and the second block still comes from it; the third request would need a new
    // bubble.
    MemoryPool pool(false, "fixed", 16, 32);
    void* a = pool.Allocate();
    pool.SetAllowGrowth(false);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.Allocate(), nullptr);
    pool.Deallocate(a);
    EXPECT_EQ(pool.Allocate(), a);
}

TEST(MemoryPoolRegistry, ShutdownFreesRegisteredPools)
{
    // In a child process, so the process-wide list of this one is untouched.
    EXPECT_EXIT(
        {
            size_t before = MemoryPool::GetRegisteredPoolCount();
            MemoryPool* pool = RAROD_NEW(MemoryPool, kMemPoolAlloc, false, "registered", 64, 4096, kMemPoolAlloc);
            for (int i = 0; i < 100; ++i)
                pool->Allocate();
            MemoryPool::RegisterPool(pool);
            if (MemoryPool::GetRegisteredPoolCount() != before + 1)
                std::exit(1);
            MemoryPool::StaticDestroy();
            if (MemoryPool::GetRegisteredPoolCount() != 0)
                std::exit(2);
            MemoryPool::StaticInitialize();
            MemoryPool::RegisterPool(RAROD_NEW(MemoryPool, kMemPoolAlloc, false, "again", 8, 64, kMemPoolAlloc));
            std::exit(MemoryPool::GetRegisteredPoolCount() == 1 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
