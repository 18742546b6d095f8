/*
 * Registers a running game host with a master server and fetches that server's host list, over two
 * peers: the network manager's peer carries registrations and m_QueryPeer carries queries. A
 * request that must connect first sets a pending flag, and the connection-accepted packet repeats
 * it from the stored fields. FrameUpdate sends periodic host updates and hands the query peer's
 * packets to ProcessPacket. Both paths share m_GameType and m_MasterServerAddress, which is
 * resolved on first need and replaced by a redirect. Results go out as messages with an integer
 * code.
 */
#include "Runtime/MasterServer/MasterServerInterface.h"
#include <arpa/inet.h>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"

using RakNet::Packet;
using RakNet::SystemAddress;
using DataStructures::Table;

RAROD_IMPLEMENT_CLASS(MasterServerInterface, false)

namespace
{
// When set, this replaces time() as the source of seconds for the intervals below.
int (*g_Clock)() = nullptr;
char g_DefaultHost[256] = "localhost";

const char kResolveError[] = "Cannot resolve master server address, you must be connected to the internet before "
                             "using it or set the address to something accessible to you.";
const char kMalformedHostList[] = "Received malformed data in the host list from the master server\n";

int Now()
{
    return g_Clock ? g_Clock() : int(time(nullptr));
}

// Without a network manager the level is 0, which lets errors through and drops info and verbose
// text.
int NetworkDebugLevel()
{
    MasterServerNetworkManager* manager = GetMasterServerNetworkManager();
    return manager ? manager->GetDebugLevel() : 0;
}

void NetworkLogV(int level, unsigned int mode, const char* format, va_list args)
{
    // The filter comes before the formatting, so a dropped message costs no string work. Callers
    // pass 0 for errors, 1 for info and 2 for verbose text.
    if (NetworkDebugLevel() < level)
        return;
    std::string text = FormatStringV(format, args);
    EmitLogMessage(text.c_str(), 0, "", __LINE__, mode, 0, 0);
}

// A number cell as an int; empty, non-finite or out-of-range values give 0.
int CellInt(const Table::Cell& cell)
{
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined in C++. 2147483647.0 still converts, while 2147483648.0 gives 0.
    if (cell.isEmpty || !std::isfinite(cell.i) || cell.i > 2147483647.0 || cell.i < -2147483648.0)
        return 0;
    return int(cell.i);
}

bool CellHasText(const Table::Cell& cell)
{
    // Both tests are needed before a caller may read cell.c as a string.
    return !cell.isEmpty && cell.c != nullptr;
}

uint32_t ReadBigEndian32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift, so a high first byte cannot run into the
    // sign bit of an int. Bytes 0, 0, 1, 2 give 258. The caller must have checked that four bytes
    // are there.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void SetCellName(RakNet::DatabaseCellUpdate& cell, const char* name, Table::ColumnType type)
{
    // strncpy writes no terminator when the name fills the buffer, so the last byte is set by
    // hand.
    strncpy(cell.columnName, name, sizeof(cell.columnName) - 1);
    cell.columnName[sizeof(cell.columnName) - 1] = 0;
    cell.columnType = type;
}

bool NumberDiffers(const RakNet::DatabaseCellUpdate& cell, int value)
{
    // An empty cell counts as different even when the value is 0, so a column that was never
    // filled is reported as a change.
    return cell.cellValue.isEmpty || cell.cellValue.i != double(value);
}

bool TextDiffers(const RakNet::DatabaseCellUpdate& cell, const EngineString& value)
{
    return !CellHasText(cell.cellValue) || value != cell.cellValue.c;
}
} // namespace

void MasterServerInterface::SetClock(int (*clock)())
{
    g_Clock = clock;
}

const char* GetDefaultMasterServerHost()
{
    return g_DefaultHost;
}

void SetDefaultMasterServerHost(const char* host)
{
    // A null host is stored as an empty name, and a name longer than 255 characters is cut to fit.
    strncpy(g_DefaultHost, host ? host : "", sizeof(g_DefaultHost) - 1);
    g_DefaultHost[sizeof(g_DefaultHost) - 1] = 0;
}

