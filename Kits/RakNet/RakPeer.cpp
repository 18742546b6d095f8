/*
 * Runs outgoing TCP links on non-blocking sockets without a thread of its own. Receive drives the
 * work: it calls Pump, which advances connection attempts, flushes pending output, cuts incoming
 * bytes into frames and queues them as packets, and then it hands out the oldest packet. A frame
 * is a four-byte big-endian length and the payload. Startup must come before Connect and Send, and
 * Receive must be called regularly, or attempts and incoming data stand still. Packets it returns
 * go back through DeallocatePacket.
 */
#include "Kits/RakNet/RakPeer.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace RakNet
{
namespace
{
// The limit holds in both directions: Send refuses a longer message, and PumpConnected ends a link
// that announces one.
const uint32_t kMaxFrameBytes = 16u * 1024u * 1024u;

int64_t NowMs()
{
    // The steady clock does not jump when the system time is changed, so intervals and deadlines
    // measured with it stay correct.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// One outgoing link. fd is -1 while no socket is open, in holds received bytes not yet cut into
// frames, and out holds bytes the socket has not accepted. Nothing here closes fd on destruction,
// so CloseSocket must run before a connection is erased.
struct RakPeer::Connection
{
    enum State
    {
        kConnecting,
        kWaitingRetry,
        kConnected
    };
    int fd = -1;
    SystemAddress address;
    State state = kConnecting;
    unsigned attemptsLeft = 0;
    unsigned attemptIntervalMs = 500;
    int64_t attemptStartMs = 0;
    // Set when the remote itself announces the end of the link; Pump then leaves out
    // ID_CONNECTION_LOST, so the caller is not told twice.
    bool remoteClosing = false;
    // Set when no further attempt can be started; Pump turns it into ID_CONNECTION_ATTEMPT_FAILED
    // and removes the connection.
    bool failed = false;
    std::vector<unsigned char> in;
    std::vector<unsigned char> out;
};

RakPeer::RakPeer() {}

RakPeer::~RakPeer()
{
    Shutdown(0);
    std::vector<PluginInterface*> plugins;
    // Emptying m_Plugins first means that a DetachPlugin call made from within OnDetach finds
    // nothing and cannot disturb this loop.
    plugins.swap(m_Plugins);
    for (PluginInterface* plugin : plugins)
        plugin->OnDetach(this);
}

bool RakPeer::Startup(unsigned short maxConnections, int, const SocketDescriptor* descriptors,
                      unsigned descriptorCount, int)
{
    // A second Startup succeeds but keeps the first connection limit.
    if (m_Active)
        return true;
    if (maxConnections == 0 || descriptors == nullptr || descriptorCount == 0)
        return false;
    for (unsigned i = 0; i < descriptorCount; ++i)
        if (descriptors[i].port != 0)
            return false; // listening is not part of this kit
    m_MaxConnections = maxConnections;
    m_Active = true;
    return true;
}

// Uses up one attempt and closes the socket of the previous one. False means that no attempts are
// left or no socket could be created; true covers both a connect under way and one refused at once
// that waits for its retry.
bool RakPeer::StartAttempt(Connection& c, int64_t now)
{
    CloseSocket(c);
    if (c.attemptsLeft == 0)
        return false;
    --c.attemptsLeft;
    c.attemptStartMs = now;
    c.state = Connection::kConnecting;
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c.fd < 0)
        return false;
    int one = 1;
    setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    sockaddr_in sin;
    memset(&sin, 0, sizeof(sin));
    sin.sin_family = AF_INET;
    sin.sin_port = htons(c.address.port);
    sin.sin_addr.s_addr = c.address.binaryAddress;
    // A non-blocking connect usually reports EINPROGRESS. PumpConnecting sees the outcome later,
    // and an immediate success takes the same path.
    if (connect(c.fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == 0 || errno == EINPROGRESS)
        return true;
    // Refused at once: this attempt is used up; the next one waits its turn.
    CloseSocket(c);
    c.state = Connection::kWaitingRetry;
    return true;
}

bool RakPeer::Connect(const char* host, unsigned short remotePort, unsigned, unsigned attempts, unsigned intervalMs,
                      unsigned)
{
    if (!m_Active || host == nullptr)
        return false;
    SystemAddress address;
    // Only dotted text is accepted, so a host name has to go through DomainNameToIP first.
    if (!address.SetBinaryAddress(host))
        return false;
    address.port = remotePort;
    // Links still connecting or waiting for a retry are in m_Connections too, so they count
    // towards the limit and block a second Connect to the same address.
    if (Find(address) != nullptr || m_Connections.size() >= m_MaxConnections)
        return false;
    auto c = std::make_unique<Connection>();
    c->address = address;
    c->address.systemIndex = uint16_t(m_Connections.size());
    c->attemptsLeft = attempts == 0 ? 1 : attempts;
    c->attemptIntervalMs = intervalMs == 0 ? 500 : intervalMs;
    if (!StartAttempt(*c, NowMs()))
        return false;
    m_Connections.push_back(std::move(c));
    return true;
}

void RakPeer::CloseSocket(Connection& c)
{
    if (c.fd >= 0)
        close(c.fd);
    c.fd = -1;
}

RakPeer::Connection* RakPeer::Find(const SystemAddress& address)
{
    for (auto& c : m_Connections)
        if (c->address == address)
            return c.get();
    return nullptr;
}

void RakPeer::QueuePacket(const SystemAddress& from, const unsigned char* data, unsigned length)
{
    Packet* packet = new Packet;
    packet->systemAddress = from;
    packet->length = length;
    packet->data = new unsigned char[length > 0 ? length : 1];
    if (length > 0)
        memcpy(packet->data, data, length);
    m_Packets.push_back(packet);
}

void RakPeer::QueueNotice(const SystemAddress& from, unsigned char id)
{
    QueuePacket(from, &id, 1);
}

void RakPeer::PumpConnecting(Connection& c, int64_t now)
{
    if (c.state == Connection::kConnecting && c.fd >= 0)
    {
        pollfd p = {c.fd, POLLOUT, 0};
        // The zero timeout makes this a check, not a wait. A failed connect also makes poll return
        // a positive count, so SO_ERROR has to tell success from failure.
        if (poll(&p, 1, 0) > 0)
        {
            int error = 0;
            socklen_t size = sizeof(error);
            if (getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            {
                c.state = Connection::kConnected;
                QueueNotice(c.address, ID_CONNECTION_REQUEST_ACCEPTED);
                return;
            }
            CloseSocket(c);
            c.state = Connection::kWaitingRetry;
        }
    }
    // An attempt that has had its time, or failed, makes way for the next one.
    if (now - c.attemptStartMs < int64_t(c.attemptIntervalMs))
        return;
    // The interval runs from the start of an attempt, not from its failure. With 3 attempts and
    // 500 ms, tries start at about 0, 500 and 1000 ms, and failure is reported at about 1500 ms,
    // even if each try was refused at once.
    if (!StartAttempt(c, now))
        c.failed = true;
}

// True means the link is still usable, not that everything was sent; callers that need the buffer
// drained must check c.out. False is returned only when send fails for good.
bool RakPeer::Flush(Connection& c)
{
    while (!c.out.empty())
    {
        // MSG_NOSIGNAL turns a write to a closed link into an error; otherwise SIGPIPE could end
        // the process.
        ssize_t sent = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (sent > 0)
        {
            // send may accept just part of the buffer, so only that part is removed and the rest
            // keeps its order.
            c.out.erase(c.out.begin(), c.out.begin() + sent);
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return true;
        return false;
    }
    return true;
}

// False when the link has ended.
bool RakPeer::PumpConnected(Connection& c)
{
    if (!Flush(c))
        return false;
    unsigned char buffer[16384];
    bool ended = false;
    for (;;)
    {
        ssize_t got = recv(c.fd, buffer, sizeof(buffer), 0);
        if (got > 0)
        {
            // TCP keeps no message boundaries: one recv may bring half a frame or several, so
            // bytes are collected here before they are cut.
            c.in.insert(c.in.end(), buffer, buffer + got);
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        // End of stream or error: the frames that did arrive still count.
        ended = true;
        break;
    }
    size_t offset = 0;
    bool broken = false;
    // Takes out each complete frame. With 00 00 00 02 4B 01 00 00 buffered, the length is 2, the
    // payload is 4B 01 and offset becomes 6; the two bytes left are too few for a length and wait
    // for the next pump.
    while (c.in.size() - offset >= 4)
    {
        const unsigned char* h = c.in.data() + offset;
        uint32_t length = (uint32_t(h[0]) << 24) | (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | uint32_t(h[3]);
        // A zero length would leave no identifier byte to read at payload[0]. After a bad length
        // the next frame's start is unknown, so the link is given up.
        if (length == 0 || length > kMaxFrameBytes)
        {
            broken = true;
            break;
        }
        if (c.in.size() - offset - 4 < length)
            break;
        const unsigned char* payload = h + 4;
        // The payload is copied here, before the erase below invalidates pointers into c.in.
        QueuePacket(c.address, payload, length);
        if (payload[0] == ID_ALREADY_CONNECTED || payload[0] == ID_DISCONNECTION_NOTIFICATION ||
            payload[0] == ID_CONNECTION_BANNED)
            c.remoteClosing = true;
        offset += 4 + length;
    }
    // One erase after the loop shifts the remaining bytes once instead of once per frame.
    c.in.erase(c.in.begin(), c.in.begin() + offset);
    return !broken && !ended;
}

void RakPeer::Pump()
{
    int64_t now = NowMs();
    // The index advances only when the connection is kept, because an erase moves the next one
    // into the same position.
    for (size_t i = 0; i < m_Connections.size();)
    {
        Connection& c = *m_Connections[i];
        bool keep = true;
        if (c.state != Connection::kConnected)
        {
            PumpConnecting(c, now);
            if (c.failed)
            {
                QueueNotice(c.address, ID_CONNECTION_ATTEMPT_FAILED);
                keep = false;
            }
        }
        // This is a separate test, not an else, so a link accepted just above is served in the
        // same pass. Its accepted notice is already queued, ahead of any data.
        if (keep && c.state == Connection::kConnected && !PumpConnected(c))
        {
            if (!c.remoteClosing)
                QueueNotice(c.address, ID_CONNECTION_LOST);
            keep = false;
        }
        if (keep)
            ++i;
        else
        {
            CloseSocket(c);
            m_Connections.erase(m_Connections.begin() + long(i));
        }
    }
}

Packet* RakPeer::Receive()
{
    // Pumping first lets this call return a packet that has only just arrived. One packet comes
    // out per call, so callers repeat until they get null.
    if (m_Active)
        Pump();
    if (m_Packets.empty())
        return nullptr;
    Packet* packet = m_Packets.front();
    m_Packets.pop_front();
    return packet;
}

void RakPeer::DeallocatePacket(Packet* packet)
{
    if (packet == nullptr)
        return;
    delete[] packet->data;
    delete packet;
}

bool RakPeer::Send(const char* data, int length, PacketPriority, PacketReliability, char, const SystemAddress& address,
                   bool broadcast)
{
    if (!m_Active || data == nullptr || length <= 0 || uint32_t(length) > kMaxFrameBytes)
        return false;
    unsigned char header[4] = {uint8_t(uint32_t(length) >> 24), uint8_t(uint32_t(length) >> 16),
                               uint8_t(uint32_t(length) >> 8), uint8_t(length)};
    bool queued = false;
    for (auto& c : m_Connections)
    {
        if (c->state != Connection::kConnected)
            continue;
        // broadcast reverses the meaning of address: with it, that address is left out and the
        // other connected links get the message; without it, only that address does.
        if (broadcast ? c->address == address : c->address != address)
            continue;
        // Length and payload are appended together behind older output, so frames stay whole and
        // in order.
        c->out.insert(c->out.end(), header, header + 4);
        c->out.insert(c->out.end(), data, data + length);
        Flush(*c);
        // True therefore means that the message was buffered for at least one link, not that it
        // was delivered.
        queued = true;
    }
    return queued;
}

void RakPeer::Shutdown(unsigned blockDuration, unsigned char, PacketPriority)
{
    // The time is one budget shared by all connections. With 0, as the destructor passes, each
    // connected link that has pending output still gets one Flush, because the loop tests the
    // clock last.
    int64_t until = NowMs() + blockDuration;
    for (auto& c : m_Connections)
    {
        if (c->state != Connection::kConnected)
            continue;
        while (!c->out.empty() && Flush(*c) && NowMs() < until)
        {
            // Waiting up to 10 ms for the socket to accept more keeps the loop from spinning.
            pollfd p = {c->fd, POLLOUT, 0};
            poll(&p, 1, 10);
        }
    }
    for (auto& c : m_Connections)
        CloseSocket(*c);
    m_Connections.clear();
    // Packets still queued are freed here; those already handed out by Receive remain the caller's
    // to return.
    for (Packet* packet : m_Packets)
        DeallocatePacket(packet);
    m_Packets.clear();
    m_Active = false;
}

bool RakPeer::IsConnected(const SystemAddress& address, bool includeInProgress, bool)
{
    Connection* c = Find(address);
    if (c == nullptr)
        return false;
    // A connection that exists but is not connected is either connecting or waiting for a retry.
    return c->state == Connection::kConnected || includeInProgress;
}

unsigned short RakPeer::NumberOfConnections() const
{
    unsigned short count = 0;
    for (const auto& c : m_Connections)
        if (c->state == Connection::kConnected)
            ++count;
    return count;
}

void RakPeer::CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification, unsigned char,
                              PacketPriority)
{
    for (size_t i = 0; i < m_Connections.size(); ++i)
    {
        Connection& c = *m_Connections[i];
        if (c.address != target)
            continue;
        if (sendDisconnectionNotification && c.state == Connection::kConnected)
        {
            // A complete frame: length 1, then the identifier. It is queued behind older output
            // and given about 100 ms to leave.
            unsigned char frame[5] = {0, 0, 0, 1, ID_DISCONNECTION_NOTIFICATION};
            c.out.insert(c.out.end(), frame, frame + 5);
            int64_t until = NowMs() + 100;
            while (!c.out.empty() && Flush(c) && NowMs() < until)
            {
                pollfd p = {c.fd, POLLOUT, 0};
                poll(&p, 1, 10);
            }
        }
        CloseSocket(c);
        // Erasing here bypasses Pump, so no ID_CONNECTION_LOST is queued for a link closed
        // locally. c is invalid after this, hence the immediate return.
        m_Connections.erase(m_Connections.begin() + long(i));
        return;
    }
}

void RakPeer::AttachPlugin(PluginInterface* plugin)
{
    if (plugin == nullptr || std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
        return;
    // Leaving the old peer first means its OnDetach runs before OnAttach is called here.
    if (plugin->GetPeer() != nullptr && plugin->GetPeer() != this)
        plugin->GetPeer()->DetachPlugin(plugin);
    m_Plugins.push_back(plugin);
    plugin->OnAttach(this);
}

void RakPeer::DetachPlugin(PluginInterface* plugin)
{
    auto it = std::find(m_Plugins.begin(), m_Plugins.end(), plugin);
    if (it == m_Plugins.end())
        return;
    // The entry is removed before OnDetach, so a nested DetachPlugin for the same plug-in returns
    // at once.
    m_Plugins.erase(it);
    plugin->OnDetach(this);
}

void RakPeer::SetIncomingPassword(const char* password, int length)
{
    m_IncomingPassword.assign(password, password + (password && length > 0 ? length : 0));
}

SystemAddress RakPeer::GetInternalID() const
{
    for (const auto& c : m_Connections)
    {
        if (c->state != Connection::kConnected)
            continue;
        sockaddr_in sin;
        socklen_t size = sizeof(sin);
        // Reports the local end of the first connected link; ntohs brings the port into host
        // order, as SystemAddress keeps it. Without such a link the result is the zero address.
        if (getsockname(c->fd, reinterpret_cast<sockaddr*>(&sin), &size) == 0)
            return SystemAddress(sin.sin_addr.s_addr, ntohs(sin.sin_port));
    }
    return SystemAddress();
}

RakPeer* RakNetworkFactory::GetRakPeerInterface()
{
    // The caller owns the peer and gives it back through DestroyRakPeerInterface.
    return new RakPeer;
}

void RakNetworkFactory::DestroyRakPeerInterface(RakPeer* peer)
{
    // The destructor closes the sockets, frees queued packets and detaches the plug-ins; a null
    // peer is accepted.
    delete peer;
}
} // namespace RakNet
