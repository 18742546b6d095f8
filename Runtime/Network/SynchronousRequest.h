#pragma once
// One blocking GET over libcurl, for callers that run on a thread of their
// own (the URL connection's asynchronous send). Same protocol and redirect
// rules as the downloads: http and https, redirects to those only, the
// server's certificate checked.
#include <string>

struct SynchronousResponse
{
    std::string url;               // after redirects
    long status = 0;
    long long expectedLength = -1; // the declared length, -1 when none
    std::string body;
};

// The platform's URL error codes the failures map to.
enum
{
    kSyncErrorUnknown = -1,
    kSyncErrorBadURL = -1000,
    kSyncErrorTimedOut = -1001,
    kSyncErrorUnsupportedURL = -1002,
    kSyncErrorCannotFindHost = -1003,
    kSyncErrorCannotConnectToHost = -1004,
    kSyncErrorNetworkConnectionLost = -1005,
    kSyncErrorServerCertificateUntrusted = -1202
};

// False on a transport failure, with the code and curl's text; a status
// outside 200..299 is a response, not a failure.
bool SendSynchronousGet(const std::string& url, SynchronousResponse& response, int& errorCode,
                        std::string& errorText);
