/*
 * Sends a URL request synchronously through a replaceable sender, and offers the same send as an
 * operation on a queue. The queued closure runs the synchronous send, which calls the installed
 * sender or, when that is empty, the built-in one that reads local files. The installed sender is
 * shared between threads and is read and replaced under one lock.
 */
#include "Classes/Notifications/URLConnectionExtended.h"
#include "Classes/Platform/FileURL.h"
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::mutex g_SenderLock;
SynchronousURLSender g_Sender;

bool Fail(PlatformError& error, int code, const char* description)
{
    error.code = code;
    error.localizedDescription = description;
    return false;
}

} // namespace

bool SendFileURLRequest(const URLRequest& request, URLResponse& response, URLData& data, PlatformError& error)
{
    if (request.url.size() < 7 || strncasecmp(request.url.c_str(), "file://", 7) != 0)
        return Fail(error, kURLErrorUnsupportedURL, "unsupported URL");
    const std::string path = FilePathOfURL(request.url);
    if (path.empty())
        return Fail(error, kURLErrorBadURL, "bad URL");

    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == EACCES)
            return Fail(error, kURLErrorNoPermissionsToReadFile, "no permission to read file");
        return Fail(error, kURLErrorFileDoesNotExist, "The requested URL was not found on this server.");
    }
    struct stat info;
    // Opening a directory read-only succeeds, so a directory has to be caught here, on the open
    // descriptor.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
    {
        close(fd);
        return Fail(error, kURLErrorFileIsDirectory, "file is directory");
    }
    data.clear();
    uint8_t buffer[16384];
    for (;;)
    {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            close(fd);
            // The caller's buffer may already hold the first part of the file; a failed read
            // leaves none of it.
            data.clear();
            return Fail(error, kURLErrorNoPermissionsToReadFile, "no permission to read file");
        }
        if (got == 0)
            break;
        data.insert(data.end(), buffer, buffer + got);
    }
    close(fd);
    response.url = request.url;
    response.expectedContentLength = (long long)data.size();
    return true;
}


void SetSynchronousURLSender(SynchronousURLSender sender)
{
    std::lock_guard<std::mutex> lock(g_SenderLock);
    g_Sender = std::move(sender);
}

bool URLConnection::SendSynchronousRequest(const URLRequest& request, std::unique_ptr<URLResponse>& response,
                                           std::unique_ptr<URLData>& data, std::unique_ptr<PlatformError>& error)
{
    SynchronousURLSender sender;
    {
        std::lock_guard<std::mutex> lock(g_SenderLock);
        // Copied so that the lock is not held during the send: a slow request blocks no other, and
        // a sender replaced meanwhile finishes on its copy.
        sender = g_Sender;
    }
    URLResponse gotResponse;
    URLData gotData;
    PlatformError gotError;
    const bool ok = sender ? sender(request, gotResponse, gotData, gotError)
                           : SendFileURLRequest(request, gotResponse, gotData, gotError);
    // The returned flag alone decides: data filled in before a failure is dropped, and pointers
    // left from an earlier call are reset.
    if (ok)
    {
        response = std::make_unique<URLResponse>(std::move(gotResponse));
        data = std::make_unique<URLData>(std::move(gotData));
        error.reset();
    }
    else
    {
        response.reset();
        data.reset();
        error = std::make_unique<PlatformError>(std::move(gotError));
    }
    return ok;
}

bool URLConnection::CustomSendAsynchronousRequest(const URLRequest& request, OperationQueue& queue,
                                                  CompletionHandler handler)
{
    // Request and handler are captured by value, since the closure can run after the caller's own
    // objects are gone.
    return queue.AddOperation(
        [request, handler]()
        {
            std::unique_ptr<URLResponse> response;
            std::unique_ptr<URLData> data;
            std::unique_ptr<PlatformError> error;
            SendSynchronousRequest(request, response, data, error);
            // The three objects die with the closure, so a handler must copy what it wants to
            // keep.
            if (handler)
                handler(response.get(), data.get(), error.get());
        });
}
