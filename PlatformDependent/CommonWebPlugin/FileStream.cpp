/*
 * Turns the bytes of a downloaded bundle into files that can be looked up while it is still
 * arriving. A stream is fed pieces in order, decodes them if needed, stores them in a table of
 * fixed-size blocks and then publishes its progress counter. The directory is parsed from the
 * first block, and entries refer to ranges in the shared block table instead of copying bytes.
 * Completion parses the directory once more and then checks the CRC over its entries. Errors are
 * kept as text under the mutex, and a stream with an error takes no more input.
 */
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include <cstring>
#include "PlatformDependent/CommonWebPlugin/LzmaGlue.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kCantReadDirectory = "Invalid Rarod Web File (Can't read Directory).";

// The cursor moves only on success; with fewer than four bytes left it stays where it was.
bool ReadBigEndian32(const uint8_t*& cursor, const uint8_t* end, uint32_t& value)
{
    if (end - cursor < 4)
        return false;
    value = (uint32_t(cursor[0]) << 24) | (uint32_t(cursor[1]) << 16) | (uint32_t(cursor[2]) << 8) | cursor[3];
    cursor += 4;
    return true;
}
} // namespace

// Walks a byte range that may span several blocks, one block's share at a time. A missing block
// ends the walk early, and the result then covers only the bytes before it.
uint32_t UpdateCrc32FromBlocks(uint32_t running, uint8_t** blocks, uint32_t begin, uint32_t end)
{
    // running is the register without the final inversion.
    uint32_t c = running;
    uint32_t position = begin;
    while (position < end)
    {
        const uint8_t* block = blocks[position / kFileStreamBlockSize];
        uint32_t offset = position % kFileStreamBlockSize;
        uint32_t count = kFileStreamBlockSize - offset;
        if (count > end - position)
            count = end - position;
        if (block == nullptr)
            break;
        // UpdateCrc32 takes and returns the finished, inverted CRC, while this function carries
        // the raw register, so the value is inverted on the way in and again on the way out.
        c = UpdateCrc32(c ^ 0xFFFFFFFFu, block + offset, count) ^ 0xFFFFFFFFu;
        position += count;
    }
    return c;
}

// ---------------------------------------------------------------------------

bool FileStreamBlocks::Allocate(uint32_t totalSize)
{
    Free();
    // One more than the whole blocks, which covers a partial last block and gives an empty stream
    // a table with one pointer.
    size_t count = size_t(totalSize) / kFileStreamBlockSize + 1;
    // Zeroed because a null pointer marks a block that has no bytes yet; Write allocates blocks as
    // data reaches them.
    m_Blocks = static_cast<uint8_t**>(
        LabelledAllocateZeroed(count, sizeof(uint8_t*), alignof(uint8_t*), kMemFile,
                               kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (m_Blocks == nullptr)
    {
        ConsolePrintf("Could not allocate decompress buffer blocks array (size %d)\n", int(count * sizeof(uint8_t*)));
        return false;
    }
    m_Count = count;
    return true;
}

// Copies block by block, splitting the input at block borders. On failure the pieces copied before
// it stay in place. Both callers hold the stream's mutex.
bool FileStreamBlocks::Write(uint32_t position, const uint8_t* bytes, size_t length)
{
    while (length > 0)
    {
        size_t index = position / kFileStreamBlockSize;
        if (index >= m_Count)
            return false;
        if (m_Blocks[index] == nullptr)
        {
            m_Blocks[index] = static_cast<uint8_t*>(RAROD_MALLOC_NULL(kMemFile, kFileStreamBlockSize));
            if (m_Blocks[index] == nullptr)
            {
                ConsolePrintf("Could not allocate small decompress buffer block (size %d)\n", int(kFileStreamBlockSize));
                return false;
            }
        }
        uint32_t offset = position % kFileStreamBlockSize;
        size_t count = kFileStreamBlockSize - offset;
        if (count > length)
            count = length;
        memcpy(m_Blocks[index] + offset, bytes, count);
        bytes += count;
        length -= count;
        position += uint32_t(count);
    }
    return true;
}

// Can be called repeatedly, since the table pointer is cleared. Stream entries point into this
// table, so they must not be read afterwards.
void FileStreamBlocks::Free()
{
    if (m_Blocks == nullptr)
        return;
    for (size_t i = 0; i < m_Count; ++i)
        if (m_Blocks[i] != nullptr)
            RAROD_FREE(kMemFile, m_Blocks[i]);
    RAROD_FREE(kMemFile, m_Blocks);
    m_Blocks = nullptr;
    m_Count = 0;
}

// ---------------------------------------------------------------------------

FileStream::FileStream() : m_ExpectedCrc(0)
{
}

FileStream::~FileStream()
{
}

// Returned by value so that the caller's text does not change when another thread sets an error.
EngineString FileStream::GetError() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Error;
}

bool FileStream::HasError() const
{
    Mutex::AutoLock lock(m_Mutex);
    return !m_Error.empty();
}

void FileStream::SetError(const char* error)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Error = error;
}

