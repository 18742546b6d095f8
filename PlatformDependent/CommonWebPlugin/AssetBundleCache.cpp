/*
 * Keeps cached bundles in folders below the library folder, with a record of their sizes and times
 * in memory. GetCachingManager builds the one manager on first use; it selects the shared cache,
 * whose Open reads the root info and starts a thread that walks the entry folders, removes expired
 * ones and records the rest. The record and its byte total share a mutex, since that thread and
 * callers both use them. FreeSpace later drops entries from the oldest on to make room. An empty
 * path stands for a missing or uncreatable folder throughout.
 */
#include "PlatformDependent/CommonWebPlugin/AssetBundleCache.h"
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nettle/sha1.h>
#include <sys/stat.h>
#include "Platform/Folders.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kInfoFileName = "__info";
const char* const kLockFileName = "__lock";
const char* const kSharedCacheName = "Shared";

int64_t SystemClock()
{
    return int64_t(time(nullptr));
}
// Atomic because the scan thread reads the clock while another thread may be replacing it.
std::atomic<CacheClockFunction> g_Clock(SystemClock);

CachingManager* g_CachingManager = nullptr;

RegisterRuntimeInitializeAndCleanup s_RegisterCachingManager(nullptr, DestroyCachingManager);

// Reads the next decimal line; false at the end of the text or on a line that
// holds no number.
bool ReadNumberLine(const char*& cursor, const char* end, long long& value)
{
    if (cursor >= end)
        return false;
    const char* newline = static_cast<const char*>(memchr(cursor, '\n', end - cursor));
    const char* lineEnd = newline != nullptr ? newline : end;
    // strtoll needs a terminated text and skips leading white space, line ends included. Without
    // the copy, an empty line would take its number from the line after it.
    TempString line(cursor, lineEnd - cursor);
    char* parsedEnd = nullptr;
    value = strtoll(line.c_str(), &parsedEnd, 10);
    cursor = newline != nullptr ? newline + 1 : end;
    // Digits at the start are enough, so "12abc" reads as 12. The cursor has moved on to the next
    // line in either case.
    return parsedEnd != line.c_str();
}
} // namespace

// Returns the clock that was in use, so a caller can put it back. Null selects the system clock.
CacheClockFunction SetCacheClock(CacheClockFunction clock)
{
    return g_Clock.exchange(clock != nullptr ? clock : SystemClock);
}

int64_t CacheNow()
{
    return g_Clock.load()();
}

// ---------------------------------------------------------------------------

EngineString CacheRootFolder()
{
    // Without a library folder the joined paths would be relative and land
    // under the base folder: there is no cache then.
    std::string library = LibraryDirectoryPath();
    if (library.empty())
        return EngineString();
    return JoinPath(library, "RarodCache");
}

// An empty relative path means the root itself. With create false the returned folder may not
// exist; with create true an empty result also covers a folder that could not be made.
EngineString CacheFolder(std::string_view relativePath, bool create)
{
    EngineString root = CacheRootFolder();
    if (root.empty())
        return root;
    EngineString folder = relativePath.empty() ? root : JoinPath(root, relativePath);
    if (create && !MakeDirectoryTree(folder))
        return EngineString();
    return folder;
}

EngineString NewTempFolder()
{
    EngineString temp = CacheFolder("Temp", true);
    if (temp.empty())
        return temp;
    unsigned char guid[16];
    // The random name keeps temporary folders made at the same time apart.
    MakeRandomGuid(guid);
    std::string name = GuidToString(guid);
    EngineString folder = JoinPath(temp, name);
    if (!MakeDirectory(folder))
        return EngineString();
    return folder;
}

void CleanTempFolder()
{
    EngineString temp = CacheFolder("Temp", false);
    if (temp.empty())
        return;
    PathSet entries;
    if (!ListDirectoryEntries(temp, entries))
        return;
    for (const EngineString& entry : entries)
    {
        EngineString lock = JoinPath(entry, kLockFileName);
        // A lock file alone does not keep a folder: the lock must also still be held. A folder
        // left behind with a stale lock file is removed.
        if (!IsFileAtPath(lock) || !IsPathLocked(entry))
            RemovePathFromDisk(entry);
    }
}

EngineString Sha1HexString(const void* bytes, size_t length)
{
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, length, static_cast<const uint8_t*>(bytes));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&context, SHA1_DIGEST_SIZE, digest);
    return EngineString(EncodeHexDigits(digest, sizeof(digest)).c_str());
}

