// The memory manager as the process sets it up (TestMain starts the main
// thread), plus separate manager instances for set-up and shutdown.
#include <gtest/gtest.h>
#include <malloc.h>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <thread>
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/EngineMemoryManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (this compiler ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
// Process-wide manager that the Labelled functions and operator new also use, so its counters and
// queue are shared by the tests here. Tests that need a manager before set-up or after shutdown
// build a local EngineMemoryManager instead.
EngineMemoryManager& Manager()
{
    return GetEngineMemoryManager();
}
// Bytes the system heap has handed out and not had back.
size_t HeapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer replaces malloc, so glibc's mallinfo2 would not see the blocks the tests
    // allocate.
    return __sanitizer_get_current_allocated_bytes();
#else
    // uordblks counts blocks carved from the heap arenas but not those that malloc maps
    // separately, so a block measured this way has to stay below the mapping threshold.
    return mallinfo2().uordblks;
#endif
}
// Gives "(none)" when the manager returns null for a label, so a table of expected names can also
// hold labels without an allocator.
std::string AllocatorName(MemLabelId label)
{
    BaseAllocator* a = Manager().GetAllocator(label);
    return a ? a->Name() : "(none)";
}
} // namespace

// The last two rows lie just outside the label range: 177 is one past kMemWinRTTLSTemp (176) and
// -1 is below the first label. Both must give "Custom" and not read beyond the name table.
TEST(MemoryLabels, NamesAndIdentifiers)
{
    const struct
    {
        MemLabelId label;
        const char* name;
    } cases[] = {{kMemDefault, "Default"},
                 {kMemNewDelete, "NewDelete"},
                 {kMemWinRTTLS, "WinRTTLS"},
                 {kMemLabelSeperatorId, "MemLabelSeperator"},
                 {kMemDefaultTemp, "DefaultTemp"},
                 {kMemNewDeleteTemp, "NewDeleteTemp"},
                 {kMemTempOverflowTemp, "TempOverflowTemp"},
                 {kMemStringTemp, "StringTemp"},
                 {kMemWinRTTLSTemp, "WinRTTLSTemp"},
                 {177, "Custom"},
                 {-1, "Custom"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GetMemoryLabelName(c.label), c.name) << c.label;
    // The numbers are pinned as well as the names, at points spread over the range, so a
    // renumbering fails here even when each constant still has its own name.
    EXPECT_EQ(kMemDefaultTemp, 89);
    EXPECT_EQ(kMemNewDeleteTemp, 91);
    EXPECT_EQ(kMemTempOverflowTemp, 129);
    EXPECT_EQ(kMemStringTemp, 139);
    EXPECT_EQ(kMemWinRTTLSTemp, 176);
    EXPECT_EQ(kMemPS3DelayedRelease, 86);
}

TEST(MemoryManager, SetUpListsTheAllocatorsAndMapsTheLabels)
{
    // The order matters as well as the names: the temporary label test takes the thread stack
    // allocator by index 0.
    const char* expected[] = {"ALLOC_TEMP_THREAD", "ALLOC_DEFAULT", "IOS new_delete",
                              "ALLOC_GAMEOBJECT",  "ALLOC_GFX",     "ALLOC_PROFILER"};
    // Fatal on mismatch, because the loop below would otherwise call Name() on entries that may
    // not exist.
    ASSERT_EQ(Manager().GetAllocatorCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(Manager().GetAllocatorAt(i)->Name(), expected[i]);
    // The fallback allocator is reached through its own getter and is not one of the six listed.
    EXPECT_STREQ(Manager().GetFallbackAllocator()->Name(), "ALLOC_FALLBACK");

    // The temporary range starts at kMemLabelSeperatorId itself, which already maps to the thread
    // stack. kMemTempOverflow does not belong to that range: it maps to ALLOC_DEFAULT, so a full
    // stack can get overflow regions from somewhere other than itself. kMemLabelCount is one past
    // the usable labels and has no allocator.
    const struct
    {
        MemLabelId label;
        const char* allocator;
    } cases[] = {{kMemDefault, "ALLOC_DEFAULT"},
                 {kMemTempOverflow, "ALLOC_DEFAULT"},
                 {kMemWinRTTLS, "ALLOC_DEFAULT"},
                 {kMemNewDelete, "IOS new_delete"},
                 {kMemStaticString, "ALLOC_FALLBACK"},
                 {kMemDynamicGeometry, "ALLOC_GFX"},
                 {kMemVertexData, "ALLOC_GFX"},
                 {kMemBatchedGeometry, "ALLOC_GFX"},
                 {kMemTexture, "ALLOC_GFX"},
                 {kMemShader, "ALLOC_DEFAULT"},
                 {kMemBaseObject, "ALLOC_GAMEOBJECT"},
                 {kMemProfiler, "ALLOC_PROFILER"},
                 {kMemMemoryProfilerString, "ALLOC_PROFILER"},
                 {kMemLabelSeperatorId, "ALLOC_TEMP_THREAD"},
                 {kMemSTLTemp, "ALLOC_TEMP_THREAD"},
                 {kMemWinRTTLSTemp, "ALLOC_TEMP_THREAD"},
                 {kMemLabelCount, "(none)"}};
    for (const auto& c : cases)
        EXPECT_EQ(AllocatorName(c.label), c.allocator) << GetMemoryLabelName(c.label);
}

// The expected values are powers of two of at least 16: 0 and 1 give 16, 17 and 24 give 32, and 48
// gives 64 although it is already a multiple of 16.
TEST(MemoryManager, AlignmentIsRoundedUpToMultiplesOf16)
{
    const struct
    {
        size_t asked, given;
    } cases[] = {{0, 16}, {1, 16}, {4, 16}, {16, 16}, {17, 32}, {24, 32}, {32, 32}, {48, 64}, {64, 64}, {4096, 4096}};
    for (const auto& c : cases)
    {
        void* p = LabelledAllocateAligned(40, c.asked, kMemDefault, 0, "", __LINE__);
        ASSERT_NE(p, nullptr);
        // A block can land on a stricter boundary by chance, so the address alone does not prove
        // which alignment was used. The recorded value checked next does.
        EXPECT_TRUE(IsAligned(p, c.given)) << c.asked;
        // The header records the alignment the allocator was given.
        EXPECT_EQ(AllocationHeader::Alignment(p), c.given) << c.asked;
        LabelledFree(p, kMemDefault);
    }
}

TEST(MemoryManager, OperatorNewGoesThroughTheManagerUnderNewDelete)
{
    BaseAllocator* newDelete = Manager().GetAllocator(kMemNewDelete);
    int* i = new int(7);
    EXPECT_TRUE(newDelete->Contains(i));
    // Exactly one allocator may claim a block, since a free under a wrong label depends on finding
    // the real owner.
    EXPECT_FALSE(Manager().GetAllocator(kMemDefault)->Contains(i));
    delete i;

    // 1000 characters exceed the string's internal buffer. A short string would keep its text
    // inside the object, and no allocator would own data().
    std::string s(1000, 'x'); // the standard library's own allocations too
    EXPECT_TRUE(newDelete->Contains(s.data()));

    // An alignment of 128 is above what plain operator new guarantees, so the compiler picks the
    // overloads taking std::align_val_t, for both the new and the matching delete.
    struct alignas(128) Aligned
    {
        char c[128];
    };
    Aligned* a = new Aligned;
    EXPECT_TRUE(IsAligned(a, 128));
    EXPECT_TRUE(newDelete->Contains(a));
    delete a;
    Aligned* arr = new (std::nothrow) Aligned[3];
    EXPECT_TRUE(IsAligned(arr, 128));
    delete[] arr;
}

// A zero-byte request is raised to 4 bytes, which gives it a real block of its own. The pointers
// are compared while all three blocks are live, because an address may be reused as soon as its
// block is freed.
TEST(MemoryManager, NewOfZeroBytesGivesDistinctFourByteBlocks)
{
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    char* c = new char[0];
    EXPECT_NE(a, b);
    EXPECT_NE(static_cast<void*>(c), a);
    BaseAllocator* newDelete = Manager().GetAllocator(kMemNewDelete);
    EXPECT_EQ(newDelete->BlockSize(a), 4u);
    EXPECT_EQ(newDelete->BlockSize(c), 4u);
    EXPECT_TRUE(IsAligned(a, 16));
    ::operator delete(a);
    ::operator delete(b);
    delete[] c;
}

TEST(MemoryManager, TemporaryLabelsUseTheThreadStackOrFallBackToDefault)
{
    // One allocator object serves all the threads: it sends each call to the stack of the calling
    // thread, which is why the worker below can test against the same pointer.
    BaseAllocator* temp = Manager().GetAllocatorAt(0);
    void* onMain = LabelledAllocate(100, kMemSTLTemp, "", __LINE__);
    EXPECT_TRUE(temp->Contains(onMain));
    // The count is of requested bytes on the calling thread's stack, without headers. It is
    // exactly 100 only if nothing else is live there, so a temporary block left behind by an
    // earlier test would break this.
    EXPECT_EQ(Manager().GetTempAllocatorUsedBytes(), 100u);
    LabelledFree(onMain, kMemSTLTemp);

    // The worker only records its results. join() makes its writes visible to this thread, so
    // plain bools are enough.
    bool fromDefault = false, fromStack = false, freed = false;
    std::thread worker(
        [&]
        {
            // No stack allocator on a plain thread.
            void* p = LabelledAllocate(64, kMemSTLTemp, "", __LINE__);
            fromDefault = Manager().GetAllocator(kMemDefault)->Contains(p);
            // Freed under the temporary label although ALLOC_DEFAULT owns it: the label says what
            // was asked for, not where the block ended up.
            LabelledFree(p, kMemSTLTemp);

            // Gives this thread its own stack, so the same label now yields a stack block. The
            // block is freed before ThreadStopped, while the stack it lives on still exists.
            Manager().ThreadStarted();
            void* q = LabelledAllocate(64, kMemSTLTemp, "", __LINE__);
            fromStack = temp->Contains(q) && Manager().GetTempAllocatorUsedBytes() == 64;
            LabelledFree(q, kMemSTLTemp);
            freed = Manager().GetTempAllocatorUsedBytes() == 0;
            Manager().ThreadStopped();
        });
    worker.join();
    EXPECT_TRUE(fromDefault);
    EXPECT_TRUE(fromStack);
    EXPECT_TRUE(freed);
}

// A worker that frees a block under a label whose allocator does not own it cannot complete the
// free at once. The block is queued and stays allocated until the main thread makes a call under
// an ordinary label. Code that frees this way must not expect the memory back immediately.
TEST(MemoryManager, WorkerFreeUnderTheWrongLabelIsDeferredToTheMainThread)
{
    BaseAllocator* gfx = Manager().GetAllocator(kMemTexture);
    void* p = LabelledAllocate(128, kMemTexture, "", __LINE__);
    std::thread([p] { LabelledFree(p, kMemDefault); }).join();
    EXPECT_TRUE(gfx->Contains(p)); // queued, not freed

    // Temporary labels do not process the queue.
    LabelledFree(LabelledAllocate(8, kMemSTLTemp, "", __LINE__), kMemSTLTemp);
    EXPECT_TRUE(gfx->Contains(p));

    // An allocation under an ordinary label on the main thread drains the queue, so p is gone even
    // though this request has nothing to do with it.
    void* q = LabelledAllocate(8, kMemDefault, "", __LINE__);
    EXPECT_FALSE(gfx->Contains(p));
    LabelledFree(q, kMemDefault);

    // A free at the right label on a worker needs no queue.
    void* r = LabelledAllocate(128, kMemTexture, "", __LINE__);
    // The label's own allocator owns the block, so the free is complete by the time the worker is
    // joined.
    std::thread([r] { LabelledFree(r, kMemTexture); }).join();
    EXPECT_FALSE(gfx->Contains(r));
}

// Reallocating under another label takes a block from the new allocator, copies the smaller of the
// old and new sizes, then frees the old block. The sizes go 100, 50, 300: the first move copies 50
// bytes and so does the second, which leaves bytes 50 to 299 of the last block unspecified.
TEST(MemoryManager, ReallocateMovesToTheNewLabelAndCopiesTheSmallerSize)
{
    BaseAllocator* gfx = Manager().GetAllocator(kMemTexture);
    BaseAllocator* gameObject = Manager().GetAllocator(kMemBaseObject);

    // With a null pointer there is nothing to copy, and the call acts as a plain allocation.
    char* fresh = static_cast<char*>(LabelledReallocate(nullptr, 100, 16, kMemTexture, 0, "", __LINE__));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(gfx->Contains(fresh));
    FillPattern(fresh, 100, 1);

    char* shrunk = static_cast<char*>(LabelledReallocate(fresh, 50, 16, kMemBaseObject, 0, "", __LINE__));
    EXPECT_TRUE(gameObject->Contains(shrunk));
    EXPECT_FALSE(gfx->Contains(fresh));
    EXPECT_TRUE(HasPattern(shrunk, 50, 1));

    char* grown = static_cast<char*>(LabelledReallocate(shrunk, 300, 16, kMemTexture, 0, "", __LINE__));
    EXPECT_TRUE(gfx->Contains(grown));
    // Only the 50 bytes that survived the shrink can be checked here.
    EXPECT_TRUE(HasPattern(grown, 50, 1));
    EXPECT_EQ(gfx->BlockSize(grown), 300u);

    // Out of operator new's blocks, too: the contents come along.
    char* fromNew = new char[64];
    FillPattern(fromNew, 64, 2);
    // The old block is found without being told its label. The reallocation takes it over, so
    // fromNew must not be deleted afterwards.
    char* moved = static_cast<char*>(LabelledReallocate(fromNew, 64, 16, kMemDefault, 0, "", __LINE__));
    EXPECT_TRUE(HasPattern(moved, 64, 2));
    EXPECT_TRUE(Manager().GetAllocator(kMemDefault)->Contains(moved));

    LabelledFree(grown, kMemTexture);
    LabelledFree(moved, kMemDefault);
}

// Covers one label for each kind of route: default, operator new, thread stack and fallback. A
// size near SIZE_MAX must be refused before header and alignment are added: SIZE_MAX - 20 plus 64
// would wrap to 43, and a tiny block would be returned for a huge request. SIZE_MAX / 2 + 1 does
// not wrap, but is still too large to serve.
TEST(MemoryManager, SizesThatWouldOverflowAreOutOfMemory)
{
    for (MemLabelId label : {kMemDefault, kMemNewDelete, kMemSTLTemp, kMemStaticString})
    {
        for (size_t size : {SIZE_MAX, SIZE_MAX - 20, SIZE_MAX / 2 + 1})
            EXPECT_EQ(LabelledAllocateAligned(size, 64, label, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__),
                      nullptr)
                << GetMemoryLabelName(label) << " " << size;
    }
    testing::internal::CaptureStdout();
    // The product overflows: (2^62 - 1) * 8 would wrap to 18446744073709551608. The report shows
    // SIZE_MAX, 18446744073709551615, so the size is set to the maximum on overflow and the
    // request fails like any other oversized one.
    EXPECT_EQ(LabelledAllocateZeroed(SIZE_MAX / 4, 8, 16, kMemDefault, 0, "", 42), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Trying to allocate: 18446744073709551615B with 16 alignment. MemoryLabel: Default\n"),
              std::string::npos);
}

// An allocation needs a valid label, since the label chooses the allocator. A free does not,
// because the block's owner can be looked up.
TEST(MemoryManager, LabelsOutsideTheTableAreRefused)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(LabelledAllocate(10, kMemLabelCount + 3, "", 5), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Trying to allocate: 10B with 16 alignment. MemoryLabel: Custom\n"), std::string::npos);
    // A negative label must be caught as well as one past the end. The option suppresses the
    // report, as output is no longer captured here.
    EXPECT_EQ(LabelledAllocateAligned(10, 16, -1, kAllocateOptionReturnNullIfOutOfMemory, "", 5), nullptr);
    void* p = LabelledAllocate(10, kMemDefault, "", 5);
    LabelledFree(p, kMemLabelCount + 3); // found by its owner
    EXPECT_FALSE(Manager().GetAllocator(kMemDefault)->Contains(p));
}

TEST(MemoryManager, ThrowingNewThrowsAfterTheReportAndNothrowNewReturnsNull)
{
    testing::internal::CaptureStdout();
    // volatile keeps the compiler from treating the size as a constant and warning about or
    // folding the calls.
    volatile size_t huge = SIZE_MAX - 4;
    void* p = nullptr;
    EXPECT_THROW(p = ::operator new(huge), std::bad_alloc);
    // huge / 2 is 2^63 - 3, which does not wrap when padding is added, so this covers a request
    // that is too large without overflowing.
    EXPECT_THROW(p = ::operator new[](huge / 2, std::align_val_t(64)), std::bad_alloc);
    // The throw happens before the assignment, so p keeps its initial null.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("MemoryLabel: NewDelete\nAllocation happend at: Line:0 in Overloaded New\n"), std::string::npos);
    EXPECT_NE(
        out.find("with 64 alignment. MemoryLabel: NewDelete\nAllocation happend at: Line:0 in Overloaded New[]\n"),
        std::string::npos);
}

TEST(MemoryManager, OutOfMemoryReportIsPrintedExactly)
{
    // A separate manager, so that redirecting a label to an allocator that always fails does not
    // affect the rest of the process. It is not set up, so its other labels are served by the
    // fallback allocator.
    EngineMemoryManager manager;
    FailingAllocator failing;
    manager.SetLabelAllocator(kMemTexture, &failing);

    testing::internal::CaptureStdout();
    // The report shows the alignment after rounding: 24 is asked for and 32 is printed.
    EXPECT_EQ(manager.Allocate(1234, 24, kMemTexture, 0, "SomeFile.cpp", 77), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string text = "Could not allocate memory: System out of memory!\n"
                             "Trying to allocate: 1234B with 32 alignment. MemoryLabel: Texture\n"
                             "Allocation happend at: Line:77 in SomeFile.cpp\n"
                             "Memory overview\n\n";
    // Only the start is compared, because the overview that follows goes on with text this test
    // does not fix.
    ASSERT_GE(out.size(), text.size());
    EXPECT_EQ(out.substr(0, text.size()), text);

    // With the option set, neither a failed allocation nor a failed move may print. The failed
    // move leaves p with the caller, who still has to free it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.Allocate(1234, 16, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, "", 1), nullptr);
    void* p = manager.Allocate(16, 16, kMemDefault, 0, "", 1);
    EXPECT_EQ(manager.Reallocate(p, 16, 16, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, "", 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    manager.Deallocate(p, kMemDefault);
}

TEST(MemoryManager, MemoryOverviewListsEveryAllocator)
{
    char text[4096] = "";
    Manager().AppendMemoryOverview(text, sizeof(text));
    const std::string header = "Memory overview\n\n";
    std::string rest(text);
    ASSERT_EQ(rest.substr(0, header.size()), header);
    rest = rest.substr(header.size());
    for (int i = 0; i < Manager().GetAllocatorCount(); ++i)
    {
        BaseAllocator* a = Manager().GetAllocatorAt(i);
        char name[64];
        size_t used, peak, reserved;
        int consumed = 0;
        // The scan set reads up to "]" and so takes in the space before it. The width of 63 leaves
        // room for the terminator in name. %n is not counted in the result of 4.
        ASSERT_EQ(sscanf(rest.c_str(), "\n[ %63[^]] ] used: %zuB | peak: %zuB | reserved: %zuB \n%n", name, &used,
                         &peak, &reserved, &consumed),
                  4)
            << rest;
        // consumed is set only if the text after the last number matched as well, so a value above
        // 0 proves the whole entry has the expected form.
        ASSERT_GT(consumed, 0);
        EXPECT_EQ(std::string(name), std::string(a->Name()) + " "); // the name is followed by " ]"
        EXPECT_LE(used, peak);
        rest = rest.substr(consumed);
    }
    // Nothing may follow the last listed allocator, so the fallback allocator does not appear in
    // the overview.
    EXPECT_EQ(rest, "");
}

// Follows the contract of realloc: on failure the result is null and the old block stays valid,
// with its contents, in its old allocator. The old block may therefore be released only after the
// new one has been obtained.
TEST(MemoryManager, FailedMoveToAnotherAllocatorKeepsTheOldBlock)
{
    EngineMemoryManager manager;
    manager.ThreadStarted();
    FailingAllocator failing;
    manager.SetLabelAllocator(kMemAudio, &failing);
    void* p = manager.Allocate(100, 16, kMemTexture, 0, "", 1);
    FillPattern(p, 100, 9);
    EXPECT_EQ(manager.Reallocate(p, 200, 16, kMemAudio, kAllocateOptionReturnNullIfOutOfMemory, "", 1), nullptr);
    EXPECT_TRUE(manager.GetAllocator(kMemTexture)->Contains(p));
    EXPECT_TRUE(HasPattern(p, 100, 9));
    manager.Deallocate(p, kMemTexture);
}

TEST(MemoryManager, BlockFromBeforeSetUpReturnsToTheFallbackAllocator)
{
    EngineMemoryManager manager;
    BaseAllocator* fallback = manager.GetFallbackAllocator();
    EXPECT_FALSE(manager.IsSetup());
    EXPECT_EQ(manager.GetAllocator(kMemNewDelete), fallback);
    EXPECT_EQ(manager.GetAllocator(kMemSTLTemp), fallback);

    // Stands for an operator new that runs before the manager is set up.
    void* p = manager.Allocate(100, 16, kMemNewDelete, 0, "Overloaded New", 0);
    EXPECT_TRUE(fallback->Contains(p));
    manager.ThreadStarted(); // the main thread: sets up
    ASSERT_TRUE(manager.IsSetup());
    // Set-up remaps the label, so from here on the label no longer leads to the allocator that
    // holds p. The free below has to find the owner instead of trusting the label.
    EXPECT_NE(manager.GetAllocator(kMemNewDelete), fallback);
    EXPECT_FALSE(manager.GetAllocator(kMemNewDelete)->Contains(p));
    EXPECT_EQ(manager.FindOwner(p), fallback);

    manager.Deallocate(p, kMemNewDelete);
    // All three counters return to zero, so the fallback allocator keeps no memory reserved once
    // its last block is gone.
    EXPECT_EQ(fallback->UsedBytes(), 0u);
    EXPECT_EQ(fallback->NumberOfAllocations(), 0);
    EXPECT_EQ(fallback->ReservedBytes(), 0u);
}

TEST(MemoryManager, AfterShutdownUnownedPointersAreLeftAlone)
{
    EngineMemoryManager manager;
    manager.ThreadStarted();
    // Deliberately still live at shutdown, to be freed late.
    void* owned = manager.Allocate(100, 16, kMemDefault, 0, "", 1);
    void* unowned = malloc(64);
    memset(unowned, 0x5A, 64);
    manager.ThreadStopped(); // the main thread: releases the allocators
    EXPECT_TRUE(manager.IsReleased());
    EXPECT_EQ(manager.GetAllocatorCount(), 0);
    EXPECT_EQ(manager.GetAllocator(kMemDefault), manager.GetFallbackAllocator());
    EXPECT_EQ(manager.GetAllocator(kMemSTLTemp), manager.GetFallbackAllocator());

    // After the release no allocator claims either pointer, and the manager cannot tell them
    // apart, so it does nothing with both. A late free leaks instead of handing the system a
    // pointer that may not be the start of one of its blocks.
    manager.Deallocate(unowned, kMemDefault);
    manager.Deallocate(owned, kMemDefault);
    EXPECT_EQ(AllocationHeader::Marker(owned), 0xDFA); // left alone
    // The header lies in front of the user pointer, so the block has to be given back from its raw
    // start.
    LowLevelAllocator::Free(AllocationHeader::Raw(owned));
    // Still ours to free: the manager did not give it to the system.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(static_cast<unsigned char*>(unowned)[i], 0x5A);
    free(unowned);
    // New requests are served by the fallback allocator.
    void* late = manager.Allocate(10, 16, kMemDefault, 0, "", 1);
    EXPECT_TRUE(manager.GetFallbackAllocator()->Contains(late));
    manager.Deallocate(late, kMemDefault);
}

TEST(MemoryManager, UnownedSystemBlocksGoToTheSystemBeforeShutdown)
{
    // 4000 bytes is below the size at which glibc maps blocks separately and above what its
    // per-thread cache holds by default. Cached blocks would still count as in use, and the drop
    // would not show.
    void* block = malloc(4000);
    EXPECT_EQ(Manager().FindOwner(block), nullptr);
    const size_t inUse = HeapBytesInUse();
    LabelledFree(block, kMemDefault);
    // Written as a sum, because subtracting the two unsigned counts would wrap if the heap had
    // grown.
    EXPECT_LE(HeapBytesInUse() + 4000, inUse);
}

TEST(MemoryManager, UsedBytesCountEveryAllocatorAndThreadStack)
{
    const size_t before = Manager().CountUsedBytes();
    void* a = LabelledAllocate(1000, kMemTexture, "", __LINE__);
    void* b = LabelledAllocate(500, kMemSTLTemp, "", __LINE__);
    void* c = LabelledAllocate(300, kMemProfiler, "", __LINE__);
    // 1000 + 500 + 300 = 1800: requested sizes without headers, including the 500 on this thread's
    // stack. The equality holds only while no other allocation stays live in between.
    EXPECT_EQ(Manager().CountUsedBytes(), before + 1800);
    // Called without a label, it reports the allocator behind kMemProfiler. That may hold other
    // blocks too, hence the lower bound on the next line.
    EXPECT_EQ(Manager().UsedBytesOfLabelAllocator(), Manager().GetAllocator(kMemProfiler)->UsedBytes());
    EXPECT_GE(Manager().UsedBytesOfLabelAllocator(), 300u);
    LabelledFree(c, kMemProfiler);
    LabelledFree(b, kMemSTLTemp);
    LabelledFree(a, kMemTexture);
    EXPECT_EQ(Manager().CountUsedBytes(), before);
}

TEST(GfxMemoryTracking, RecordsDuplicatesAndRemovals)
{
    int buffer[4];
    int owner;
    // Without an owner the address itself is recorded as the owner.
    TrackGfxMemory(&buffer[0], 100, nullptr, "a.cpp", 3);
    TrackGfxMemory(&buffer[1], 200, &owner, "b.cpp", 4);
    size_t size = 0;
    void* recordedOwner = nullptr;
    ASSERT_TRUE(FindTrackedGfxMemory(&buffer[0], &size, &recordedOwner));
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(recordedOwner, &buffer[0]);
    ASSERT_TRUE(FindTrackedGfxMemory(&buffer[1], &size, &recordedOwner));
    EXPECT_EQ(recordedOwner, &owner);

    testing::internal::CaptureStdout();
    // A second registration of an address is reported but does not replace the first: the size
    // stays 100, not 300.
    TrackGfxMemory(&buffer[0], 300, nullptr, "c.cpp", 5);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("already registered @ a.cpp:l3 size 100; now calling from c.cpp:l5 size 300?"),
              std::string::npos);
    ASSERT_TRUE(FindTrackedGfxMemory(&buffer[0], &size, nullptr));
    EXPECT_EQ(size, 100u);

    // Null and an address that was never registered are ignored, and removing one entry leaves the
    // others in place.
    UntrackGfxMemory(nullptr);
    UntrackGfxMemory(&buffer[0]);
    UntrackGfxMemory(&buffer[2]);
    EXPECT_FALSE(FindTrackedGfxMemory(&buffer[0], nullptr, nullptr));
    EXPECT_TRUE(FindTrackedGfxMemory(&buffer[1], nullptr, nullptr));
    UntrackGfxMemory(&buffer[1]);
}
