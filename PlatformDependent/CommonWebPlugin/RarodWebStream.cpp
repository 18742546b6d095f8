/*
 * Turns a bundle into files while its bytes are still arriving. FeedData packs them into
 * fixed-size blocks and queues them; the stream's worker, in DecompressionLoop, takes the blocks
 * in order, reads the header from the first and feeds what follows to a FileStream. Advance,
 * called by AdvanceWebStreams or StopAndUpdate, compares the processed size with the header's
 * level table and publishes the levels reached. The web-stream mutex guards the global list, the
 * reference counts and the swapping of the file stream, each queue has its own mutex, and status
 * flags cross threads as atomics. On destruction the worker ends first, then loaded files are
 * closed, then their blocks go.
 */
#include "PlatformDependent/CommonWebPlugin/RarodWebStream.h"
#include <chrono>
#include <cstring>
#include "PlatformDependent/CommonWebPlugin/AssetBundleCache.h"
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include "PlatformDependent/CommonWebPlugin/FileStreamDiskCache.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// Used for the worker's wait on new data and for a feeder's wait on a free block slot.
const double kWorkerPollSeconds = 0.05;

// The global list of live streams.
RarodWebStream* g_FirstStream = nullptr;

// The persistent manager, when there is one.
void ManagerLock()
{
    if (PersistentManager* manager = PersistentManagerInstanceIfAny())
        manager->Lock();
}
void ManagerUnlock()
{
    if (PersistentManager* manager = PersistentManagerInstanceIfAny())
        manager->Unlock();
}
bool ManagerIsFileOpen(const EngineString& path)
{
    PersistentManager* manager = PersistentManagerInstanceIfAny();
    // Without a manager nothing counts as open; the load that follows then answers false too, so
    // no path is recorded for closing.
    return manager != nullptr && manager->IsFileOpen(path);
}
bool ManagerLoadFromBlocks(const EngineString& path, uint8_t** blocks, int32_t begin, int32_t end)
{
    PersistentManager* manager = PersistentManagerInstanceIfAny();
    return manager != nullptr && manager->LoadFileFromMemoryBlocks(path, blocks, uint32_t(begin), size_t(end));
}
void ManagerCloseFile(const EngineString& path)
{
    if (PersistentManager* manager = PersistentManagerInstanceIfAny())
        manager->CloseFileByPath(path);
}

WebStreamPersistentHooks g_Hooks = DefaultWebStreamPersistentHooks();

// ---- header reading ----
struct HeaderCursor
{
    // The next unread byte. It moves only after a successful read; end is one past the last
    // readable byte.
    const uint8_t* position;
    const uint8_t* end;

    bool Read32(uint32_t& value)
    {
        if (end - position < 4)
            return false;
        // Most significant byte first: 00 00 01 02 reads as 258.
        value = (uint32_t(position[0]) << 24) | (uint32_t(position[1]) << 16) | (uint32_t(position[2]) << 8) |
                position[3];
        position += 4;
        return true;
    }
    bool ReadString(EngineString& value)
    {
        // The search stops at end, so a string whose terminator has not arrived fails instead of
        // running past the data.
        const uint8_t* nul = static_cast<const uint8_t*>(memchr(position, 0, end - position));
        if (nul == nullptr)
            return false;
        value.assign(reinterpret_cast<const char*>(position), nul - position);
        position = nul + 1;
        return true;
    }
};

// Checks as much of the signature as has arrived, so wrong data is rejected early. With only
// "Raro" both names still match and the answer is to wait for more; "Rarx" is invalid at once.
// compressed is written only on a full match.
int MatchSignature(const uint8_t* bytes, const uint8_t* end, bool& compressed)
{
    static const char kWeb[] = "RarodWeb";
    static const char kRaw[] = "RarodRaw";
    size_t available = size_t(end - bytes);
    // sizeof counts the terminating nul, so a full signature is 9 bytes and the nul has to match
    // as well.
    size_t compare = available < sizeof(kWeb) ? available : sizeof(kWeb);
    bool web = memcmp(bytes, kWeb, compare) == 0;
    bool raw = memcmp(bytes, kRaw, compare) == 0;
    if (!web && !raw)
        return kParseHeaderInvalid;
    if (available < sizeof(kWeb))
        return kParseHeaderNeedMore;
    compressed = web;
    return kParseHeaderOk;
}