MasterServerNetworkManager* GetMasterServerNetworkManager()
{
    // An empty slot and a manager of another type both give null, so callers must test the result.
    return dynamic_cast<MasterServerNetworkManager*>(GetManagerSlotOrNull(kNetworkManager));
}

MasterServerInterface* GetMasterServerInterface()
{
    return dynamic_cast<MasterServerInterface*>(GetManagerSlotOrNull(kMasterServerInterface));
}

void MasterServerFrameUpdate()
{
    if (MasterServerInterface* ms = GetMasterServerInterface())
        ms->FrameUpdate();
}

void MasterServerResetOnQuit()
{
    if (MasterServerInterface* ms = GetMasterServerInterface())
        ms->ResetOnQuit();
}

void NetworkLogError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    NetworkLogV(0, kLogModeError, format, args);
    va_end(args);
}

void NetworkLogInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    NetworkLogV(1, kLogModeLog, format, args);
    va_end(args);
}

void NetworkLogVerbose(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    NetworkLogV(2, kLogModeLog, format, args);
    va_end(args);
}

void SendMasterServerMessage(const EngineMessage& message, int code)
{
    MessageData data(kMessageParameterInt, code);
    BroadcastMessageToActiveGameObjects(message, data);
}

void ResolveMasterServerAddress(SystemAddress& address, const char* defaultHost, const char* errorText)
{
    // Zero marks an address that is not resolved yet. One already set is kept, so the default host
    // does not replace a redirect's target; ResetOnQuit puts the zero back and so forces a new
    // lookup.
    if (address.binaryAddress != 0)
        return;
    // Room for the longest dotted IPv4 text: 12 digits, 3 dots and the terminator.
    char dotted[16];
    if (RakNet::DomainNameToIP(defaultHost, dotted) && address.SetBinaryAddress(dotted))
        return;
    // The failure is only logged here; callers learn of it by testing binaryAddress again.
    ErrorString(errorText);
}

int GetInternalIPv4Addresses(char addresses[10][16])
{
    // Zeroing gives the bytes behind each terminator a fixed value, which matters because
    // RefreshHostCells compares whole 16-byte slots with memcmp.
    memset(addresses, 0, 10 * 16);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        perror("Error getting interface addresses");
        return 0;
    }
    int count = 0;
    for (ifaddrs* i = list; i != nullptr && count < 10; i = i->ifa_next)
    {
        // An interface can be listed without an address, so the pointer is tested before the
        // family is read.
        if (i->ifa_addr == nullptr || (i->ifa_flags & IFF_UP) == 0 || i->ifa_addr->sa_family != AF_INET)
            continue;
        const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (inet_ntop(AF_INET, &sin->sin_addr, addresses[count], 16) == nullptr)
        {
            ConsolePrintf("%s: inet_ntop failed!\n", i->ifa_name);
            memset(addresses[count], 0, 16);
            continue;
        }
        // Other machines cannot reach this host through its loopback address. The slot is wiped
        // and count stays put, so the next address reuses it: loopback followed by one LAN address
        // gives a count of 1, with the LAN address in slot 0.
        if (strcmp(addresses[count], "127.0.0.1") == 0)
        {
            memset(addresses[count], 0, 16);
            continue;
        }
        ++count;
    }
    freeifaddrs(list);
    return count;
}

// ---------------------------------------------------------------------------

