#pragma once
// The bundle disk cache: bundles downloaded with a cache name (their URL) and
// a version are written into a temporary folder while they download and moved
// into a folder named after the SHA-1 of name and version. The cache keeps a
// record of its entries, evicts the oldest to make space, forgets entries
// older than 150 days and removes temporary folders that downloads left.
//
// Layout under the library folder:
//   RarodCache/Shared/__info            root info
//   RarodCache/Shared/<40 hex>/__info   entry info, beside the bundle's files
//   RarodCache/Temp/<32 hex>/__lock     held (flock) while a download runs
// Without a library folder there is no cache root and no disk cache.
#include <atomic>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/EngineString.h"

typedef std::vector<EngineString, stl_allocator<EngineString, kMemFileId>> CacheFileNames;

const int kCacheExpirationDelay = 12960000; // 150 days in seconds
const int64_t kCacheMaximumSpace = 0x7FFFFFFFFFFFFFFFll;

struct CachedBundle
{
    EngineString folder;
    int32_t size = 0;
    int32_t version = 0;
    int32_t cacheTime = 0;
};

struct CachedBundleOlder
{
    bool operator()(const CachedBundle& a, const CachedBundle& b) const { return a.cacheTime < b.cacheTime; }
};

// Ordered by cache time; equal times keep the order they were added in.
typedef std::multiset<CachedBundle, CachedBundleOlder, stl_allocator<CachedBundle, kMemFileId>> CachedBundleSet;

class AssetBundleCache
{
  public:
    AssetBundleCache();
    // Cancels the scan and joins its thread.
    ~AssetBundleCache();
    AssetBundleCache(const AssetBundleCache&) = delete;
    AssetBundleCache& operator=(const AssetBundleCache&) = delete;

    void Open(const EngineString& name, bool scan);
    EngineString FolderFor(std::string_view name, bool create) const;

    void AddEntry(const EngineString& folder, int64_t size);
    // Forgets the record of a folder (its bytes no longer count).
    void RemoveEntry(const EngineString& folder);
    bool FreeSpace(int64_t needed);
    // Waits for the scan thread (tests, shutdown).
    void WaitForScan();

    const EngineString& GetName() const { return m_Name; }
    void SetName(const EngineString& name) { m_Name = name; }
    int64_t GetUsedBytes() const;
    int64_t GetSpaceLimit() const { return m_SpaceLimit; }
    void SetSpaceLimit(int64_t limit) { m_SpaceLimit = limit; }
    int32_t GetExpirationTime() const { return m_ExpirationTime; }
    void SetExpirationTime(int32_t time) { m_ExpirationTime = time; }
    int32_t GetExpirationDelay() const { return m_ExpirationDelay; }
    bool IsScanFinished() const { return m_ScanFinished.load(std::memory_order_acquire); }
    // A copy of the entry set, oldest first.
    CachedBundleSet GetEntries() const;
    Mutex& GetMutex() const { return m_Mutex; }

  private:
    static int ScanEntry(void* self);
    void Scan();

    EngineString m_Name;
    int32_t m_ExpirationTime;
    int64_t m_UsedBytes;
    int64_t m_SpaceLimit;
    int32_t m_ExpirationDelay;
    Thread m_ScanThread;
    mutable Mutex m_Mutex;
    std::atomic<bool> m_ScanFinished;
    CachedBundleSet m_Entries;
};

class CachingManager
{
  public:
    CachingManager();
    ~CachingManager();
    void Init();
    void SetCurrentCache(const EngineString& name, int64_t spaceLimit);
    AssetBundleCache* GetCurrentCache() const { return m_Cache; }

  private:
    AssetBundleCache* m_Cache;
};

// The manager, made on first use (under the web-stream mutex when a stream
// makes it).
CachingManager& GetCachingManager();
// Deletes the manager (shutdown; tests that start over with another folder).
void DestroyCachingManager();

// The library folder joined with "RarodCache", or empty without one.
EngineString CacheRootFolder();
// The root joined with the relative path; with create, the folder tree is made
// and an empty path is returned when that fails. Empty without a root.
EngineString CacheFolder(std::string_view relativePath, bool create);
// A new folder root/Temp/<GUID> on disk, or empty when it cannot be made.
EngineString NewTempFolder();
// Deletes every temporary folder that no running download holds locked.
void CleanTempFolder();

// SHA-1 of the URL's leaf (cut at its first '?', "@version" appended when the
// version is not 0), as 40 lower-case hexadecimal digits.
EngineString EntryFolderName(std::string_view url, int version);
EngineString Sha1HexString(const void* bytes, size_t length);

// Entry info: bytes written, or 0 on failure.
int WriteCacheEntryInfo(const EngineString& folder, const CacheFileNames& names);
bool ReadCacheEntryInfo(const EngineString& folder, int32_t& cacheTime, CacheFileNames& names);
void WriteCacheRootInfo(AssetBundleCache& cache, bool renewExpiration);
bool ReadCacheRootInfo(const EngineString& folder, int32_t& expiration, int32_t& oldestTime);

// The sizes of all files below the path.
int64_t FolderSize(const EngineString& path);
// An atomic rename.
bool MovePath(const EngineString& from, const EngineString& to);

// Seconds since 1970; tests move it to exercise expiry.
typedef int64_t (*CacheClockFunction)();
CacheClockFunction SetCacheClock(CacheClockFunction clock);
int64_t CacheNow();
