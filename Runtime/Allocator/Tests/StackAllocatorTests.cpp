/*
 * Exercises a stack allocator over a 64 KiB block, where requests are laid one after another and a
 * block freed below the top is only marked until those above it are gone. Requests that do not fit
 * go to overflow regions from the process-wide manager, so that manager must be set up before
 * these tests run. Each test builds its own allocator, and the expected byte counts are requested
 * sizes without headers.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Allocator/EngineMemoryManager.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"

namespace
{
const size_t kBlock = 65536;

// Overflow regions are blocks of the manager's TempOverflow allocator.
bool IsOverflowRegion(void* user, size_t align = 16)
{
    char* region = static_cast<char*>(user) - StackAllocator::HeaderAreaSize(align);
    return GetEngineMemoryManager().GetAllocator(kMemTempOverflow)->Contains(region);
}
} // namespace

TEST(StackAllocator, ExactFitOverflowsAndLaterRequestsFollowUntilItIsFreed)
{
    StackAllocator stack(kBlock, "TEST");
    const size_t header = StackAllocator::HeaderAreaSize(16);
    EXPECT_EQ(stack.ReservedBytes(), kBlock);

    // Leaves 16 bytes free: fits.
    void* fits = stack.Allocate(kBlock - header - 16, 16);
    EXPECT_TRUE(stack.InBlock(fits));
    stack.Deallocate(fits);

    // Would leave exactly 0 bytes: the fit test is strict.
    void* exact = stack.Allocate(kBlock - header, 16);
    ASSERT_NE(exact, nullptr);
    EXPECT_FALSE(stack.InBlock(exact));
    EXPECT_TRUE(IsOverflowRegion(exact));
    EXPECT_TRUE(stack.Contains(exact));

    // The block itself is empty at this point, yet even 8 bytes go to an overflow region as long
    // as an earlier overflow allocation is live.
    void* small = stack.Allocate(8, 16);
    EXPECT_FALSE(stack.InBlock(small));
    EXPECT_TRUE(IsOverflowRegion(small));
    EXPECT_TRUE(stack.Contains(small));
    EXPECT_EQ(stack.UsedBytes(), kBlock - header + 8);

    stack.Deallocate(small);
    EXPECT_FALSE(IsOverflowRegion(small));
    stack.Deallocate(exact);
    EXPECT_FALSE(IsOverflowRegion(exact));
    EXPECT_EQ(stack.UsedBytes(), 0u);

    void* again = stack.Allocate(8, 16);
    EXPECT_TRUE(stack.InBlock(again));
    stack.Deallocate(again);
}

TEST(StackAllocator, OutOfOrderFreesAreReclaimedWhenTheTopGoes)
{
    StackAllocator stack(kBlock, "TEST");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(100, 16));
    char* c = static_cast<char*>(stack.Allocate(100, 16));
    EXPECT_TRUE(a < b && b < c);
    EXPECT_EQ(stack.NumberOfAllocations(), 3);

    stack.Deallocate(b);
    EXPECT_EQ(stack.UsedBytes(), 200u); // statistics drop at once
    EXPECT_EQ(stack.NumberOfAllocations(), 2);
    char* d = static_cast<char*>(stack.Allocate(100, 16));
    EXPECT_GT(d, c); // b's memory is not reused yet

    stack.Deallocate(c);
    stack.Deallocate(c); // already marked: no second unregister
    EXPECT_EQ(stack.UsedBytes(), 200u);
    stack.Deallocate(d); // pops d, then the marked c and b
    EXPECT_EQ(stack.UsedBytes(), 100u);
    char* e = static_cast<char*>(stack.Allocate(100, 16));
    // Only a is left, so the top is back where b began.
    EXPECT_EQ(e, b);
    EXPECT_TRUE(IsAligned(e, 16));
    char* f = static_cast<char*>(stack.Allocate(10, 64));
    EXPECT_TRUE(IsAligned(f, 64));
    stack.Deallocate(f);
    stack.Deallocate(e);
    stack.Deallocate(a);
    EXPECT_EQ(stack.UsedBytes(), 0u);
    EXPECT_FALSE(stack.Contains(a));
}

TEST(StackAllocator, ReallocateInPlaceMovesOrResizesTheOverflowRegion)
{
    StackAllocator stack(kBlock, "TEST");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    FillPattern(a, 100, 1);
    // The top grows in place.
    EXPECT_EQ(stack.Reallocate(a, 1000, 16), a);
    EXPECT_EQ(stack.BlockSize(a), 1000u);
    char* b = static_cast<char*>(stack.Allocate(100, 16));
    FillPattern(b, 100, 2);
    // Not the top: shrinking stays, growing moves.
    EXPECT_EQ(stack.Reallocate(a, 500, 16), a);
    // 2000 bytes cannot grow over b, so the contents move above it. The old 500 bytes leave the
    // count at once: 2000 + 100 = 2100.
    char* moved = static_cast<char*>(stack.Reallocate(a, 2000, 16));
    ASSERT_NE(moved, a);
    EXPECT_TRUE(HasPattern(moved, 100, 1));
    EXPECT_EQ(stack.UsedBytes(), 2100u);

    // An overflow allocation is resized through the manager.
    char* big = static_cast<char*>(stack.Allocate(kBlock, 16));
    EXPECT_TRUE(IsOverflowRegion(big));
    FillPattern(big, kBlock, 3);
    char* bigger = static_cast<char*>(stack.Reallocate(big, 4 * kBlock, 16));
    ASSERT_NE(bigger, nullptr);
    EXPECT_TRUE(IsOverflowRegion(bigger));
    EXPECT_TRUE(HasPattern(bigger, kBlock, 3));
    EXPECT_TRUE(stack.Contains(bigger));
    EXPECT_EQ(stack.UsedBytes(), 2100u + 4 * kBlock);

    stack.Deallocate(bigger);
    stack.Deallocate(moved);
    stack.Deallocate(b);
    EXPECT_EQ(stack.UsedBytes(), 0u);
}

TEST(StackAllocator, FailedReallocationKeepsTheOldBlock)
{
    StackAllocator stack(kBlock, "TEST");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(100, 16));
    FillPattern(a, 100, 5);
    // Moving needs a request no allocator can serve.
    EXPECT_EQ(stack.Reallocate(a, SIZE_MAX - 8, 16), nullptr);
    EXPECT_TRUE(HasPattern(a, 100, 5));
    EXPECT_EQ(stack.UsedBytes(), 200u);

    char* over = static_cast<char*>(stack.Allocate(kBlock, 16));
    FillPattern(over, 100, 6);
    testing::internal::CaptureStdout();
    // 2^46 bytes do not wrap when the header is added, so the failure comes from the manager's
    // allocation. Its report is captured and dropped.
    EXPECT_EQ(stack.Reallocate(over, size_t(1) << 46, 16), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(stack.Contains(over));
    EXPECT_TRUE(HasPattern(over, 100, 6));
    // The recorded size must also stay as it was, or later frees would subtract the wrong amount.
    EXPECT_EQ(stack.BlockSize(over), kBlock);
    stack.Deallocate(over);
    stack.Deallocate(b);
    stack.Deallocate(a);
    EXPECT_EQ(stack.NumberOfAllocations(), 0);
}

TEST(StackAllocator, DestructionReleasesOverflowRegions)
{
    void* over;
    {
        StackAllocator stack(kBlock, "TEST");
        // Neither block is freed by the test, so the destructor alone has to return the overflow
        // region to the manager.
        stack.Allocate(10, 16);
        over = stack.Allocate(kBlock, 16);
        ASSERT_TRUE(IsOverflowRegion(over));
    }
    EXPECT_FALSE(IsOverflowRegion(over));
}