// ---- block pool ----
struct DataBlockPool
{
    Mutex mutex;
    std::vector<uint8_t*, stl_allocator<uint8_t*, kMemManagerId>> free;
};
DataBlockPool* g_Pool = nullptr;

Mutex& PoolCreationMutex()
{
    // Constructed on the first call, so it does not depend on the order in which static objects
    // are initialised.
    static Mutex mutex;
    return mutex;
}

DataBlockPool& Pool()
{
    if (g_Pool == nullptr)
    {
        Mutex::AutoLock lock(PoolCreationMutex());
        if (g_Pool == nullptr)
            g_Pool = RAROD_NEW(DataBlockPool, kMemManager);
    }
    return *g_Pool;
}

void CreateDataBlockPool()
{
    Pool();
}

void DestroyDataBlockPool()
{
    Mutex::AutoLock lock(PoolCreationMutex());
    if (g_Pool == nullptr)
        return;
    // Covers the free blocks only; one still queued in a stream is not in this list.
    for (uint8_t* block : g_Pool->free)
        RAROD_FREE(kMemFile, block);
    RAROD_DELETE(g_Pool, kMemManager);
    g_Pool = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RegisterPool(CreateDataBlockPool, DestroyDataBlockPool);
} // namespace

Mutex& WebStreamMutex()
{
    // Has to be re-entrant: AdvanceWebStreams holds it while Advance locks it again, and Advance
    // and DropReference hold it while calling Unlink.
    static Mutex mutex;
    return mutex;
}

WebStreamPersistentHooks DefaultWebStreamPersistentHooks()
{
    WebStreamPersistentHooks hooks;
    hooks.lock = ManagerLock;
    hooks.unlock = ManagerUnlock;
    hooks.isFileOpen = ManagerIsFileOpen;
    hooks.loadFileFromMemoryBlocks = ManagerLoadFromBlocks;
    hooks.closeFileByPath = ManagerCloseFile;
    return hooks;
}

void SetWebStreamPersistentHooks(const WebStreamPersistentHooks& hooks)
{
    // Advance and CloseLoadedFiles read the hooks without a lock of their own, so change them
    // while no stream is using them.
    g_Hooks = hooks;
}

// ---------------------------------------------------------------------------

int RarodWebStream::ParseHeader(RarodWebHeader& header, const uint8_t* bytes, const uint8_t* end)
{
    // Starts from a blank header, so nothing survives from an earlier attempt. After a failure
    // some fields may be filled, but parsed stays false.
    header = RarodWebHeader();
    if (bytes == nullptr || end < bytes)
        return kParseHeaderNeedMore;
    int signature = MatchSignature(bytes, end, header.compressed);
    if (signature != kParseHeaderOk)
        return signature;
    // Skips the eight letters and their nul.
    HeaderCursor cursor = {bytes + 9, end};
    // The fields have to be read in this order, since the strings vary in length and nothing after
    // them has a fixed offset.
    if (!cursor.Read32(header.formatVersion) || !cursor.ReadString(header.playerVersion) ||
        !cursor.ReadString(header.engineVersion) || !cursor.Read32(header.unused) || !cursor.Read32(header.headerSize))
        return kParseHeaderNeedMore;
    if (uint64_t(end - bytes) < header.headerSize)
        return kParseHeaderNeedMore;

    // Everything from here on lies inside the declared header: a field that
    // does not fit makes the header invalid, not short.
    const uint8_t* headerEnd = bytes + header.headerSize;
    // The declared size is smaller than the fields already read, so the level table could not lie
    // inside it.
    if (headerEnd < cursor.position)
        return kParseHeaderInvalid;
    cursor.end = headerEnd;
    uint32_t levelCount;
    if (!cursor.Read32(header.levelsNeeded) || !cursor.Read32(levelCount))
        return kParseHeaderInvalid;
    // More levels needed than listed could never be satisfied.
    if (levelCount < header.levelsNeeded)
        return kParseHeaderInvalid;
    // Each level takes 8 bytes. Checked before the resize, so a false count cannot cause a huge
    // allocation, and in 64 bits, because a count of 0x20000000 times 8 would wrap to 0 in 32.
    if (uint64_t(levelCount) * 8 > uint64_t(cursor.end - cursor.position))
        return kParseHeaderInvalid;
    header.levels.resize(levelCount);
    for (RarodWebHeader::Level& level : header.levels)
    {
        // These reads cannot fail: the space for the whole table was checked above.
        cursor.Read32(level.first);
        cursor.Read32(level.second);
    }
    if (header.formatVersion < 2)
        header.completeSize = 0;
    else
    {
        if (!cursor.Read32(header.completeSize))
            return kParseHeaderInvalid;
        // Read only to make sure the field is there; the value is dropped.
        uint32_t reserved;
        if (header.formatVersion >= 3 && !cursor.Read32(reserved))
            return kParseHeaderInvalid;
    }
    // A stored bundle's data size is complete size - header size; one that
    // would wrap (version 1 carries no complete size) cannot be sized.
    if (!header.compressed && header.completeSize < header.headerSize)
        return kParseHeaderInvalid;
    header.parsed = true;
    return kParseHeaderOk;
}

