/*
 * Puts the files of a bundle on disk while its data arrives, and moves them into the cache at the
 * end. Both streams do this through a DiskCacheWriter: on their first piece they parse the
 * directory and reserve space, then they pass pieces to WriteRange with their position in the
 * data. Failures are stored as the stream's error, which makes later calls return early. Complete
 * moves the folder when there is no error and the processed size equals the total; otherwise the
 * writer's destructor deletes it.
 */
#include "PlatformDependent/CommonWebPlugin/FileStreamDiskCache.h"
#include <cstring>
#include <sys/file.h>
#include "Platform/Backup.h"
#include "PlatformDependent/CommonWebPlugin/AssetBundleCache.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
const char* const kCouldNotWrite = "Couldn't write to cache file!";
const char* const kNotEnoughSpace = "Not enough space in cache to write file.";

// A name from the bundle's directory may only name a file inside the
// temporary folder, and never the cache's own bookkeeping files.
bool IsSafeBundleFileName(const EngineString& name)
{
    if (name.empty() || IsAbsolutePath(name) || name == "__info" || name == "__lock")
        return false;
    size_t start = 0;
    // The bound includes name.size(), so a name ending in a slash has its last, empty part looked
    // at too.
    while (start <= name.size())
    {
        // Parts are compared whole: "a/../b" is refused at its second part, while "a..b" is a
        // single part and passes.
        size_t slash = name.find('/', start);
        size_t end = slash == EngineString::npos ? name.size() : slash;
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        if (slash == EngineString::npos)
            break;
        start = slash + 1;
    }
    return true;
}
} // namespace

// A constructor cannot answer false, so a failure is left in m_SetupError and the owning stream
// turns it into its own error.
DiskCacheWriter::DiskCacheWriter(const EngineString& url, int version)
    : m_Url(url), m_Version(version), m_BytesWritten(0), m_SetupError(nullptr), m_Moved(false)
{
    GetCachingManager();
    m_TempFolder = NewTempFolder();
    if (m_TempFolder.empty())
    {
        m_SetupError = kCouldNotWrite;
        return;
    }
    // Held with an exclusive lock, which is what the clean-up asks about.
    if (!m_Lock.Open(JoinPath(m_TempFolder, "__lock"), kFileWriteMode, kFileFlagSilent) ||
        flock(fileno(m_Lock.GetHandle()), LOCK_EX | LOCK_NB) != 0)
        m_SetupError = kCouldNotWrite;
}

DiskCacheWriter::~DiskCacheWriter()
{
    m_File.Close();
    // After a successful move the folder belongs to the cache and must stay.
    if (m_Moved || m_TempFolder.empty())
        return;
    // The lock file lies inside the folder, so it is closed before the folder is removed.
    m_Lock.Close();
    if (IsDirectoryAtPath(m_TempFolder))
        RemovePathFromDisk(m_TempFolder);
}

bool DiskCacheWriter::OpenFile(const EngineString& name)
{
    if (!IsSafeBundleFileName(name))
        return false;
    // A file taken up again after another one was written is continued, not
    // truncated.
    bool created = m_Created.count(name) != 0;
    if (!m_File.Open(JoinPath(m_TempFolder, name), created ? kFileReadWriteMode : kFileWriteMode, kFileFlagSilent))
        return false;
    // Noted after the open succeeded, so a name in m_Created stands for a file that was really
    // made.
    m_Created.insert(name);
    m_FileName = name;
    return true;
}

bool DiskCacheWriter::ReserveSpace(FileStream& stream, int64_t bytes)
{
    AssetBundleCache* cache = GetCachingManager().GetCurrentCache();
    if (cache == nullptr)
    {
        stream.SetError(kNotEnoughSpace);
        return false;
    }
    // With a limit of 100 and 70 used, 30 bytes fit as they are, while 40 bytes need FreeSpace to
    // succeed.
    if (cache->GetSpaceLimit() - cache->GetUsedBytes() < bytes && !cache->FreeSpace(bytes))
    {
        stream.SetError(kNotEnoughSpace);
        return false;
    }
    return true;
}

