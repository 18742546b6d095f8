/*
 * Checks host registration from both ends: what the client reports through script messages, log
 * and state, and what bytes reach the fake server. The server handlers answer a request whose
 * first byte is 76 with an identifier, ParseUpdate decodes captured requests, and Updates lists
 * them. Answers travel over sockets, so tests wait with Pump, while the client's time limits
 * follow TestClock and pass only when a test moves it. The last two tests cover the class's
 * defaults and the listing of local addresses.
 */
#include <algorithm>
#include <thread>
#include "Runtime/MasterServer/Tests/MasterServerTestSupport.h"

typedef std::vector<std::pair<std::string, int>> Messages;

namespace
{
// The fields of an update-row request, as the master server reads them.
struct UpdateRequest
{
    std::string table;
    int mode = -1;
    bool hasRowId = false;
    unsigned rowId = 0;
    // names[i] labels cells[i]; both are appended together once a cell has decoded.
    std::vector<std::string> names;
    std::vector<DataStructures::Table::Cell> cells;
};

// Strict decoder: a short read, a wrong header or bytes left over at the end give false, and out
// may then be partly filled.
bool ParseUpdate(const Bytes& m, UpdateRequest& out)
{
    RakNet::BitStream in(m.data(), m.size());
    uint8_t id, a, b, c, mode, has, count;
    if (!in.ReadUInt8(id) || id != 76 || !in.ReadUInt8(a) || !in.ReadUInt8(b) || !in.ReadUInt8(c) || a != 2 ||
        b != 0 || c != 0 || !in.ReadString(out.table) || !in.ReadUInt8(mode) || !in.ReadUInt8(has))
        return false;
    out.mode = mode;
    out.hasRowId = has != 0;
    // The row id is in the message only when the flag is not 0; otherwise the cell count follows
    // at once.
    if (out.hasRowId && !in.ReadUInt32(out.rowId))
        return false;
    if (!in.ReadUInt8(count))
        return false;
    for (int i = 0; i < count; ++i)
    {
        std::string name;
        uint8_t type;
        DataStructures::Table::Cell cell;
        // The type byte decides how the value after it is decoded, so it has to be read first.
        if (!in.ReadString(name) || !in.ReadUInt8(type) ||
            !DataStructures::TableSerializer::DeserializeCell(in, cell, DataStructures::Table::ColumnType(type)))
            return false;
        out.names.push_back(name);
        out.cells.push_back(cell);
    }
    return in.GetUnreadLength() == 0;
}

std::vector<UpdateRequest> Updates(FakeFrameServer& server)
{
    std::vector<UpdateRequest> updates;
    for (const auto& r : server.Received())
    {
        UpdateRequest u;
        // Expects every message received to be an update, so it suits only servers that get no
        // queries. A bad message fails the test but still adds an entry, which keeps indexes in
        // step with Received().
        EXPECT_TRUE(ParseUpdate(r.second, u));
        updates.push_back(u);
    }
    return updates;
}
} // namespace

