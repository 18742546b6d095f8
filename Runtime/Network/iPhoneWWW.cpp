/*
 * Implements the WWW download on libcurl. The constructor sets up the request; curl's callbacks
 * gather headers and bytes in a reference-counted ConnectionDelegate, and the getters read from
 * it. PumpWebRequests runs all transfers on one shared multi handle and takes each ended one out
 * before recording its result. The WWW and the pump each hold a reference to the record, so the
 * WWW can go first, even on another thread: it clears `www`, and the pump stops the transfer when
 * it sees that. The active list and the multi handle have no lock and belong to the pump's thread.
 */
#include "Runtime/Network/iPhoneWWW.h"
#include "Runtime/Network/TransferRules.h"
#include "Runtime/Utilities/Word.h"
#include <curl/curl.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <limits>
#include <vector>
#include "Platform/SystemInfo.h"
#include "PlatformDependent/CommonWebPlugin/RarodWebStream.h"
#include "Runtime/Network/WebConnection.h"
#include "Runtime/Network/WebRequests.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"

// What the transfer's callbacks accumulate. Held by its iPhoneWWW and, while
// the transfer runs, by the pump; `www` is cleared when the owner goes.
struct ConnectionDelegate
{
    // Set at success, at failure and when the request could not even be started. Nothing clears it
    // again.
    char finished = 0;
    char uploadFinished = 0;
    // Set by Cancel and read by OnData, which then makes curl stop.
    char aborted = 0;
    // A block of alloc_size bytes, of which the first size are received data; size never exceeds
    // alloc_size. Growing may move it.
    uint8_t* data = nullptr;
    char* error = nullptr;
    EngineString user;
    EngineString passwd;
    // Infinite until the first chunk gives something to estimate from.
    double eta = std::numeric_limits<double>::infinity();
    // The declared length; 0 means that none is known.
    uint64_t estimated_size = 0;
    size_t alloc_size = 0;
    size_t size = 0;
    float uploadProgress = 0.0f;
    double startTime = 0.0;
    // The headers scripts see: pendingHeader is copied here once, when the response is handled, so
    // the heads of redirects and challenges do not show.
    EngineString header;
    // Atomic because the destructor may clear it on another thread while the pump reads it.
    std::atomic<iPhoneWWW*> www{nullptr};