bool DiskCacheWriter::WriteRange(FileStream& stream, const FileStreamEntries& entries, uint64_t start,
                                 const uint8_t* bytes, size_t length)
{
    uint64_t end = start + length;
    for (const FileStreamEntry& entry : entries)
    {
        uint64_t begin = uint64_t(entry.begin);
        uint64_t fileEnd = uint64_t(entry.end);
        // Both bounds of the test below are inclusive, so an empty file at the very end of the
        // data is still made. One that lies where two pieces meet matches both, and m_Created
        // keeps it from being made twice.
        if (begin == fileEnd)
        {
            // An empty file has no bytes to wait for: made when the data
            // reaches its place.
            if (begin >= start && begin <= end && m_Created.count(entry.name) == 0)
            {
                if (m_File.IsOpen())
                    m_File.Close();
                m_FileName.clear();
                if (!OpenFile(entry.name))
                {
                    stream.SetError(kCouldNotWrite);
                    return false;
                }
                m_File.Close();
                m_FileName.clear();
            }
            continue;
        }
        // The overlap of file and piece. For a file at [100, 300) and a piece at [250, 350), from
        // is 250 and to is 300, so the first 50 bytes of the piece go to offset 150 of the file.
        // Ranges that merely touch give from == to and are skipped.
        uint64_t from = begin > start ? begin : start;
        uint64_t to = fileEnd < end ? fileEnd : end;
        if (from >= to)
            continue;
        if (!m_File.IsOpen() || m_FileName != entry.name)
        {
            // One file open at a time: one left unfinished is closed and
            // continued when its next bytes come.
            if (m_File.IsOpen())
                m_File.Close();
            m_FileName.clear();
            // A name that IsSafeBundleFileName refuses fails here as well, and is reported with
            // the same text as a failed open.
            if (!OpenFile(entry.name))
            {
                stream.SetError(kCouldNotWrite);
                return false;
            }
        }
        if (!m_File.WriteAt(int(from - begin), bytes + (from - start), size_t(to - from)))
        {
            stream.SetError(kCouldNotWrite);
            return false;
        }
        // Counts what goes into files, so the directory and gaps between files are left out. The
        // sum later becomes the size of the cache entry.
        m_BytesWritten += int64_t(to - from);
        // The name is cleared together with the close, so that m_FileName never names a file that
        // is no longer open.
        if (to == fileEnd)
        {
            m_File.Close();
            m_FileName.clear();
        }
    }
    return true;
}

// Any early return below leaves m_Moved false, so the destructor deletes the temporary folder and
// nothing half-made stays behind there.
void DiskCacheWriter::MoveIntoCache(FileStream& stream, const FileStreamEntries& entries)
{
    m_File.Close();
    m_FileName.clear();
    AssetBundleCache* cache = GetCachingManager().GetCurrentCache();
    EngineString cacheFolder = cache != nullptr ? cache->FolderFor("", true) : EngineString();
    // Covers both having no current cache and a cache that gives no folder.
    if (cacheFolder.empty())
    {
        stream.SetError("Couldn't move cache data into place.");
        return;
    }
    CacheFileNames names;
    for (const FileStreamEntry& entry : entries)
        names.push_back(entry.name);
    // Written before the move, so that the folder arrives in the cache complete. A size of 0 means
    // failure; any other is added to the entry's bytes.
    int infoSize = WriteCacheEntryInfo(m_TempFolder, names);
    if (infoSize == 0)
    {
        stream.SetError("Couldn't write cache header file.");
        return;
    }
    m_BytesWritten += infoSize;

    // The folder name comes from URL and version, so caching the same pair again finds the older
    // entry here and has to remove it before the move.
    EngineString destination = JoinPath(cacheFolder, EntryFolderName(m_Url, m_Version));
    if ((IsDirectoryAtPath(destination) || IsFileAtPath(destination)) && !RemovePathFromDisk(destination))
    {
        stream.SetError("Couldn't remove existing cached file.");
        return;
    }
    // The replaced entry's record goes with its folder: its bytes are no
    // longer used, and evicting it later would delete the new folder.
    cache->RemoveEntry(destination);

    // The lock is given up and its file deleted first, so the cached folder does not contain a
    // "__lock".
    m_Lock.Close();
    RemovePathFromDisk(JoinPath(m_TempFolder, "__lock"));
    if (!MovePath(m_TempFolder, destination))
    {
        stream.SetError("Couldn't move cache data into place.");
        return;
    }
    // Set directly after the move, because from here on the destructor must not treat the folder
    // as temporary.
    m_Moved = true;
    for (const EngineString& name : names)
        ExcludeFromBackup(ToAbsolutePath(JoinPath(destination, name)).c_str());
    ExcludeFromBackup(ToAbsolutePath(JoinPath(destination, "__info")).c_str());
    ConsolePrintf("%s cached to %s\n", m_Url.c_str(), destination.c_str());
    cache->AddEntry(destination, m_BytesWritten);
}

// ---------------------------------------------------------------------------

