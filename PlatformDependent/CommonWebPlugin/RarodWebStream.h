#pragma once
// Bundle streams: the bytes of a downloading bundle, handed in as they arrive,
// are queued in 128 KB blocks and turned by a worker thread of the stream's
// own into the files of the bundle's directory ("RarodWeb": one LZMA stream;
// "RarodRaw": stored). Once per frame AdvanceWebStreams makes the bundle's
// levels available one after another as their data is processed.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <utility>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/EngineString.h"

class FileStream;

enum
{
    kWebDataBlockSize = 0x20000,  // queued download bytes
    kMaxBlocksInFlight = 9,       // per stream; a fast download waits for the worker
    kMaxPooledDataBlocks = 4      // free blocks the pool keeps
};

enum
{
    kParseHeaderOk = 0,
    kParseHeaderNeedMore = 1,
    kParseHeaderInvalid = 2
};

struct RarodWebHeader
{
    typedef std::pair<uint32_t, uint32_t> Level; // (first value, data end)

    uint32_t formatVersion = 0;
    EngineString playerVersion;
    EngineString engineVersion;
    uint32_t unused = 0;
    uint32_t headerSize = 0;
    uint32_t completeSize = 0;
    uint32_t levelsNeeded = 0;
    std::vector<Level, stl_allocator<Level, kMemFileId>> levels;
    bool parsed = false;
    bool compressed = false;
};

// What the stream needs of the persistent manager: the files it loads from
// memory blocks, and closing them before the blocks go away. The defaults go
// to the persistent manager when there is one; tests put their own here.
struct WebStreamPersistentHooks
{
    void (*lock)() = nullptr;
    void (*unlock)() = nullptr;
    bool (*isFileOpen)(const EngineString& path) = nullptr;
    bool (*loadFileFromMemoryBlocks)(const EngineString& path, uint8_t** blocks, int32_t begin, int32_t end) = nullptr;
    void (*closeFileByPath)(const EngineString& path) = nullptr;
};
WebStreamPersistentHooks DefaultWebStreamPersistentHooks();
void SetWebStreamPersistentHooks(const WebStreamPersistentHooks& hooks);

class RarodWebStream
{
  public:
    // 0 parsed, 1 more bytes needed, 2 invalid.
    static int ParseHeader(RarodWebHeader& header, const uint8_t* bytes, const uint8_t* end);

    // cacheName null or empty for no disk cache; expectedCrc 0 for no check.
    RarodWebStream(const char* cacheName, int cacheVersion, uint32_t expectedCrc);

    void AddReference();
    // The last reference stops and destroys the stream.
    void DropReference();

    // Queues the bytes; last marks all data as received.
    void FeedData(const uint8_t* bytes, size_t length, bool last);
    bool IsReady() const;
    // Waits for the worker (asking it to stop when data is still missing),
    // then advances once.
    void StopAndUpdate();
    // Per frame: makes newly arrived levels available.
    void Advance();

    void SetLoadFiles(bool load) { m_LoadFiles = load; }
    void ChangeWorkerPriority(int priority) { m_Thread.ChangePriority(priority); }

    bool IsFailed() const { return m_Failed.load(std::memory_order_acquire); }
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    bool AreRequiredLevelsAvailable() const { return m_RequiredLevelsAvailable.load(std::memory_order_acquire); }
    int GetLevelsAvailable() const { return m_LevelsAvailable; }
    EngineString GetError() const;
    const RarodWebHeader& GetHeader() const { return m_Header; }
    int GetOutstandingBlocks() const { return m_OutstandingBlocks.load(std::memory_order_acquire); }
    int GetMaxOutstandingBlocks() const { return m_MaxOutstandingBlocks.load(std::memory_order_acquire); }
    bool IsWorkerRunning() const { return m_Thread.IsRunning(); }
    const EngineString& GetCacheName() const { return m_CacheName; }
    // The file stream, or null before the first block was processed. Read it
    // only once the stream is done or failed, or under its mutex.
    FileStream* GetFileStream() const { return m_FileStream; }
    // Whether the stream is still in the global list.
    bool IsLinked() const;

    // Block pool, shared by all streams.
    static uint8_t* AcquireDataBlock(RarodWebStream* stream);
    static void ReleaseDataBlock(RarodWebStream* stream, uint8_t* block);
    static int PooledDataBlockCount();

    // The worker's steps (public for the tests that drive them).
    int DecompressionLoop();
    bool ProcessData(const uint8_t* block, size_t length);
    bool CheckFileLength();
    void Complete();

  private:
    friend void AdvanceWebStreams();
    friend int LiveWebStreamCount();
    ~RarodWebStream();
    static int WorkerEntry(void* self);
    void Unlink();
    void SetFailed(const char* error);
    void CreateFileStream();
    void WakeWorker();
    void SleepUnlessWoken();
    void CloseLoadedFiles();

    struct QueuedBlock
    {
        size_t used;
        uint8_t* bytes;
    };

    RarodWebStream* m_Prev;
    RarodWebStream* m_Next;
    bool m_Linked;
    std::atomic<int> m_OutstandingBlocks;
    std::atomic<int> m_MaxOutstandingBlocks;
    EngineString m_CacheName;
    int m_CacheVersion;
    int m_LevelsAvailable;
    int m_ReferenceCount;
    uint32_t m_ExpectedCrc;
    std::atomic<bool> m_LoadFiles;
    std::atomic<bool> m_RequiredLevelsAvailable;
    bool m_HeaderSkipped;
    std::atomic<bool> m_StopRequested;
    std::atomic<bool> m_AllDataReceived;
    std::atomic<bool> m_Done;
    std::atomic<bool> m_Failed;
    mutable Mutex m_ErrorMutex;
    EngineString m_Error;
    RarodWebHeader m_Header;
    Thread m_Thread;
    FileStream* m_FileStream;
    std::list<QueuedBlock, stl_allocator<QueuedBlock, kMemFileId>> m_Queue;
    Mutex m_QueueMutex;
    std::mutex m_WakeMutex;
    std::condition_variable m_Wake;
    bool m_WakePending;
    // Files handed to the persistent manager, closed before the blocks go.
    std::vector<EngineString, stl_allocator<EngineString, kMemFileId>> m_LoadedFiles;
};

// Once per frame from the player loop.
void AdvanceWebStreams();
// The number of streams in the global list.
int LiveWebStreamCount();
// The web-stream mutex (the global list, reference counts, file-stream
// creation and deletion).
Mutex& WebStreamMutex();
