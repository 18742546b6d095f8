#include "Runtime/Network/SynchronousRequest.h"
#include "Runtime/Network/TransferRules.h"

namespace
{
size_t Append(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

int ErrorCodeFor(CURLcode code)
{
    switch (code)
    {
        case CURLE_URL_MALFORMAT:
            return kSyncErrorBadURL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return kSyncErrorUnsupportedURL;
        case CURLE_OPERATION_TIMEDOUT:
            return kSyncErrorTimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
            return kSyncErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return kSyncErrorCannotConnectToHost;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return kSyncErrorNetworkConnectionLost;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return kSyncErrorServerCertificateUntrusted;
        default:
            return kSyncErrorUnknown;
    }
}
} // namespace

bool SendSynchronousGet(const std::string& url, SynchronousResponse& response, int& errorCode, std::string& errorText)
{
    response = SynchronousResponse();
    CURL* easy = EnsureCurlGlobalInit() ? Curl().easy_init() : nullptr;
    if (easy == nullptr)
    {
        errorCode = kSyncErrorUnknown;
        errorText = "could not start the request";
        return false;
    }
    char message[CURL_ERROR_SIZE] = {0};
    Curl().easy_setopt(easy, CURLOPT_URL, url.c_str());
    ApplyTransferRules(easy, "http,https");
    Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 60L);
    Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, message);
    Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
    Curl().easy_setopt(easy, CURLOPT_WRITEDATA, &response.body);
    const CURLcode result = Curl().easy_perform(easy);
    if (result != CURLE_OK)
    {
        errorCode = ErrorCodeFor(result);
        errorText = message[0] != '\0' ? message : Curl().easy_strerror(result);
        response = SynchronousResponse();
        Curl().easy_cleanup(easy);
        return false;
    }
    char* effective = nullptr;
    Curl().easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    response.url = effective != nullptr ? effective : url;
    Curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    curl_off_t length = -1;
    Curl().easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    response.expectedLength = length;
    Curl().easy_cleanup(easy);
    return true;
}