    CURL* easy = nullptr;
    // curl does not copy this list, so it must last as long as the easy handle; Release frees it
    // after the handle.
    curl_slist* requestHeaders = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Header lines of the response being received; a new status line (after
    // a challenge, a redirect or an interim response) starts them again.
    EngineString pendingHeader;
    bool sawStatusLine = false;
    // HandleResponse must run once: at the first body bytes, or at the end of a transfer that had
    // none.
    bool responseHandled = false;
    // Stopped on purpose: the end of the transfer is not a failure.
    bool stopped = false;
    // True exactly while the record is in g_Active and the pump holds its reference.
    bool inPump = false;
    // Starts at 1 for the owning iPhoneWWW; a started transfer adds one for the pump.
    std::atomic<int> retainCount{1};
};

namespace
{
// 64 << 20 is 67108864 bytes. A larger declared length is not allocated in one go; the buffer then
// grows step by step.
size_t g_MaxPreallocatedBytes = size_t(64) << 20;
WWWBufferReallocator g_Reallocator = nullptr;

CURLM* g_Multi = nullptr;
std::vector<ConnectionDelegate*> g_Active;
// While true, curl may be inside a callback, and handles must not be taken out of the multi from
// there. The destructor checks it.
bool g_Pumping = false;

// Replaces any earlier text, so a pointer got from GetError before this call is no longer valid.
void SetError(ConnectionDelegate* d, const char* text)
{
    if (d->error != nullptr)
        RAROD_FREE(kMemNetwork, d->error);
    const size_t length = std::strlen(text);
    d->error = static_cast<char*>(RAROD_MALLOC(kMemNetwork, length + 1));
    std::memcpy(d->error, text, length + 1);
}

void Release(ConnectionDelegate* d)
{
    // The last holder may be on another thread than the one before it; acquire-release makes the
    // other's writes visible before the record is freed.
    if (d->retainCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The handle goes first, as it still refers to the header list and to buffers inside d. It is
    // out of the multi by now, because the pump's reference is only given up in StopTransfer.
    if (d->easy != nullptr)
        Curl().easy_cleanup(d->easy);
    if (d->requestHeaders != nullptr)
        Curl().slist_free_all(d->requestHeaders);
    RAROD_FREE(kMemNetwork, d->data);
    if (d->error != nullptr)
        RAROD_FREE(kMemNetwork, d->error);
    RAROD_DELETE(d, kMemNetwork);
}

// Takes the transfer out of the pump.
void StopTransfer(ConnectionDelegate* d)
{
    // Makes a second call harmless, so the pump's reference is dropped once only.
    if (!d->inPump)
        return;
    d->inPump = false;
    Curl().multi_remove_handle(g_Multi, d->easy);
    g_Active.erase(std::find(g_Active.begin(), g_Active.end(), d));
    // This may free d. A caller that needs it afterwards must hold a reference of its own.
    Release(d);
}

void* Reallocate(void* block, size_t size)
{
    if (g_Reallocator != nullptr)
        return g_Reallocator(block, size);
    return LabelledReallocate(block, size, 16, kMemNetwork, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
}

// What the platform reports once the response's head is in: the headers,
// a status outside 200..299 as the error, the declared length.
void HandleResponse(ConnectionDelegate* d)
{
    d->responseHandled = true;
    // Without a status line, as for a file, there is no status to judge and no header text to
    // publish.
    if (d->sawStatusLine)
    {
        d->header = d->pendingHeader;
        long status = 0;
        Curl().easy_getinfo(d->easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299)
        {
            SetError(d, FormatToString("%d %s", int(status), HTTPStatusText(int(status))).c_str());
            // finished and stopped go together here: OnData sees finished and aborts, and stopped
            // keeps OnTransferDone from replacing the status text with curl's abort error.
            d->stopped = true;
            d->finished = 1;
        }
    }
    curl_off_t length = -1;
    // curl gives -1 for an unknown length. Both that and 0 leave estimated_size at 0.
    if (Curl().easy_getinfo(d->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
        d->estimated_size = uint64_t(length);
    // A response means the upload is over, so upload progress reads 1 from here on, for a request
    // without a body too.
    d->uploadFinished = 1;
}

// Also reached when the data would outgrow the int range. The bytes received before stay readable.
void OutOfMemory(ConnectionDelegate* d)
{
    ErrorString("WWW: out of memory");
    SetError(d, "WWW: out of memory");
    d->stopped = true;
    d->finished = 1;
}

size_t OnHeaderLine(char* buffer, size_t size, size_t count, void* userData)
{
    ConnectionDelegate* d = static_cast<ConnectionDelegate*>(userData);
    const size_t length = size * count;
    size_t end = length;
    // Cuts the line end off, so that end == 0 below stands for the blank line after a head.
    while (end > 0 && (buffer[end - 1] == '\n' || buffer[end - 1] == '\r'))
        --end;
    if (end >= 5 && std::memcmp(buffer, "HTTP/", 5) == 0)
    {
        d->pendingHeader.clear();
        d->sawStatusLine = true;
        return length;
    }
    if (end == 0)
        return length;
    const char* colon = static_cast<const char*>(std::memchr(buffer, ':', end));
    if (colon == nullptr)
    {
        d->pendingHeader.append(buffer, end);
    }
    else
    {
        // Spacing after the colon is made uniform: "Content-Type:text/html" and "Content-Type:
        // text/html" are both stored as "Content-Type: text/html". Only the first colon splits the
        // line.
        const char* value = colon + 1;
        while (value < buffer + end && (*value == ' ' || *value == '\t'))
            ++value;
        d->pendingHeader.append(buffer, colon - buffer);
        d->pendingHeader += ": ";
        d->pendingHeader.append(value, buffer + end - value);
    }
    d->pendingHeader += '\n';
    return length;
}

size_t OnData(char* bytes, size_t size, size_t count, void* userData)
{
    ConnectionDelegate* d = static_cast<ConnectionDelegate*>(userData);
    const size_t n = size * count;
    iPhoneWWW* www = d->www.load(std::memory_order_acquire);
    // The owner went away during this pump, after the check at its start. The abort is deliberate,
    // so it is marked as stopped.
    if (www == nullptr)
    {
        d->stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // The final head is complete once body bytes arrive. An error status ends the transfer here,
    // before any of its body is stored.
    if (!d->responseHandled)
    {
        HandleResponse(d);
        if (d->finished)
            return CURL_WRITEFUNC_ERROR;
    }
    if (d->size + n > d->alloc_size)
    {
        size_t newSize = 0;
        const size_t expected = size_t(www->GetExpectedSize());
        if (!NextReceiveBufferSize(d->alloc_size, d->size, n, expected, g_MaxPreallocatedBytes, newSize))
        {
            OutOfMemory(d);
            return CURL_WRITEFUNC_ERROR;
        }
        void* grown = Reallocate(d->data, newSize);
        if (grown == nullptr)
        {
            OutOfMemory(d);
            return CURL_WRITEFUNC_ERROR;
        }
        // Assigned only after the null check, so a failed growth leaves the old block and its size
        // in place.
        d->data = static_cast<uint8_t*>(grown);
        d->alloc_size = newSize;
    }
    std::memcpy(d->data + d->size, bytes, n);
    // size moves only after the copy, and both come before HandleReceivedData, which can then read
    // the new bytes.
    d->size += n;
    d->eta = EstimateDownloadTimeLeft(d->size, d->estimated_size, d->startTime);
    www->HandleReceivedData(false);
    // Checked after HandleReceivedData, so a Cancel made during that call takes effect with this
    // chunk.
    if (d->aborted)
    {
        d->stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

int OnProgress(void* userData, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    ConnectionDelegate* d = static_cast<ConnectionDelegate*>(userData);
    // The total is 0 when there is nothing to upload; the test avoids dividing by it. Returning 0
    // lets curl go on.
    if (uploadTotal > 0)
        d->uploadProgress = float(double(uploaded) / double(uploadTotal));
    return 0;
}

void OnTransferDone(ConnectionDelegate* d, CURLcode result)
{
    if (d->stopped)
        return;
    if (result == CURLE_OK)
    {
        if (!d->responseHandled)
            HandleResponse(d);
        // HandleResponse may just have ended the download with an error status, as for a 404
        // without a body. That result has to stand.
        if (d->finished)
            return;
        // Set before the last HandleReceivedData, so IsDone is already true during that call.
        d->finished = 1;
        if (iPhoneWWW* www = d->www.load(std::memory_order_acquire))
            www->HandleReceivedData(true);
        return;
    }
    // The error buffer is the more specific text; curl may leave it empty, and the general text
    // for the code is used then.
    SetError(d, d->errorBuffer[0] != 0 ? d->errorBuffer : Curl().easy_strerror(result));
    d->finished = 1;
}

bool EnsureMulti()
{
    return EnsureCurlMulti(g_Multi);
}

bool HasForbiddenCharacters(const EngineString& text)
{
    // The explicit length 3 keeps the NUL in the set; read as a C string the literal would end
    // before it.
    return text.find_first_of(EngineString("\r\n\0", 3)) != EngineString::npos;
}

bool EqualsIgnoringCase(const EngineString& a, const char* b)
{
    return EqualsIgnoreCaseAscii(a.data(), a.size(), b, std::strlen(b));
}

// "Name: value"; curl drops a header given as "Name:", so an empty value is
// written "Name;".
EngineString HeaderLine(const EngineString& name, const EngineString& value)
{
    if (value.empty())
        return name + ";";
    return name + ": " + value;
}
} // namespace

void SetWWWMaxPreallocatedBytes(size_t bytes)
{
    // Running downloads feel the new value too, at their next buffer growth.
    g_MaxPreallocatedBytes = bytes;
}

size_t GetWWWMaxPreallocatedBytes()
{
    return g_MaxPreallocatedBytes;
}

void SetWWWBufferReallocator(WWWBufferReallocator reallocator)
{
    g_Reallocator = reallocator;
}

// Chooses the new buffer size for a chunk of incoming bytes. False means the total would pass
// INT_MAX, which GetSize could not return. Sums are tested by subtracting from the limit first so
// that they cannot wrap; this needs allocSize within INT_MAX, which holds for every size returned
// here.
bool NextReceiveBufferSize(size_t allocSize, size_t size, size_t incoming, size_t expected, size_t cap,
                           size_t& newSize)
{
    const size_t limit = size_t(INT_MAX);
    if (size > limit || incoming > limit - size)
        return false;
    const size_t needed = size + incoming;
    if (needed <= allocSize)
    {
        newSize = allocSize;
        return true;
    }
    // Takes the declared length at once if it covers the present block plus the chunk. With 2
    // allocated, 400 incoming and 1000 expected, the result is 1000, and later chunks fit without
    // growing. With 401 expected the test fails (401 < 402), and the growth below gives 3 + 400 =
    // 403.
    if (incoming <= limit - allocSize && expected >= allocSize + incoming && expected <= cap && expected <= limit)
    {
        newSize = expected;
        return true;
    }
    // Half again plus the new chunk, within the int range.
    const size_t half = allocSize / 2;
    // With 1000 allocated, 900 used, 300 incoming and no expected length, this gives 1500 and then
    // 1800, although 1200 would do. The slack keeps many small chunks from each causing a
    // reallocation.
    size_t grown = allocSize > limit - half ? limit : allocSize + half;
    grown = incoming > limit - grown ? limit : grown + incoming;
    newSize = std::max(grown, needed);
    return true;
}

// Moves "user:password@" out of the URL. False means there was none; user and password are then
// left untouched.
bool SplitURLCredentials(const EngineString& url, EngineString& stripped, EngineString& user, EngineString& password)
{
    const size_t scheme = url.find("://");
    const size_t start = scheme == EngineString::npos ? 0 : scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == EngineString::npos)
        end = url.size();
    // The last '@' before the path counts, so a password may contain one: "u:p@q@host/x@y" gives
    // user "u", password "p@q" and stripped "host/x@y".
    size_t at = EngineString::npos;
    for (size_t i = start; i < end; ++i)
        if (url[i] == '@')
            at = i;
    if (at == EngineString::npos)
    {
        stripped = url;
        return false;
    }
    const EngineString userInfo = url.substr(start, at - start);
    const size_t colon = userInfo.find(':');
    // Without a colon the position is npos, and the whole text becomes the user.
    user = userInfo.substr(0, colon);
    password = colon == EngineString::npos ? EngineString() : userInfo.substr(colon + 1);
    stripped = url.substr(0, start) + url.substr(at + 1);
    return true;
}

// ---------------------------------------------------------------------------

iPhoneWWW::iPhoneWWW(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool cached,
                     int cacheVersion, uint32_t crc)
    : WWW(cached, cacheVersion, crc), m_Delegate(RAROD_NEW(ConnectionDelegate, kMemNetwork))
{
    ConnectionDelegate* d = m_Delegate;
    d->www.store(this, std::memory_order_release);
    // A small zeroed block means data points at memory before anything has arrived; alloc_size
    // must match it.
    d->alloc_size = 2;
    d->data = static_cast<uint8_t*>(RAROD_CALLOC(kMemNetwork, 1, 2));
    d->startTime = SecondsSinceStartup();
    // m_Url keeps the URL without its credentials, so GetUrl does not show them.
    SplitURLCredentials(EngineString(url != nullptr ? url : ""), m_Url, d->user, d->passwd);
    StartConnection(postData, postLength, headers);
}

iPhoneWWW::~iPhoneWWW()
{
    ConnectionDelegate* d = m_Delegate;
    // Cleared before anything else, so callbacks and the pump stop reaching for an object that is
    // going away.
    d->www.store(nullptr, std::memory_order_release);
    // Off the main thread, or from inside the pump's callbacks, the pump
    // stops the transfer itself before it runs it again.
    if (CurrentThreadIsMainThread() && !g_Pumping && d->inPump)
    {
        d->stopped = true;
        StopTransfer(d);
    }
    // Gives up the owner's reference. If the transfer is still in the pump, the record lives until
    // the pump lets it go.
    Release(d);
}

// Failures are not returned: they leave an error text and finished set, so the WWW is done from
// the start. Without a body the headers are neither checked nor sent.
void iPhoneWWW::StartConnection(const void* postData, int postLength, const WWWHeaders& headers)
{
    ConnectionDelegate* d = m_Delegate;
    const bool post = postData != nullptr && postLength > 0;
    if (post)
    {
        // A line break inside a name or value would add header lines of its own, so the request is
        // refused before a handle is made.
        for (WWWHeaders::const_iterator it = headers.begin(); it != headers.end(); ++it)
            if (HasForbiddenCharacters(it->first) || HasForbiddenCharacters(it->second))
            {
                SetError(d, "WWW: header names and values must not contain CR, LF or NUL");
                d->finished = 1;
                return;
            }
    }
    if (!EnsureMulti() || (d->easy = Curl().easy_init()) == nullptr)
    {
        SetError(d, "WWW: the download could not be started");
        d->finished = 1;
        return;
    }
    CURL* easy = d->easy;
    Curl().easy_setopt(easy, CURLOPT_URL, m_Url.c_str());
    // Lets the pump's completion callback get from the easy handle back to d.
    Curl().easy_setopt(easy, CURLOPT_PRIVATE, d);
    ApplyTransferRules(easy, "http,https,file");
    Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, d->errorBuffer);
    Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnData);
    Curl().easy_setopt(easy, CURLOPT_WRITEDATA, d);
    Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    Curl().easy_setopt(easy, CURLOPT_HEADERDATA, d);
    Curl().easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    Curl().easy_setopt(easy, CURLOPT_XFERINFODATA, d);
    // curl leaves progress reporting off by default; without this line OnProgress is never called.
    Curl().easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    if (!d->user.empty() || !d->passwd.empty())
    {
        // More than one method makes curl wait for the server's challenge;
        // without UNRESTRICTED_AUTH it never sends them to another host.
        Curl().easy_setopt(easy, CURLOPT_USERNAME, d->user.c_str());
        Curl().easy_setopt(easy, CURLOPT_PASSWORD, d->passwd.c_str());
        Curl().easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        Curl().easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    if (post)
    {
        // Must precede COPYPOSTFIELDS, which copies this many bytes at once. Without a size curl
        // would measure the body as a C string and stop at its first NUL.
        Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postLength));
        Curl().easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, postData);
        bool lengthGiven = false;
        bool expectGiven = false;
        for (WWWHeaders::const_iterator it = headers.begin(); it != headers.end(); ++it)
        {
            // Header names ignore case, so a caller's own "content-length" also suppresses the
            // automatic one.
            lengthGiven = lengthGiven || EqualsIgnoringCase(it->first, "Content-Length");
            expectGiven = expectGiven || EqualsIgnoringCase(it->first, "Expect");
        }
        if (!lengthGiven)
            d->requestHeaders =
                Curl().slist_append(d->requestHeaders, FormatToString("Content-Length: %d", postLength).c_str());
        // The body goes with the request, without waiting for a 100 Continue.
        if (!expectGiven)
            d->requestHeaders = Curl().slist_append(d->requestHeaders, "Expect:");
        for (WWWHeaders::const_iterator it = headers.begin(); it != headers.end(); ++it)
            d->requestHeaders = Curl().slist_append(d->requestHeaders, HeaderLine(it->first, it->second).c_str());
        Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, d->requestHeaders);
    }
    // If this fails, no pump reference has been taken; the handle and headers stay with d and go
    // in Release.
    if (Curl().multi_add_handle(g_Multi, easy) != CURLM_OK)
    {
        SetError(d, "WWW: the download could not be started");
        d->finished = 1;
        return;
    }
    // The pump's reference, which StopTransfer gives back. Relaxed order is enough because the
    // owner's reference already keeps d alive.
    d->retainCount.fetch_add(1, std::memory_order_relaxed);
    d->inPump = true;
    g_Active.push_back(d);
}

const uint8_t* iPhoneWWW::GetData()
{
    // The pointer holds only until the next chunk, which may move the buffer.
    return m_Delegate->data;
}

const uint8_t* iPhoneWWW::GetPartialData()
{
    return m_Delegate->data;
}

int iPhoneWWW::GetSize()
{
    // The cast cannot overflow, since NextReceiveBufferSize refuses totals above INT_MAX.
    return int(m_Delegate->size);
}

int iPhoneWWW::GetPartialSize()
{
    return int(m_Delegate->size);
}

double iPhoneWWW::GetETA()
{
    return m_Delegate->finished ? 0.0 : m_Delegate->eta;
}

// Only leaves a mark; OnData stops the transfer when it next runs. A finished download is not
// changed.
void iPhoneWWW::Cancel()
{
    if (!m_Delegate->finished)
        m_Delegate->aborted = 1;
}

float iPhoneWWW::GetProgress()
{
    // With no declared length there is nothing to measure against, so the result is 0.
    if (m_Delegate->estimated_size == 0)
        return 0.0f;
    return float(double(m_Delegate->size) / double(m_Delegate->estimated_size));
}

float iPhoneWWW::GetUploadProgress()
{
    return m_Delegate->uploadFinished ? 1.0f : m_Delegate->uploadProgress;
}

const char* iPhoneWWW::GetError()
{
    // Null as long as nothing has failed. The text belongs to the download.
    return m_Delegate->error;
}

const char* iPhoneWWW::GetUrl()
{
    return m_Url.c_str();
}

EngineString iPhoneWWW::GetResponseHeaders()
{
    return m_Delegate->header;
}

bool iPhoneWWW::IsDone()
{
    return m_Delegate->finished != 0;
}

bool iPhoneWWW::IsDownloadFinished()
{
    return m_Delegate->finished != 0;
}

// Prefers the declared length, then the size in the stream's own header once that is parsed, else
// 0 for unknown. Both are clamped: 3000000000 gives 2147483647. OnData uses the result to size its
// buffer.
int iPhoneWWW::GetExpectedSize()
{
    if (m_Delegate->estimated_size != 0)
        return m_Delegate->estimated_size > uint64_t(INT_MAX) ? INT_MAX : int(m_Delegate->estimated_size);
    if (m_Stream == nullptr)
        return 0;
    Mutex::AutoLock lock(WebStreamMutex());
    const RarodWebHeader& header = m_Stream->GetHeader();
    return header.parsed ? int(std::min<uint32_t>(header.completeSize, INT_MAX)) : 0;
}

iPhoneWWW* CreateIPhoneWWW(const char* url, const void* postData, int postLength, const WWWHeaders& headers,
                           bool cached, int cacheVersion, uint32_t crc)
{
    return RAROD_NEW(iPhoneWWW, kMemNetwork, url, postData, postLength, headers, cached, cacheVersion, crc);
}

// ---------------------------------------------------------------------------
// The pump

void PumpWebRequests(int waitMilliseconds)
{
    // Done before g_Pumping is set, so a WWW destroyed by these drops can still stop its transfer
    // itself.
    ProcessPendingWWWReleases();
    // The wait is spent only once: here if no download is active, otherwise in RunCurlMulti below.
    PumpWebConnections(g_Active.empty() ? waitMilliseconds : 0);
    if (g_Multi == nullptr || g_Active.empty())
        return;
    g_Pumping = true;
    // Transfers whose owner went away since the last pump.
    for (size_t i = g_Active.size(); i-- > 0;)
    {
        // StopTransfer erases from g_Active; the backward loop means only entries already visited
        // move.
        ConnectionDelegate* d = g_Active[i];
        if (d->www.load(std::memory_order_acquire) == nullptr)
        {
            d->stopped = true;
            StopTransfer(d);
        }
    }
    RunCurlMulti(g_Multi, waitMilliseconds, [](CURL* easy, CURLcode result) {
        ConnectionDelegate* d = nullptr;
        Curl().easy_getinfo(easy, CURLINFO_PRIVATE, &d);
        // StopTransfer gives up the pump's reference, which may be the last one. This extra one
        // keeps d for OnTransferDone, which still asks its easy handle for the status and length.
        d->retainCount.fetch_add(1, std::memory_order_relaxed);
        StopTransfer(d);
        OnTransferDone(d, result);
        Release(d);
    });
    g_Pumping = false;
}

int ActiveWebRequestCount()
{
    return int(g_Active.size());
}

void ShutdownWebRequests()
{
    ProcessPendingWWWReleases();
    while (!g_Active.empty())
    {
        // Set before StopTransfer, because d may be gone afterwards. Each call also shortens
        // g_Active, which ends the loop.
        g_Active.back()->stopped = true;
        StopTransfer(g_Active.back());
    }
    // curl wants every easy handle removed before the multi is cleaned up, so this follows the
    // loop. The null below makes a later PumpWebRequests return early.
    if (g_Multi != nullptr)
        Curl().multi_cleanup(g_Multi);
    g_Multi = nullptr;
}