// ---------------------------------------------------------------------------

uint8_t* RarodWebStream::AcquireDataBlock(RarodWebStream* stream)
{
    for (;;)
    {
        // Claims the slot first and checks afterwards, so two callers cannot both take the last
        // one. With 9 blocks out the count becomes 10, which is over the limit, and is put back
        // before waiting.
        int count = stream->m_OutstandingBlocks.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (count <= kMaxBlocksInFlight)
        {
            int seen = stream->m_MaxOutstandingBlocks.load(std::memory_order_relaxed);
            // Raises the recorded maximum. A failed exchange reloads seen, so the loop ends once
            // the value is stored or a higher one is found.
            while (count > seen && !stream->m_MaxOutstandingBlocks.compare_exchange_weak(seen, count))
            {
            }
            break;
        }
        stream->m_OutstandingBlocks.fetch_sub(1, std::memory_order_acq_rel);
        // A stopped worker takes no more blocks: waiting would never end.
        if (stream->IsFailed() || stream->m_StopRequested.load(std::memory_order_acquire))
            return nullptr;
        // ReleaseDataBlock signals nobody, so a waiting feeder notices a freed slot by polling.
        SleepSeconds(kWorkerPollSeconds);
    }
    DataBlockPool& pool = Pool();
    uint8_t* block = nullptr;
    {
        Mutex::AutoLock lock(pool.mutex);
        if (!pool.free.empty())
        {
            block = pool.free.back();
            pool.free.pop_back();
        }
    }
    if (block == nullptr)
        block = static_cast<uint8_t*>(RAROD_MALLOC_NULL(kMemFile, kWebDataBlockSize));
    // The slot was claimed before allocating, so a failed allocation has to give it back.
    if (block == nullptr)
        stream->m_OutstandingBlocks.fetch_sub(1, std::memory_order_acq_rel);
    return block;
}

void RarodWebStream::ReleaseDataBlock(RarodWebStream* stream, uint8_t* block)
{
    stream->m_OutstandingBlocks.fetch_sub(1, std::memory_order_acq_rel);
    DataBlockPool& pool = Pool();
    Mutex::AutoLock lock(pool.mutex);
    // With 3 blocks pooled this one becomes the fourth; with 4 already there it goes back to the
    // heap.
    if (pool.free.size() > kMaxPooledDataBlocks - 1)
        RAROD_FREE(kMemFile, block);
    else
        pool.free.push_back(block);
}

int RarodWebStream::PooledDataBlockCount()
{
    DataBlockPool& pool = Pool();
    Mutex::AutoLock lock(pool.mutex);
    return int(pool.free.size());
}

// ---------------------------------------------------------------------------

