/*
 * Exercises a bundle stream from the first byte fed to the last reference dropped. Bundles are fed
 * whole or in pieces, a worker thread unpacks them into memory blocks, and levels become available
 * when the test advances the streams. The tests compare the files read back, the exact error
 * messages, the CRC check, the limit on blocks in flight and the ways of stopping early. The last
 * group covers the LZMA dictionary that decoders share. Hooks and dictionary counts are global, so
 * tests restore the former and compare differences of the latter.
 */
#include <gtest/gtest.h>
#include <future>
#include <set>
#include "PlatformDependent/CommonWebPlugin/LzmaGlue.h"
#include "PlatformDependent/CommonWebPlugin/Tests/WebStreamTestUtilities.h"

using namespace webtest;

namespace
{
// The packing and the number of bytes passed to a FeedData call.
struct RoundTripCase
{
    bool compressed;
    size_t piece;
};

class WebStreamRoundTrip : public testing::TestWithParam<RoundTripCase>
{
};

void ExpectFilesEqual(FileStream& stream, const BundleFiles& files)
{
    // Entries are added by the worker under this mutex, so the list is held still while it is
    // compared.
    Mutex::AutoLock lock(stream.GetMutex());
    const FileStreamEntries& entries = stream.GetEntries();
    // The sizes are asserted first because the loop indexes both lists. On failure this returns to
    // the test, which goes on.
    ASSERT_EQ(files.size(), entries.size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        EXPECT_EQ(files[i].name, entries[i].name);
        ASSERT_NE(nullptr, entries[i].blocks);
        EXPECT_TRUE(ReadFromBlocks(entries[i]) == files[i].bytes) << entries[i].name;
    }
}
} // namespace

TEST_P(WebStreamRoundTrip, LevelsArriveInOrderAndFilesReadBack)
{
    const RoundTripCase c = GetParam();
    BundleFiles files = TwoFiles();
    WebByteBuffer bundle = Bundle(files, c.compressed);
    RarodWebHeader header;
    ASSERT_EQ(0, RarodWebStream::ParseHeader(header, bundle.data(), bundle.data() + bundle.size()));
    // The first file lies across the first 100 KB block boundary.
    ASSERT_GT(header.levels[0].second, uint32_t(kFileStreamBlockSize));

    RarodWebStream* stream = NewStream();
    std::vector<int> seen;
    size_t fed = 0;
    while (fed < bundle.size())
    {
        size_t count = std::min(c.piece, bundle.size() - fed);
        // The end flag is set with the piece that completes the bundle.
        stream->FeedData(bundle.data() + fed, count, fed + count == bundle.size());
        fed += count;
        // Entered at most once: a full block has been fed, no level has been noted yet and data is
        // still missing. With pieces of one byte this is the moment the block becomes full.
        if (fed >= size_t(kWebDataBlockSize) && seen.empty() && fed < bundle.size())
        {
            // The first full block holds the first level's data: it becomes
            // available before the rest has arrived.
            ASSERT_TRUE(WaitFor([&] { return stream->GetLevelsAvailable() >= 1; }));
            seen.push_back(stream->GetLevelsAvailable());
            // Two levels are needed by default, so one of them doesn't make the stream ready.
            EXPECT_FALSE(stream->IsReady());
            EXPECT_EQ(1u, stream->GetFileStream()->GetEntries().size());
        }
    }
    // Ready and done are waited for separately, since a stream can be ready before its last byte
    // is processed.
    ASSERT_TRUE(WaitFor([&] { return stream->IsReady(); }));
    ASSERT_TRUE(WaitFor([&] { return stream->IsDone(); }));
    seen.push_back(stream->GetLevelsAvailable());
    EXPECT_FALSE(stream->IsFailed()) << stream->GetError();
    EXPECT_TRUE(stream->AreRequiredLevelsAvailable());
    EXPECT_FALSE(stream->IsLinked());
    // When the bundle goes in with one call, the check inside the loop is skipped and just the
    // final count is known.
    if (c.piece < bundle.size())
        EXPECT_EQ((std::vector<int>{1, 2}), seen);
    else
        EXPECT_EQ(2, seen.back());
    EXPECT_EQ(c.compressed ? kFileStreamCompressedMemory : kFileStreamUncompressedMemory,
              stream->GetFileStream()->GetKind());
    ExpectFilesEqual(*stream->GetFileStream(), files);
    stream->DropReference();
}