MasterServerInterface::MasterServerInterface(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_QueryPeer(RakNet::RakNetworkFactory::GetRakPeerInterface()),
      m_RegistrationClient(RAROD_NEW(RakNet::LightweightDatabaseClient, kMemNetwork)), m_RegistrationPending(false),
      m_QueryPending(false), m_HostList(), m_HostIdentifier(-1), m_Registered(false), m_LastRegistrationTime(0),
      m_MasterServerAddress(0, kDefaultPort), m_RequestHeader{2, 0, 0}, m_UpdateRate(kDefaultUpdateRate),
      m_DedicatedServer(false), m_LastQueryTime(Now())
{
    m_QueryClient.SetRequestHeader(m_RequestHeader, 3);
    m_RegistrationClient->SetRequestHeader(m_RequestHeader, 3);
    // RefreshHostCells fills the values by these same indexes, so a column added or moved here
    // must be changed there as well. The address column is binary because it holds a block of
    // 16-byte slots.
    SetCellName(m_HostCells[0], "NAT", Table::NUMERIC);
    SetCellName(m_HostCells[1], "Game name", Table::STRING);
    SetCellName(m_HostCells[2], "Connected players", Table::NUMERIC);
    SetCellName(m_HostCells[3], "Player limit", Table::NUMERIC);
    SetCellName(m_HostCells[4], "Password protected", Table::NUMERIC);
    SetCellName(m_HostCells[5], "IP address", Table::BINARY);
    SetCellName(m_HostCells[6], "Port", Table::NUMERIC);
    SetCellName(m_HostCells[7], "Comment", Table::STRING);
}

MasterServerInterface::~MasterServerInterface()
{
    // The label must match the one the client was allocated with. m_QueryClient is a member and
    // outlives this body, so it still exists while the peer it may be attached to is destroyed.
    RAROD_DELETE(m_RegistrationClient, kMemNetwork);
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(m_QueryPeer);
}

void MasterServerInterface::DeclareClass()
{
    SetClassCallbacks(CLASS_MasterServerInterface, &RegisterClassMasterServerInterface, nullptr, nullptr, nullptr);
}

void RegisterClassMasterServerInterface()
{
    MasterServerInterface::RegisterClass();
}

void MasterServerInterface::ResetOnQuit()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(100);
    m_HostList.clear();
    // An address of 0 makes the next request look up the default host again.
    m_MasterServerAddress = SystemAddress(0, kDefaultPort);
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_RegistrationPending = false;
    m_QueryPending = false;
    m_Registered = false;
    // With -1, SendHostUpdate sends its row without an identifier until the master server assigns
    // a new one.
    m_HostIdentifier = -1;
    m_UpdateRate = kDefaultUpdateRate;
    m_DedicatedServer = false;
}

// True means the registration can be sent now. False means either a logged failure or a connect
// that has just started; in the second case m_RegistrationPending is set and ProcessPacket calls
// RegisterHostNow once the link is up. Callers therefore just return on false.
bool MasterServerInterface::EnsureRegistrationConnection(MasterServerNetworkManager& manager)
{
    ResolveMasterServerAddress(m_MasterServerAddress, GetDefaultMasterServerHost(), kResolveError);
    if (m_MasterServerAddress.binaryAddress == 0)
        return false; // logged; the next call tries again
    RakNet::RakPeer* peer = manager.GetPeer();
    if (peer != nullptr && peer->IsConnected(m_MasterServerAddress) && peer->IsActive())
        return true;
    std::string host = m_MasterServerAddress.ToString(false);
    if (peer == nullptr || !peer->Connect(host.c_str(), m_MasterServerAddress.port, 0, 12, 500, 0))
    {
        ErrorString("Internal error while attempting to connect to master server\n");
        SendMasterServerMessage(kFailedToConnectToMasterServer, -5);
        return false;
    }
    NetworkLogInfo("Attempting to connect to master server at %s:%d", host.c_str(), int(m_MasterServerAddress.port));
    // While this is set, RegisterHost ignores new calls and FrameUpdate sends no host updates, so
    // a second connect is not started from there.
    m_RegistrationPending = true;
    return false;
}

void MasterServerInterface::RegisterHost(const EngineString& gameType, const EngineString& gameName,
                                         const EngineString& comment)
{
    // Limits registrations to one every two seconds. After one at second 100, a call at 101 is
    // dropped (100 > 99) and a call at 102 goes through (100 > 100 is false).
    if (m_RegistrationPending || m_LastRegistrationTime > Now() - 2)
        return;
    RegisterHostNow(gameType, gameName, comment);
}

