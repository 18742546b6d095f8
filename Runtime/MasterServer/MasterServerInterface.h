#pragma once
// The engine's client of a master server: a directory at which a running
// game server registers itself under a game type, and which lists the hosts
// registered under a game type. Outcomes reach scripts as the messages
// OnFailedToConnectToMasterServer, OnDisconnectedFromMasterServer and
// OnMasterServerEvent, sent to every active game object.
#include <vector>
#include "Kits/RakNet/LightweightDatabaseClient.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/EngineString.h"

class EngineMessage;

struct HostData
{
    int useNat = 0;
    EngineString gameType;
    EngineString gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<EngineString, stl_allocator<EngineString, kMemNetworkId>> IP;
    int port = 0;
    bool passwordProtected = false;
    EngineString optionalText; // the master server's own text for the row, "" when none
    EngineString comment;
};

// What host registration needs of the game-server manager in manager slot 14.
// The manager there is found by this interface; without one, registration
// acts as for a server that is not running.
class MasterServerNetworkManager
{
public:
    virtual ~MasterServerNetworkManager() {}
    virtual bool IsServer() = 0;
    virtual int GetConnectionCount() = 0;
    virtual int GetMaxConnections() = 0;
    virtual bool UsesNAT() = 0;
    // Network log level: errors at 0 or more, information at 1, verbose at 2.
    virtual int GetDebugLevel() = 0;
    // The server's peer; registration and updates travel through it, and the
    // manager hands its master-server packets to ProcessPacket.
    virtual RakNet::RakPeer* GetPeer() = 0;
    // The port the server listens on; 0 while it is not running.
    virtual int GetServerPort() = 0;
    // Closes the old facilitator link and, when the peer was connected there,
    // connects to the new one. False when that connect could not start.
    virtual bool ChangeFacilitatorAddress(const RakNet::SystemAddress& newFacilitator,
                                          const RakNet::SystemAddress& oldMasterServer) = 0;
};

// Slot 14's manager when it offers the interface, else null.
MasterServerNetworkManager* GetMasterServerNetworkManager();

class MasterServerInterface : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(MasterServerInterface, GlobalGameManager)
public:
    typedef std::vector<HostData, stl_allocator<HostData, kMemNetworkId>> HostList;
    enum
    {
        kDefaultPort = 23466,
        kHostCellCount = 8,
        kDefaultUpdateRate = 10
    };

    MasterServerInterface(MemLabelId label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    void FrameUpdateHook() override { FrameUpdate(); }
    void QuitHook() override { ResetOnQuit(); }
    void FrameUpdate();
    void ResetOnQuit();

    void RegisterHost(const EngineString& gameType, const EngineString& gameName, const EngineString& comment);
    void QueryHostList(const EngineString& gameType);
    void SendHostUpdate();
    // One packet of the query peer, or one the network manager hands over.
    void ProcessPacket(const RakNet::Packet* packet);
    bool RefreshHostCells(const EngineString& gameName, const EngineString& comment);

    const HostList& GetHostList() const { return m_HostList; }
    const RakNet::SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    // Address 0 is resolved from the default host name on next use.
    void SetMasterServerAddress(const RakNet::SystemAddress& address) { m_MasterServerAddress = address; }
    int GetHostIdentifier() const { return m_HostIdentifier; }
    bool IsRegistered() const { return m_Registered; }
    bool IsRegistrationPending() const { return m_RegistrationPending; }
    bool IsQueryPending() const { return m_QueryPending; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    const EngineString& GetGameType() const { return m_GameType; }
    const EngineString& GetGameName() const { return m_GameName; }
    const EngineString& GetComment() const { return m_Comment; }
    RakNet::RakPeer* GetQueryPeer() const { return m_QueryPeer; }
    const RakNet::DatabaseCellUpdate& GetHostCell(int index) const { return m_HostCells[index]; }

    // Seconds of the system clock; a test may put its own clock in (null
    // puts the system clock back).
    static void SetClock(int (*clock)());

private:
    // True when the registration link is up; otherwise a connect may have
    // started, and the registration follows its acceptance.
    bool EnsureRegistrationConnection(MasterServerNetworkManager& manager);
    // RegisterHost past its once-every-two-seconds limit.
    void RegisterHostNow(const EngineString& gameType, const EngineString& gameName, const EngineString& comment);
    void SendQuery();
    void ProcessHostList(const RakNet::Packet* packet);
    void ProcessRedirect(const RakNet::Packet* packet);
    void ReportMalformed(const RakNet::Packet* packet);

    RakNet::RakPeer* m_QueryPeer;
    RakNet::LightweightDatabaseClient m_QueryClient;
    RakNet::LightweightDatabaseClient* m_RegistrationClient;
    bool m_RegistrationPending;
    bool m_QueryPending;
    EngineString m_GameType;
    EngineString m_GameName;
    EngineString m_Comment;
    HostList m_HostList;
    int m_HostIdentifier;
    bool m_Registered;
    int m_LastRegistrationTime;
    RakNet::SystemAddress m_MasterServerAddress;
    unsigned char m_RequestHeader[3];
    int m_UpdateRate;
    RakNet::DatabaseCellUpdate m_HostCells[kHostCellCount];
    bool m_DedicatedServer;
    int m_LastQueryTime;
};

void RegisterClassMasterServerInterface();

// Slot 15's manager, or null.
MasterServerInterface* GetMasterServerInterface();
// The player loop's per-frame call and the quit step's reset; nothing
// happens while slot 15 is empty.
void MasterServerFrameUpdate();
void MasterServerResetOnQuit();

// When the address is 0, resolves the host name into it (the port stays);
// on failure logs the error text and leaves it 0.
void ResolveMasterServerAddress(RakNet::SystemAddress& address, const char* defaultHost, const char* errorText);
// The host name that address 0 resolves to ("localhost" unless set).
const char* GetDefaultMasterServerHost();
void SetDefaultMasterServerHost(const char* host);

// The host's IPv4 addresses but 127.0.0.1, as dotted text, one per 16-byte
// slot; the rest of the 160 bytes zero. Returns the count.
int GetInternalIPv4Addresses(char addresses[10][16]);

void SendMasterServerMessage(const EngineMessage& message, int code);

// Gated by the network manager's log level (0 without one).
void NetworkLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NetworkLogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NetworkLogVerbose(const char* format, ...) __attribute__((format(printf, 1, 2)));