// The same pieces for both kinds of bundle, from byte by byte to all at once.
INSTANTIATE_TEST_SUITE_P(Pieces, WebStreamRoundTrip,
                         testing::Values(RoundTripCase{true, 1}, RoundTripCase{true, 1000},
                                         RoundTripCase{true, 0x20000}, RoundTripCase{true, 0x7FFFFFFF},
                                         RoundTripCase{false, 1}, RoundTripCase{false, 1000},
                                         RoundTripCase{false, 0x20000}, RoundTripCase{false, 0x7FFFFFFF}),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                             // A piece above 0x20000 stands for the whole bundle: "Web_Whole",
                             // "Raw_131072".
                             return std::string(info.param.compressed ? "Web" : "Raw") + "_" +
                                    (info.param.piece > 0x20000 ? std::string("Whole")
                                                                 : std::to_string(info.param.piece));
                         });

namespace
{
// The bundle is made by a function, so that each case damages its own copy when its turn comes.
// The error is compared as a whole string.
struct FailureCase
{
    const char* what;
    std::function<WebByteBuffer()> bundle;
    uint32_t crc;
    std::string error;
};

// High byte first, which is how both the header and the directory at the start of the data store
// their numbers.
void Put32(WebByteBuffer& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

// Parses the header again, so it has to be called before a change that would make the header
// invalid.
uint32_t HeaderSizeOf(const WebByteBuffer& bundle)
{
    RarodWebHeader header;
    RarodWebStream::ParseHeader(header, bundle.data(), bundle.data() + bundle.size());
    return header.headerSize;
}

BundleFiles OneFile(size_t size)
{
    BundleFiles files(1);
    files[0].name = "only";
    files[0].bytes = RandomBytes(size, 9);
    return files;
}

// The complete size sits 8 bytes before the end of a version 3 header.
void SetCompleteSize(WebByteBuffer& bundle, uint32_t size)
{
    Put32(bundle, HeaderSizeOf(bundle) - 8, size);
}
} // namespace

TEST(WebStream, FailuresReportTheirMessages)
{
    BundleFiles files = OneFile(5000);
    const uint32_t goodCrc = BundleFilesCrc(files);
    // The LZMA header is 13 bytes, 5 of properties and 8 of size. A first byte of 0xFF is out of
    // range, as the properties byte must be below 225; the message shows it followed by the 1 MB
    // dictionary size, low byte first. In a version 3 header the last level's data end lies 12
    // bytes before the end, and in a stored bundle the directory's file count follows the header
    // directly.
    const FailureCase cases[] = {
        {"header that does not parse",
         [] { WebByteBuffer b(64, 'x'); return b; }, 0, "Invalid Rarod Web File (Can't parse header)."},
        {"LZMA header too short",
         [&] { WebByteBuffer b = Bundle(files, true); b.resize(HeaderSizeOf(b) + 5); return b; }, 0,
         "Invalid Rarod Web File (LZMA header to short, got 5, needed 13)."},
        {"LZMA properties that do not decode",
         [&] { WebByteBuffer b = Bundle(files, true); b[HeaderSizeOf(b)] = 0xFF; return b; }, 0,
         "Invalid Rarod Web File (Couldn't Decode LZMA Header, Error 4, props: ff00001000)"},
        {"corrupt LZMA data",
         [&] { WebByteBuffer b = Bundle(files, true); for (size_t i = HeaderSizeOf(b) + 13; i < b.size(); ++i) b[i] = 0xFF; return b; }, 0,
         "Invalid Rarod Web File (Decompression Failure)."},
        {"stored data shorter than announced",
         [&] { WebByteBuffer b = Bundle(files, false); b.resize(b.size() - 10); return b; }, 0, "Bad file length."},
        {"stored data longer than announced",
         [&] { WebByteBuffer b = Bundle(files, false); SetCompleteSize(b, uint32_t(b.size() - 10)); return b; }, 0,
         "Bad file length."},
        {"compressed data that ends early",
         [&] { WebByteBuffer b = Bundle(files, true); b.resize(b.size() - 100); return b; }, 0, "Bad file length."},
        {"needed level whose data end lies past the data",
         [&] { WebByteBuffer b = Bundle(files, false, 3, 1); Put32(b, HeaderSizeOf(b) - 12, 0x7FFFFFF0); return b; }, 0,
         "Bad file length."},
        {"directory that names more files than it holds",
         [&] { WebByteBuffer b = Bundle(files, false); Put32(b, HeaderSizeOf(b), 0xFFFFFF); return b; }, 0,
         "Invalid Rarod Web File (Can't read Directory)."},
        {"CRC that differs",
         [&] { return Bundle(files, true); }, 0x1234,
         FormatToString("CRC Mismatch. Expected 1234, got %lx. Will not load AssetBundle", (unsigned long)goodCrc)},
    };
    for (const FailureCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        WebByteBuffer bytes = c.bundle();
        // A CRC of 0 turns the check off, so the cases before the last one fail for their own
        // reason.
        RarodWebStream* stream = NewStream(nullptr, 0, c.crc);
        ASSERT_TRUE(RunToEnd(*stream, bytes));
        EXPECT_TRUE(stream->IsFailed());
        // A failed stream counts as ready too, so whoever waits for it is released.
        EXPECT_TRUE(stream->IsReady());
        EXPECT_EQ(c.error, std::string(stream->GetError().c_str()));
        stream->DropReference();
    }
}

TEST(WebStream, StoredDataLongerThanAnnouncedLogsTheExcess)
{
    BundleFiles files = OneFile(5000);
    WebByteBuffer b = Bundle(files, false);
    SetCompleteSize(b, uint32_t(b.size() - 10));
    ConsoleCapture console;
    RarodWebStream* stream = NewStream();
    ASSERT_TRUE(RunToEnd(*stream, b));
    // The announced data size without the header. The patched field doesn't change the header's
    // length, so it can be measured afterwards.
    uint32_t total = uint32_t(b.size() - 10 - HeaderSizeOf(b));
    // The processed size comes first in the message and the expected one second: total + 10
    // against total.
    EXPECT_NE(std::string::npos,
              console.Get().find(FormatToString("Processing more than expected, %d < %d", int(total + 10), int(total))));
    stream->DropReference();
}

TEST(WebStream, CrcChecks)
{
    BundleFiles files = TwoFiles(3000, 4000);
    struct Case
    {
        const char* what;
        BundleFiles files;
        uint32_t crc;
        bool corrupt;
        bool fails;
    };
    // The CRC is taken over the files' contents, so one value serves both the compressed and the
    // stored bundle. With no files it is 0.
    const Case cases[] = {
        {"matching CRC", files, BundleFilesCrc(files), false, false},
        {"CRC 0 is not checked, even over wrong bytes", files, 0, true, false},
        {"non-zero CRC over changed bytes", files, BundleFilesCrc(files), true, true},
        {"non-zero CRC over zero files is compared with 0", BundleFiles(), 5, false, true},
    };
    for (const Case& c : cases)
        for (bool compressed : {true, false})
        {
            SCOPED_TRACE(std::string(c.what) + (compressed ? " (compressed)" : " (stored)"));
            // Without files there are no levels, so none may be asked for.
            WebByteBuffer bytes = Bundle(c.files, compressed, 3, c.files.empty() ? 0 : 2);
            if (c.corrupt)
            {
                // A byte inside the second file's data.
                BundleFiles changed = c.files;
                // The bundle is built anew from the changed bytes. It stays well formed and the
                // CRC is the one thing that can tell the difference.
                changed[1].bytes[10] ^= 0x55;
                bytes = Bundle(changed, compressed);
            }
            RarodWebStream* stream = NewStream(nullptr, 0, c.crc);
            ASSERT_TRUE(RunToEnd(*stream, bytes));
            EXPECT_EQ(c.fails, stream->IsFailed()) << stream->GetError();
            if (c.files.empty() && c.fails)
            {
                EXPECT_EQ("CRC Mismatch. Expected 5, got 0. Will not load AssetBundle",
                          std::string(stream->GetError().c_str()));
            }
            stream->DropReference();
        }
}

TEST(WebStream, StreamWithCrcIsReadyOnlyAfterTheCheck)
{
    BundleFiles files = TwoFiles();
    // One needed level, so without a CRC the first part of the data would be enough to make the
    // stream ready.
    WebByteBuffer bundle = Bundle(files, false, 3, 1);
    RarodWebStream* stream = NewStream(nullptr, 0, BundleFilesCrc(files));
    stream->FeedData(bundle.data(), kWebDataBlockSize + 10, false);
    ASSERT_TRUE(WaitFor([&] { return stream->GetLevelsAvailable() >= 1; }));
    EXPECT_TRUE(stream->AreRequiredLevelsAvailable());
    // The CRC covers the whole bundle, so a stream that has one holds back until the last byte was
    // checked, even with its required levels there.
    EXPECT_FALSE(stream->IsReady());
    stream->FeedData(bundle.data() + kWebDataBlockSize + 10, bundle.size() - kWebDataBlockSize - 10, true);
    ASSERT_TRUE(WaitFor([&] { return stream->IsReady(); }));
    EXPECT_TRUE(stream->IsDone());
    EXPECT_FALSE(stream->IsFailed());
    stream->DropReference();
}

TEST(WebStream, DirectoryPastTheFirstBlockShowsNoFile)
{
    BundleFiles files(1);
    // The name alone is longer than a memory block, so the directory can't be read from the first
    // block.
    files[0].name = EngineString(kFileStreamBlockSize + 100, 'n');
    files[0].bytes = RandomBytes(1000, 4);
    for (bool compressed : {true, false})
    {
        WebByteBuffer bytes = Bundle(files, compressed, 3, 1);
        RarodWebStream* stream = NewStream();
        ASSERT_TRUE(RunToEnd(*stream, bytes));
        ASSERT_NE(nullptr, stream->GetFileStream());
        // The directory is taken whole or not at all: no entry and no level may show.
        EXPECT_TRUE(stream->GetFileStream()->GetEntries().empty());
        EXPECT_EQ(0, stream->GetLevelsAvailable());
        EXPECT_EQ("Invalid Rarod Web File (Can't read Directory).", std::string(stream->GetError().c_str()));
        stream->DropReference();
    }
}

TEST(WebStream, EntriesThatPassTheDataAreLeftOut)
{
    // The second entry's size would wrap its end past 2^32.
    BundleFiles files = TwoFiles(100, 200);
    WebByteBuffer bytes = Bundle(files, false, 3, 1);
    // Past the file count (4), the first record (10 + 1 + 8) and the second record's name, zero
    // and offset (10 + 1 + 4): 38 bytes into the data.
    size_t secondSizeAt = HeaderSizeOf(bytes) + 4 + (10 + 1 + 8) + (10 + 1 + 4);
    // In 32 bits the end would be the start minus 16, which a plain comparison with the data size
    // would let through.
    Put32(bytes, secondSizeAt, 0xFFFFFFF0u);
    RarodWebStream* stream = NewStream();
    ASSERT_TRUE(RunToEnd(*stream, bytes));
    // One level is needed and its file is intact, so dropping the second entry doesn't fail the
    // stream.
    EXPECT_FALSE(stream->IsFailed()) << stream->GetError();
    ASSERT_EQ(1u, stream->GetFileStream()->GetEntries().size());
    EXPECT_EQ("CAB-level0", stream->GetFileStream()->GetEntries()[0].name);
    stream->DropReference();
}

TEST(WebStream, BlocksInFlightAreBoundedAndThePoolKeepsFour)
{
    // Stored and 3 MB long, far more than the blocks that may be in flight at once.
    BundleFiles files = OneFile(3 * 1024 * 1024);
    WebByteBuffer bundle = Bundle(files, false, 3, 1);
    RarodWebStream* stream = NewStream();
    // Declared outside the block below because the future's destructor waits for FeedData, which
    // can't finish while the mutex is held.
    std::future<void> feeder;
    {
        // The worker waits for this mutex to make its file stream, so the
        // download runs ahead of it until the back-pressure stops it.
        Mutex::AutoLock hold(WebStreamMutex());
        feeder = std::async(std::launch::async, [&] { stream->FeedData(bundle.data(), bundle.size(), true); });
        // A timeout is the expected result: after 300 ms the feeder is still stuck at the limit.
        EXPECT_EQ(std::future_status::timeout, feeder.wait_for(std::chrono::milliseconds(300)));
        EXPECT_EQ(kMaxBlocksInFlight, stream->GetOutstandingBlocks());
    }
    // Comes after the mutex is released, as the worker can then take blocks and let the feeder go
    // on.
    feeder.get();
    ASSERT_TRUE(WaitFor([&] { return stream->IsDone(); }));
    EXPECT_FALSE(stream->IsFailed()) << stream->GetError();
    EXPECT_EQ(kMaxBlocksInFlight, stream->GetMaxOutstandingBlocks());
    // Finished blocks go back to the pool, which keeps a few for reuse and frees the others.
    EXPECT_EQ(0, stream->GetOutstandingBlocks());
    EXPECT_EQ(kMaxPooledDataBlocks, RarodWebStream::PooledDataBlockCount());
    stream->DropReference();
}

TEST(WebStream, LastDropReferenceEndsAWaitingWorker)
{
    BundleFiles files = TwoFiles();
    WebByteBuffer bundle = Bundle(files, true);
    RarodWebStream* stream = NewStream();
    // Too little for a full block and without the end flag, so the worker is left waiting for
    // data.
    stream->FeedData(bundle.data(), 1000, false);
    stream->AddReference();
    stream->DropReference(); // not the last
    EXPECT_TRUE(stream->IsWorkerRunning());
    int before = LiveWebStreamCount();
    // On a thread of its own, so that the test can put a time limit on it. Dropping the last
    // reference has to wake the worker and wait for its end.
    auto dropped = std::async(std::launch::async, [&] { stream->DropReference(); });
    ASSERT_EQ(std::future_status::ready, dropped.wait_for(std::chrono::seconds(5)));
    // The count has fallen by the time DropReference is over; destruction isn't put off to a later
    // advance.
    EXPECT_EQ(before - 1, LiveWebStreamCount());
}

TEST(WebStream, StopAndUpdateBeforeAllDataDoesNotWaitForEver)
{
    BundleFiles files = TwoFiles();
    WebByteBuffer bundle = Bundle(files, false);
    RarodWebStream* stream = NewStream();
    stream->FeedData(bundle.data(), kWebDataBlockSize + 5, false);
    ASSERT_TRUE(WaitFor([&] { return stream->GetLevelsAvailable() >= 1; }));
    auto stopped = std::async(std::launch::async, [&] { stream->StopAndUpdate(); });
    ASSERT_EQ(std::future_status::ready, stopped.wait_for(std::chrono::seconds(5)));
    EXPECT_FALSE(stream->IsWorkerRunning());
    // The end of the data never came, so stopping doesn't turn the stream into a finished one.
    EXPECT_FALSE(stream->IsDone());
    // What was processed before the stop still counts.
    EXPECT_EQ(1, stream->GetLevelsAvailable());
    // Bytes that arrive after the stop find no worker: they are dropped
    // instead of waiting for blocks that are never given back.
    WebByteBuffer more = RandomBytes(2 * 1024 * 1024, 8);
    // 2 MB would pass the limit on blocks in flight if they were still queued for a worker.
    auto fed = std::async(std::launch::async, [&] { stream->FeedData(more.data(), more.size(), false); });
    ASSERT_EQ(std::future_status::ready, fed.wait_for(std::chrono::seconds(5)));
    EXPECT_LE(stream->GetOutstandingBlocks(), kMaxBlocksInFlight);
    stream->DropReference();
}

TEST(WebStream, StopAndUpdateAfterAllDataFinishesTheWork)
{
    BundleFiles files = TwoFiles();
    WebByteBuffer bundle = Bundle(files, true);
    RarodWebStream* stream = NewStream();
    FeedAll(*stream, bundle, bundle.size());
    // The end flag was given, so the worker finishes what it has before it stops. The results are
    // there on return, without an AdvanceWebStreams call by the test.
    stream->StopAndUpdate();
    EXPECT_TRUE(stream->IsDone());
    EXPECT_EQ(2, stream->GetLevelsAvailable());
    EXPECT_TRUE(stream->IsReady());
    stream->DropReference();
}

TEST(WebStream, NotReadyBeforeTheFirstLevelEvenWithNoLevelsNeeded)
{
    BundleFiles files = TwoFiles();
    // With 0 levels needed, the required levels count as available from the start; readiness must
    // still wait for the first one.
    WebByteBuffer bundle = Bundle(files, false, 3, 0);
    RarodWebStream* stream = NewStream();
    stream->FeedData(bundle.data(), 1000, false);
    AdvanceWebStreams();
    EXPECT_FALSE(stream->IsReady());
    // The rest in one call, as the piece is larger than what remains.
    FeedAll(*stream, WebByteBuffer(bundle.begin() + 1000, bundle.end()), 1 << 30);
    ASSERT_TRUE(WaitFor([&] { return stream->IsReady(); }));
    stream->DropReference();
}

namespace
{
// The hooks are plain functions without a context argument, so they reach the test's containers
// through these pointers. They have to be set before a stream loads files.
std::set<std::string>* g_Open = nullptr;
std::vector<std::string>* g_Closed = nullptr;
// Raised by the lock hook and lowered by the unlock hook, so 1 means the lock is held exactly
// once.
int g_Locks = 0;

void HookLock()
{
    ++g_Locks;
}
void HookUnlock()
{
    --g_Locks;
}
bool HookIsOpen(const EngineString& path)
{
    return g_Open->count(path.c_str()) != 0;
}
// Stands in for opening a file from memory. It checks that the caller holds the lock and passes
// blocks and a range that isn't empty, then marks the path as open.
bool HookLoad(const EngineString& path, uint8_t** blocks, int32_t begin, int32_t end)
{
    EXPECT_EQ(1, g_Locks);
    EXPECT_NE(nullptr, blocks);
    EXPECT_LT(begin, end);
    g_Open->insert(path.c_str());
    return true;
}
void HookClose(const EngineString& path)
{
    g_Closed->push_back(path.c_str());
    g_Open->erase(path.c_str());
}
} // namespace

TEST(WebStream, LoadedFilesAreClosedBeforeTheBlocksGo)
{
    std::set<std::string> open;
    std::vector<std::string> closed;
    g_Open = &open;
    g_Closed = &closed;
    WebStreamPersistentHooks hooks;
    hooks.lock = HookLock;
    hooks.unlock = HookUnlock;
    hooks.isFileOpen = HookIsOpen;
    hooks.loadFileFromMemoryBlocks = HookLoad;
    hooks.closeFileByPath = HookClose;
    SetWebStreamPersistentHooks(hooks);

    BundleFiles files = TwoFiles();
    WebByteBuffer bundle = Bundle(files, true);
    RarodWebStream* stream = NewStream();
    stream->SetLoadFiles(true);
    ASSERT_TRUE(RunToEnd(*stream, bundle, 0x20000));
    EXPECT_EQ((std::set<std::string>{"CAB-level0", "CAB-level1"}), open);
    // Comes before the hooks are put back, because dropping the stream is what closes the files.
    stream->DropReference();
    // Two calls for two files: each is closed once.
    EXPECT_EQ(2u, closed.size());
    EXPECT_TRUE(open.empty());
    // The hooks are global and point at containers local to this test, so the defaults must return
    // before those go.
    SetWebStreamPersistentHooks(DefaultWebStreamPersistentHooks());
}

TEST(LzmaGlue, SharedDictionaryServesOneDecoderAtATime)
{
    // A request of this size gets the shared dictionary if it is free. While it is in use, the
    // next one gets separate memory, so two decoders don't write into the same buffer.
    void* first = LzmaGlueAlloc(kLzmaSharedDictionarySize);
    void* second = LzmaGlueAlloc(kLzmaSharedDictionarySize);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(first, LzmaSharedDictionary());
    EXPECT_NE(first, second);
    LzmaGlueFree(second);
    LzmaGlueFree(first);
    // Freeing marks the shared dictionary as unused but keeps the memory, so the same address
    // comes back.
    void* again = LzmaGlueAlloc(kLzmaSharedDictionarySize);
    EXPECT_EQ(first, again);
    // A release is refused while a decoder holds the dictionary.
    EXPECT_FALSE(ReleaseLzmaSharedDictionary()) << "in use";
    LzmaGlueFree(again);
}

TEST(WebStream, TwoStreamsShareOneDictionary)
{
    // A dictionary of 8 MB is only needed by data of at least that size.
    BundleFiles files(1);
    files[0].name = "big";
    WebByteBuffer pattern = RandomBytes(4096, 5);
    // 2304 copies of a 4096-byte pattern make 9 MB, just over the dictionary size, and still
    // compress to a small bundle.
    for (size_t i = 0; i < (9u << 20) / pattern.size(); ++i)
        files[0].bytes.insert(files[0].bytes.end(), pattern.begin(), pattern.end());
    BundleWriteOptions options;
    options.lzmaLevel = 1;
    options.dictionarySize = kLzmaSharedDictionarySize;
    options.levelsNeeded = 1;
    WebByteBuffer bundle;
    ASSERT_TRUE(WriteRarodBundle(options, files, bundle));

    // The count runs for the whole process, so the test looks at the difference and not at the
    // value.
    int uses = LzmaSharedDictionaryUses();
    void* dictionary = nullptr;
    for (int i = 0; i < 2; ++i)
    {
        // The streams run one after the other. The first gives the dictionary back before the
        // second starts, so both can use it.
        RarodWebStream* stream = NewStream();
        ASSERT_TRUE(RunToEnd(*stream, bundle));
        EXPECT_FALSE(stream->IsFailed()) << "[" << stream->GetError().c_str() << "] "
                                         << stream->GetFileStream()->GetProcessedSize() << " of "
                                         << stream->GetFileStream()->GetTotalSize();
        if (i == 0)
            dictionary = LzmaSharedDictionary();
        else
            EXPECT_EQ(dictionary, LzmaSharedDictionary());
        stream->DropReference();
    }
    EXPECT_NE(nullptr, dictionary);
    EXPECT_EQ(uses + 2, LzmaSharedDictionaryUses());
}

TEST(LzmaGlue, SmallDataGetsASmallDictionary)
{
    BundleFiles files = OneFile(1000);
    BundleWriteOptions options;
    // Asks for the shared size although the data is 1000 bytes long.
    options.dictionarySize = kLzmaSharedDictionarySize;
    WebByteBuffer bundle;
    ASSERT_TRUE(WriteRarodBundle(options, files, bundle));
    int uses = LzmaSharedDictionaryUses();
    RarodWebStream* stream = NewStream();
    ASSERT_TRUE(RunToEnd(*stream, bundle));
    EXPECT_FALSE(stream->IsFailed()) << stream->GetError();
    // An unchanged count shows that the decoder made do with a smaller dictionary and left the
    // shared one alone.
    EXPECT_EQ(uses, LzmaSharedDictionaryUses());
    stream->DropReference();
}