RarodWebStream::RarodWebStream(const char* cacheName, int cacheVersion, uint32_t expectedCrc)
    : m_Prev(nullptr), m_Next(nullptr), m_Linked(false), m_OutstandingBlocks(0), m_MaxOutstandingBlocks(0),
      m_CacheName(cacheName != nullptr ? cacheName : ""), m_CacheVersion(cacheVersion), m_LevelsAvailable(0),
      m_ReferenceCount(0), m_ExpectedCrc(expectedCrc), m_LoadFiles(false),
      m_RequiredLevelsAvailable(false), m_HeaderSkipped(false), m_StopRequested(false), m_AllDataReceived(false),
      m_Done(false), m_Failed(false), m_FileStream(nullptr), m_WakePending(false)
{
    m_Thread.SetName("RarodWebStream");
    {
        Mutex::AutoLock lock(WebStreamMutex());
        m_Next = g_FirstStream;
        if (g_FirstStream != nullptr)
            g_FirstStream->m_Prev = this;
        g_FirstStream = this;
        m_Linked = true;
    }
    // Started last, when the members the worker uses are set up. If the start fails, the failed
    // flag keeps FeedData from waiting for ever on a full queue.
    if (!m_Thread.Start(WorkerEntry, this))
        SetFailed("Could not start the bundle stream's worker thread.");
}

RarodWebStream::~RarodWebStream()
{
    // Never joined under the web-stream mutex: the worker takes it to make its
    // file stream.
    m_StopRequested.store(true, std::memory_order_release);
    // Cuts the worker's sleep short, so the join below need not sit out the poll interval.
    WakeWorker();
    m_Thread.WaitUntilFinished();

    // The persistent manager reads straight from the blocks: its files go first.
    CloseLoadedFiles();
    {
        Mutex::AutoLock lock(WebStreamMutex());
        if (m_FileStream != nullptr)
            RAROD_DELETE(m_FileStream, kMemFile);
        m_FileStream = nullptr;
        Unlink();
    }
    Mutex::AutoLock lock(m_QueueMutex);
    // Blocks left over from an early stop. They return to the shared pool while the stream's
    // counter still exists.
    for (QueuedBlock& block : m_Queue)
        ReleaseDataBlock(this, block.bytes);
    m_Queue.clear();
}

void RarodWebStream::CloseLoadedFiles()
{
    if (m_LoadedFiles.empty())
        return;
    if (g_Hooks.closeFileByPath != nullptr)
    {
        if (g_Hooks.lock != nullptr)
            g_Hooks.lock();
        for (const EngineString& path : m_LoadedFiles)
            g_Hooks.closeFileByPath(path);
        if (g_Hooks.unlock != nullptr)
            g_Hooks.unlock();
    }
    m_LoadedFiles.clear();
}

void RarodWebStream::Unlink()
{
    Mutex::AutoLock lock(WebStreamMutex());
    // Advance unlinks a stream once its last level is out, and DropReference calls this again
    // later; the second call must do nothing.
    if (!m_Linked)
        return;
    if (m_Prev != nullptr)
        m_Prev->m_Next = m_Next;
    else
        g_FirstStream = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
    m_Prev = m_Next = nullptr;
    m_Linked = false;
}

bool RarodWebStream::IsLinked() const
{
    Mutex::AutoLock lock(WebStreamMutex());
    return m_Linked;
}

void RarodWebStream::AddReference()
{
    Mutex::AutoLock lock(WebStreamMutex());
    ++m_ReferenceCount;
}

void RarodWebStream::DropReference()
{
    {
        Mutex::AutoLock lock(WebStreamMutex());
        // The count starts at 0, so a drop without any earlier AddReference destroys the stream
        // just as a drop from 1 does.
        if (m_ReferenceCount > 1)
        {
            --m_ReferenceCount;
            return;
        }
        m_ReferenceCount = 0;
        // Out of the list first, so that no advance reaches it while it stops.
        Unlink();
    }
    // Runs outside the lock, because the destructor waits for a worker that may itself need the
    // web-stream mutex. Destroying and freeing by hand means a stream must be heap memory
    // allocated under the label File.
    this->~RarodWebStream();
    LabelledFree(this, kMemFile);
}

EngineString RarodWebStream::GetError() const
{
    Mutex::AutoLock lock(m_ErrorMutex);
    return m_Error;
}

void RarodWebStream::SetFailed(const char* error)
{
    {
        Mutex::AutoLock lock(m_ErrorMutex);
        m_Error = error;
    }
    // Set after the text, so whoever sees the failure also finds its message. The flag does not
    // stop the worker; callers do that themselves.
    m_Failed.store(true, std::memory_order_release);
}

