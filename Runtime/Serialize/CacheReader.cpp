/*
 * Serves bytes in fixed-size blocks from a disk file, an array of memory blocks or a single byte
 * array, and grows a byte array for writing. A caller locks a block, works between the returned
 * start and end, then unlocks it; for readers, end stops where the data stops. Only the disk
 * reader keeps a cache, where a lock count protects a block from eviction. ReadFileCache uses just
 * the lock, unlock and block size calls, so it works over each kind of reader and turns absent
 * bytes into zeros.
 */
#include "Runtime/Serialize/CacheReader.h"
#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

// Fallback for readers without one contiguous address to offer, such as FileCacherRead, whose
// blocks are allocated separately.
uint8_t* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

uint8_t* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

// ---------------------------------------------------------------------------

FileCacherRead::FileCacherRead(const EngineString& path, int blockSize, int maxCachedBlocks)
    : m_BlockSize(blockSize), m_MaxCachedBlocks(maxCachedBlocks), m_FileSize(0), m_UseCounter(0), m_PathName(path),
      m_File(nullptr)
{
    struct stat st;
    // Anything but a regular file keeps size 0, so its blocks come out empty even if the open
    // succeeds.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        m_FileSize = size_t(st.st_size);
    m_File = fopen(path.c_str(), "rb");
    if (m_File == nullptr)
    {
        m_FileSize = 0; // nothing can be read from it
        ErrorStringMsg("Could not open file %s for read", path.c_str());
    }
}

FileCacherRead::~FileCacherRead()
{
    for (auto& kv : m_Cached)
        RAROD_FREE(kMemFile, kv.second.data);
    m_Cached.clear();
    if (m_File != nullptr)
        fclose(m_File);
}

size_t FileCacherRead::BlockLength(int block) const
{
    size_t begin = size_t(block) * size_t(m_BlockSize);
    // Tested before the subtraction below, which would wrap for a block past the end. With 1000
    // bytes in blocks of 256, block 3 starts at 768 and has 232 bytes, and block 4 has none.
    if (begin >= m_FileSize)
        return 0;
    return std::min(size_t(m_BlockSize), m_FileSize - begin);
}

// Scans for the unlocked block with the oldest use stamp and frees it. If each block is locked
// nothing is freed, and the cache grows past its limit until an unlock.
void FileCacherRead::EvictOne()
{
    CacheMap::iterator victim = m_Cached.end();
    for (CacheMap::iterator it = m_Cached.begin(); it != m_Cached.end(); ++it)
    {
        if (it->second.lockCount != 0)
            continue;
        if (victim == m_Cached.end() || it->second.lastUse < victim->second.lastUse)
            victim = it;
    }
    if (victim == m_Cached.end())
        return; // everything is locked
    RAROD_FREE(kMemFile, victim->second.data);
    m_Cached.erase(victim);
}

void FileCacherRead::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    CacheMap::iterator it = m_Cached.find(block);
    if (it == m_Cached.end())
    {
        // Room is made before the insertion, so the new block cannot be chosen as the victim.
        if (int(m_Cached.size()) >= m_MaxCachedBlocks)
            EvictOne();
        CacheEntry entry;
        entry.data = static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(kMemFile, m_BlockSize, 16));
        if (entry.data == nullptr)
        {
            // Out of memory (already reported): the block reads as absent,
            // which the callers turn into zeros.
            *start = *end = nullptr;
            return;
        }
        entry.block = block;
        entry.lockCount = 0;
        entry.lastUse = 0;
        // A block past the end is still allocated and cached; its start then equals its end, and
        // neither is null.
        size_t length = BlockLength(block);
        if (length > 0 && m_File != nullptr)
        {
            size_t got = 0;
            if (fseeko(m_File, off_t(size_t(block) * size_t(m_BlockSize)), SEEK_SET) == 0)
                got = fread(entry.data, 1, length, m_File);
            // A failed seek or short read leaves zeros, so the range up to end never holds
            // uninitialized bytes.
            if (got < length)
                memset(entry.data + got, 0, length - got);
        }
        it = m_Cached.insert(std::make_pair(block, entry)).first;
    }
    it->second.lastUse = ++m_UseCounter;
    it->second.lockCount++;
    *start = it->second.data;
    *end = it->second.data + BlockLength(block);
}

void FileCacherRead::UnlockCacheBlock(int block)
{
    CacheMap::iterator it = m_Cached.find(block);
    // A lock that ran out of memory left no entry, so its matching unlock ends here.
    if (it == m_Cached.end())
        return;
    it->second.lockCount--;
    // An unlocked block stays cached for reuse unless the cache is over its limit. The block
    // evicted is the least recently used one, not necessarily this one.
    if (it->second.lockCount == 0 && int(m_Cached.size()) > m_MaxCachedBlocks)
        EvictOne();
}

void FileCacherRead::UncachedRead(void* buffer, size_t position, size_t size)
{
    // Compared by subtraction because position + size could overflow. The read is all or nothing:
    // 20 bytes at position 90 of a 100-byte file give 20 zeros, not the 10 bytes that exist.
    if (position > m_FileSize || m_FileSize - position < size)
    {
        // Reported, and the caller gets zeros rather than whatever lies past the end.
        EmitLogMessage("m_FileSize - position < size", 0, "", __LINE__, 0x8011, 0, 0);
        memset(buffer, 0, size);
        return;
    }
    size_t got = 0;
    if (m_File != nullptr && fseeko(m_File, off_t(position), SEEK_SET) == 0)
        got = fread(buffer, 1, size, m_File);
    if (got < size)
        memset(static_cast<uint8_t*>(buffer) + got, 0, size - got);
}