// Only the last part of the URL counts, without its query, so equal leaves with equal versions
// share a folder. For example "a/b/level.bin?x=1" with version 3 hashes the text "level.bin@3";
// version 0 adds no suffix.
EngineString EntryFolderName(std::string_view url, int version)
{
    size_t slash = url.rfind('/');
    std::string_view leaf = slash == std::string_view::npos ? url : url.substr(slash + 1);
    size_t query = leaf.find('?');
    if (query != std::string_view::npos)
        leaf = leaf.substr(0, query);
    EngineString text(leaf.data(), leaf.size());
    if (version != 0)
        text += FormatToString("@%d", version).c_str();
    return Sha1HexString(text.data(), text.size());
}

// Writes the marker -1, the current time, the number of names and then one name per line. At time
// 1000 with the single name "a" that is 3 + 5 + 2 + 2 = 12 bytes, and 12 is returned; 0 means the
// write failed. ReadCacheEntryInfo expects this order.
int WriteCacheEntryInfo(const EngineString& folder, const CacheFileNames& names)
{
    EngineString text = FormatToString("%d\n%" PRId64 "\n%d\n", -1, CacheNow(), int(names.size())).c_str();
    for (const EngineString& name : names)
    {
        text += name;
        text += '\n';
    }
    if (!WriteBufferToFile(text.data(), text.size(), JoinPath(folder, kInfoFileName)))
        return 0;
    return int(text.size());
}

// The info file of a cache folder, whole; false where there is none.
static bool ReadInfoFile(const EngineString& folder, TempString& text)
{
    EngineString path = JoinPath(folder, kInfoFileName);
    return IsFileAtPath(path) && ReadWholeFile(text, path);
}

// On failure the names are empty and the cache time keeps the caller's value. The negative marker
// tells an entry info from a root info, which has the same file name but starts with an expiration
// time.
bool ReadCacheEntryInfo(const EngineString& folder, int32_t& cacheTime, CacheFileNames& names)
{
    names.clear();
    TempString text;
    if (!ReadInfoFile(folder, text))
        return false;
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    long long marker, time, count;
    // A first line that is not negative is not an entry info.
    if (!ReadNumberLine(cursor, end, marker) || marker >= 0)
        return false;
    if (!ReadNumberLine(cursor, end, time) || !ReadNumberLine(cursor, end, count))
        return false;
    cacheTime = int32_t(time);
    // A count larger than the number of lines left is no error: reading stops at the end of the
    // text with fewer names.
    for (long long i = 0; i < count && cursor < end; ++i)
    {
        const char* newline = static_cast<const char*>(memchr(cursor, '\n', end - cursor));
        const char* lineEnd = newline != nullptr ? newline : end;
        names.push_back(EngineString(cursor, lineEnd - cursor));
        cursor = newline != nullptr ? newline + 1 : end;
    }
    return true;
}

void WriteCacheRootInfo(AssetBundleCache& cache, bool renewExpiration)
{
    // The mutex must allow its owner to lock it again: GetEntries below takes it a second time,
    // and Scan calls in while already holding it.
    Mutex::AutoLock lock(cache.GetMutex());
    if (renewExpiration)
        cache.SetExpirationTime(int32_t(CacheNow() + cache.GetExpirationDelay()));
    // The folder is looked up but not created, so a cache that has no folder yet gets no info
    // file.
    EngineString folder = cache.FolderFor("", false);
    if (folder.empty() || !IsDirectoryAtPath(folder))
        return;
    CachedBundleSet entries = cache.GetEntries();
    // The set starts with the oldest entry, so the first one gives the time to write; an empty
    // cache writes 0.
    unsigned long long oldest = entries.empty() ? 0 : (unsigned long long)(int64_t(entries.begin()->cacheTime));
    std::string text = FormatToString("%llu\n%d\n%llu\n", (unsigned long long)(int64_t(cache.GetExpirationTime())),
                                      1, oldest);
    WriteBufferToFile(text.data(), text.size(), JoinPath(folder, kInfoFileName));
}

bool ReadCacheRootInfo(const EngineString& folder, int32_t& expiration, int32_t& oldestTime)
{
    TempString text;
    if (!ReadInfoFile(folder, text))
        return false;
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    long long value;
    if (!ReadNumberLine(cursor, end, value))
        return false;
    expiration = int32_t(value);
    long long format;
    // The oldest time is read only after a positive format number. A file holding just the
    // expiration still succeeds and leaves the caller's oldest time as it was.
    if (ReadNumberLine(cursor, end, format) && format > 0 && ReadNumberLine(cursor, end, value))
        oldestTime = int32_t(value);
    return true;
}