void FileStream::ClearError()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Error.clear();
}

// Takes no lock itself: it is reached through ParseDirectory, which holds the mutex. The entry
// borrows the block table and does not own it.
void FileStream::EnterFile(const char* name, int32_t begin, int32_t end, uint8_t** blocks)
{
    FileStreamEntry entry;
    entry.name = name;
    entry.begin = begin;
    entry.end = end;
    entry.blocks = blocks;
    m_Entries.push_back(entry);
}

// Rebuilds the entry list from scratch, so it can run again as more data arrives. The mutex must
// be recursive, because ParseDirectoryFromBlocks already holds it here. When the directory breaks
// off, the entries read up to that point remain.
bool FileStream::ParseDirectory(const uint8_t* bytes, size_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Entries.clear();
    const uint8_t* cursor = bytes;
    const uint8_t* end = bytes + length;
    uint32_t count;
    if (!ReadBigEndian32(cursor, end, count))
    {
        m_Error = kCantReadDirectory;
        return false;
    }
    const uint64_t total = GetTotalSize();
    for (uint32_t i = 0; i < count; ++i)
    {
        // Also stops a file count larger than the data can hold: once the bytes run out, no
        // terminator is found.
        const uint8_t* nul = static_cast<const uint8_t*>(memchr(cursor, 0, end - cursor));
        if (nul == nullptr)
        {
            m_Error = kCantReadDirectory;
            return false;
        }
        const char* name = reinterpret_cast<const char*>(cursor);
        cursor = nul + 1;
        uint32_t offset, size;
        if (!ReadBigEndian32(cursor, end, offset) || !ReadBigEndian32(cursor, end, size))
        {
            m_Error = kCantReadDirectory;
            return false;
        }
        // The end in 64 bits: a range that wraps or passes the data names no
        // bytes of this bundle.
        uint64_t fileEnd = uint64_t(offset) + size;
        // Such an entry is skipped and the rest are still read. Offset 0xFFFFFFF0 with size 0x20
        // ends at 0x100000010 here, where 32 bits would give 0x10. The second limit keeps the
        // casts to int32_t below in range.
        if (fileEnd > total || fileEnd > 0x7FFFFFFFu)
            continue;
        AddFile(name, int32_t(offset), int32_t(fileEnd));
    }
    return true;
}

bool FileStream::ParseDirectoryFromBlocks(bool clearErrors)
{
    Mutex::AutoLock lock(m_Mutex);
    uint8_t** blocks = GetBlocks();
    // Nothing has been stored yet, which is not an error.
    if (blocks == nullptr || blocks[0] == nullptr)
        return true;
    // Only the bytes that have arrived: the worker may still be writing the
    // rest of the block.
    uint64_t available = GetProcessedSize();
    // Only the first block is looked at, so the whole directory has to fit in it.
    size_t length = available < kFileStreamBlockSize ? size_t(available) : size_t(kFileStreamBlockSize);
    bool hadError = HasError();
    bool parsed = ParseDirectory(blocks[0], length);
    // Lets a caller try before the directory is complete without failing the stream. An error that
    // was there before is not cleared, and holding the mutex throughout keeps other threads from
    // setting one in between.
    if (!parsed && clearErrors && !hadError)
        m_Error.clear();
    return parsed;
}

