#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for the download tests: one thread
// accepts connections one after another, reads each request (head and
// Content-Length body), records it and hands it to the test's handler,
// which writes whatever reply it likes (and may wait, drop or stream). The
// connection closes after the handler returns. Also: a TLS server with a
// certificate made at start, and the pump helpers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "Runtime/Network/WebRequests.h"

namespace nettest
{
// One-shot signal between the test and a handler.
class Latch
{
  public:
    void Signal()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Set = true;
        m_Condition.notify_all();
    }
    bool Wait(int seconds = 10)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Condition.wait_for(lock, std::chrono::seconds(seconds), [&] { return m_Set; });
    }

  private:
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Set = false;
};

struct Request
{
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers; // in order
    std::string head;                                         // as received
    std::string body;

    // The first header of that name (ignoring case), or "" when absent.
    std::string Header(const std::string& name) const
    {
        for (const auto& h : headers)
            if (strcasecmp(h.first.c_str(), name.c_str()) == 0)
                return h.second;
        return "";
    }
    bool HasHeader(const std::string& name) const
    {
        for (const auto& h : headers)
            if (strcasecmp(h.first.c_str(), name.c_str()) == 0)
                return true;
        return false;
    }
};

class Connection
{
  public:
    explicit Connection(int fd) : m_Fd(fd) {}
    // False once the peer has gone.
    bool Send(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            ssize_t n = ::send(m_Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }
    // Whether the peer closed the connection within the time.
    bool PeerClosedWithin(int milliseconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            pollfd p{m_Fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
            {
                char c;
                ssize_t n = ::recv(m_Fd, &c, 1, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN))
                    return true;
            }
        }
        return false;
    }

  private:
    int m_Fd;
};

typedef std::function<void(const Request&, Connection&)> Handler;

// A proxy from the environment would stand between the downloads and the
// local servers.
inline void BypassProxies()
{
    setenv("no_proxy", "*", 1);
    setenv("NO_PROXY", "*", 1);
}

inline std::string Response(const std::string& statusLine, const std::string& headers, const std::string& body)
{
    return "HTTP/1.1 " + statusLine + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A listening socket on 127.0.0.1 at a port the system picks.
inline int ListenOnLoopback(int backlog, int& port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listener, backlog);
    socklen_t length = sizeof(address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

class TestHttpServer
{
  public:
    explicit TestHttpServer(Handler handler) : m_Handler(std::move(handler))
    {
        BypassProxies();
        m_Listen = ListenOnLoopback(8, m_Port);
        m_Thread = std::thread([this] { Run(); });
    }
    ~TestHttpServer()
    {
        m_Stop = true;
        m_Thread.join();
        ::close(m_Listen);
    }

    int Port() const { return m_Port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    std::vector<Request> Requests()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }

  private:
    void Run()
    {
        while (!m_Stop)
        {
            pollfd p{m_Listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            int fd = ::accept(m_Listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            Request request;
            if (ReadRequest(fd, request))
            {
                {
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    m_Requests.push_back(request);
                }
                Connection connection(fd);
                m_Handler(request, connection);
            }
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }

    static bool ReadRequest(int fd, Request& request)
    {
        std::string data;
        size_t headEnd = std::string::npos;
        size_t bodyLength = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + bodyLength)
                break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[4096];
            ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return false;
            data.append(buffer, size_t(n));
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos)
            {
                request.head = data.substr(0, headEnd + 4);
                size_t lineEnd = data.find("\r\n");
                std::string first = data.substr(0, lineEnd);
                size_t space1 = first.find(' ');
                size_t space2 = first.find(' ', space1 + 1);
                request.method = first.substr(0, space1);
                request.target = first.substr(space1 + 1, space2 - space1 - 1);
                size_t at = lineEnd + 2;
                while (at < headEnd)
                {
                    size_t end = data.find("\r\n", at);
                    std::string line = data.substr(at, end - at);
                    size_t colon = line.find(':');
                    std::string value = line.substr(colon + 1);
                    while (!value.empty() && value[0] == ' ')
                        value.erase(0, 1);
                    request.headers.emplace_back(line.substr(0, colon), value);
                    at = end + 2;
                }
                const std::string length = request.Header("Content-Length");
                bodyLength = length.empty() ? 0 : std::stoul(length);
            }
        }
        if (headEnd == std::string::npos)
            return false;
        request.body = data.substr(headEnd + 4, bodyLength);
        return true;
    }

    Handler m_Handler;
    int m_Listen = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::vector<Request> m_Requests;
};

// Pumps the downloads until the condition holds; false after 10 s.
inline bool PumpUntil(const std::function<bool()>& condition, int seconds = 10)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        PumpWebRequests(10);
    }
    return true;
}

// Pumps for a while, for checks that something does not happen.
inline void PumpFor(int milliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline)
        PumpWebRequests(10);
}
} // namespace nettest