// A path that cannot be listed counts as 0 bytes, and an entry that disappears during the walk is
// passed over.
int64_t FolderSize(const EngineString& path)
{
    if (IsFileAtPath(path))
        return FileSizeAtPath(path);
    PathSet entries;
    if (!ListDirectoryEntries(path, entries))
        return 0;
    int64_t total = 0;
    for (const EngineString& entry : entries)
    {
        struct stat info;
        // Links are not followed: only what lies below the folder counts.
        if (lstat(ToAbsolutePath(entry).c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            total += FolderSize(entry);
        else if (S_ISREG(info.st_mode))
            total += FileSizeAtPath(entry);
    }
    return total;
}

bool MovePath(const EngineString& from, const EngineString& to)
{
    // rename works only within one file system; across two it fails and the source stays where it
    // was.
    return rename(ToAbsolutePath(from).c_str(), ToAbsolutePath(to).c_str()) == 0;
}

// ---------------------------------------------------------------------------

AssetBundleCache::AssetBundleCache()
    : m_ExpirationTime(0x7FFFFFFF), m_UsedBytes(0), m_SpaceLimit(kCacheMaximumSpace),
      m_ExpirationDelay(kCacheExpirationDelay), m_ScanFinished(false)
{
    m_ScanThread.SetName("RarodCacheScan");
}

// The scan thread works on a plain pointer to this object, so the members must not go away before
// it has ended. Scan looks for the quit signal between entries, so the wait can last as long as
// sizing one folder.
AssetBundleCache::~AssetBundleCache()
{
    // Cancels the scan: entries not reached yet are not added.
    m_ScanThread.WaitUntilFinished(true);
}

void AssetBundleCache::WaitForScan()
{
    m_ScanThread.WaitUntilFinished(false);
}

EngineString AssetBundleCache::FolderFor(std::string_view name, bool create) const
{
    return CacheFolder(name.empty() ? EngineString(m_Name) : JoinPath(m_Name, name), create);
}

void AssetBundleCache::Open(const EngineString& name, bool scan)
{
    m_Name = name;
    // A fresh expiration is set first and gives way to the stored one only if the root info can be
    // read.
    m_ExpirationTime = int32_t(CacheNow() + m_ExpirationDelay);
    int32_t expiration = m_ExpirationTime, oldest = 0;
    EngineString folder = FolderFor("", false);
    if (!folder.empty() && ReadCacheRootInfo(folder, expiration, oldest))
        m_ExpirationTime = expiration;
    if (scan)
    {
        {
            Mutex::AutoLock lock(m_Mutex);
            m_UsedBytes = 0;
            m_Entries.clear();
        }
        // Cleared before the thread starts. Done afterwards, it could overwrite the true that a
        // quick scan had already stored. If the thread cannot start, the flag is set at once, so
        // nobody waits for a scan that will not come.
        m_ScanFinished.store(false, std::memory_order_release);
        if (!m_ScanThread.Start(ScanEntry, this))
            m_ScanFinished.store(true, std::memory_order_release);
    }
    else
        m_ScanFinished.store(true, std::memory_order_release);
}

int AssetBundleCache::ScanEntry(void* self)
{
    static_cast<AssetBundleCache*>(self)->Scan();
    return 0;
}

void AssetBundleCache::Scan()
{
    EngineString folder = FolderFor("", false);
    PathSet entries;
    if (!folder.empty())
        ListDirectoryEntries(folder, entries);
    for (const EngineString& entry : entries)
    {
        if (m_ScanThread.IsQuitSignaled())
            break;
        // Plain files, the cache's own info file among them, are no entries. The size is worked
        // out without holding the mutex, since AddEntry locks only to insert.
        if (IsDirectoryAtPath(entry))
            AddEntry(entry, FolderSize(entry));
    }
    Mutex::AutoLock lock(m_Mutex);
    WriteCacheRootInfo(*this, false);
    // Set after the entries and the root info are in place, so a thread that sees the flag with an
    // acquiring load also sees the finished record.
    m_ScanFinished.store(true, std::memory_order_release);
}

// A folder without a readable info is kept with time 0. It does not expire here but ranks as very
// old, so FreeSpace comes to it early.
void AssetBundleCache::AddEntry(const EngineString& folder, int64_t size)
{
    int32_t cacheTime = 0;
    CacheFileNames names;
    if (!ReadCacheEntryInfo(folder, cacheTime, names))
        cacheTime = 0;
    else if (cacheTime > 0 && int64_t(cacheTime) < CacheNow() - m_ExpirationDelay)
    {
        // With a delay of 100 and the time at 1000, an entry from 899 is deleted and one from 900
        // is kept.
        RemovePathFromDisk(folder);
        return;
    }

    CachedBundle record;
    record.folder = folder;
    record.size = int32_t(size);
    record.cacheTime = cacheTime;
    EngineString leaf = PathLeafName(folder);
    size_t at = leaf.rfind('@');
    // A folder name ending in "@3" gives version 3.
    if (at != EngineString::npos)
        record.version = atoi(leaf.c_str() + at + 1);

    Mutex::AutoLock lock(m_Mutex);
    // Adds the recorded size, the same value RemoveEntry and FreeSpace subtract later, so the
    // total stays in step with the set.
    m_UsedBytes += record.size;
    m_Entries.insert(record);
}

// Forgets the record only; the folder on disk is left alone. The set is not ordered by folder, so
// all of it is searched.
void AssetBundleCache::RemoveEntry(const EngineString& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    for (CachedBundleSet::iterator it = m_Entries.begin(); it != m_Entries.end();)
    {
        if (it->folder == folder)
        {
            m_UsedBytes -= it->size;
            it = m_Entries.erase(it);
        }
        else
            ++it;
    }
}

// Returns whether the room is there in the end. With a limit of 100, 90 used and 30 needed,
// dropping an oldest entry of 25 leaves 35 free and the loop stops. An entry whose folder has
// vanished is dropped as well, while one that is locked or cannot be deleted still counts as used.
bool AssetBundleCache::FreeSpace(int64_t needed)
{
    Mutex::AutoLock lock(m_Mutex);
    // One pass from the oldest: locked entries stay, so going round again
    // would never end.
    for (CachedBundleSet::iterator it = m_Entries.begin(); it != m_Entries.end() && m_SpaceLimit - m_UsedBytes < needed;)
    {
        bool drop = false;
        if (!IsDirectoryAtPath(it->folder))
            drop = true;
        else if (!IsPathLocked(it->folder) && RemovePathFromDisk(it->folder))
            drop = true;
        if (drop)
        {
            m_UsedBytes -= it->size;
            it = m_Entries.erase(it);
        }
        else
            ++it;
    }
    return m_SpaceLimit - m_UsedBytes >= needed;
}

int64_t AssetBundleCache::GetUsedBytes() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_UsedBytes;
}

// Returns a copy, so callers can walk it without the lock while the scan goes on adding.
CachedBundleSet AssetBundleCache::GetEntries() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Entries;
}