// Runs over the entries in directory order as one continuous CRC, leaving out directory and
// padding, as BundleFilesCrc does. An expected value of 0 turns the check off.
void FileStream::VerifyCrc()
{
    if (m_ExpectedCrc == 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    uint32_t running = 0xFFFFFFFFu;
    for (const FileStreamEntry& entry : m_Entries)
    {
        if (entry.blocks == nullptr || entry.begin >= entry.end)
            continue;
        running = UpdateCrc32FromBlocks(running, entry.blocks, uint32_t(entry.begin), uint32_t(entry.end));
    }
    uint32_t crc = running ^ 0xFFFFFFFFu;
    if (crc != m_ExpectedCrc)
        m_Error = FormatToString("CRC Mismatch. Expected %lx, got %lx. Will not load AssetBundle",
                                 (unsigned long)m_ExpectedCrc, (unsigned long)crc)
                      .c_str();
}

// ---------------------------------------------------------------------------

CompressedFileStream::CompressedFileStream()
    : m_DecoderReady(false), m_Decoder(nullptr), m_DecompressedSize(0), m_DecompressedSoFar(0), m_Output(nullptr)
{
}

CompressedFileStream::~CompressedFileStream()
{
    ReleaseDecoder();
}

// m_DecoderReady stays set, so a later Feed does not take its input for a new header but returns
// at the null check.
void CompressedFileStream::ReleaseDecoder()
{
    if (m_Output != nullptr)
        RAROD_FREE(kMemFile, m_Output);
    m_Output = nullptr;
    DestroyLzmaDecoder(m_Decoder);
    m_Decoder = nullptr;
}

// Expects the whole header in the first piece fed; a shorter piece is an error, not a reason to
// wait. On success bytes and length are moved past the header, so that Feed goes on with the
// compressed data.
bool CompressedFileStream::ReadLzmaHeader(const uint8_t*& bytes, size_t& length)
{
    if (length < kLzmaHeaderSizeBytes)
    {
        SetError(FormatToString("Invalid Rarod Web File (LZMA header to short, got %d, needed %d).", int(length),
                                int(kLzmaHeaderSizeBytes))
                     .c_str());
        return false;
    }
    // Little-endian, unlike the numbers in the bundle directory: 00 10 00 00 is 4096.
    uint32_t size = uint32_t(bytes[5]) | (uint32_t(bytes[6]) << 8) | (uint32_t(bytes[7]) << 16) |
                    (uint32_t(bytes[8]) << 24);
    m_Decoder = CreateLzmaDecoder();
    // A decoder that could not be created takes the same error path, with 2 as its result.
    int result = m_Decoder != nullptr ? OpenLzmaDecoder(m_Decoder, bytes, size) : 2;
    if (result != 0)
    {
        SetError(FormatToString("Invalid Rarod Web File (Couldn't Decode LZMA Header, Error %d, props: "
                                "%02x%02x%02x%02x%02x)",
                                result, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4])
                     .c_str());
        DestroyLzmaDecoder(m_Decoder);
        m_Decoder = nullptr;
        return false;
    }
    m_DecompressedSize = size;
    m_Output = static_cast<uint8_t*>(RAROD_MALLOC_NULL(kMemFile, kLzmaOutputBufferSize));
    if (m_Output == nullptr)
    {
        SetError("Invalid Rarod Web File (Decompression Failure).");
        return false;
    }
    m_DecoderReady = true;
    bytes += kLzmaHeaderSizeBytes;
    length -= kLzmaHeaderSizeBytes;
    return true;
}

