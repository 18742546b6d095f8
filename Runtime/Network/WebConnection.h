#pragma once
// A URL connection with the platform's delegate events, for callers that
// want each response as it comes (its status, then its body from the
// start) rather than a finished download: one libcurl transfer, run by the
// web-request pump on the main thread (PumpWebRequests), whose events reach
// the delegate from there.
//
// Every response head, a followed redirect's included, is told with its
// status before its bytes; the end is told once, as finished or failed.
// Basic credentials are sent with the first request and only ever to its
// host (never across a redirect to another host); they are never logged.
#include <cstddef>
#include <cstdint>
#include <string>

class WebConnectionDelegate
{
  public:
    virtual ~WebConnectionDelegate() {}
    // status 0 for a response that is not HTTP (a file).
    virtual void connectionDidReceiveResponse(long status) = 0;
    virtual void connectionDidReceiveData(const uint8_t* bytes, size_t length) = 0;
    virtual void connectionDidFinishLoading() = 0;
    virtual void connectionDidFailWithError(const std::string& description) = 0;
};

// A connection that moves fewer bytes a second than this for its whole
// time-out has timed out (the slowest mobile data moves several kilobytes).
constexpr int kWebConnectionMinimumRate = 1024;

struct WebConnectionRequest
{
    std::string url;
    double timeoutSeconds = 60.0;
    // Both empty: no credentials.
    std::string basicUser;
    std::string basicPassword;
};

// Starts a connection; 0 when it cannot be made (nothing is told then).
// The delegate must stay until it is told the end or the connection is
// cancelled.
int StartWebConnection(const WebConnectionRequest& request, WebConnectionDelegate* delegate);
// Stops it; the delegate hears nothing more.
void CancelWebConnection(int connection);
int ActiveWebConnectionCount();

// Runs the connections' transfers; the web-request pump calls it.
void PumpWebConnections(int waitMilliseconds);
