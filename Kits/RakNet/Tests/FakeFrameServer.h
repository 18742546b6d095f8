/*
 * Gives the peer tests a real TCP endpoint. The constructor binds and listens before it starts the
 * single server thread, so connections can arrive as soon as the port can be read. That thread
 * polls, accepts, cuts the received bytes into messages, records them and answers, while the
 * test's thread reads the records, sends bytes or closes links; m_Mutex guards the links and
 * records between the two. A link's number is its index in the list, and slots stay in place after
 * a link ends, so numbers remain valid.
 */
#pragma once
// A server on 127.0.0.1 that speaks the kit's frames (uint32 big-endian
// length, then the message), for tests: it records every frame it gets,
// answers through a handler run on its own thread, and can drop a link.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class FakeFrameServer
{
public:
    typedef std::vector<unsigned char> Bytes;
    // Called on the server's thread with the link's number and the message;
    // the messages it returns go back on that link.
    typedef std::function<std::vector<Bytes>(int link, const Bytes& message)> Handler;

    explicit FakeFrameServer(Handler handler = nullptr) : m_Handler(std::move(handler))
    {
        m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in sin;
        memset(&sin, 0, sizeof(sin));
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 makes the kernel pick a free port, which getsockname reads back below, so servers
        // in parallel test runs don't collide.
        sin.sin_port = 0;
        bind(m_Listen, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
        listen(m_Listen, 8);
        socklen_t size = sizeof(sin);
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&sin), &size);
        m_Port = ntohs(sin.sin_port);
        // Started last, because Run uses the listening socket and the members set up before it.
        m_Thread = std::thread([this] { Run(); });
    }
    ~FakeFrameServer()
    {
        // The thread sees the flag once its current poll ends, at most about 10 ms later if
        // nothing arrives. After the join no lock is needed to close the links.
        m_Stop = true;
        m_Thread.join();
        for (Link& link : m_Links)
            if (link.fd >= 0)
                close(link.fd);
        close(m_Listen);
    }

    unsigned short Port() const { return m_Port; }

    static Bytes Frame(const Bytes& message)
    {
        uint32_t n = uint32_t(message.size());
        // The message {42, 9} becomes 0, 0, 0, 2, 42, 9.
        Bytes frame = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        frame.insert(frame.end(), message.begin(), message.end());
        return frame;
    }

    // Every message received so far, with its link.
    std::vector<std::pair<int, Bytes>> Received()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Received;
    }
    // Counts every link accepted so far, ended ones included.
    int LinkCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return int(m_Links.size());
    }
    // Raw bytes on a link (a frame, or anything else a test wants to send).
    void SendRaw(int link, const Bytes& bytes)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (link < int(m_Links.size()) && m_Links[link].fd >= 0)
            WriteAll(m_Links[link].fd, bytes);
    }
    void SendMessage(int link, const Bytes& message) { SendRaw(link, Frame(message)); }
    // The slot stays with fd -1, which makes SendRaw and Run skip it without renumbering the later
    // links.
    void Drop(int link)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (link < int(m_Links.size()) && m_Links[link].fd >= 0)
        {
            close(m_Links[link].fd);
            m_Links[link].fd = -1;
        }
    }

private:
    struct Link
    {
        int fd;
        Bytes in;
    };

    static void WriteAll(int fd, const Bytes& bytes)
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            // MSG_NOSIGNAL turns a write to a closed link into an error return instead of a
            // SIGPIPE that would end the test process.
            ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }

    void Run()
    {
        while (!m_Stop)
        {
            std::vector<pollfd> fds;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                fds.push_back({m_Listen, POLLIN, 0});
                // An ended link still gets an entry, so fds[i] matches m_Links[i - 1]; poll
                // ignores negative descriptors.
                for (Link& link : m_Links)
                    fds.push_back({link.fd, short(link.fd >= 0 ? POLLIN : 0), 0});
            }
            // Polls without the lock, so the test's thread can send or drop meanwhile. The timeout
            // bounds how late a stop or a newly added link is noticed.
            if (poll(fds.data(), fds.size(), 10) <= 0)
                continue;
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (fds[0].revents & POLLIN)
            {
                int fd = accept(m_Listen, nullptr, nullptr);
                if (fd >= 0)
                    m_Links.push_back({fd, {}});
            }
            // Bounded by fds, not m_Links: a link accepted just above has no poll result until the
            // next pass.
            for (size_t i = 1; i < fds.size(); ++i)
            {
                Link& link = m_Links[i - 1];
                // The test may have dropped the link during the poll, so its descriptor is
                // compared with the one polled.
                if (link.fd < 0 || link.fd != fds[i].fd || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                unsigned char buffer[4096];
                ssize_t n = recv(link.fd, buffer, sizeof(buffer), 0);
                if (n <= 0)
                {
                    close(link.fd);
                    link.fd = -1;
                    continue;
                }
                link.in.insert(link.in.end(), buffer, buffer + n);
                // One read can hold several frames or only part of one; an incomplete rest stays
                // in link.in for the next read.
                while (link.in.size() >= 4)
                {
                    uint32_t length = (uint32_t(link.in[0]) << 24) | (uint32_t(link.in[1]) << 16) |
                                      (uint32_t(link.in[2]) << 8) | uint32_t(link.in[3]);
                    // Widened before adding: in 32 bits a length of 0xFFFFFFFF plus 4 would wrap
                    // to 3 and pass the check.
                    if (link.in.size() < 4 + size_t(length))
                        break;
                    Bytes message(link.in.begin() + 4, link.in.begin() + 4 + length);
                    link.in.erase(link.in.begin(), link.in.begin() + 4 + length);
                    // Recorded before the reply goes out, so a test that holds the reply also
                    // finds the message in Received.
                    m_Received.push_back({int(i - 1), message});
                    // The handler runs with m_Mutex held, which is not recursive, so it must not
                    // call the server's locking methods such as SendRaw or Received.
                    if (m_Handler)
                        for (const Bytes& reply : m_Handler(int(i - 1), message))
                            WriteAll(link.fd, Frame(reply));
                }
            }
        }
    }

    Handler m_Handler;
    int m_Listen = -1;
    unsigned short m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::mutex m_Mutex;
    std::vector<Link> m_Links;
    std::vector<std::pair<int, Bytes>> m_Received;
    std::thread m_Thread;
};

// A port on 127.0.0.1 that refuses connections: bound, never listening, and
// held so that nothing else takes it meanwhile.
class ClosedPort
{
public:
    ClosedPort()
    {
        m_Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sin;
        memset(&sin, 0, sizeof(sin));
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Socket, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
        socklen_t size = sizeof(sin);
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&sin), &size);
        m_Port = ntohs(sin.sin_port);
    }
    ~ClosedPort() { close(m_Socket); }
    unsigned short Port() const { return m_Port; }

private:
    int m_Socket = -1;
    unsigned short m_Port = 0;
};

// Runs pump until done() holds or about three seconds have passed.
inline bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& pump)
{
    // 600 rounds of 5 ms make the three seconds; time spent in pump and done comes on top.
    for (int i = 0; i < 600; ++i)
    {
        pump();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}
