#pragma once
// The download object of this platform: one libcurl transfer, driven by the
// web-request pump on the main thread (PumpWebRequests, WebRequests.h). Its
// callbacks accumulate the response: header lines, body bytes, progress,
// and an error text for a failed transfer or a status outside 200..299.
//
// Credentials in the URL's authority ("http://user:password@host/...") are
// removed from the URL and offered only when the server asks (Basic or
// Digest), and only to that host. Server certificates are checked by curl
// against the system's trust store. URLs may be http, https or file;
// redirects are followed to http and https only.
#include <cstddef>
#include "Runtime/Network/WWW.h"

struct ConnectionDelegate;

class iPhoneWWW : public WWW
{
  public:
    iPhoneWWW(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool cached,
              int cacheVersion, uint32_t crc);
    ~iPhoneWWW() override;

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override;
    int GetSize() override;
    int GetPartialSize() override;
    double GetETA() override;
    void Cancel() override;
    float GetProgress() override;
    float GetUploadProgress() override;
    const char* GetError() override;
    const char* GetUrl() override;
    EngineString GetResponseHeaders() override;
    bool IsDone() override;
    bool IsDownloadFinished() override;

    // The declared length of the response, else the total size the bundle
    // stream's header declares, else 0.
    int GetExpectedSize();

  private:
    void StartConnection(const void* postData, int postLength, const WWWHeaders& headers);

    ConnectionDelegate* m_Delegate;
    EngineString m_Url;
};

// A new download with one reference. POST data with a length above 0 makes
// it a POST with the header fields; otherwise it is a GET and the header map
// is not used. Header names or values containing CR, LF or NUL are refused:
// the download is finished at once with an error and nothing is sent.
iPhoneWWW* CreateIPhoneWWW(const char* url, const void* postData, int postLength, const WWWHeaders& headers,
                           bool cached, int cacheVersion, uint32_t crc);

// Received bodies grow straight to the declared length only up to this many
// bytes (a larger declared length grows step by step as data arrives).
// Default 64 MB.
void SetWWWMaxPreallocatedBytes(size_t bytes);
size_t GetWWWMaxPreallocatedBytes();

// The next size of the receive buffer when `incoming` bytes arrive for a
// buffer of allocSize holding size bytes, with `expected` declared (0 for
// unknown). False when the total would not fit a download's int size.
bool NextReceiveBufferSize(size_t allocSize, size_t size, size_t incoming, size_t expected, size_t cap,
                           size_t& newSize);

// Splits the credentials off a URL: only an at sign inside the authority
// (between "://", or the start, and the first '/', '?' or '#') marks them.
// False, with the URL copied unchanged, when there are none.
bool SplitURLCredentials(const EngineString& url, EngineString& stripped, EngineString& user, EngineString& password);

// The status text that follows the code in a download's error ("404 not
// found"); a class text ("client error") for codes without their own.
const char* HTTPStatusText(int status);

// The receive buffer's reallocation; null restores the memory manager's.
// Lets tests make the buffer's growth fail.
typedef void* (*WWWBufferReallocator)(void* block, size_t size);
void SetWWWBufferReallocator(WWWBufferReallocator reallocator);
