#include "Classes/Notifications/URLConnectionExtended.h"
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

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path of a file URL, decoded; false for a malformed one.
bool FileURLPath(const std::string& url, std::string& path)
{
    const size_t authority = 7; // after "file://"
    const size_t slash = url.find('/', authority);
    if (slash == std::string::npos)
        return false;
    const std::string host = url.substr(authority, slash - authority);
    if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0)
        return false;
    std::string encoded = url.substr(slash);
    const size_t end = encoded.find_first_of("?#");
    if (end != std::string::npos)
        encoded.resize(end);
    path.clear();
    for (size_t i = 0; i < encoded.size(); ++i)
    {
        if (encoded[i] != '%')
        {
            path += encoded[i];
            continue;
        }
        const int high = i + 1 < encoded.size() ? HexDigit(encoded[i + 1]) : -1;
        const int low = i + 2 < encoded.size() ? HexDigit(encoded[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        const char decoded = char(high * 16 + low);
        if (decoded == '\0')
            return false; // would cut the path short
        path += decoded;
        i += 2;
    }
    return true;
}

} // namespace

bool SendFileURLRequest(const URLRequest& request, URLResponse& response, URLData& data, PlatformError& error)
{
    if (request.url.size() < 7 || strncasecmp(request.url.c_str(), "file://", 7) != 0)
        return Fail(error, kURLErrorUnsupportedURL, "unsupported URL");
    std::string path;
    if (!FileURLPath(request.url, path))
        return Fail(error, kURLErrorBadURL, "bad URL");

    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == EACCES)
            return Fail(error, kURLErrorNoPermissionsToReadFile, "no permission to read file");
        return Fail(error, kURLErrorFileDoesNotExist, "The requested URL was not found on this server.");
    }
    struct stat info;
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
        sender = g_Sender;
    }
    URLResponse gotResponse;
    URLData gotData;
    PlatformError gotError;
    const bool ok = sender ? sender(request, gotResponse, gotData, gotError)
                           : SendFileURLRequest(request, gotResponse, gotData, gotError);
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
    return queue.AddOperation(
        [request, handler]()
        {
            std::unique_ptr<URLResponse> response;
            std::unique_ptr<URLData> data;
            std::unique_ptr<PlatformError> error;
            SendSynchronousRequest(request, response, data, error);
            if (handler)
                handler(response.get(), data.get(), error.get());
        });
}
