/*
 * Runs the master-server client against a fake server over loopback sockets while the test owns
 * the time. SetUp builds the client in its manager slot, PointAt aims it at a server, and Pump
 * feeds it packets and frame updates until a condition holds. What the client reports comes back
 * through RecordScriptMessage into the ScriptMessages list, which tests poll and compare. That
 * list and TestClock are process-wide, so SetUp resets both.
 */
#pragma once
// Fixtures of the master-server client tests: the client in manager slot 15,
// a listener game object that records the three script messages, a clock the
// test moves, a fake master server on 127.0.0.1, and a stand-in for the game
// server's network manager in slot 14.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <string>
#include <utility>
#include <vector>
#include "Kits/RakNet/DS_Table.h"
#include "Kits/RakNet/Tests/FakeFrameServer.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/MasterServer/MasterServerInterface.h"
#include "Runtime/Misc/PlaceholderManagers.h"
#include "Runtime/Misc/Tests/ObjectOpsTestSupport.h"

typedef FakeFrameServer::Bytes Bytes;

// The script messages received, as (message name, code).
inline std::vector<std::pair<std::string, int>>& ScriptMessages()
{
    // A static inside an inline function is one object for the whole program, so a plain function
    // like RecordScriptMessage can fill it without a fixture pointer.
    static std::vector<std::pair<std::string, int>> messages;
    return messages;
}

inline int& TestClock()
{
    static int now = 1000;
    return now;
}

// The game server's manager as the client sees it; its peer is real.
class FakeNetworkManager : public GlobalGameManager, public MasterServerNetworkManager
{
public:
    FakeNetworkManager() : GlobalGameManager(kMemBaseObject, kCreateObjectDefault)
    {
        // Port 0 lets the system pick a free port, so test runs do not collide. GetServerPort
        // reports the port field instead, which tests set at will.
        RakNet::SocketDescriptor sd(0, nullptr);
        peer.Startup(4, 30, &sd, 1);
    }
    int GetClassIDOfInstance() const override { return CLASS_GlobalGameManager; }
    bool IsServer() override { return server; }
    int GetConnectionCount() override { return connections; }
    int GetMaxConnections() override { return maxConnections; }
    bool UsesNAT() override { return nat; }
    int GetDebugLevel() override { return debugLevel; }
    RakNet::RakPeer* GetPeer() override { return &peer; }
    int GetServerPort() override { return port; }
    bool ChangeFacilitatorAddress(const RakNet::SystemAddress& newFacilitator,
                                  const RakNet::SystemAddress& oldMaster) override
    {
        facilitatorChanges.push_back({newFacilitator, oldMaster});
        return true;
    }
    // What the real manager does with its peer's master-server packets.
    void Pump(MasterServerInterface& ms)
    {
        while (RakNet::Packet* p = peer.Receive())
        {
            ms.ProcessPacket(p);
            // The packet goes back to the peer that handed it out, and only after the client has
            // read it.
            peer.DeallocatePacket(p);
        }
    }

    RakNet::RakPeer peer;
    bool server = true;
    int connections = 0;
    int maxConnections = 8;
    bool nat = false;
    int debugLevel = 2;
    int port = 25000;
    std::vector<std::pair<RakNet::SystemAddress, RakNet::SystemAddress>> facilitatorChanges;
};

inline void RecordScriptMessage(Object*, int messageIndex, MessageData& data)
{
    // The index becomes a name so that expectations can be written as text. The cast to int
    // matches the int parameter in RegisterMessages.
    ScriptMessages().push_back({GetMessageRegistry().GetMessageName(messageIndex), int(data.data)});
}

inline RakNet::SystemAddress LoopbackAddress(unsigned short port)
{
    RakNet::SystemAddress a;
    a.SetBinaryAddress("127.0.0.1");
    a.port = port;
    return a;
}

// One row as the master server keeps it: its own cells 0 to 3, the host's
// cells 4 to 10, its own text in 11 and the comment in 12.
struct HostRow
{
    double nat = 1;
    const char* name = "Arena";
    double players = 3;
    double limit = 9;
    double password = 1;
    // Each address fills a 16-byte slot padded with zeros: 8 characters plus 8 zeros, then 12 plus
    // 4, 32 bytes in all. The explicit length matters, because a string built from the bare
    // literal would end at the first zero.
    std::string addresses = std::string("10.0.0.7\0\0\0\0\0\0\0\0", 16) + std::string("192.168.1.20\0\0\0\0", 16);
    double port = 25000;
    const char* optional = "guid-1";
    const char* comment = "come in";
    int columns = 13;
};