// ---------------------------------------------------------------------------

CachingManager::CachingManager() : m_Cache(nullptr)
{
}

CachingManager::~CachingManager()
{
    if (m_Cache != nullptr)
        RAROD_DELETE(m_Cache, kMemFile);
    m_Cache = nullptr;
}

void CachingManager::Init()
{
    SetCurrentCache(kSharedCacheName, kCacheMaximumSpace);
    CleanTempFolder();
}

void CachingManager::SetCurrentCache(const EngineString& name, int64_t spaceLimit)
{
    // Deleting the old cache ends its scan, so two scans never run for this manager at once.
    if (m_Cache != nullptr)
        RAROD_DELETE(m_Cache, kMemFile);
    m_Cache = RAROD_NEW(AssetBundleCache, kMemFile);
    EngineString folder = CacheFolder(name, false);
    if (!folder.empty() && IsDirectoryAtPath(folder))
    {
        // The name has to be set first, because WriteCacheRootInfo finds the folder through it.
        // The renewed expiration must be on disk before Open, which reads it back. The new cache
        // has no entries yet, so the oldest time is written as 0 until the scan writes the file
        // again.
        m_Cache->SetName(name);
        WriteCacheRootInfo(*m_Cache, true);
    }
    m_Cache->SetSpaceLimit(spaceLimit);
    m_Cache->Open(name, true);
}

CachingManager& GetCachingManager()
{
    if (g_CachingManager == nullptr)
    {
        // Nothing guards this step, so the first call must not run on two threads at once.
        g_CachingManager = RAROD_NEW(CachingManager, kMemFile);
        g_CachingManager->Init();
    }
    return *g_CachingManager;
}

void DestroyCachingManager()
{
    if (g_CachingManager == nullptr)
        return;
    RAROD_DELETE(g_CachingManager, kMemFile);
    // Cleared so that a second call does nothing and a later GetCachingManager builds a new
    // manager.
    g_CachingManager = nullptr;
}
