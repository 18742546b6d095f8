#pragma once
// The rules every web transfer follows: the protocols a request may use,
// redirects (at most 16, to http and https only), the server's certificate
// and host name checked, no signals.
#include "Runtime/Network/CurlLibrary.h"

// curl loaded and set up, once for the process (main thread).
inline bool EnsureCurlGlobalInit()
{
    static const bool initialised = LoadCurl() != nullptr && Curl().global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}

// A module's multi handle, made at its first transfer (main thread).
inline bool EnsureCurlMulti(CURLM*& multi)
{
    if (multi != nullptr)
        return true;
    if (!EnsureCurlGlobalInit())
        return false;
    multi = Curl().multi_init();
    return multi != nullptr;
}

inline void ApplyTransferRules(CURL* easy, const char* protocols)
{
    Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
    Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
    Curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
}

// Runs the transfers of a multi handle as far as they go (waiting up to
// that many milliseconds for activity when above 0), then hands each
// finished one to done(easy, result).
template <class Done> inline void RunCurlMulti(CURLM* multi, int waitMilliseconds, Done&& done)
{
    int running = 0;
    Curl().multi_perform(multi, &running);
    if (waitMilliseconds > 0 && running > 0)
    {
        Curl().multi_poll(multi, nullptr, 0, waitMilliseconds, nullptr);
        Curl().multi_perform(multi, &running);
    }
    int left = 0;
    while (CURLMsg* message = Curl().multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE)
            done(message->easy_handle, message->data.result);
}