// Builds a whole query reply, the id byte followed by the serialized table. A columns value below
// 13 gives a shorter table, as 11 drops cells 11 and 12; it must not exceed 13, the size of types.
// A null name, optional or comment leaves its cell unset.
inline Bytes HostListMessage(const std::vector<HostRow>& rows, int columns = 13)
{
    using DataStructures::Table;
    Table table;
    const Table::ColumnType types[13] = {Table::NUMERIC, Table::NUMERIC, Table::STRING, Table::NUMERIC,
                                         Table::NUMERIC, Table::STRING,  Table::NUMERIC, Table::NUMERIC,
                                         Table::NUMERIC, Table::BINARY,  Table::NUMERIC, Table::STRING,
                                         Table::STRING};
    for (int i = 0; i < columns; ++i)
        table.AddColumn("c" + std::to_string(i), types[i]);
    unsigned id = 1;
    for (const HostRow& r : rows)
    {
        Table::Row& row = table.AddRow(id++);
        // Skips cells beyond the columns added above, so the calls below need no checks of their
        // own.
        auto set = [&](int i, auto&& fill)
        {
            if (i < columns)
                fill(row.cells[i]);
        };
        set(0, [](Table::Cell& c) { c.Set(1.0); });
        set(4, [&](Table::Cell& c) { c.Set(r.nat); });
        set(5, [&](Table::Cell& c) { if (r.name) c.Set(r.name); });
        set(6, [&](Table::Cell& c) { c.Set(r.players); });
        set(7, [&](Table::Cell& c) { c.Set(r.limit); });
        set(8, [&](Table::Cell& c) { c.Set(r.password); });
        set(9, [&](Table::Cell& c) { c.Set(r.addresses.data(), int(r.addresses.size())); });
        set(10, [&](Table::Cell& c) { c.Set(r.port); });
        set(11, [&](Table::Cell& c) { if (r.optional) c.Set(r.optional); });
        set(12, [&](Table::Cell& c) { if (r.comment) c.Set(r.comment); });
    }
    RakNet::BitStream out;
    out.WriteUInt8(RakNet::ID_DATABASE_QUERY_REPLY);
    DataStructures::TableSerializer::SerializeTable(table, out);
    return Bytes(out.GetData(), out.GetData() + out.GetLength());
}

class MasterServerTest : public ObjectOpsTest
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesRegistered();
        ObjectOpsTest::SetUp();
        ScriptMessages().clear();
        TestClock() = 1000;
        // The clock goes in before the client exists, so the client runs on test time from its
        // creation on.
        MasterServerInterface::SetClock([] { return TestClock(); });
        // The listener carries a Light because RegisterMessages binds the handlers to that class.
        Add(Make("Listener"), "Light");
        ms = static_cast<MasterServerInterface*>(
            CreateObjectOfClass(CLASS_MasterServerInterface, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kMasterServerInterface, ms);
    }
    void RegisterMessages() override
    {
        for (const EngineMessage* m : {&kFailedToConnectToMasterServer, &kDisconnectedFromMasterServer,
                                       &kMasterServerEvent})
            RegisterMessageHandler(CLASS_Light, *m, &RecordScriptMessage, kMessageParameterInt);
    }
    void TearDown() override
    {
        // Both slots are emptied before their objects die, so neither points at a deleted manager.
        SetManagerSlot(kMasterServerInterface, nullptr);
        SetManagerSlot(kNetworkManager, nullptr);
        DestroyObjectNow(ms);
        ms = nullptr;
        if (network != nullptr)
            RAROD_DELETE(network, kMemBaseObject);
        network = nullptr;
        MasterServerInterface::SetClock(nullptr);
        ObjectOpsTest::TearDown();
    }

    FakeNetworkManager* InstallNetworkManager()
    {
        // TearDown frees only the manager held here, so a test that installs another must first
        // delete the old one.
        network = RAROD_NEW(FakeNetworkManager, kMemBaseObject);
        SetManagerSlot(kNetworkManager, network);
        return network;
    }
    void PointAt(const FakeFrameServer& server) { ms->SetMasterServerAddress(LoopbackAddress(server.Port())); }
    // Frame updates (and the network manager's pump) until done holds.
    bool Pump(const std::function<bool()>& done)
    {
        // The manager's packets reach the client before its frame update, so that update can
        // already act on them.
        return PumpUntil(done,
                         [&]
                         {
                             if (network)
                                 network->Pump(*ms);
                             ms->FrameUpdate();
                         });
    }
    // A query that reaches the server and whose answer has been handled.
    void QueryAndWait(FakeFrameServer& server, const char* gameType = "rarod-arena")
    {
        // Both counts are taken before the query, so only new traffic ends the wait. Any new
        // script message counts, not just the one for this query. A failed assertion leaves this
        // helper only; the calling test goes on.
        size_t before = server.Received().size();
        size_t messages = ScriptMessages().size();
        ms->QueryHostList(gameType);
        ASSERT_TRUE(Pump([&] { return server.Received().size() > before && ScriptMessages().size() > messages; }));
    }

    MasterServerInterface* ms = nullptr;
    FakeNetworkManager* network = nullptr;
};
