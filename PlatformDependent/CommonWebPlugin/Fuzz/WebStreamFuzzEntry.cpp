/*
 * Drives one input through header parsing and a complete stream, aborting when a checked rule is
 * broken. Inputs without a usable header, or whose sizes would mostly cost time, end early. The
 * rest is fed in pieces, brought to an end, checked for a consistent final state, and its
 * in-memory files are read through. A second function builds well-formed bundles as starting
 * inputs.
 */
#include "PlatformDependent/CommonWebPlugin/Fuzz/WebStreamFuzzEntry.h"
#include <cstdio>
#include <cstdlib>
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include "PlatformDependent/CommonWebPlugin/RarodWebStream.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
// Unlike assert, this also works in builds that define NDEBUG.
void Check(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "web stream fuzz: %s\n", what);
        abort();
    }
}

// Reads every byte of every file the stream shows, so that a range outside
// its blocks shows under the sanitizer.
uint32_t TouchFiles(FileStream& files)
{
    uint32_t sum = 0;
    // Held for the whole walk, since the entry list may be read on another thread only under this
    // mutex.
    Mutex::AutoLock lock(files.GetMutex());
    for (const FileStreamEntry& entry : files.GetEntries())
    {
        Check(entry.begin <= entry.end, "entry ends before it begins");
        Check(uint64_t(entry.end) <= files.GetTotalSize(), "entry passes the data");
        if (entry.blocks != nullptr)
            sum = UpdateCrc32FromBlocks(sum, entry.blocks, uint32_t(entry.begin), uint32_t(entry.end));
    }
    return sum;
}
} // namespace

int WebStreamFuzzOneInput(const uint8_t* data, size_t size)
{
    RarodWebHeader header;
    // Every prefix that ends inside the fixed part of a header, and the whole.
    for (size_t cut = 0; cut < size && cut < 96; ++cut)
    {
        int prefix = RarodWebStream::ParseHeader(header, data, data + cut);
        Check(prefix >= 0 && prefix <= 2, "parse answer out of range");
    }
    int result = RarodWebStream::ParseHeader(header, data, data + size);
    Check(result >= 0 && result <= 2, "parse answer out of range");
    if (result != kParseHeaderOk)
        return 0;
    Check(header.levels.size() >= header.levelsNeeded, "fewer levels than needed");
    Check(header.headerSize <= size, "header passes the bytes");

    // A decoder that asks for a huge dictionary, or data that decodes to many
    // megabytes, only measures the allocator and the copying (seconds per
    // input under the sanitizer): such inputs are left out.
    if (header.compressed && size >= header.headerSize + 13)
    {
        // LZMA's own 13-byte header: one property byte, four bytes of dictionary size and eight of
        // output size, lowest byte first. Just the low half of the output size is looked at.
        const uint8_t* lzma = data + header.headerSize;
        uint32_t dictionary = uint32_t(lzma[1]) | (uint32_t(lzma[2]) << 8) | (uint32_t(lzma[3]) << 16) |
                              (uint32_t(lzma[4]) << 24);
        uint32_t decompressed = uint32_t(lzma[5]) | (uint32_t(lzma[6]) << 8) | (uint32_t(lzma[7]) << 16) |
                                (uint32_t(lzma[8]) << 24);
        // The smaller value counts because OpenLzmaDecoder cuts the dictionary down to the output
        // size: a 64 MB dictionary with 1 MB of output is still tried.
        if ((dictionary < decompressed ? dictionary : decompressed) > (8u << 20) || decompressed > (2u << 20))
            return 0;
    }
    // The size comes from the header, so a tiny input can announce a huge one.
    if (!header.compressed && header.completeSize - header.headerSize > (64u << 20))
        return 0;

    // The last byte picks the piece size and the expected CRC check.
    uint8_t steer = size > 0 ? data[size - 1] : 0;
    static const size_t kPieces[] = {1, 7, 1000, 0x20000};
    // A last byte of 6 has low bits 2, giving pieces of 1000 bytes, and bit 4 set, turning the CRC
    // check on.
    size_t piece = kPieces[steer & 3];
    // Zero means no check; the other value is fixed and not computed from the input.
    uint32_t crc = (steer & 4) ? 0x1234567u : 0;

    RarodWebStream* stream = RAROD_NEW(RarodWebStream, kMemFile, nullptr, 0, crc);
    // Balanced by DropReference at the end; the stream is not deleted directly.
    stream->AddReference();
    for (size_t at = 0; at < size; at += piece)
    {
        size_t count = size - at < piece ? size - at : piece;
        stream->FeedData(data + at, count, at + count == size);
        // Mixes main-thread work into the feeding, on the first piece and every 64th after it;
        // with pieces of 7 bytes that is at 0, 448, 896.
        if ((at / piece) % 64 == 0)
            stream->Advance();
    }
    // The loop does not run for an empty input, so the end of data is signalled here.
    if (size == 0)
        stream->FeedData(data, 0, true);
    stream->StopAndUpdate();
    Check(stream->IsDone() || stream->IsFailed(), "stream neither done nor failed after all its data");
    Check(!stream->IsWorkerRunning(), "worker still running");
    if (stream->GetFileStream() != nullptr)
        TouchFiles(*stream->GetFileStream());
    // Having the required levels must imply being ready; being ready without them is allowed.
    Check(stream->IsReady() || !stream->AreRequiredLevelsAvailable(), "ready state inconsistent");
    stream->DropReference();
    return 0;
}

void MakeWebStreamFuzzSeeds(std::vector<WebByteBuffer, stl_allocator<WebByteBuffer, kMemFileId>>& seeds)
{
    BundleFiles files(2);
    files[0].name = "CAB-first";
    for (int i = 0; i < 300; ++i)
        files[0].bytes.push_back(uint8_t(i * 7));
    files[1].name = "second.assets";
    for (int i = 0; i < 200; ++i)
        files[1].bytes.push_back(uint8_t(i % 13));
    // Two modes times three format versions give up to six seeds; a bundle the writer cannot make
    // is left out.
    for (int compressed = 0; compressed < 2; ++compressed)
        for (uint32_t version = 1; version <= 3; ++version)
        {
            BundleWriteOptions options;
            options.compressed = compressed != 0;
            options.formatVersion = version;
            options.levelFileCounts.push_back(1);
            options.levelFileCounts.push_back(2);
            options.levelsNeeded = 2;
            options.dictionarySize = 1 << 16;
            WebByteBuffer bundle;
            if (WriteRarodBundle(options, files, bundle))
                seeds.push_back(bundle);
        }
}
