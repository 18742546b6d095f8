/*
 * Runs HTTP and HTTPS transfers on one shared curl multi handle and passes their events to a
 * delegate. StartWebConnection builds a Connection and hands it to curl; PumpWebConnections then
 * drives it, and OnHeader, OnData and the completion callback turn curl's calls into delegate
 * events. Cancelling only marks a connection, and the pump frees it later, because the cancel may
 * come from inside one of those events. The list and the multi handle have no lock, so all calls
 * must come from the thread that pumps.
 */
#include "Runtime/Network/WebConnection.h"
#include <curl/curl.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Network/TransferRules.h"

namespace
{
// Allocated on its own and never moved, because curl keeps pointers to it and to its errorBuffer
// until the easy handle is cleaned up. g_Connections owns it from a successful start until Remove;
// the delegate is only borrowed.
struct Connection
{
    int id = 0;
    CURL* easy = nullptr;
    WebConnectionDelegate* delegate = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // True between a status line and the blank line that closes its head. A blank line outside a
    // head is therefore not taken for a response.
    bool inHead = false;
    bool cancelled = false;
};

CURLM* g_Multi = nullptr;
std::vector<Connection*> g_Connections;
// Starts at 1 because StartWebConnection returns 0 for failure.
int g_NextId = 1;

bool EnsureMulti()
{
    return EnsureCurlMulti(g_Multi);
}

// Each head ends with a blank line; a final one (not an interim 1xx) is a response.
size_t OnHeader(char* buffer, size_t size, size_t count, void* user)
{
    Connection* c = static_cast<Connection*>(user);
    const size_t length = size * count;
    // Any return other than the length given makes curl abort the transfer.
    if (c->cancelled)
        return 0;
    if (length >= 5 && std::memcmp(buffer, "HTTP/", 5) == 0)
    {
        c->inHead = true;
        return length;
    }
    // curl passes one whole header line per call, line end included, so an empty line is either CR
    // LF (length 2) or a lone LF (length 1).
    const bool blank = (length == 2 && buffer[0] == '\r') || (length == 1 && buffer[0] == '\n');
    if (blank && c->inHead)
    {
        c->inHead = false;
        long status = 0;
        Curl().easy_getinfo(c->easy, CURLINFO_RESPONSE_CODE, &status);
        // With a 100 head followed by a 200 head, the first blank line reports nothing and the
        // second reports 200.
        if (status >= 200)
            c->delegate->connectionDidReceiveResponse(status);
    }
    return length;
}

size_t OnData(char* bytes, size_t size, size_t count, void* user)
{
    Connection* c = static_cast<Connection*>(user);
    if (c->cancelled)
        return 0;
    c->delegate->connectionDidReceiveData(reinterpret_cast<const uint8_t*>(bytes), size * count);
    // Read again because the delegate may have cancelled during the event just delivered; 0 then
    // stops the transfer at once.
    return c->cancelled ? 0 : size * count;
}

void Remove(Connection* c)
{
    // The order matters: curl wants the handle out of the multi before it is cleaned up, and the
    // cleanup must precede the delete because the handle points into c. c has to be in
    // g_Connections.
    Curl().multi_remove_handle(g_Multi, c->easy);
    Curl().easy_cleanup(c->easy);
    g_Connections.erase(std::find(g_Connections.begin(), g_Connections.end(), c));
    delete c;
}
} // namespace

int StartWebConnection(const WebConnectionRequest& request, WebConnectionDelegate* delegate)
{
    if (delegate == nullptr || !EnsureMulti())
        return 0;
    CURL* easy = Curl().easy_init();
    if (easy == nullptr)
        return 0;
    Connection* c = new Connection();
    c->easy = easy;
    c->delegate = delegate;
    Curl().easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    ApplyTransferRules(easy, "http,https");
    Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, c->errorBuffer);
    Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    Curl().easy_setopt(easy, CURLOPT_HEADERDATA, c);
    Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnData);
    Curl().easy_setopt(easy, CURLOPT_WRITEDATA, c);
    // The time-out counts from the last activity, as the platform's does,
    // and a trickle is no activity: fewer than kWebConnectionMinimumRate
    // bytes a second for the whole time-out fail it (a server sending a byte
    // a second kept a download open for ever).
    const long seconds = request.timeoutSeconds < 1 ? 1L : long(request.timeoutSeconds);
    Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, seconds);
    Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, long(kWebConnectionMinimumRate));
    Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
    if (!request.basicUser.empty() || !request.basicPassword.empty())
    {
        // Basic alone is sent with the first request; without UNRESTRICTED_AUTH
        // curl never sends it to another host after a redirect.
        Curl().easy_setopt(easy, CURLOPT_USERNAME, request.basicUser.c_str());
        Curl().easy_setopt(easy, CURLOPT_PASSWORD, request.basicPassword.c_str());
        Curl().easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        Curl().easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    if (Curl().multi_add_handle(g_Multi, easy) != CURLM_OK)
    {
        // c is not in g_Connections yet, so it is freed here directly and not through Remove.
        Curl().easy_cleanup(easy);
        delete c;
        return 0;
    }
    c->id = g_NextId++;
    g_Connections.push_back(c);
    return c->id;
}

// An unknown or already ended id is ignored.
void CancelWebConnection(int connection)
{
    for (Connection* c : g_Connections)
        if (c->id == connection)
        {
            // Removed at the next pump: a cancel may come from inside an event.
            c->cancelled = true;
            return;
        }
}

int ActiveWebConnectionCount()
{
    int count = 0;
    // Cancelled connections stay in the list until the next pump, so they are left out of the
    // count.
    for (Connection* c : g_Connections)
        count += c->cancelled ? 0 : 1;
    return count;
}

void PumpWebConnections(int waitMilliseconds)
{
    if (g_Multi == nullptr || g_Connections.empty())
        return;
    // Runs backwards because Remove erases from the list: taking out index 1 of 3 moves the old
    // index 2 down to 1, which has already been checked.
    for (size_t i = g_Connections.size(); i-- > 0;)
        if (g_Connections[i]->cancelled)
            Remove(g_Connections[i]);
    if (g_Connections.empty())
        return;
    RunCurlMulti(g_Multi, waitMilliseconds, [](CURL* easy, CURLcode result) {
        Connection* c = nullptr;
        for (Connection* candidate : g_Connections)
            if (candidate->easy == easy)
                c = candidate;
        if (c == nullptr)
            return;
        // Everything still needed is copied out, since Remove frees c and its error buffer. The
        // delegate is called last, when the list is consistent again, so it may start or cancel
        // connections from the event. A cancelled transfer ends silently, even though curl reports
        // the abort as an error.
        const bool cancelled = c->cancelled;
        WebConnectionDelegate* delegate = c->delegate;
        const std::string error = c->errorBuffer[0] != 0 ? c->errorBuffer : Curl().easy_strerror(result);
        Remove(c);
        if (cancelled)
            return;
        if (result == CURLE_OK)
            delegate->connectionDidFinishLoading();
        else
            delegate->connectionDidFailWithError(error);
    });
}
