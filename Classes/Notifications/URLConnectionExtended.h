#pragma once
// An asynchronous send for systems whose URL connection lacks one: the
// request is sent synchronously on an operation queue's thread, which then
// calls the completion handler with the response, the data and the error.
//
// The synchronous send goes through a seam. The default reads "file://" URLs
// (host empty or "localhost", percent escapes decoded); every other scheme is
// answered with the error "unsupported URL". The player installs a sender
// that also makes web requests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include "Classes/Notifications/OperationQueue.h"
#include "Classes/Notifications/PlatformError.h"
#include "Classes/Rarod/ShellContainers.h"

struct URLRequest
{
    std::string url;
};

struct URLResponse
{
    std::string url;
    long long expectedContentLength = -1;
};

// The platform's URL error codes that the file send gives.
enum URLErrorCode
{
    kURLErrorBadURL = -1000,
    kURLErrorUnsupportedURL = -1002,
    kURLErrorFileDoesNotExist = -1100,
    kURLErrorFileIsDirectory = -1101,
    kURLErrorNoPermissionsToReadFile = -1102
};

typedef shell_vector<uint8_t> URLData;

// On success: a response and the data, no error. On failure: the error, no
// response and no data.
typedef std::function<bool(const URLRequest& request, URLResponse& response, URLData& data, PlatformError& error)>
    SynchronousURLSender;
// Null puts the file sender back.
void SetSynchronousURLSender(SynchronousURLSender sender);
// The file sender, for senders that take file URLs as well.
bool SendFileURLRequest(const URLRequest& request, URLResponse& response, URLData& data, PlatformError& error);

class URLConnection
{
  public:
    // Null pointers stand for "none", as in the handler.
    static bool SendSynchronousRequest(const URLRequest& request, std::unique_ptr<URLResponse>& response,
                                       std::unique_ptr<URLData>& data, std::unique_ptr<PlatformError>& error);

    typedef std::function<void(const URLResponse* response, const URLData* data, const PlatformError* error)>
        CompletionHandler;
    // Nothing runs on the caller's thread: the send and the handler run on
    // the queue's. False when the queue could not take the operation.
    static bool CustomSendAsynchronousRequest(const URLRequest& request, OperationQueue& queue,
                                              CompletionHandler handler);
};