CompressedFileStreamDiskCache::CompressedFileStreamDiskCache(const EngineString& url, int version)
    : m_Writer(url, version)
{
    // With the error set, WriteOutput returns at once and Complete skips the move.
    if (m_Writer.SetupError() != nullptr)
        SetError(m_Writer.SetupError());
}

void CompressedFileStreamDiskCache::AddFile(const char* name, int32_t begin, int32_t end)
{
    // No blocks are passed, since the bytes go to disk and are not kept in memory.
    EnterFile(name, begin, end, nullptr);
}

void CompressedFileStreamDiskCache::WriteOutput(size_t length)
{
    if (HasError())
        return;
    // The position of this output in the decompressed data; 0 marks the first piece.
    uint32_t done = m_DecompressedSoFar.load(std::memory_order_relaxed);
    if (done == 0)
    {
        if (!m_Writer.ReserveSpace(*this, m_DecompressedSize))
            return;
        // The directory must lie within the first piece of output.
        if (!ParseDirectory(m_Output, length))
            return;
    }
    // Output past the announced size is dropped: with 1000 bytes announced and 900 done, a piece
    // of 300 is cut to 100.
    uint32_t remaining = m_DecompressedSize - done;
    if (length > remaining)
        length = remaining;
    // The result can be ignored, because WriteRange has set the stream's error whenever it answers
    // false.
    m_Writer.WriteRange(*this, m_Entries, done, m_Output, length);
}

void CompressedFileStreamDiskCache::Complete()
{
    if (!HasError() && GetProcessedSize() == GetTotalSize())
        m_Writer.MoveIntoCache(*this, m_Entries);
    // Done on failure too, so the decoder's memory does not wait for the stream's destruction.
    ReleaseDecoder();
}

// ---------------------------------------------------------------------------

UncompressedFileStreamDiskCache::UncompressedFileStreamDiskCache(const EngineString& url, int version)
    : m_Writer(url, version), m_Staging(nullptr), m_DirectoryRead(false)
{
    if (m_Writer.SetupError() != nullptr)
        SetError(m_Writer.SetupError());
}

UncompressedFileStreamDiskCache::~UncompressedFileStreamDiskCache()
{
    if (m_Staging != nullptr)
        RAROD_FREE(kMemFile, m_Staging);
}

void UncompressedFileStreamDiskCache::AddFile(const char* name, int32_t begin, int32_t end)
{
    EnterFile(name, begin, end, nullptr);
}

void UncompressedFileStreamDiskCache::Feed(const uint8_t* bytes, size_t length)
{
    if (HasError())
        return;
    // Made on the first Feed and reused for later pieces until the destructor frees it.
    if (m_Staging == nullptr)
    {
        m_Staging = static_cast<uint8_t*>(RAROD_MALLOC_NULL(kMemFile, kLzmaOutputBufferSize));
        if (m_Staging == nullptr)
        {
            SetError(kCouldNotWrite);
            return;
        }
    }
    while (length > 0)
    {
        uint64_t received = m_Received.load(std::memory_order_relaxed);
        if (received > m_TotalSize)
            return;
        // A Feed of 600000 bytes is handled as 262144, 262144 and 75712.
        size_t piece = length < size_t(kLzmaOutputBufferSize) ? length : size_t(kLzmaOutputBufferSize);
        memcpy(m_Staging, bytes, piece);
        // The directory is parsed from the first piece alone, so the first Feed has to contain all
        // of it. The flag is set after both steps succeeded.
        if (!m_DirectoryRead)
        {
            if (!ParseDirectory(m_Staging, piece) || !m_Writer.ReserveSpace(*this, m_TotalSize))
                return;
            m_DirectoryRead = true;
        }
        // The check at the top of the loop keeps this subtraction from wrapping below zero.
        uint64_t writable = received + piece > m_TotalSize ? m_TotalSize - received : piece;
        if (!m_Writer.WriteRange(*this, m_Entries, received, m_Staging, size_t(writable)))
            return;
        // Counts the whole piece, not just the written part. With 1000 expected and 900 received,
        // a piece of 300 writes 100 but counts 1200, so Complete sees the sizes differ and does
        // not cache the data. The release store pairs with the acquire load in GetProcessedSize.
        m_Received.store(received + piece, std::memory_order_release);
        bytes += piece;
        length -= piece;
    }
}

void UncompressedFileStreamDiskCache::Complete()
{
    if (!HasError() && GetProcessedSize() == GetTotalSize())
        m_Writer.MoveIntoCache(*this, m_Entries);
}
