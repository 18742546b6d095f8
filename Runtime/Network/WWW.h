#pragma once
// The engine's download object: a reference-counted request for one URL,
// with optional POST data and header fields. The engine and scripts poll its
// received bytes, progress, estimated time left, response headers and error
// text; a download that turns out to be a bundle is fed to a RarodWebStream
// while it arrives. iPhoneWWW (iPhoneWWW.h) is the implementation.
//
// Main thread, except that references may be added and dropped anywhere.
#include <atomic>
#include <cstdint>
#include <map>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Utilities/EngineString.h"

class RarodWebStream;
class Object;

typedef std::map<EngineString, EngineString, std::less<EngineString>,
                 stl_allocator<std::pair<const EngineString, EngineString>, kMemNetworkId>>
    WWWHeaders;

class WWW
{
  public:
    WWW(bool cached, int cacheVersion, uint32_t crc);

    virtual const uint8_t* GetData() = 0;
    virtual const uint8_t* GetPartialData() = 0;
    virtual int GetSize() = 0;
    virtual int GetPartialSize() = 0;
    virtual double GetETA() = 0;
    virtual void LockPartialData() {}
    virtual void UnlockPartialData() {}
    virtual void Cancel() = 0;
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // Null while all is well.
    virtual const char* GetError() = 0;
    virtual const char* GetUrl() = 0;
    virtual EngineString GetResponseHeaders() { return m_ResponseHeaders; }
    virtual bool IsDone() = 0;
    virtual void StopStream();
    virtual RarodWebStream* GetRarodWebStream() { return m_Stream; }
    virtual bool IsCached();
    virtual void SetThreadPriority(int priority);
    virtual bool IsDownloadFinished() = 0;

    // With a stream: the stream is ready (or the download failed, which
    // would otherwise leave it waiting for ever); else the download finished.
    bool HasFinished();
    // After new bytes (done false) and at the end of loading (done true).
    void HandleReceivedData(bool done);

    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference deletes the object.
    void DropReference();
    int GetThreadPriority() const { return m_ThreadPriority; }

    // Through DropReference only.
    virtual ~WWW();

  protected:

    RarodWebStream* m_Stream;
    bool m_HeaderExamined;
    int m_BytesHandedToStream;
    bool m_Cached;
    int m_CacheVersion;
    uint32_t m_CRC;
    int m_ThreadPriority;
    EngineString m_ResponseHeaders;
    std::atomic<int> m_RefCount;
};

// Seconds left at the average rate so far; 0 once everything expected arrived.
double EstimateDownloadTimeLeft(uint64_t received, uint64_t expected, double startTime);

// Keeps a reference to the download and, from the next frame on, checks it
// once a frame (a delayed call for the behaviour); when it has finished,
// calls callback(behaviour, userData) once. Removing the delayed call (after
// the callback, or when the behaviour's coroutines are cancelled) drops the
// reference and calls cleanup(userData) when given.
typedef void WWWDoneCallback(Object* behaviour, void* userData);
typedef void WWWCleanupCallback(void* userData);
void ScheduleCallWhenWWWDone(WWW* www, WWWDoneCallback* callback, Object* behaviour, void* userData,
                             WWWCleanupCallback* cleanup);
// The delayed call ScheduleCallWhenWWWDone registers, for removing it by callback.
void WWWContinuationDelayedCall(Object* behaviour, void* userData);
