#include "Runtime/Network/WWW.h"
#include <algorithm>
#include <limits>
#include "Platform/SystemInfo.h"
#include "PlatformDependent/CommonWebPlugin/RarodWebStream.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"

WWW::WWW(bool cached, int cacheVersion, uint32_t crc)
    : m_Stream(nullptr), m_HeaderExamined(false), m_BytesHandedToStream(0), m_Cached(cached),
      m_CacheVersion(cacheVersion), m_CRC(crc), m_ThreadPriority(2), m_RefCount(1)
{
}

WWW::~WWW()
{
    if (m_Stream != nullptr)
        m_Stream->DropReference();
}

void WWW::DropReference()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        RAROD_DELETE(this, kMemNetwork);
}

void WWW::StopStream()
{
    if (m_Stream != nullptr)
        m_Stream->StopAndUpdate();
}

bool WWW::IsCached()
{
    if (m_Stream != nullptr)
        return !m_Stream->GetCacheName().empty();
    return m_Cached;
}

void WWW::SetThreadPriority(int priority)
{
    m_ThreadPriority = priority;
    if (m_Stream != nullptr)
        m_Stream->ChangeWorkerPriority(priority);
}

bool WWW::HasFinished()
{
    if (m_Stream != nullptr)
        return m_Stream->IsReady() || (IsDownloadFinished() && GetError() != nullptr);
    return IsDownloadFinished();
}

void WWW::HandleReceivedData(bool done)
{
    if (!m_HeaderExamined)
    {
        LockPartialData();
        const uint8_t* bytes = GetPartialData();
        RarodWebHeader header;
        const int parsed = RarodWebStream::ParseHeader(header, bytes, bytes + GetPartialSize());
        if (parsed == kParseHeaderInvalid)
            m_HeaderExamined = true;
        else if (parsed == kParseHeaderOk)
        {
            m_Stream = m_Cached ? RAROD_NEW(RarodWebStream, kMemFile, GetUrl(), m_CacheVersion, m_CRC)
                                : RAROD_NEW(RarodWebStream, kMemFile, nullptr, 0, m_CRC);
            m_Stream->ChangeWorkerPriority(m_ThreadPriority);
            m_Stream->AddReference();
            m_HeaderExamined = true;
        }
        UnlockPartialData();
    }
    if (m_Stream != nullptr)
    {
        LockPartialData();
        const int size = GetPartialSize();
        m_Stream->FeedData(GetPartialData() + m_BytesHandedToStream, size_t(size - m_BytesHandedToStream), done);
        m_BytesHandedToStream = size;
        UnlockPartialData();
    }
}

double EstimateDownloadTimeLeft(uint64_t received, uint64_t expected, double startTime)
{
    const double elapsed = std::max(SecondsSinceStartup() - startTime, 0.1);
    const double rate = double(received) / elapsed;
    const double left = expected > received ? double(expected - received) : 0.0;
    if (left == 0.0)
        return 0.0;
    return rate > 0.0 ? left / rate : std::numeric_limits<double>::infinity();
}

// ---------------------------------------------------------------------------
// Waiting on a download from a delayed call

namespace
{
struct WWWWaitRecord
{
    WWW* www;
    WWWDoneCallback* callback;
    void* userData;
    WWWCleanupCallback* cleanup;
};

int IsThisRecord(void* userData, void* record)
{
    return userData == record ? 1 : 0;
}

void ReleaseWaitRecord(void* userData)
{
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(userData);
    record->www->DropReference();
    if (record->cleanup != nullptr)
        record->cleanup(record->userData);
    RAROD_DELETE(record, kMemNetwork);
}
} // namespace

void WWWContinuationDelayedCall(Object* behaviour, void* userData)
{
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(userData);
    if (!record->www->HasFinished())
        return;
    // The callback may destroy the behaviour or cancel its calls (which frees
    // the record): only the instance ID and the address are used after it.
    PPtr<Object> target(behaviour);
    record->callback(behaviour, record->userData);
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->RemoveDelayedCalls(target, &WWWContinuationDelayedCall, &IsThisRecord, record);
}

void ScheduleCallWhenWWWDone(WWW* www, WWWDoneCallback* callback, Object* behaviour, void* userData,
                             WWWCleanupCallback* cleanup)
{
    WWWWaitRecord* record = RAROD_NEW(WWWWaitRecord, kMemNetwork);
    www->AddReference();
    record->www = www;
    record->callback = callback;
    record->userData = userData;
    record->cleanup = cleanup;
    DelayedCallManagerInstance().AddDelayedCall(&WWWContinuationDelayedCall, PPtr<Object>(behaviour), 0.0f, record, -1.0f,
                                           &ReleaseWaitRecord, kWaitForNextFrame | kRunDynamicFrameRate);
}
