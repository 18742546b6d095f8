#pragma once
// The networking kit's peer, over TCP.
//
// What it does: outgoing connections only, each a non-blocking TCP
// connection to an IPv4 address; messages travel as frames (uint32 length,
// big-endian, then the message, whose first byte is its identifier). The peer
// itself reports a finished connect as ID_CONNECTION_REQUEST_ACCEPTED (14),
// a connect that failed on every attempt as ID_CONNECTION_ATTEMPT_FAILED
// (15), and a link that dropped as ID_CONNECTION_LOST (20); every other
// packet is a frame the remote sent. A frame the remote sends with 16, 19 or
// 22 announces that it closes the link, so that close is not reported as lost.
//
// What it does not do: it has no thread of its own (all network work happens
// inside Receive, Send and Shutdown, on the caller's thread); it accepts no
// incoming connections (a start-up on a non-zero port fails); it sends no
// passwords; priorities, reliabilities and ordering channels are accepted
// and ignored (a TCP stream is reliable and ordered); no NAT punch-through,
// no UDP, no IPv6. Frames over 16 MiB count as a broken link.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>
#include "Kits/RakNet/RakNetTypes.h"

namespace RakNet
{
class RakPeer;

// A plug-in rides on a peer and sends through it.
class PluginInterface
{
public:
    virtual ~PluginInterface() {}
    virtual void OnAttach(RakPeer* peer) { m_Peer = peer; }
    virtual void OnDetach(RakPeer* peer)
    {
        if (m_Peer == peer)
            m_Peer = nullptr;
    }
    RakPeer* GetPeer() const { return m_Peer; }

protected:
    RakPeer* m_Peer = nullptr;
};

class RakPeer
{
public:
    RakPeer();
    ~RakPeer();
    RakPeer(const RakPeer&) = delete;
    RakPeer& operator=(const RakPeer&) = delete;

    // Thread sleep and priority are accepted for the caller's sake (no thread
    // runs). Each descriptor must ask for port 0. True when started (also
    // when already running).
    bool Startup(unsigned short maxConnections, int threadSleepTimer, const SocketDescriptor* descriptors,
                 unsigned descriptorCount, int threadPriority = -99999);
    // Starts a connection to the dotted address. False when it cannot start
    // (not started, bad address, no free connection, already connected or
    // connecting there); otherwise its outcome arrives later as 14 or 15.
    // Each attempt gets timeBetweenSendConnectionAttemptsMS to complete.
    bool Connect(const char* host, unsigned short remotePort, unsigned connectionSocketIndex = 0,
                 unsigned sendConnectionAttemptCount = 12, unsigned timeBetweenSendConnectionAttemptsMS = 500,
                 unsigned timeoutTime = 0);
    // Sends what is queued for up to blockDuration ms, then closes every
    // connection and drops waiting packets.
    void Shutdown(unsigned blockDuration, unsigned char orderingChannel = 0, PacketPriority priority = LOW_PRIORITY);
    bool IsActive() const { return m_Active; }

    // One frame with the bytes. With broadcast, to every connected remote but
    // the address. False when nothing could be queued.
    bool Send(const char* data, int length, PacketPriority priority, PacketReliability reliability, char orderingChannel,
              const SystemAddress& address, bool broadcast);
    // The next waiting packet or null; give each back with DeallocatePacket.
    Packet* Receive();
    void DeallocatePacket(Packet* packet);

    bool IsConnected(const SystemAddress& address, bool includeInProgress = false,
                     bool includeDisconnecting = false);
    unsigned short NumberOfConnections() const;
    unsigned short GetMaximumNumberOfPeers() const { return m_MaxConnections; }
    // With a notification the remote gets a 19 frame before the link closes.
    void CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification,
                         unsigned char orderingChannel = 0, PacketPriority priority = LOW_PRIORITY);

    // Attaching twice is one attachment. The peer detaches its plug-ins when it goes.
    void AttachPlugin(PluginInterface* plugin);
    void DetachPlugin(PluginInterface* plugin);

    // Kept for the caller; it is never sent.
    void SetIncomingPassword(const char* password, int length);
    int GetIncomingPasswordLength() const { return int(m_IncomingPassword.size()); }

    // The local end of the first connected link (address 0 when none).
    SystemAddress GetInternalID() const;

private:
    struct Connection;
    void Pump();
    void PumpConnecting(Connection& c, int64_t now);
    bool PumpConnected(Connection& c);
    bool Flush(Connection& c);
    bool StartAttempt(Connection& c, int64_t now);
    void QueuePacket(const SystemAddress& from, const unsigned char* data, unsigned length);
    void QueueNotice(const SystemAddress& from, unsigned char id);
    Connection* Find(const SystemAddress& address);
    void CloseSocket(Connection& c);

    bool m_Active = false;
    unsigned short m_MaxConnections = 0;
    std::vector<std::unique_ptr<Connection>> m_Connections;
    std::deque<Packet*> m_Packets;
    std::vector<PluginInterface*> m_Plugins;
    std::vector<char> m_IncomingPassword;
};

// The kit's peer factory.
class RakNetworkFactory
{
public:
    static RakPeer* GetRakPeerInterface();
    static void DestroyRakPeerInterface(RakPeer* peer);
};
} // namespace RakNet