void RarodWebStream::WakeWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_WakeMutex);
        // The flag outlives the notification: a wake that comes after the worker looked at the
        // queue but before it waits is not lost.
        m_WakePending = true;
    }
    m_Wake.notify_all();
}

void RarodWebStream::SleepUnlessWoken()
{
    // The poll interval, cut short when new data or a stop arrives.
    std::unique_lock<std::mutex> lock(m_WakeMutex);
    m_Wake.wait_for(lock, std::chrono::duration<double>(kWorkerPollSeconds), [this] { return m_WakePending; });
    // Several wakes may merge into one, which is harmless because the loop looks at the queue
    // again after each sleep.
    m_WakePending = false;
}

// Expects one feeding thread at a time, since the queue's order is the order of the stream's
// bytes. Feeding 300000 bytes into an empty queue makes two full blocks of 131072 and one holding
// 37856, which the next call tops up.
void RarodWebStream::FeedData(const uint8_t* bytes, size_t length, bool last)
{
    while (length > 0)
    {
        {
            Mutex::AutoLock lock(m_QueueMutex);
            if (!m_Queue.empty() && m_Queue.back().used < kWebDataBlockSize)
            {
                QueuedBlock& back = m_Queue.back();
                size_t count = kWebDataBlockSize - back.used;
                if (count > length)
                    count = length;
                memcpy(back.bytes + back.used, bytes, count);
                back.used += count;
                bytes += count;
                length -= count;
                // The worker only takes full blocks before the end.
                if (back.used == kWebDataBlockSize)
                    WakeWorker();
                continue;
            }
        }
        // Outside the queue mutex: this may wait for the worker.
        uint8_t* block = AcquireDataBlock(this);
        if (block == nullptr)
            break; // failed or stopped: the rest is dropped
        Mutex::AutoLock lock(m_QueueMutex);
        // Queued empty; the next pass of the loop fills it under the queue mutex.
        m_Queue.push_back(QueuedBlock{0, block});
    }
    if (last)
    {
        // Set after the last bytes are queued; DecompressionLoop relies on that order to recognise
        // the end.
        m_AllDataReceived.store(true, std::memory_order_release);
        WakeWorker();
    }
}

bool RarodWebStream::IsReady() const
{
    // A failure counts as ready, so that a caller waiting on this stops and can read the error.
    if (IsFailed())
        return true;
    // With an expected CRC the levels do not count until the worker has completed, even if their
    // data was processed long before.
    if (m_ExpectedCrc == 0 || IsDone())
        return AreRequiredLevelsAvailable();
    return false;
}

void RarodWebStream::StopAndUpdate()
{
    // With data still missing the worker would wait for ever.
    if (!m_AllDataReceived.load(std::memory_order_acquire))
    {
        m_StopRequested.store(true, std::memory_order_release);
        WakeWorker();
    }
    // Joined before advancing, so that one Advance sees the final processed size and the done
    // flag.
    m_Thread.WaitUntilFinished(false);
    Advance();
}

int RarodWebStream::WorkerEntry(void* self)
{
    return static_cast<RarodWebStream*>(self)->DecompressionLoop();
}

int RarodWebStream::DecompressionLoop()
{
    bool finished = false;
    bool failed = false;
    while (!m_StopRequested.load(std::memory_order_acquire) && !finished && !failed)
    {
        // Read before the queue is looked at. In the other order, the last block could arrive
        // between the two reads and an outdated empty queue would pass for the end.
        bool allReceived = m_AllDataReceived.load(std::memory_order_acquire);
        QueuedBlock block = {0, nullptr};
        {
            Mutex::AutoLock lock(m_QueueMutex);
            if (m_Queue.empty())
                finished = allReceived;
            else if (m_Queue.front().used >= kWebDataBlockSize || allReceived)
            {
                // A partly filled block is taken only once all data is in, since until then
                // FeedData may still append to it.
                block = m_Queue.front();
                m_Queue.pop_front();
            }
        }
        if (finished)
            break;
        if (block.bytes == nullptr)
        {
            SleepUnlessWoken();
            continue;
        }
        bool processed = ProcessData(block.bytes, block.used);
        // Given back on failure too, which frees the slot for a waiting feeder.
        ReleaseDataBlock(this, block.bytes);
        failed = !processed;
    }

    // A drained queue must pass the length check before completing. A stop completes the stream
    // only if everything had been processed already; otherwise it ends without the done flag.
    if (finished)
    {
        if (CheckFileLength())
            Complete();
    }
    else if (!failed && m_FileStream != nullptr && !m_FileStream->HasError() &&
             m_FileStream->GetProcessedSize() == m_FileStream->GetTotalSize())
        Complete();
    return 0;
}