void CompressedFileStream::Feed(const uint8_t* bytes, size_t length)
{
    if (HasError())
        return;
    if (!m_DecoderReady && !ReadLzmaHeader(bytes, length))
        return;
    if (m_Decoder == nullptr || m_Output == nullptr)
        return;
    // Until the decoder neither takes input nor gives output: it may hold
    // decoded bytes after the input is used up.
    while (!HasError())
    {
        // This loop stores the counter itself, so a relaxed load is enough to see the latest
        // value.
        uint32_t done = m_DecompressedSoFar.load(std::memory_order_relaxed);
        uint32_t remaining = m_DecompressedSize - done;
        if (remaining == 0)
            break;
        size_t capacity = kLzmaOutputBufferSize;
        bool finish = false;
        // The last stretch: capacity shrinks to what is left, so output never passes the announced
        // size that the block table was made for. With 100 bytes remaining, the decoder may give
        // at most 100 and is told to finish.
        if (remaining <= kLzmaOutputBufferSize)
        {
            capacity = remaining;
            finish = true;
        }
        // Both go in as limits and come back as the amounts really used.
        size_t produced = capacity;
        size_t consumed = length;
        int result = RunLzmaDecoder(m_Decoder, m_Output, &produced, bytes, &consumed, finish);
        if (result != 0)
        {
            SetError("Invalid Rarod Web File (Decompression Failure).");
            return;
        }
        bytes += consumed;
        length -= consumed;
        if (produced > 0)
        {
            // WriteOutput takes its position from the counter, so the counter moves only
            // afterwards. The release store then lets a thread that acquires the new value see the
            // bytes as well.
            WriteOutput(produced);
            m_DecompressedSoFar.store(done + uint32_t(produced), std::memory_order_release);
        }
        if (produced == 0 && consumed == 0)
            break; // needs more input, or the stream ended before its announced size
    }
}

// ---------------------------------------------------------------------------

void CompressedFileStreamMemory::AddFile(const char* name, int32_t begin, int32_t end)
{
    // Files whose last byte has not arrived are left out; a later parse picks them up.
    if (GetProcessedSize() >= uint64_t(end))
        EnterFile(name, begin, end, m_Blocks.Data());
}

void CompressedFileStreamMemory::WriteOutput(size_t length)
{
    if (HasError())
        return;
    uint32_t position = m_DecompressedSoFar.load(std::memory_order_relaxed);
    Mutex::AutoLock lock(m_Mutex);
    // Made at the first output, because the size is known only from the LZMA header.
    if (m_Blocks.Data() == nullptr && !m_Blocks.Allocate(m_DecompressedSize))
    {
        SetError("Invalid Rarod Web File (Decompression Failure).");
        return;
    }
    if (!m_Blocks.Write(position, m_Output, length))
        SetError("Invalid Rarod Web File (Decompression Failure).");
}

// The directory must be parsed first, since the CRC runs over its entries. The decoder is no
// longer needed after that, while the blocks stay for the entries that point to them.
void CompressedFileStreamMemory::Complete()
{
    ParseDirectoryFromBlocks(false);
    VerifyCrc();
    ReleaseDecoder();
}

// ---------------------------------------------------------------------------

UncompressedFileStream::UncompressedFileStream() : m_TotalSize(0), m_Received(0)
{
}

void UncompressedFileStream::AddFile(const char* name, int32_t begin, int32_t end)
{
    if (GetProcessedSize() >= uint64_t(end))
        EnterFile(name, begin, end, m_Blocks.Data());
}

void UncompressedFileStream::Feed(const uint8_t* bytes, size_t length)
{
    if (HasError())
        return;
    uint64_t position = m_Received.load(std::memory_order_relaxed);
    uint64_t received = position + length;
    if (received > m_TotalSize)
    {
        // Counted all the same, so that the end check reports the length.
        m_Received.store(received, std::memory_order_release);
        ErrorStringMsg("Processing more than expected, %d < %d", int(received), int(m_TotalSize));
        return;
    }
    {
        Mutex::AutoLock lock(m_Mutex);
        // The table is made with the first piece, for the full announced size.
        if (m_Blocks.Data() == nullptr && !m_Blocks.Allocate(m_TotalSize))
        {
            SetError("Invalid Rarod Web File (Can't allocate memory).");
            return;
        }
        if (!m_Blocks.Write(uint32_t(position), bytes, length))
        {
            SetError("Invalid Rarod Web File (Can't allocate memory).");
            return;
        }
    }
    // Published only after the bytes are in their blocks, so that a reader acquiring the count
    // does not look at unwritten data.
    m_Received.store(received, std::memory_order_release);
}

// Parses before checking, as the CRC needs the entries. Passing false keeps a directory error,
// since no more data will come to mend it.
void UncompressedFileStream::Complete()
{
    ParseDirectoryFromBlocks(false);
    VerifyCrc();
}