// Does the registration without the time limit and pending test of RegisterHost, so ProcessPacket
// can use it right after a connect. A failed check sends kMasterServerEvent with 0 for the game
// type, 1 for the name and 2 for a host that is not running.
void MasterServerInterface::RegisterHostNow(const EngineString& gameType, const EngineString& gameName,
                                            const EngineString& comment)
{
    int now = Now();
    if (gameType.empty())
    {
        ErrorString("Empty game type given during host registration, aborting");
        SendMasterServerMessage(kMasterServerEvent, 0);
        return;
    }
    if (gameName.empty())
    {
        ErrorString("Empty game name given during host registration, aborting");
        SendMasterServerMessage(kMasterServerEvent, 1);
        return;
    }
    MasterServerNetworkManager* manager = GetMasterServerNetworkManager();
    if (manager == nullptr || manager->GetPeer() == nullptr || manager->GetServerPort() == 0)
    {
        ErrorString("It's not possible to register a host until it is running.");
        SendMasterServerMessage(kMasterServerEvent, 2);
        return;
    }
    // Copies first: the arguments may be these very fields (on reconnection).
    EngineString type(gameType), name(gameName), text(comment);
    // Stored before the connection is tested, because the retry after a connect reads the
    // registration back from these fields.
    m_GameType = type;
    m_GameName = name;
    m_Comment = text;
    // Attached before any connect starts, so the client is already on this peer when the link
    // comes up.
    manager->GetPeer()->AttachPlugin(m_RegistrationClient);
    if (!EnsureRegistrationConnection(*manager))
        return;

    // The result is not tested: a registration is sent even when no cell changed, as after a
    // reconnection, when the server may no longer hold the row.
    RefreshHostCells(m_GameName, m_Comment);
    m_LastRegistrationTime = now;
    m_RegistrationClient->UpdateRow(m_GameType.c_str(), RakNet::RUM_UPDATE_OR_ADD_ROW, false, 0, m_HostCells,
                                    kHostCellCount, m_MasterServerAddress, false);
    NetworkLogVerbose("Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, "
                      "%d, %s, \"%s\"",
                      CellInt(m_HostCells[0].cellValue) ? "" : "non-", m_GameName.c_str(),
                      CellInt(m_HostCells[2].cellValue), CellInt(m_HostCells[3].cellValue),
                      CellInt(m_HostCells[4].cellValue) ? "password protected" : "not password protected",
                      m_Comment.c_str());
    m_Registered = true;
}

void MasterServerInterface::SendHostUpdate()
{
    MasterServerNetworkManager* manager = GetMasterServerNetworkManager();
    if (manager == nullptr)
        return;
    if (!EnsureRegistrationConnection(*manager))
        return;
    // With nothing changed, no row is sent and m_LastRegistrationTime stays as it was. At a rate
    // of 60 and a last send at 100, FrameUpdate calls this on every pass from 161 on, so the next
    // change goes out at once.
    if (!RefreshHostCells(m_GameName, m_Comment))
        return;
    m_LastRegistrationTime = Now();
    // The identifier arrives in message 200. Until then the row goes out without one; afterwards
    // it names the existing row, so a new player count updates that row.
    if (m_HostIdentifier == -1)
    {
        m_RegistrationClient->UpdateRow(m_GameType.c_str(), RakNet::RUM_UPDATE_OR_ADD_ROW, false, 0, m_HostCells,
                                        kHostCellCount, m_MasterServerAddress, false);
        NetworkLogInfo("Sent new host update to master server");
    }
    else
    {
        m_RegistrationClient->UpdateRow(m_GameType.c_str(), RakNet::RUM_UPDATE_OR_ADD_ROW, true,
                                        unsigned(m_HostIdentifier), m_HostCells, kHostCellCount,
                                        m_MasterServerAddress, false);
        NetworkLogInfo("Sent host update to master server with identifier %d", m_HostIdentifier);
    }
    // A lost connection or a redirect clears this flag, and FrameUpdate sends periodic updates
    // only while it is set.
    m_Registered = true;
}