void RarodWebStream::CreateFileStream()
{
    Mutex::AutoLock lock(WebStreamMutex());
    FileStream* stream;
    if (m_Header.compressed)
    {
        if (!m_CacheName.empty())
            stream = RAROD_NEW(CompressedFileStreamDiskCache, kMemFile, m_CacheName, m_CacheVersion);
        else
            stream = RAROD_NEW(CompressedFileStreamMemory, kMemFile);
    }
    else
    {
        UncompressedFileStream* raw;
        if (!m_CacheName.empty())
            raw = RAROD_NEW(UncompressedFileStreamDiskCache, kMemFile, m_CacheName, m_CacheVersion);
        else
            raw = RAROD_NEW(UncompressedFileStream, kMemFile);
        // ParseHeader has made sure this does not wrap: 1000 complete bytes with a 60-byte header
        // leave 940. A compressed stream is given no size here.
        raw->SetTotalSize(m_Header.completeSize - m_Header.headerSize);
        stream = raw;
    }
    stream->SetExpectedCrc(m_ExpectedCrc);
    // Published last and under the web-stream mutex, so Advance finds either null or a fully set
    // up stream.
    m_FileStream = stream;
}

bool RarodWebStream::ProcessData(const uint8_t* block, size_t length)
{
    const uint8_t* data = block;
    size_t count = length;
    if (!m_HeaderSkipped)
    {
        RarodWebHeader header;
        // The header must fit in the first block. That block is either full or the whole download,
        // so "need more" is as final here as "invalid".
        if (ParseHeader(header, block, block + length) != kParseHeaderOk)
        {
            SetFailed("Invalid Rarod Web File (Can't parse header).");
            m_StopRequested.store(true, std::memory_order_release);
            return false;
        }
        {
            // Published to the main thread's advance through the mutex that
            // guards the file stream's creation.
            Mutex::AutoLock lock(WebStreamMutex());
            m_Header = header;
        }
        m_HeaderSkipped = true;
        // ParseHeader answers ok only if the whole header is present, so count cannot wrap below
        // zero.
        data += header.headerSize;
        count -= header.headerSize;
    }

    bool created = false;
    if (m_FileStream == nullptr)
    {
        CreateFileStream();
        created = true;
    }
    m_FileStream->Feed(data, count);
    if (m_FileStream->HasError())
    {
        int kind = m_FileStream->GetKind();
        // Possible only for the block that created the file stream. Later on, earlier blocks have
        // been released and could not be fed again to a replacement.
        if (created && (kind == kFileStreamCompressedDiskCache || kind == kFileStreamUncompressedDiskCache))
        {
            // The cache refused at once: go on in memory, without caching.
            {
                // Advance uses the file stream under this mutex, so it cannot be deleted in the
                // middle of that use.
                Mutex::AutoLock lock(WebStreamMutex());
                m_FileStream->Complete();
                RAROD_DELETE(m_FileStream, kMemFile);
                m_FileStream = nullptr;
                // The empty name is what makes CreateFileStream choose a memory stream this time.
                m_CacheName.clear();
            }
            CreateFileStream();
            m_FileStream->Feed(data, count);
        }
        if (m_FileStream->HasError())
        {
            SetFailed(m_FileStream->GetError().c_str());
            m_FileStream->Complete();
            return false;
        }
    }
    return true;
}

bool RarodWebStream::CheckFileLength()
{
    // Keeps the message of the earlier failure instead of replacing it.
    if (IsFailed())
        return false;
    // The file stream is still null when the download ended without a single byte, which counts as
    // a bad length.
    bool lengthOk = m_FileStream != nullptr && m_FileStream->GetProcessedSize() == m_FileStream->GetTotalSize();
    // A needed level whose data would end past the data can never arrive.
    if (lengthOk)
    {
        uint64_t processed = m_FileStream->GetProcessedSize();
        // A needed level ending at 5000 fails the check when only 4000 bytes were processed.
        for (uint32_t i = 0; i < m_Header.levelsNeeded && i < m_Header.levels.size(); ++i)
            if (m_Header.levels[i].second > processed)
                lengthOk = false;
    }
    if (lengthOk)
        return true;
    SetFailed("Bad file length.");
    m_Done.store(true, std::memory_order_release);
    return false;
}

