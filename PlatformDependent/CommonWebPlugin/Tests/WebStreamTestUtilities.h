/*
 * Builds repeatable test bundles, feeds them to streams in pieces of a chosen size and waits for
 * the outcome. A test normally goes from TwoFiles to Bundle to NewStream to RunToEnd, then
 * inspects the stream and drops the reference NewStream took. Streams do their work on another
 * thread, so WaitFor has to keep advancing them while it polls.
 */
#pragma once
// Helpers shared by the bundle stream and disk cache tests.
#include <chrono>
#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include "PlatformDependent/CommonWebPlugin/BundleWriter.h"
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include "PlatformDependent/CommonWebPlugin/RarodWebStream.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace webtest
{
// Incompressible bytes, so that compressed and stored bundles arrive alike.
inline WebByteBuffer RandomBytes(size_t count, uint32_t seed)
{
    WebByteBuffer bytes(count);
    // The + 1 keeps seed 0 from giving state 0, which the shifts and xors below would never leave.
    // The same seed repeats the same bytes.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = uint8_t(state);
    }
    return bytes;
}

// By default the first file is longer than a 100 KB memory block, so reading it back crosses a
// block boundary.
inline BundleFiles TwoFiles(size_t firstSize = 110000, size_t secondSize = 120000)
{
    BundleFiles files(2);
    files[0].name = "CAB-level0";
    files[0].bytes = RandomBytes(firstSize, 1);
    files[1].name = "CAB-level1";
    files[1].bytes = RandomBytes(secondSize, 2);
    return files;
}

inline WebByteBuffer Bundle(const BundleFiles& files, bool compressed, uint32_t version = 3,
                            uint32_t levelsNeeded = 2)
{
    BundleWriteOptions options;
    options.compressed = compressed;
    options.formatVersion = version;
    options.levelsNeeded = levelsNeeded;
    // The counts are cumulative: with two files, level 1 is complete after one file and level 2
    // after both.
    for (uint32_t i = 1; i <= files.size(); ++i)
        options.levelFileCounts.push_back(i);
    options.lzmaLevel = 1;
    options.dictionarySize = 1 << 20;
    WebByteBuffer out;
    WriteRarodBundle(options, files, out);
    return out;
}

// The caller owns the one reference taken here and ends the stream with DropReference. Without a
// cache name the stream works in memory.
inline RarodWebStream* NewStream(const char* cacheName = nullptr, int version = 0, uint32_t crc = 0)
{
    RarodWebStream* stream = RAROD_NEW(RarodWebStream, kMemFile, cacheName, version, crc);
    stream->AddReference();
    return stream;
}

// Polls (advancing every stream) until the condition holds or 10 s pass.
inline bool WaitFor(const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the deadline, so one that already holds succeeds without
    // advancing a stream.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        AdvanceWebStreams();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The piece must not be 0, or the loop would not move on. The end flag goes with the last piece.
inline void FeedAll(RarodWebStream& stream, const WebByteBuffer& bytes, size_t piece)
{
    for (size_t at = 0; at < bytes.size(); at += piece)
    {
        size_t count = bytes.size() - at < piece ? bytes.size() - at : piece;
        stream.FeedData(bytes.data() + at, count, at + count == bytes.size());
    }
    // With no bytes the loop doesn't run, so the end of the data is announced by a call of its
    // own.
    if (bytes.empty())
        stream.FeedData(nullptr, 0, true);
}

// Feeds everything and waits for the stream to finish (done or failed).
inline bool RunToEnd(RarodWebStream& stream, const WebByteBuffer& bytes, size_t piece = 0x7FFFFFFF)
{
    // Feeding is over before the first wait, so FeedData must not depend on this thread to advance
    // the streams.
    FeedAll(stream, bytes, piece);
    return WaitFor([&] { return stream.IsReady() && (stream.IsDone() || stream.IsFailed()); });
}

inline WebByteBuffer ReadFromBlocks(const FileStreamEntry& entry)
{
    WebByteBuffer out;
    // Positions count through the whole unpacked data: kFileStreamBlockSize + 5 is byte 5 of block
    // 1.
    for (int32_t position = entry.begin; position < entry.end; ++position)
        out.push_back(entry.blocks[position / kFileStreamBlockSize][position % kFileStreamBlockSize]);
    return out;
}

// Captures what reaches the console while it lives.
class ConsoleCapture
{
  public:
    ConsoleCapture()
    {
        // The text is shared by all captures, so it is emptied before the hook is set. The hook is
        // global too, so captures must not overlap.
        Text().clear();
        SetConsoleOutputHook(Hook);
    }
    ~ConsoleCapture() { SetConsoleOutputHook(nullptr); }
    std::string Get()
    {
        std::lock_guard<std::mutex> lock(Lock());
        return Text();
    }

  private:
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    // Messages may come from a stream's worker thread while the test reads the text.
    static std::mutex& Lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    static void Hook(int, const char* format, va_list args)
    {
        std::string line = FormatStringV(format, args);
        std::lock_guard<std::mutex> lock(Lock());
        Text() += line;
    }
};
} // namespace webtest