// ---------------------------------------------------------------------------

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t** blocks, size_t totalSize, int blockSize)
    : m_Blocks(blocks), m_TotalSize(totalSize), m_BlockSize(blockSize)
{
}

void MemoryCacherReadBlocks::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    size_t begin = size_t(block) * size_t(m_BlockSize);
    if (begin >= m_TotalSize)
    {
        *start = *end = nullptr;
        return;
    }
    *start = m_Blocks[block];
    *end = *start + std::min(size_t(m_BlockSize), m_TotalSize - begin);
}

void MemoryCacherReadBlocks::UncachedRead(void* buffer, size_t position, size_t size)
{
    // The blocks need not be adjacent in memory, so a range that crosses a boundary has to be
    // copied piece by piece.
    ReadFileCache(*this, buffer, position, size);
}

// ---------------------------------------------------------------------------

void MemoryCacheReader::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    // Counted even for a block past the end, since UnlockCacheBlock decrements without looking at
    // the block.
    ++m_LockCount;
    size_t begin = size_t(block) * kMemoryCacheBlockSize;
    if (begin < m_Data.size())
    {
        *start = m_Data.data() + begin;
        *end = *start + std::min(m_Data.size() - begin, size_t(kMemoryCacheBlockSize));
    }
    else
    {
        *start = *end = nullptr;
    }
}

void MemoryCacheReader::UncachedRead(void* buffer, size_t position, size_t size)
{
    // All or nothing as in FileCacherRead, but without a message.
    if (position > m_Data.size() || m_Data.size() - position < size)
    {
        memset(buffer, 0, size);
        return;
    }
    memcpy(buffer, m_Data.data() + position, size);
}

// ---------------------------------------------------------------------------

void MemoryCacheWriter::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    ++m_LockCount;
    // The array covers whole blocks while writing, so its size can exceed the bytes written until
    // CompleteWriting cuts it. Locking block 2 of an empty array makes it 768 bytes; locking an
    // earlier block never shrinks it.
    size_t needed = std::max(m_Data.size(), size_t(block) * kMemoryCacheBlockSize + kMemoryCacheBlockSize);
    // At least doubling keeps the number of copies low over many blocks. The array may move here,
    // so pointers from an earlier lock must not be used after a new one.
    if (needed > m_Data.capacity())
        m_Data.reserve(std::max(needed, m_Data.capacity() * 2));
    m_Data.resize_uninitialized(needed);
    *start = m_Data.data() + size_t(block) * kMemoryCacheBlockSize;
    *end = *start + kMemoryCacheBlockSize;
}

bool MemoryCacheWriter::CompleteWriting(size_t size)
{
    if (size > m_Data.capacity())
        m_Data.reserve(size);
    m_Data.resize_uninitialized(size);
    // An array that does not own its memory keeps its buffer and only has its size set.
    if (m_Data.owns_data() && m_Data.capacity() != size)
    {
        // Trim to exactly the bytes written.
        dynamic_array<uint8_t> exact(m_Data.label());
        if (size > 0)
        {
            exact.resize_uninitialized(size);
            memcpy(exact.data(), m_Data.data(), size);
        }
        m_Data = std::move(exact);
    }
    return m_Data.size() == size;
}

// ---------------------------------------------------------------------------

void ReadFileCache(CacheReaderBase& reader, void* buffer, size_t position, size_t size)
{
    // With size 0 at position 0, the computation of last would wrap to a huge block number.
    if (size == 0)
        return;
    size_t blockSize = size_t(reader.GetCacheSize());
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t first = position / blockSize;
    // Inclusive: 20 bytes at position 250 with blocks of 256 touch blocks 0 and 1, for 6 and 14
    // bytes.
    size_t last = (position + size - 1) / blockSize;
    for (size_t i = first; i <= last; ++i)
    {
        uint8_t* start;
        uint8_t* end;
        reader.LockCacheBlock(int(i), &start, &end);
        size_t blockBegin = i * blockSize;
        size_t from = std::max(position, blockBegin);
        size_t to = std::min(position + size, blockBegin + blockSize);
        size_t available = start ? size_t(end - start) : 0;
        // End of the bytes the block really has, which may lie before from. If the data ends at
        // 260 in that example, block 1 offers 4 bytes: 256 to 259 are copied and 260 to 269 become
        // zeros.
        size_t validTo = std::min(to, blockBegin + available);
        if (validTo > from)
            memcpy(out + (from - position), start + (from - blockBegin), validTo - from);
        if (to > std::max(from, validTo))
            memset(out + (std::max(from, validTo) - position), 0, to - std::max(from, validTo));
        // Released before the next block is locked, so this loop holds one block at a time and
        // fits the smallest cache.
        reader.UnlockCacheBlock(int(i));
    }
}

// The scan is bounded by end, so the terminator may be absent. An empty range or an immediate zero
// byte gives an empty string, and the result is true in each case.
bool ReadNullTerminatedString(EngineString& out, const uint8_t*& cursor, const uint8_t* end)
{
    const uint8_t* p = cursor;
    while (p < end && *p != 0)
        ++p;
    out.assign(reinterpret_cast<const char*>(cursor), size_t(p - cursor));
    // Past the terminator; without one the cursor stops at end, never beyond it.
    cursor = p < end ? p + 1 : end;
    return true;
}