void RarodWebStream::Complete()
{
    if (m_FileStream != nullptr)
    {
        m_FileStream->Complete();
        if (m_FileStream->HasError())
            SetFailed(m_FileStream->GetError().c_str());
    }
    // Set after the file stream's Complete, because Advance takes this flag as the sign that
    // cached files may be used. It is set after an error as well, so done does not mean success.
    m_Done.store(true, std::memory_order_release);
}

void RarodWebStream::Advance()
{
    Mutex::AutoLock lock(WebStreamMutex());
    if (IsFailed() || m_FileStream == nullptr || size_t(m_LevelsAvailable) >= m_Header.levels.size())
        return;
    uint64_t processed = m_FileStream->GetProcessedSize();
    size_t index = m_LevelsAvailable;
    // Levels are released in table order, stopping at the first whose data is incomplete. With
    // ends 100, 250 and 400 and 300 bytes processed, index goes from 0 to 2.
    while (index < m_Header.levels.size() && m_Header.levels[index].second <= processed)
        ++index;
    if (index == size_t(m_LevelsAvailable))
        return;

    int kind = m_FileStream->GetKind();
    if (kind == kFileStreamCompressedDiskCache || kind == kFileStreamUncompressedDiskCache)
    {
        // Levels from a disk cache stay back until the worker has completed; m_LevelsAvailable is
        // unchanged, so a later call tries again.
        if (!IsDone())
            return;
    }
    else
    {
        // Returning here leaves the level count as it was, so the next advance repeats the
        // attempt.
        if (!m_FileStream->ParseDirectoryFromBlocks(true))
            return;
        if (m_LoadFiles.load(std::memory_order_acquire) && g_Hooks.loadFileFromMemoryBlocks != nullptr)
        {
            if (g_Hooks.lock != nullptr)
                g_Hooks.lock();
            {
                // The worker may still be feeding this file stream while its entries are read.
                // Locks are taken in the order web-stream mutex, manager, file stream; keep to it
                // elsewhere.
                Mutex::AutoLock files(m_FileStream->GetMutex());
                for (const FileStreamEntry& entry : m_FileStream->GetEntries())
                {
                    // Skips files loaded by an earlier advance. A file someone else opened is not
                    // recorded either, so CloseLoadedFiles leaves it open.
                    if (g_Hooks.isFileOpen != nullptr && g_Hooks.isFileOpen(entry.name))
                        continue;
                    if (g_Hooks.loadFileFromMemoryBlocks(entry.name, entry.blocks, entry.begin, entry.end))
                        m_LoadedFiles.push_back(entry.name);
                }
            }
            if (g_Hooks.unlock != nullptr)
                g_Hooks.unlock();
        }
    }
    m_LevelsAvailable = int(index);
    // Stored after the files were loaded, so a caller that sees the required levels can count on
    // that step being over.
    m_RequiredLevelsAvailable.store(index >= m_Header.levelsNeeded, std::memory_order_release);
    // Nothing is left to publish, so the per-frame walk no longer visits this stream.
    if (index == m_Header.levels.size())
        Unlink();
}

void AdvanceWebStreams()
{
    // Held for the whole walk, so no other thread can unlink or destroy the stream that next
    // points to.
    Mutex::AutoLock lock(WebStreamMutex());
    RarodWebStream* stream = g_FirstStream;
    while (stream != nullptr)
    {
        // Taken first: the stream may unlink itself.
        RarodWebStream* next = stream->m_Next;
        stream->Advance();
        stream = next;
    }
}

int LiveWebStreamCount()
{
    Mutex::AutoLock lock(WebStreamMutex());
    int count = 0;
    // Counts linked streams only: one whose levels are all available has left the list though it
    // may still exist.
    for (RarodWebStream* stream = g_FirstStream; stream != nullptr; stream = stream->m_Next)
        ++count;
    return count;
}