TEST_F(MasterServerTest, RegistrationRefusals)
{
    struct Case
    {
        const char* name;
        const char* type;
        const char* game;
        bool withManager;
        int port;
        const char* error;
        int event;
    };
    // The port of the last case is not used, because no manager is installed; the client must
    // react as it does to port 0.
    const Case cases[] = {
        {"no game type", "", "Arena", true, 25000, "Empty game type given during host registration, aborting", 0},
        {"no game name", "rarod", "", true, 25000, "Empty game name given during host registration, aborting", 1},
        {"server not running", "rarod", "Arena", true, 0, "It's not possible to register a host until it is running.", 2},
        {"no network manager", "rarod", "Arena", false, 0, "It's not possible to register a host until it is running.",
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptMessages().clear();
        // The slot is emptied before the delete so that it does not point at a freed manager.
        SetManagerSlot(kNetworkManager, nullptr);
        if (network)
            RAROD_DELETE(network, kMemBaseObject);
        network = nullptr;
        if (c.withManager)
            InstallNetworkManager()->port = c.port;
        int count;
        {
            LogCapture log;
            ms->RegisterHost(c.type, c.game, "");
            count = log.Count(c.error);
        }
        EXPECT_EQ(count, 1);
        // Comparing the whole list also proves that exactly one message was sent.
        EXPECT_EQ(ScriptMessages(), (Messages{{"OnMasterServerEvent", c.event}}));
        EXPECT_FALSE(ms->IsRegistrationPending());
        EXPECT_FALSE(ms->IsRegistered());
    }
}

TEST_F(MasterServerTest, RegistersThenUpdatesWithItsIdentifier)
{
    // The four bytes after the first are the identifier, high byte first: 0, 0, 0, 77 must come
    // out as 77. Other messages get no answer.
    FakeFrameServer server([](int, const Bytes& m)
                           { return m[0] == 76 ? std::vector<Bytes>{{200, 0, 0, 0, 77}} : std::vector<Bytes>{}; });
    PointAt(server);
    FakeNetworkManager* nm = InstallNetworkManager();
    // The request must carry each count plus one: 2 connections show as 3 players and a maximum of
    // 7 as a limit of 8.
    nm->connections = 2;
    nm->maxConnections = 7;
    nm->nat = true;
    const char secret[] = "pw";
    nm->peer.SetIncomingPassword(secret, 2);

    std::string output;
    bool pending;
    {
        LogCapture log;
        ms->RegisterHost("rarod-arena", "Arena", "come in");
        // Read before pumping, since the answer handled in Pump ends the pending state.
        pending = ms->IsRegistrationPending();
        Pump([] { return !ScriptMessages().empty(); });
        output = log.Output();
    }
    EXPECT_TRUE(pending);
    EXPECT_EQ(ScriptMessages(), (Messages{{"OnMasterServerEvent", 3}}));
    EXPECT_EQ(ms->GetHostIdentifier(), 77);
    EXPECT_TRUE(ms->IsRegistered());
    EXPECT_FALSE(ms->IsRegistrationPending());
    EXPECT_NE(output.find("Attempting to connect to master server at 127.0.0.1:"), std::string::npos) << output;
    EXPECT_NE(output.find("Sent host registration to master server, registering a NAT assisted game as\n \"Arena\", "
                          "3, 8, password protected, \"come in\""),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Received identifier 77 from master server"), std::string::npos) << output;
    // The log may say that a password is set but must not show it.
    EXPECT_EQ(output.find("pw"), std::string::npos);

    std::vector<UpdateRequest> updates = Updates(server);
    ASSERT_EQ(updates.size(), 1u);
    const UpdateRequest& u = updates[0];
    EXPECT_EQ(u.table, "rarod-arena");
    EXPECT_EQ(u.mode, 1);
    // The server has given no identifier yet, so the first request cannot name a row.
    EXPECT_FALSE(u.hasRowId);
    EXPECT_EQ(u.names, (std::vector<std::string>{"NAT", "Game name", "Connected players", "Player limit",
                                                 "Password protected", "IP address", "Port", "Comment"}));
    ASSERT_EQ(u.cells.size(), 8u);
    EXPECT_EQ(u.cells[0].i, 1);
    EXPECT_STREQ(u.cells[1].c, "Arena");
    EXPECT_EQ(u.cells[2].i, 3);
    EXPECT_EQ(u.cells[3].i, 8);
    EXPECT_EQ(u.cells[4].i, 1);
    // The addresses depend on the machine, so only the 16-byte slot size is checked.
    EXPECT_EQ(u.cells[5].BinaryLength() % 16, 0);
    EXPECT_EQ(u.cells[6].i, 25000);
    EXPECT_STREQ(u.cells[7].c, "come in");

    // A second registration within two seconds is ignored without a word.
    bool quiet;
    {
        LogCapture log;
        // The clock has not moved since the first call. The comment staying "come in" below shows
        // that the new arguments were dropped.
        ms->RegisterHost("rarod-arena", "Arena", "again");
        quiet = log.Empty();
    }
    EXPECT_TRUE(quiet);
    EXPECT_EQ(ms->GetComment(), "come in");

    // Nothing changed: no update even when the rate has passed.
    TestClock() += 11;
    ms->FrameUpdate();
    EXPECT_EQ(Updates(server).size(), 1u);

    // A player joined: the update names the row.
    nm->connections = 3;
    // The clock stays at 1011: the idle update above must not have restarted the 10-second wait,
    // or this change would not go out.
    ms->FrameUpdate();
    ASSERT_TRUE(Pump([&] { return server.Received().size() == 2; }));
    updates = Updates(server);
    EXPECT_TRUE(updates[1].hasRowId);
    EXPECT_EQ(updates[1].rowId, 77u);
    EXPECT_EQ(updates[1].cells[2].i, 4);

    // With the update rate at 0 nothing more is sent.
    ms->SetUpdateRate(0);
    // A new player and 60 seconds would be enough for an update at the default rate, so only the
    // rate of 0 can hold it back.
    nm->connections = 4;
    TestClock() += 60;
    // Silence can only be shown by waiting in real time, here 20 times 5 ms.
    for (int i = 0; i < 20; ++i)
    {
        ms->FrameUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // lets anything sent arrive
    }
    EXPECT_EQ(server.Received().size(), 2u);
}

TEST_F(MasterServerTest, LostRegistrationLinkReconnectsAndRegistersAgain)
{
    FakeFrameServer server([](int, const Bytes& m)
                           { return m[0] == 76 ? std::vector<Bytes>{{200, 0, 0, 0, 5}} : std::vector<Bytes>{}; });
    PointAt(server);
    FakeNetworkManager* nm = InstallNetworkManager();
    ms->RegisterHost("rarod-arena", "Arena", "");
    ASSERT_TRUE(Pump([] { return !ScriptMessages().empty(); }));
    // Within two seconds of the registration: it is sent again all the same.
    server.Drop(0);
    // The test does not call RegisterHost again: the client has to reconnect and resend from its
    // own updates.
    ASSERT_TRUE(Pump([&] { return server.Received().size() == 2; }));
    EXPECT_EQ(server.LinkCount(), 2);
    EXPECT_TRUE(ms->IsRegistered());
    // The registration link runs over the game server's peer, not over the client's query peer.
    EXPECT_TRUE(nm->peer.IsConnected(LoopbackAddress(server.Port())));
}

TEST_F(MasterServerTest, RegistrationAndQueryConnectAtOnce)
{
    FakeFrameServer server(
        [](int, const Bytes& m)
        { return m[0] == 76 ? std::vector<Bytes>{{200, 0, 0, 0, 4}} : std::vector<Bytes>{HostListMessage({HostRow()})}; });
    PointAt(server);
    InstallNetworkManager();
    std::string output;
    {
        LogCapture log;
        // Nothing is pumped between the two calls, so both connections are being set up at the
        // same time.
        ms->RegisterHost("rarod-arena", "Arena", "");
        ms->QueryHostList("rarod-arena");
        Pump([&] { return ScriptMessages().size() >= 2; });
        output = log.Output();
    }
    // Each link's acceptance moves only its own step on.
    std::vector<std::pair<std::string, int>> messages = ScriptMessages();
    // The two answers can arrive in either order.
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (Messages{{"OnMasterServerEvent", 3}, {"OnMasterServerEvent", 4}}));
    EXPECT_EQ(output.find("Internal error"), std::string::npos) << output;
    EXPECT_EQ(server.Received().size(), 2u);
    EXPECT_EQ(ms->GetHostList().size(), 1u);
}

TEST_F(MasterServerTest, QuitHookPutsTheDefaultsBack)
{
    FakeFrameServer server(
        [](int, const Bytes& m)
        { return m[0] == 76 ? std::vector<Bytes>{{200, 0, 0, 0, 9}} : std::vector<Bytes>{HostListMessage({HostRow()})}; });
    PointAt(server);
    InstallNetworkManager();
    // Both values differ from the defaults 10 and false, so the reset below shows.
    ms->SetUpdateRate(3);
    ms->SetDedicatedServer(true);
    ms->RegisterHost("rarod-arena", "Arena", "c");
    QueryAndWait(server);
    // QueryAndWait stops at any new message, which may be the registration's, so this waits until
    // both the identifier and the list are in.
    ASSERT_TRUE(Pump([&] { return ms->GetHostIdentifier() == 9 && !ms->GetHostList().empty(); }))
        << ms->GetHostIdentifier() << " " << ms->GetHostList().size();

    ms->QuitHook();
    EXPECT_EQ(ms->GetMasterServerAddress().port, 23466);
    EXPECT_EQ(ms->GetMasterServerAddress().binaryAddress, 0u);
    EXPECT_EQ(ms->GetHostIdentifier(), -1);
    EXPECT_EQ(ms->GetUpdateRate(), 10);
    EXPECT_FALSE(ms->GetDedicatedServer());
    EXPECT_FALSE(ms->IsRegistered());
    EXPECT_FALSE(ms->IsRegistrationPending());
    EXPECT_FALSE(ms->IsQueryPending());
    EXPECT_TRUE(ms->GetHostList().empty());
    EXPECT_TRUE(ms->GetGameType().empty() && ms->GetGameName().empty() && ms->GetComment().empty());
    EXPECT_FALSE(ms->GetQueryPeer()->IsActive());

    // Idle, with the query peer down: a frame update does nothing.
    ScriptMessages().clear();
    size_t received = server.Received().size();
    bool quiet;
    {
        LogCapture log;
        MasterServerFrameUpdate();
        quiet = log.Empty();
    }
    EXPECT_TRUE(quiet);
    EXPECT_TRUE(ScriptMessages().empty());
    EXPECT_EQ(server.Received().size(), received);
}

TEST_F(MasterServerTest, ClassIsRegisteredWithItsFactory)
{
    EXPECT_STREQ(GetClassNameForID(CLASS_MasterServerInterface), "MasterServerInterface");
    EXPECT_EQ(GetBaseClassID(CLASS_MasterServerInterface), CLASS_GlobalGameManager);
    EXPECT_NE(dynamic_cast<MasterServerInterface*>(ms), nullptr);
    EXPECT_EQ(GetMasterServerInterface(), ms);
    EXPECT_EQ(ms->GetMasterServerAddress().port, 23466);
    EXPECT_EQ(ms->GetUpdateRate(), 10);
    EXPECT_EQ(ms->GetHostIdentifier(), -1);
    for (int i = 0; i < MasterServerInterface::kHostCellCount; ++i)
        EXPECT_TRUE(ms->GetHostCell(i).cellValue.isEmpty);
    // The column type is set from the start, though the cell is still empty.
    EXPECT_EQ(ms->GetHostCell(5).columnType, DataStructures::Table::BINARY);
}

TEST(InternalAddressesTest, ListsTheUpInterfacesButLoopback)
{
    char slots[10][16];
    // A non-zero fill proves that the call itself clears the unused slots.
    memset(slots, 0x55, sizeof(slots));
    int count = GetInternalIPv4Addresses(slots);
    // 0 is a valid result on a machine with loopback only.
    ASSERT_GE(count, 0);
    ASSERT_LE(count, 10);
    for (int i = 0; i < 10; ++i)
    {
        if (i < count)
        {
            in_addr addr;
            // Parsing needs a terminated string; the longest address has 15 characters, which
            // leaves one of the 16 bytes for the zero.
            ASSERT_EQ(inet_pton(AF_INET, slots[i], &addr), 1) << slots[i];
            EXPECT_STRNE(slots[i], "127.0.0.1");
        }
        else
            for (int b = 0; b < 16; ++b)
                EXPECT_EQ(slots[i][b], 0);
    }
}