// Gathers the host's current values and compares them with the cells from the last refresh. The
// cells are rewritten, and true returned, only when at least one differs; false means no change or
// no network manager.
bool MasterServerInterface::RefreshHostCells(const EngineString& gameName, const EngineString& comment)
{
    MasterServerNetworkManager* manager = GetMasterServerNetworkManager();
    if (manager == nullptr)
        return false;
    char addresses[10][16];
    int count = GetInternalIPv4Addresses(addresses);
    if (count == 0)
        ErrorString("Could not retrieve internal IP address. Host registration failed.");
    const char* block = &addresses[0][0];
    // Only the filled slots count: two addresses give a block of 32 bytes.
    int blockSize = count * 16;

    RakNet::RakPeer* peer = manager->GetPeer();
    // A host that is not dedicated also plays, so it adds one to both numbers: 3 connections out
    // of 7 are listed as 4 of 8, and a dedicated server lists 3 of 7.
    int extra = m_DedicatedServer ? 0 : 1;
    int nat = manager->UsesNAT() ? 1 : 0;
    int players = manager->GetConnectionCount() + extra;
    int limit = manager->GetMaxConnections() + extra;
    int password = (peer != nullptr && peer->GetIncomingPasswordLength() > 0) ? 1 : 0;
    int port = manager->GetServerPort();

    const Table::Cell& address = m_HostCells[5].cellValue;
    // The lengths are compared before memcmp runs, so it does not read past the end of a shorter
    // stored block.
    bool addressDiffers = address.isEmpty || address.BinaryLength() != blockSize ||
                          (blockSize > 0 && (address.c == nullptr || memcmp(address.c, block, size_t(blockSize)) != 0));
    bool changed = NumberDiffers(m_HostCells[0], nat) || TextDiffers(m_HostCells[1], gameName) ||
                   NumberDiffers(m_HostCells[2], players) || NumberDiffers(m_HostCells[3], limit) ||
                   NumberDiffers(m_HostCells[4], password) || addressDiffers || NumberDiffers(m_HostCells[6], port) ||
                   TextDiffers(m_HostCells[7], comment);
    if (!changed)
        return false;
    m_HostCells[0].cellValue.Set(double(nat));
    m_HostCells[1].cellValue.Set(gameName.c_str());
    m_HostCells[2].cellValue.Set(double(players));
    m_HostCells[3].cellValue.Set(double(limit));
    m_HostCells[4].cellValue.Set(double(password));
    m_HostCells[5].cellValue.Set(block, blockSize);
    m_HostCells[6].cellValue.Set(double(port));
    m_HostCells[7].cellValue.Set(comment.c_str());
    return true;
}

void MasterServerInterface::SendQuery()
{
    // The game type serves as the table name. m_GameType and m_MasterServerAddress must both be
    // set before this call.
    m_QueryClient.QueryTable(m_GameType.c_str(), nullptr, 0, nullptr, 0, m_MasterServerAddress, false);
}

void MasterServerInterface::QueryHostList(const EngineString& gameType)
{
    // Set ahead of every early return, so even a call that is dropped while another query waits
    // restarts the idle time FrameUpdate measures.
    m_LastQueryTime = Now();
    if (m_QueryPending)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    // Copied first because ProcessPacket and ProcessRedirect pass m_GameType itself.
    EngineString type(gameType);
    m_GameType = type;
    ResolveMasterServerAddress(m_MasterServerAddress, GetDefaultMasterServerHost(), kResolveError);
    if (m_MasterServerAddress.binaryAddress == 0)
        return; // logged; the next query tries again
    if (m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_MasterServerAddress))
    {
        SendQuery();
        return;
    }
    // Port 0 lets the system pick a free local port. The peer is started with room for one
    // connection, the master server's.
    RakNet::SocketDescriptor descriptor(0, nullptr);
    if (!m_QueryPeer->Startup(1, 30, &descriptor, 1, -99999))
        SendMasterServerMessage(kFailedToConnectToMasterServer, -2);
    m_QueryPeer->AttachPlugin(&m_QueryClient);
    std::string host = m_MasterServerAddress.ToString(false);
    if (!m_QueryPeer->Connect(host.c_str(), m_MasterServerAddress.port, 0, 12, 500, 0))
    {
        if (m_QueryPeer->NumberOfConnections() < m_QueryPeer->GetMaximumNumberOfPeers())
        {
            ErrorString("Internal error while attempting to connect to master server.");
            SendMasterServerMessage(kFailedToConnectToMasterServer, -3);
        }
        else
            ErrorString("Internal error while connecting to master server. Too many connected peers.");
        // Nothing will answer a connect that never started: no query waits for it.
        return;
    }
    // The connection-accepted packet clears this and calls QueryHostList again, which then finds
    // the link up and sends the query.
    m_QueryPending = true;
}

