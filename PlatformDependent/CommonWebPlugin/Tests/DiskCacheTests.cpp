/*
 * Checks the on-disk cache of downloaded bundles: how entry folders are named, what a finished,
 * refused or abandoned download leaves behind, and how entries are expired and evicted. The
 * fixture gives its tests a root folder of their own and a clock they set by hand, so paths, times
 * and byte counts can be compared exactly. Bundle data goes through a stream into a locked folder
 * under Temp, which is moved to Shared when the download succeeds. The caching manager is
 * destroyed before and after a fixture test, so the next request for it makes one for the current
 * root.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/file.h>
#include <unistd.h>
#include "Platform/Folders.h"
#include "PlatformDependent/CommonWebPlugin/AssetBundleCache.h"
#include "PlatformDependent/CommonWebPlugin/FileStreamDiskCache.h"
#include "PlatformDependent/CommonWebPlugin/Tests/WebStreamTestUtilities.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

using namespace webtest;

namespace
{
// Unix time in seconds, as written into the "__info" files. A test may move it by hand; SetUp puts
// it back, so the shift doesn't reach the next test.
int64_t g_Now = 1700000000;
int64_t FixedClock()
{
    return g_Now;
}

// The read's result isn't checked here: a file that can't be read shows up as a failed comparison
// in the test.
std::string ReadText(const EngineString& path)
{
    TempString text;
    ReadWholeFile(text, path);
    return std::string(text.c_str(), text.size());
}

// ASSERT_TRUE returns from this helper only. After a failed write the calling test is marked as
// failed but still runs on.
void WriteText(const EngineString& path, const std::string& text)
{
    ASSERT_TRUE(WriteBufferToFile(text.data(), text.size(), path));
}

class DiskCacheTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        const char* base = getenv("RAROD_TEST_TMP");
        static int counter = 0;
        // The process id separates test programs that run at once, the counter separates tests
        // inside one. The third test of process 812 works in "webcache-812-3".
        m_Root = JoinPath(base != nullptr && *base ? base : "/tmp",
                          FormatToString("webcache-%d-%d", int(getpid()), ++counter));
        // Process ids come round again, so an earlier run may have left this root behind; its
        // entries would add to the byte counts.
        RemovePathFromDisk(m_Root);
        ASSERT_TRUE(MakeDirectoryTree(m_Root));
        // The manager goes before the path is set. The next GetCachingManager() call then makes a
        // new one, which looks under this test's root.
        DestroyCachingManager();
        SetLibraryDirectoryPath(JoinPath(m_Root, "Library").c_str());
        g_Now = 1700000000;
        SetCacheClock(FixedClock);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the manager goes while its folders still exist and the test clock
        // is still set, and the root is removed last.
        DestroyCachingManager();
        SetCacheClock(nullptr);
        ResetPlatformFolders();
        RemovePathFromDisk(m_Root);
    }

    EngineString Shared() const { return JoinPath(m_Root, "Library/RarodCache/Shared"); }
    EngineString Temp() const { return JoinPath(m_Root, "Library/RarodCache/Temp"); }
    EngineString EntryFor(const char* url, int version) const { return JoinPath(Shared(), EntryFolderName(url, version)); }

    // Makes the manager on first use and waits for its scan, so entry lists and used bytes are
    // settled when a test reads them. The reference is good until the manager is destroyed.
    AssetBundleCache& Cache()
    {
        AssetBundleCache& cache = *GetCachingManager().GetCurrentCache();
        cache.WaitForScan();
        return cache;
    }

    // A cached download to its end; the stream is dropped.
    void Download(const char* url, int version, const WebByteBuffer& bundle, bool expectFailure = false,
                  std::string* error = nullptr, int* kind = nullptr)
    {
        // Lets the scan of Shared finish before the stream starts, so the two don't overlap.
        Cache();
        RarodWebStream* stream = NewStream(url, version);
        // Pieces of 131072 bytes: a bundle of a little over 230000 bytes takes two calls, the
        // second with the end flag.
        ASSERT_TRUE(RunToEnd(*stream, bundle, 0x20000));
        EXPECT_EQ(expectFailure, stream->IsFailed()) << stream->GetError().c_str();
        if (error != nullptr)
            *error = stream->GetError().c_str();
        // Read before the reference is dropped, because the file stream goes with its stream.
        // Without a file stream *kind keeps what the caller put there.
        if (kind != nullptr && stream->GetFileStream() != nullptr)
            *kind = stream->GetFileStream()->GetKind();
        stream->DropReference();
    }

    size_t TempEntries() const
    {
        PathSet entries;
        ListDirectoryEntries(Temp(), entries);
        return entries.size();
    }

    EngineString m_Root;
};

EngineString Sha1Of(const char* text)
{
    return Sha1HexString(text, strlen(text));
}
} // namespace

TEST(BundleCacheNames, EntryFolderNames)
{
    // A well-known SHA-1 value comes first, so that a failure in the table below points at the
    // naming and not at the hash.
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Sha1Of("abc"));
    struct Case
    {
        const char* url;
        int version;
        const char* hashed;
    };
    // The hashed text is what follows the last slash, cut at '?', with "@version" added unless the
    // version is 0. The slash is looked for before the query is cut: "a.bundle?path=x/y.bin" gives
    // "y.bin", where the other order would give "a.bundle". A url that ends in a slash leaves just
    // "@1".
    const Case cases[] = {
        {"http://host/x/level1.bundle?x=1", 3, "level1.bundle@3"},
        {"http://host/x/level1.bundle", 0, "level1.bundle"},
        {"http://host/x/level1.bundle?x=1", 0, "level1.bundle"},
        {"http://host/a.bundle?path=x/y.bin", 0, "y.bin"},
        {"plain.bundle", -2, "plain.bundle@-2"},
        {"http://host/dir/", 1, "@1"},
    };
    for (const Case& c : cases)
    {
        EngineString name = EntryFolderName(c.url, c.version);
        EXPECT_EQ(Sha1Of(c.hashed), name) << c.url;
        // SHA-1 has 20 bytes, written as 40 hex digits, so the folder name's length doesn't depend
        // on the url.
        EXPECT_EQ(40u, name.size());
    }
}

TEST_F(DiskCacheTest, CachedDownloadsLandInTheirEntryFolder)
{
    for (bool compressed : {true, false})
    {
        SCOPED_TRACE(compressed ? "compressed" : "stored");
        // Two different file names, so that the second pass adds an entry instead of replacing the
        // first; the total after the loop relies on that.
        const char* url = compressed ? "http://host/web.bundle?t=1" : "http://host/raw.bundle";
        BundleFiles files = TwoFiles();
        WebByteBuffer bundle = Bundle(files, compressed);
        ConsoleCapture console;
        int kind = -1;
        Download(url, 7, bundle, false, nullptr, &kind);
        EXPECT_EQ(compressed ? kFileStreamCompressedDiskCache : kFileStreamUncompressedDiskCache, kind);

        EngineString entry = EntryFor(url, 7);
        // The message carries the url as it was given, query included, although the folder name
        // leaves the query out.
        EXPECT_NE(std::string::npos,
                  console.Get().find(FormatToString("%s cached to %s\n", url, entry.c_str())));
        for (const BundleFile& file : files)
        {
            TempString bytes;
            ASSERT_TRUE(ReadWholeFile(bytes, JoinPath(entry, file.name)));
            EXPECT_TRUE(WebByteBuffer(bytes.begin(), bytes.end()) == file.bytes);
        }
        // One value to a line: the leading -1, the time from the test clock, the number of files,
        // then their names in directory order.
        const std::string info = "-1\n1700000000\n2\nCAB-level0\nCAB-level1\n";
        EXPECT_EQ(info, ReadText(JoinPath(entry, "__info")));
        EXPECT_EQ(0u, TempEntries()) << "the temporary folder was moved";
        CachedBundleSet entries = Cache().GetEntries();
        ASSERT_FALSE(entries.empty());
        // By the second pass two entries share the same time and the same size of 230038 bytes, so
        // it doesn't matter which one is last in the set.
        EXPECT_EQ(int64_t(110000 + 120000 + info.size()), int64_t(entries.rbegin()->size));
    }
    // The info text counts towards the size: 3 + 11 + 2 + 11 + 11 = 38 bytes. Two entries of
    // 230038 make 460076.
    EXPECT_EQ(2 * (110000 + 120000 + 38), Cache().GetUsedBytes());
}

TEST_F(DiskCacheTest, EmptyFilesAreCachedToo)
{
    // An empty file has no data bytes that could cause a write, so it has to be created on the
    // strength of its directory entry alone.
    for (bool compressed : {true, false})
    {
        BundleFiles files = TwoFiles(0, 5000);
        const char* url = compressed ? "http://host/empty-web.bundle" : "http://host/empty-raw.bundle";
        Download(url, 1, Bundle(files, compressed));
        EngineString entry = EntryFor(url, 1);
        EXPECT_TRUE(IsFileAtPath(JoinPath(entry, "CAB-level0")));
        EXPECT_EQ(0, FileSizeAtPath(JoinPath(entry, "CAB-level0")));
        EXPECT_EQ(5000, FileSizeAtPath(JoinPath(entry, "CAB-level1")));
    }
}

TEST_F(DiskCacheTest, RootInfoIsWrittenWithItsFormat)
{
    // The entry is put in place by hand before the manager exists, so the scan started by the
    // first Cache() call finds it.
    MakeDirectoryTree(JoinPath(Shared(), "0123"));
    WriteText(JoinPath(Shared(), "0123/__info"), "-1\n1699990000\n0\n");
    Cache();
    // The lines are the expiration, a 1 and the oldest entry's time. 12960000 seconds are 150
    // days, so the text is "1712960000", "1", "1699990000".
    EXPECT_EQ(FormatToString("%llu\n%d\n%llu\n", 1700000000ull + 12960000, 1, 1699990000ull),
              ReadText(JoinPath(Shared(), "__info")));
    int32_t expiration = 0, oldest = 0;
    EXPECT_TRUE(ReadCacheRootInfo(Shared(), expiration, oldest));
    EXPECT_EQ(1700000000 + 12960000, expiration);
    EXPECT_EQ(1699990000, oldest);
}

TEST_F(DiskCacheTest, SameVersionReplacesAndAnotherVersionCoexists)
{
    BundleFiles first = TwoFiles(1000, 2000);
    BundleFiles second = TwoFiles(3000, 4000);
    Download("http://host/b.bundle", 1, Bundle(first, true));
    // A later time sets the second download apart from the first. It still has ten digits, so the
    // info text stays at 38 bytes.
    g_Now += 10;
    Download("http://host/b.bundle", 1, Bundle(second, true));
    EngineString entry = EntryFor("http://host/b.bundle", 1);
    EXPECT_EQ(3000, FileSizeAtPath(JoinPath(entry, "CAB-level0")));
    // The replaced entry's record is gone: one record, its bytes counted once.
    CachedBundleSet entries = Cache().GetEntries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(entry, entries.begin()->folder);
    // 3000 + 4000 + 38 bytes. If the first download's 3038 bytes were still counted, the sum would
    // be 10076.
    EXPECT_EQ(int64_t(7000 + 38), Cache().GetUsedBytes());

    // The version is part of the hashed name, so version 2 gets a folder of its own and version 1
    // keeps its files.
    Download("http://host/b.bundle", 2, Bundle(first, true));
    EXPECT_EQ(3000, FileSizeAtPath(JoinPath(entry, "CAB-level0")));
    EXPECT_EQ(1000, FileSizeAtPath(JoinPath(EntryFor("http://host/b.bundle", 2), "CAB-level0")));
    EXPECT_EQ(2u, Cache().GetEntries().size());
}

// Three of the names point outside the entry folder. "__info" and "__lock" stay inside it but are
// names the cache uses for its own files, so a bundle may not bring them.
TEST_F(DiskCacheTest, NamesThatLeaveTheFolderAreRefused)
{
    // The bad name's data comes after the first block, so the download is
    // already being cached when it is reached.
    for (const char* name : {"../escape", "sub/../../escape", "/tmp/escape-abs", "__info", "__lock"})
        for (bool compressed : {true, false})
        {
            SCOPED_TRACE(name);
            BundleFiles files = TwoFiles(300000, 100);
            files[1].name = name;
            std::string error;
            Download("http://host/evil.bundle", 1, Bundle(files, compressed), true, &error);
            EXPECT_EQ("Couldn't write to cache file!", error);
            EXPECT_FALSE(IsFileAtPath(JoinPath(m_Root, "Library/RarodCache/escape")));
            EXPECT_FALSE(IsFileAtPath("/tmp/escape-abs"));
            EXPECT_FALSE(IsDirectoryAtPath(EntryFor("http://host/evil.bundle", 1)));
            // From a folder inside Temp, "../escape" leads into Temp itself, so a file written
            // there would be counted here as well.
            EXPECT_EQ(0u, TempEntries()) << "the temporary folder goes with the stream";
        }
}

TEST_F(DiskCacheTest, FilesListedOutOfOffsetOrderAreWrittenWhole)
{
    // Data holds "B-early" then "A-later"; the directory lists A first.
    BundleFiles files(2);
    files[0].name = "B-early";
    files[0].bytes = RandomBytes(200000, 11);
    files[1].name = "A-later";
    files[1].bytes = RandomBytes(300000, 12);
    WebByteBuffer data;
    WriteBundleData(files, data);
    // A directory record is the 7-character name, its terminating zero and two 32-bit numbers, 16
    // bytes in all. Both names have to be equally long for the swap below.
    const size_t record = 7 + 1 + 8;
    // Skips the 4-byte file count and exchanges bytes 4 to 19 with 20 to 35. The offsets travel
    // with their names and the directory keeps its length, so the records still point at the right
    // data.
    std::swap_ranges(data.begin() + 4, data.begin() + 4 + record, data.begin() + 4 + record);
    // One level that ends with the data, so both files belong to it.
    std::vector<uint32_t, stl_allocator<uint32_t, kMemFileId>> ends(1, uint32_t(data.size()));
    for (bool compressed : {true, false})
    {
        BundleWriteOptions options;
        options.compressed = compressed;
        options.lzmaLevel = 1;
        WebByteBuffer bundle;
        ASSERT_TRUE(WriteRarodBundleFromData(options, data, ends, bundle));
        Download("http://host/order.bundle", compressed ? 1 : 2, bundle);
        EngineString entry = EntryFor("http://host/order.bundle", compressed ? 1 : 2);
        for (const BundleFile& file : files)
        {
            TempString bytes;
            ASSERT_TRUE(ReadWholeFile(bytes, JoinPath(entry, file.name)));
            EXPECT_TRUE(WebByteBuffer(bytes.begin(), bytes.end()) == file.bytes) << file.name;
        }
        // Names are listed in directory order, not in the order of their data.
        EXPECT_EQ("-1\n1700000000\n2\nA-later\nB-early\n", ReadText(JoinPath(entry, "__info")));
    }
}

TEST_F(DiskCacheTest, RunningDownloadHoldsItsLock)
{
    Cache();
    BundleFiles files = TwoFiles();
    WebByteBuffer bundle = Bundle(files, false);
    RarodWebStream* stream = NewStream("http://host/lock.bundle", 1);
    // One byte more than a block: the first block can be processed while the missing end flag
    // keeps the download running.
    stream->FeedData(bundle.data(), kWebDataBlockSize + 1, false);
    ASSERT_TRUE(WaitFor([&] { return stream->GetFileStream() != nullptr; }));
    auto* disk = dynamic_cast<UncompressedFileStreamDiskCache*>(stream->GetFileStream());
    ASSERT_NE(nullptr, disk);
    // Copied while the stream lives, since the path is still needed after the stream is gone.
    EngineString temp = disk->GetWriter().GetTempFolder();
    EXPECT_TRUE(IsPathLocked(JoinPath(temp, "__lock")));
    // A folder whose "__lock" is held by someone is passed over, even when the holder is this same
    // process.
    CleanTempFolder();
    EXPECT_TRUE(IsDirectoryAtPath(temp)) << "a running download's folder is kept";
    stream->DropReference();
    EXPECT_FALSE(IsDirectoryAtPath(temp)) << "an unfinished download leaves nothing";
}

TEST_F(DiskCacheTest, StaleTemporaryFoldersAreRemovedWhenTheManagerIsMade)
{
    MakeDirectoryTree(JoinPath(Temp(), "nolock"));
    MakeDirectoryTree(JoinPath(Temp(), "unlocked"));
    WriteText(JoinPath(Temp(), "unlocked/__lock"), "");
    MakeDirectoryTree(JoinPath(Temp(), "held"));
    DiskFile held;
    ASSERT_TRUE(held.Open(JoinPath(Temp(), "held/__lock"), kFileWriteMode, 0));
    // flock belongs to the open file, not to the process, so this lock also stands against the
    // manager's own attempt to lock the file through another handle.
    ASSERT_EQ(0, flock(fileno(held.GetHandle()), LOCK_EX | LOCK_NB));

    // SetUp left no manager, so this call makes one, and that is when Temp is cleaned. Folders
    // with no lock file or with one nobody holds go.
    GetCachingManager();
    EXPECT_FALSE(IsDirectoryAtPath(JoinPath(Temp(), "nolock")));
    EXPECT_FALSE(IsDirectoryAtPath(JoinPath(Temp(), "unlocked")));
    EXPECT_TRUE(IsDirectoryAtPath(JoinPath(Temp(), "held")));
    held.Close();
}

TEST_F(DiskCacheTest, ScanExpiresEntriesOlderThan150Days)
{
    const int64_t now = 1700000000;
    struct Entry
    {
        const char* name;
        int64_t age;
        bool kept;
    };
    // The limit is 150 days, or 12960000 seconds, and an entry exactly that old stays; one second
    // more removes it. The fixed clock is what makes the edge testable.
    const Entry entries[] = {{"old", 12960001, false}, {"recent", 12959000, true}, {"edge", 12960000, true}};
    for (const Entry& e : entries)
    {
        MakeDirectoryTree(JoinPath(Shared(), e.name));
        WriteText(JoinPath(Shared(), FormatToString("%s/__info", e.name)),
                  FormatToString("-1\n%lld\n0\n", (long long)(now - e.age)));
    }
    Cache();
    for (const Entry& e : entries)
        EXPECT_EQ(e.kept, IsDirectoryAtPath(JoinPath(Shared(), e.name))) << e.name;
    EXPECT_EQ(2u, Cache().GetEntries().size());
}

TEST_F(DiskCacheTest, EvictionTakesTheOldestFirstAndKeepsLockedOnes)
{
    struct Entry
    {
        const char* name;
        const char* info; // null: no "__info"
        bool locked;
    };
    // An entry without "__info" has no time and goes first, before the oldest dated one. The rest
    // are listed out of age order, so neither name nor creation order can give the expected
    // result.
    const Entry entries[] = {
        {"a-newest", "-1\n1699999000\n1\nf\n", false},
        {"b-noinfo", nullptr, false},
        {"c-oldest-locked", "-1\n1699990000\n1\nf\n", true},
        {"d-middle", "-1\n1699995000\n1\nf\n", false},
    };
    DiskFile lock;
    for (const Entry& e : entries)
    {
        MakeDirectoryTree(JoinPath(Shared(), e.name));
        WriteText(JoinPath(Shared(), FormatToString("%s/f", e.name)), std::string(1000, 'x'));
        if (e.info != nullptr)
            WriteText(JoinPath(Shared(), FormatToString("%s/__info", e.name)), e.info);
        if (e.locked)
        {
            // The lock is on the data file "f", not on a lock file: an entry in use is recognised
            // by a lock on a file inside it.
            ASSERT_TRUE(lock.Open(JoinPath(Shared(), FormatToString("%s/f", e.name)), kFileReadMode, 0));
            ASSERT_EQ(0, flock(fileno(lock.GetHandle()), LOCK_EX | LOCK_NB));
        }
    }
    AssetBundleCache& cache = Cache();
    int64_t used = cache.GetUsedBytes();
    // With the limit set to what is in use, nothing is free and the whole request has to come from
    // evictions.
    cache.SetSpaceLimit(used);
    // Needs two entries' worth: the one without info, then (past the locked
    // oldest) the middle one go.
    EXPECT_TRUE(cache.FreeSpace(1500));
    EXPECT_FALSE(IsDirectoryAtPath(JoinPath(Shared(), "b-noinfo")));
    EXPECT_TRUE(IsDirectoryAtPath(JoinPath(Shared(), "c-oldest-locked")));
    EXPECT_FALSE(IsDirectoryAtPath(JoinPath(Shared(), "d-middle")));
    EXPECT_TRUE(IsDirectoryAtPath(JoinPath(Shared(), "a-newest")));

    // Everything left that could go is locked or too little: one pass, no.
    EXPECT_FALSE(cache.FreeSpace(used * 10));
    EXPECT_TRUE(IsDirectoryAtPath(JoinPath(Shared(), "c-oldest-locked")));
    lock.Close();
}

TEST_F(DiskCacheTest, NotEnoughSpaceFallsBackToMemory)
{
    // The limit belongs to the current cache and holds for both passes; the manager made for the
    // next test starts without it.
    Cache().SetSpaceLimit(1000);
    for (bool compressed : {true, false})
    {
        BundleFiles files = TwoFiles(5000, 6000);
        RarodWebStream* stream = NewStream("http://host/big.bundle", 1);
        ASSERT_TRUE(RunToEnd(*stream, Bundle(files, compressed)));
        EXPECT_FALSE(stream->IsFailed()) << stream->GetError().c_str();
        // The cache name is cleared on the way to memory, so the stream no longer counts as a
        // cached one, and the download itself succeeds.
        EXPECT_TRUE(stream->GetCacheName().empty());
        EXPECT_EQ(compressed ? kFileStreamCompressedMemory : kFileStreamUncompressedMemory,
                  stream->GetFileStream()->GetKind());
        EXPECT_EQ(2u, stream->GetFileStream()->GetEntries().size());
        stream->DropReference();
        EXPECT_FALSE(IsDirectoryAtPath(EntryFor("http://host/big.bundle", 1)));
        EXPECT_EQ(0u, TempEntries());
    }
}

TEST_F(DiskCacheTest, DiskCacheStreamReportsNotEnoughSpace)
{
    Cache().SetSpaceLimit(10);
    // Made directly, without a RarodWebStream around it that would turn to memory, so the disk
    // stream's own error can be seen.
    CompressedFileStreamDiskCache stream("http://host/x.bundle", 1);
    BundleFiles files = TwoFiles(100, 100);
    WebByteBuffer data;
    WriteBundleData(files, data);
    WebByteBuffer lzma;
    ASSERT_TRUE(LzmaCompress(data.data(), data.size(), 1, 0, lzma));
    stream.Feed(lzma.data(), lzma.size());
    EXPECT_EQ("Not enough space in cache to write file.", std::string(stream.GetError().c_str()));
}

TEST_F(DiskCacheTest, WithoutALibraryFolderNothingIsWritten)
{
    // Without a root the path functions give empty results, and callers have to take these as "no
    // cache".
    SetLibraryDirectoryPath("");
    EXPECT_TRUE(CacheRootFolder().empty());
    EXPECT_TRUE(CacheFolder("Temp", true).empty());
    EXPECT_TRUE(NewTempFolder().empty());
    CleanTempFolder();

    BundleFiles files = TwoFiles(5000, 6000);
    RarodWebStream* stream = NewStream("http://host/none.bundle", 1);
    ASSERT_TRUE(RunToEnd(*stream, Bundle(files, true)));
    EXPECT_FALSE(stream->IsFailed()) << stream->GetError().c_str();
    EXPECT_EQ(kFileStreamCompressedMemory, stream->GetFileStream()->GetKind());
    stream->DropReference();
    // Folder names joined to an empty root would be relative ones, so the working directory is
    // searched for strays.
    EXPECT_FALSE(IsDirectoryAtPath("RarodCache"));
    EXPECT_FALSE(IsDirectoryAtPath("Shared"));
    EXPECT_FALSE(IsDirectoryAtPath("Temp"));
}

TEST_F(DiskCacheTest, EntryInfoRoundTripAndForeignFirstLine)
{
    MakeDirectoryTree(JoinPath(m_Root, "e"));
    CacheFileNames names;
    names.push_back("one");
    names.push_back("two/three");
    // The return value is the number of bytes written: 3 + 11 + 2 + 4 + 10 = 30.
    EXPECT_EQ(int(strlen("-1\n1700000000\n2\none\ntwo/three\n")), WriteCacheEntryInfo(JoinPath(m_Root, "e"), names));
    int32_t time = 0;
    CacheFileNames read;
    ASSERT_TRUE(ReadCacheEntryInfo(JoinPath(m_Root, "e"), time, read));
    EXPECT_EQ(1700000000, time);
    EXPECT_TRUE(read == names);
    // The first line has to be -1. With another value the entry is refused, although the rest of
    // the text is well formed.
    WriteText(JoinPath(m_Root, "e/__info"), "5\n1700000000\n0\n");
    EXPECT_FALSE(ReadCacheEntryInfo(JoinPath(m_Root, "e"), time, read));
    // The folder isn't created on demand: writing into a missing one gives 0 bytes.
    EXPECT_EQ(0, WriteCacheEntryInfo(JoinPath(m_Root, "missing"), names));
}

TEST_F(DiskCacheTest, FolderSizeAndMovePath)
{
    MakeDirectoryTree(JoinPath(m_Root, "s/a/b"));
    WriteText(JoinPath(m_Root, "s/x"), std::string(10, 'x'));
    WriteText(JoinPath(m_Root, "s/a/b/y"), std::string(25, 'y'));
    // Files in nested folders count too: 10 bytes at the top and 25 two levels down. The folders
    // themselves add nothing.
    EXPECT_EQ(35, FolderSize(JoinPath(m_Root, "s")));
    EXPECT_TRUE(MovePath(JoinPath(m_Root, "s"), JoinPath(m_Root, "t")));
    EXPECT_EQ(35, FolderSize(JoinPath(m_Root, "t")));
    // "s" was moved away above, so a missing source is reported as false.
    EXPECT_FALSE(MovePath(JoinPath(m_Root, "s"), JoinPath(m_Root, "u")));
}
