/*
 * Exercises the block readers and writers beneath the cursors, and the resource images opened
 * beside a serialized file. File tests write a known byte pattern, read it back through small
 * caches and delete the file. Every locked block is unlocked again, as eviction depends on which
 * blocks are locked. Failure tests capture the report and also check what the caller is left with:
 * zeroed buffers, null pointers and zero sizes.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "Runtime/Allocator/EngineMemoryManager.h"
#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// The environment variable overrides the default directory. The command also succeeds when the
// directory already exists, so each test can call this.
std::string TempDir()
{
    const char* env = getenv("RAROD_TEST_TMP");
    std::string dir = env ? env : "/tmp";
    std::string cmd = "mkdir -p '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    return dir;
}

// A file of n bytes whose byte i is i * 7 mod 251.
std::string WritePatternFile(const std::string& name, size_t n)
{
    // The process ID keeps test runs that share the directory from overwriting each other's files.
    std::string path = TempDir() + "/" + name + "-" + std::to_string(getpid());
    FILE* f = fopen(path.c_str(), "wb");
    for (size_t i = 0; i < n; ++i)
        fputc(int(i * 7 % 251), f);
    fclose(f);
    return path;
}

// The pattern repeats every 251 bytes, which divides none of the block sizes used here. The same
// offset in the next block thus holds another value, for example 35 more modulo 251 after 256
// bytes, and a mixed-up block is noticed.
uint8_t Pattern(size_t i) { return uint8_t(i * 7 % 251); }
} // namespace

TEST(FileCacherRead, EvictsTheLeastRecentlyUsedUnlockedBlock)
{
    std::string path = WritePatternFile("lru", 64 * 8);
    // The file has eight blocks of 64 bytes and the cache keeps two.
    FileCacherRead reader(path.c_str(), 64, 2);
    uint8_t *s, *e;
    reader.LockCacheBlock(1, &s, &e);
    reader.UnlockCacheBlock(1);
    reader.LockCacheBlock(0, &s, &e); // block 0 used last
    reader.UnlockCacheBlock(0);
    // Needs a third place. Block 1 was used before block 0, so block 1 goes.
    reader.LockCacheBlock(5, &s, &e);
    EXPECT_TRUE(reader.IsBlockCached(0));
    EXPECT_FALSE(reader.IsBlockCached(1));
    EXPECT_TRUE(reader.IsBlockCached(5));
    EXPECT_EQ(s[3], Pattern(5 * 64 + 3));
    reader.UnlockCacheBlock(5);

    // Three locked blocks stay cached; unlocking one brings the cache back to two.
    reader.LockCacheBlock(0, &s, &e);
    reader.LockCacheBlock(5, &s, &e);
    // Blocks 0 and 5 are still cached, so this third lock is what takes the cache over its limit
    // of two; locked blocks cannot be dropped.
    reader.LockCacheBlock(7, &s, &e);
    EXPECT_EQ(reader.GetCachedBlockCount(), 3u);
    // Block 0 is now the only unlocked one and is dropped at once, not at the next lock.
    reader.UnlockCacheBlock(0);
    EXPECT_EQ(reader.GetCachedBlockCount(), 2u);
    EXPECT_FALSE(reader.IsBlockCached(0));
    reader.UnlockCacheBlock(5);
    reader.UnlockCacheBlock(7);
    unlink(path.c_str());
}

TEST(FileCacherRead, LastBlockIsShortAndDirectReadsStayInsideTheFile)
{
    std::string path = WritePatternFile("short", 10000);
    FileCacherRead reader(path.c_str(), 7168, 2);
    EXPECT_EQ(reader.GetFileLength(), 10000u);
    uint8_t *s, *e;
    reader.LockCacheBlock(1, &s, &e);
    // 10000 - 7168 = 2832, so the end pointer marks the file's data rather than a full block. Its
    // last byte is file byte 7168 + 2831 = 9999.
    EXPECT_EQ(e - s, 2832);
    EXPECT_EQ(s[2831], Pattern(9999));
    reader.UnlockCacheBlock(1);

    uint8_t buffer[16];
    // Ends exactly at the file's length, which is still allowed.
    reader.UncachedRead(buffer, 9990, 10);
    EXPECT_EQ(buffer[9], Pattern(9999));

    memset(buffer, 0xEE, sizeof(buffer));
    ReportCapture reports;
    // Five bytes would be available, but 9995 + 16 passes the end, so the whole request is refused
    // and the buffer is cleared.
    reader.UncachedRead(buffer, 9995, 16);
    EXPECT_EQ(reports.Count("m_FileSize - position < size"), 1);
    for (uint8_t b : buffer)
        EXPECT_EQ(b, 0); // reported, and nothing read past the end
    unlink(path.c_str());
}

TEST(FileCacherRead, UnopenableFileIsReportedAndReadsNothing)
{
    ReportCapture reports;
    FileCacherRead reader("/nonexistent/dir/file", 256, 2);
    EXPECT_EQ(reader.GetFileLength(), 0u);
    // A cached file has no single address for its contents; the base class answers null and adds
    // its own report.
    EXPECT_EQ(reader.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(reports.Count("Could not open file /nonexistent/dir/file for read"), 1);
    EXPECT_EQ(reports.Count("GetAddressOfMemory called on CacheReaderBase which does not support it"), 1);
}

TEST(MemoryCacheWriter, GrowsInWholeBlocksAndTrimsOnCompletion)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    BlockWriteCursor cursor;
    cursor.Attach(writer);
    uint8_t data[300];
    for (int i = 0; i < 300; ++i)
        data[i] = uint8_t(i);
    cursor.Write(data, 300);
    // 300 bytes need two blocks of 256, so the array is longer than the data until Finish. Its
    // size must not be used as the written length before then.
    EXPECT_EQ(bytes.size(), 512u);
    EXPECT_TRUE(cursor.Finish());
    EXPECT_EQ(bytes.size(), 300u);
    // The spare storage is given back too, not just hidden by a smaller size.
    EXPECT_EQ(bytes.capacity(), 300u);
    EXPECT_EQ(bytes[299], uint8_t(299));
}

TEST(MemoryCacheReaders, BlocksAndRanges)
{
    dynamic_array<uint8_t> bytes;
    for (int i = 0; i < 600; ++i)
        bytes.push_back(Pattern(i));
    MemoryCacheReader reader(bytes);
    uint8_t *s, *e;
    reader.LockCacheBlock(2, &s, &e);
    // Block 2 starts at 512 and holds the remaining 88 bytes.
    EXPECT_EQ(e - s, 600 - 512);
    reader.UnlockCacheBlock(2);
    // Block 3 would start at 768, past the 600 bytes, and yields a null start. The lock is still
    // paired with an unlock.
    reader.LockCacheBlock(3, &s, &e);
    EXPECT_EQ(s, nullptr);
    reader.UnlockCacheBlock(3);

    uint8_t* blocks[3] = {bytes.data(), bytes.data() + 256, bytes.data() + 512};
    MemoryCacherReadBlocks blockReader(blocks, 600, 256);
    uint8_t out[300];
    // The range [200, 500) crosses from block 0 into block 1, so the copy is made in two pieces.
    ReadFileCache(blockReader, out, 200, 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(out[i], Pattern(200 + i));
    EXPECT_EQ(blockReader.GetAddressOfMemory(), bytes.data());
    EXPECT_EQ(blockReader.GetPathName(), "none");
}

TEST(ReadNullTerminatedString, StopsAtZeroOrEnd)
{
    const uint8_t data[] = {'a', 'b', 'c', 0, 'd', 'e'};
    const uint8_t* cursor = data;
    EngineString out;
    EXPECT_TRUE(ReadNullTerminatedString(out, cursor, data + 6));
    EXPECT_EQ(out, "abc");
    // The cursor steps over the terminator, so the next call starts at the next string.
    EXPECT_EQ(cursor, data + 4);
    // Here the end stands in for the missing zero and the call still succeeds; the old text is
    // replaced, not extended.
    EXPECT_TRUE(ReadNullTerminatedString(out, cursor, data + 6));
    EXPECT_EQ(out, "de");
    EXPECT_EQ(cursor, data + 6); // never beyond end
}

TEST(ResourceImage, CompanionFilesAreFoundBySuffix)
{
    std::string base = TempDir() + "/level0-" + std::to_string(getpid());
    ResourceImage* images[kResourceImageCount];
    OpenResourceImages(base.c_str(), images);
    // A companion file that does not exist leaves a null entry and is not an error.
    EXPECT_EQ(images[0], nullptr);
    EXPECT_EQ(images[1], nullptr);
    EXPECT_EQ(images[2], nullptr);

    {
        FILE* f = fopen((base + ".resS").c_str(), "wb");
        fputs("streamed", f);
        fclose(f);
        f = fopen((base + ".res").c_str(), "wb");
        fputs("whole", f);
        fclose(f);
    }
    OpenResourceImages(base.c_str(), images);
    EXPECT_EQ(images[0], nullptr);
    ASSERT_NE(images[1], nullptr);
    // The plain image is loaded whole, while the streaming one only keeps its path.
    EXPECT_EQ(images[1]->GetSize(), 5u);
    EXPECT_EQ(memcmp(images[1]->GetData(), "whole", 5), 0);
    ASSERT_NE(images[2], nullptr);
    EXPECT_TRUE(images[2]->IsStreaming());
    EXPECT_EQ(images[2]->GetData(), nullptr); // nothing of it is read at opening
    EXPECT_EQ(images[2]->GetPathName(), EngineString((base + ".resS").c_str()));
    CloseResourceImages(images);
    unlink((base + ".resS").c_str());
    unlink((base + ".res").c_str());
}

TEST(ResourceImage, ImageThatCannotBeReadIsNotKeptHalfFilled)
{
    ReportCapture reports;
    // A directory opens but cannot be read as a file.
    ResourceImage image(TempDir().c_str(), false);
    EXPECT_EQ(reports.Count("Resource image couldn't be loaded completely"), 1);
    // Validity, pointer and size all agree after the failed load, so checking one of them is
    // enough.
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_EQ(image.GetSize(), 0u);
}

TEST(FileCacherRead, ABlockThatCannotBeAllocatedReadsAsZeros)
{
    std::string path = WritePatternFile("nomemory", 64 * 2);
    FileCacherRead reader(path.c_str(), 64, 2);
    EngineMemoryManager& manager = GetEngineMemoryManager();
    BaseAllocator* previous = manager.GetAllocator(kMemFile);
    FailingAllocator failing;
    // The reader was built before this, so only its block allocation meets the failing allocator.
    manager.SetLabelAllocator(kMemFile, &failing);
    uint8_t buffer[80];
    memset(buffer, 0xEE, sizeof(buffer));
    testing::internal::CaptureStdout();
    // Bytes 10 to 89 touch both blocks, so two allocations fail and both parts must come out as
    // zeros.
    ReadFileCache(reader, buffer, 10, sizeof(buffer));
    const std::string out = testing::internal::GetCapturedStdout();
    // The manager holds the address of a local object, so the old allocator must return before the
    // scope ends.
    manager.SetLabelAllocator(kMemFile, previous);
    EXPECT_NE(out.find("Could not allocate memory"), std::string::npos);
    for (uint8_t b : buffer)
        EXPECT_EQ(b, 0);
    // With memory again, the same read gives the file's bytes.
    ReadFileCache(reader, buffer, 10, sizeof(buffer));
    for (size_t i = 0; i < sizeof(buffer); ++i)
        EXPECT_EQ(buffer[i], Pattern(10 + i));
    unlink(path.c_str());
}