void MasterServerInterface::FrameUpdate()
{
    if (m_QueryPeer == nullptr)
        return;
    int now = Now();
    // A rate of 0 or less turns periodic updates off, and a game name shorter than two characters
    // is not updated. A pending registration is left alone because its own connect ends in
    // RegisterHostNow.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastRegistrationTime > m_UpdateRate && m_GameName.size() >= 2 &&
        !m_RegistrationPending)
        SendHostUpdate();
    // This return comes after the host update, so a registered host keeps its row current even
    // when the query peer was never started.
    if (!m_QueryPeer->IsActive())
        return;
    // Closes an idle query link, unless this process is registered or registering. After a last
    // query at second 100 the peer shuts down at 121, and the next QueryHostList starts it again.
    if (!m_Registered && !m_RegistrationPending && now - m_LastQueryTime > 20)
        m_QueryPeer->Shutdown(50);
    while (Packet* packet = m_QueryPeer->Receive())
    {
        // The packet is released right after this call, so ProcessPacket must copy whatever it
        // keeps.
        ProcessPacket(packet);
        m_QueryPeer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::ReportMalformed(const Packet* packet)
{
    ErrorStringMsg("Malformed message from master server (%s) %d", packet->systemAddress.ToString().c_str(),
                   int(packet->data[0]));
}

void MasterServerInterface::ProcessPacket(const Packet* packet)
{
    // The first byte is the message number, so an empty packet cannot be handled at all.
    if (packet == nullptr || packet->data == nullptr || packet->length == 0)
        return;
    std::string from = packet->systemAddress.ToString();
    // Only the master server may steer this client.
    if (packet->systemAddress != m_MasterServerAddress)
    {
        // After a redirect this also drops late packets from the previous master server.
        ErrorStringMsg("Ignored message %d from %s, which is not the master server", int(packet->data[0]),
                       from.c_str());
        return;
    }
    const unsigned char* data = packet->data;
    switch (data[0])
    {
    case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
    {
        NetworkLogInfo("Connected to master server at %s", from.c_str());
        // Both peers report here: each waiting step goes on once its own
        // peer's link is up, and waits for that peer's report otherwise.
        MasterServerNetworkManager* manager = GetMasterServerNetworkManager();
        RakNet::RakPeer* serverPeer = manager ? manager->GetPeer() : nullptr;
        if (m_RegistrationPending && serverPeer != nullptr && serverPeer->IsConnected(m_MasterServerAddress))
        {
            // Cleared before the call because RegisterHostNow may have to connect again and set it
            // anew; clearing it afterwards would lose that.
            m_RegistrationPending = false;
            // The registration asked for before the link was up; a reconnection
            // or redirect right after registering must not fall to the
            // two-second limit, or the host would vanish from the list.
            RegisterHostNow(m_GameType, m_GameName, m_Comment);
        }
        if (m_QueryPending && m_QueryPeer->IsConnected(m_MasterServerAddress))
        {
            // QueryHostList returns at once while this is set, so it must be cleared first.
            m_QueryPending = false;
            QueryHostList(m_GameType);
        }
        break;
    }
    case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
        ErrorStringMsg("Failed to connect to master server at %s", from.c_str());
        SendMasterServerMessage(kFailedToConnectToMasterServer, 15);
        // Lets RegisterHost try again. With m_Registered off as well, FrameUpdate sends no updates
        // until a new registration has gone out.
        m_RegistrationPending = false;
        m_Registered = false;
        // When the failed attempt was the query's, the next query may start.
        if (!m_QueryPeer->IsConnected(m_MasterServerAddress, true))
            m_QueryPending = false;
        break;
    case RakNet::ID_ALREADY_CONNECTED:
        NetworkLogError("Already connected to the master server, the server probably hasn't cleaned up because of an "
                        "abrupt disconnection.");
        SendMasterServerMessage(kFailedToConnectToMasterServer, 16);
        m_QueryPending = false;
        break;
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
        NetworkLogInfo("Disconnected from master server");
        SendMasterServerMessage(kDisconnectedFromMasterServer, 19);
        m_QueryPending = false;
        break;
    case RakNet::ID_CONNECTION_LOST:
    {
        MasterServerNetworkManager* manager = GetMasterServerNetworkManager();
        if (manager != nullptr && manager->IsServer())
        {
            NetworkLogInfo("Lost connection to master server, reconnecting and resending host info");
            m_RegistrationPending = false;
            m_Registered = false;
            // With the link down this normally starts a connect and sets m_RegistrationPending
            // again; the accepted packet then sends the whole registration.
            SendHostUpdate();
        }
        else
        {
            ErrorString("Connection with master server lost");
            SendMasterServerMessage(kDisconnectedFromMasterServer, 20);
            m_QueryPending = false;
        }
        break;
    }
    case RakNet::ID_CONNECTION_BANNED:
        ErrorString("Temporarily banned from the master server");
        SendMasterServerMessage(kFailedToConnectToMasterServer, 22);
        break;
    case RakNet::ID_DATABASE_QUERY_REPLY:
        ProcessHostList(packet);
        break;
    case RakNet::ID_DATABASE_UNKNOWN_TABLE:
        ErrorString("Unkown game type");
        break;
    case RakNet::ID_DATABASE_INCORRECT_PASSWORD:
        ErrorString("Incorrect master server password");
        break;
    case 200:
    {
        // One byte of message number and four of identifier.
        if (packet->length < 5)
        {
            ReportMalformed(packet);
            break;
        }
        uint32_t identifier = ReadBigEndian32(data + 1);
        NetworkLogInfo("Received identifier %u from master server", identifier);
        SendMasterServerMessage(kMasterServerEvent, 3);
        // SendHostUpdate turns this back into an unsigned number when it names the row.
        m_HostIdentifier = int(identifier);
        break;
    }
    case 201:
        // The message number, then two pairs of a 4-byte address and a 2-byte port: 1 + 4 + 2 + 4
        // + 2 = 13.
        if (packet->length < 13)
            ReportMalformed(packet);
        else
            ProcessRedirect(packet);
        break;
    case 202:
    {
        if (packet->length < 5)
        {
            ReportMalformed(packet);
            break;
        }
        uint32_t length = ReadBigEndian32(data + 1);
        if (length == 0)
            break;
        // The packet has at least 5 bytes here, so the subtraction cannot wrap. A packet of 12
        // bytes allows a text of up to 7.
        if (length > packet->length - 5)
        {
            ReportMalformed(packet);
            break;
        }
        const char* text = reinterpret_cast<const char*>(data + 5);
        // The text need not be terminated: strnlen stops at the first zero byte or at the given
        // length.
        EngineString message(text, strnlen(text, length));
        LogString(FormatToString("Message from master server: %s", message.c_str()).c_str());
        break;
    }
    default:
        NetworkLogError("Unknown message from master server (%s) %d", from.c_str(), int(data[0]));
        break;
    }
}

void MasterServerInterface::ProcessHostList(const Packet* packet)
{
    NetworkLogInfo("Incoming host list query response from master server.");
    Table table;
    // The table starts after the message number, so one byte is skipped.
    bool read = DataStructures::TableSerializer::DeserializeTable(packet->data + 1, packet->length - 1, table);
    // Cleared whether or not the read worked, so hosts of an earlier reply do not mix with this
    // one.
    m_HostList.clear();
    if (!read)
        ErrorString(kMalformedHostList);
    for (const Table::Row& row : table.GetRows())
    {
        const std::vector<Table::Cell>& cells = row.cells;
        // Cells 4 to 12 carry the host; a row without all of them is not one.
        if (cells.size() < 13 || !CellHasText(cells[5]) || cells[9].BinaryLength() <= 0 || cells[10].isEmpty ||
            cells[10].i == 0 || !CellHasText(cells[12]))
        {
            ErrorString(kMalformedHostList);
            continue;
        }
        HostData host;
        host.useNat = CellInt(cells[4]);
        // The cells read here do not carry the type, so the one stored by the latest query or
        // registration is used.
        host.gameType = m_GameType;
        host.gameName = cells[5].c;
        host.connectedPlayers = CellInt(cells[6]);
        host.playerLimit = CellInt(cells[7]);
        host.passwordProtected = CellInt(cells[8]) != 0;
        host.comment = cells[12].c;
        int size = cells[9].BinaryLength();
        if (size % 16 != 0)
            ErrorStringMsg("Malformed data inside IP information packet. Size was %f", double(size));
        else
        {
            for (int offset = 0; offset < size; offset += 16)
            {
                // A block of 48 bytes holds three slots. An empty slot ends the list early, and
                // strnlen keeps a slot without a terminator within its 16 bytes.
                const char* slot = cells[9].c + offset;
                if (slot[0] == 0)
                    break;
                host.IP.push_back(EngineString(slot, strnlen(slot, 16)));
            }
        }
        host.port = CellInt(cells[10]);
        host.optionalText = CellHasText(cells[11]) ? cells[11].c : "";
        m_HostList.push_back(host);
    }
    // Sent once per reply, after the rows are read, even when the list ends up empty.
    SendMasterServerMessage(kMasterServerEvent, 4);
}

void MasterServerInterface::ProcessRedirect(const Packet* packet)
{
    RakNet::BitStream in(packet->data + 1, packet->length - 1);
    uint32_t master = 0, facilitator = 0;
    uint16_t masterPort = 0, facilitatorPort = 0;
    in.ReadUInt32(master);
    in.ReadUInt16(masterPort);
    in.ReadUInt32(facilitator);
    in.ReadUInt16(facilitatorPort);
    // The addresses arrive with their bits inverted. The complement restores them and htonl puts
    // them in network byte order: 0x80FFFFFE becomes 0x7F000001 before the byte swap.
    SystemAddress newMaster(htonl(~master), masterPort);
    SystemAddress newFacilitator(htonl(~facilitator), facilitatorPort);

    MasterServerNetworkManager* manager = GetMasterServerNetworkManager();
    // Kept because the facilitator change and the closing of the old link must still name the
    // server being left, after m_MasterServerAddress has moved on.
    SystemAddress oldMaster = m_MasterServerAddress;
    if (manager != nullptr && !manager->ChangeFacilitatorAddress(newFacilitator, oldMaster))
        ErrorString("Internal problem connecting to new facilitator address");
    m_MasterServerAddress = newMaster;
    // These flags described the old link. On a server, SendHostUpdate below sets the pending flag
    // again if it has to connect to the new address.
    m_RegistrationPending = false;
    m_Registered = false;
    std::string masterText = newMaster.ToString();
    std::string facilitatorText = newFacilitator.ToString();
    if (manager != nullptr && manager->IsServer())
    {
        if (RakNet::RakPeer* peer = manager->GetPeer())
            peer->CloseConnection(oldMaster, true, 0, RakNet::LOW_PRIORITY);
        NetworkLogInfo("Redirecting master server host updates to %s", masterText.c_str());
        NetworkLogInfo("Changing facilitator location to %s", facilitatorText.c_str());
        SendHostUpdate();
    }
    else
    {
        NetworkLogInfo("Redirecting master server host list queries to %s", masterText.c_str());
        NetworkLogInfo("Changing facilitator location to %s", facilitatorText.c_str());
        // The query peer has room for one connection, so the old link must go before the new
        // connect. QueryHostList then starts the peer and attaches the client again.
        m_QueryPeer->Shutdown(200);
        m_QueryPeer->DetachPlugin(&m_QueryClient);
        QueryHostList(m_GameType);
    }
}
