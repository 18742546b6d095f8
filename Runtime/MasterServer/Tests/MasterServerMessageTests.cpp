/*
 * Plays the master server towards the client and checks what each message or link failure leaves
 * behind: script messages, log lines and client state such as the host identifier, the pending
 * query and the current address. Most tests first make a query to bring the link up, since the
 * fake server can send only over an open one. The clock is moved by hand where a time limit
 * matters, while network traffic advances as the test pumps frames. The redirect tests use two
 * servers and follow queries and host registration from the first to the second.
 */
#include <thread>
#include "Runtime/MasterServer/Tests/MasterServerTestSupport.h"

typedef std::vector<std::pair<std::string, int>> Messages;

namespace
{
Bytes Redirect(unsigned short masterPort, unsigned short facilitatorPort)
{
    // Addresses travel with every bit inverted; 127.0.0.1 is 0x7F000001.
    uint32_t inverted = ~0x7F000001u;
    Bytes m = {201};
    for (int i = 0; i < 2; ++i)
    {
        unsigned short port = i == 0 ? masterPort : facilitatorPort;
        m.insert(m.end(), {uint8_t(inverted >> 24), uint8_t(inverted >> 16), uint8_t(inverted >> 8), uint8_t(inverted),
                           uint8_t(port >> 8), uint8_t(port)});
    }
    return m;
}
// A master server that answers each query with an empty host list.
FakeFrameServer::Handler AnswerQueries()
{
    return [](int, const Bytes& m)
    { return m[0] == RakNet::ID_DATABASE_QUERY_REQUEST ? std::vector<Bytes>{HostListMessage({})} : std::vector<Bytes>{}; };
}
} // namespace

TEST_F(MasterServerTest, MessagesFromTheMasterServer)
{
    struct Case
    {
        const char* name;
        Bytes message;
        // What the message itself causes; the event of the empty list sent behind it is added
        // before comparing.
        Messages expected;
        const char* logged; // null: nothing at all is logged
        int hostIdentifier;
    };
    // Numbers are read high byte first, so 0, 0, 1, 2 gives 1 * 256 + 2 = 258. A text has a
    // four-byte length in front: length 0 logs nothing, length 9 with two bytes left is malformed,
    // and a zero inside ends the logged text early, so "hi" appears without the "x". The search
    // text for the unknown message stops at the colon because the port differs from run to run.
    const Case cases[] = {
        {"identifier", {200, 0, 0, 1, 2}, {{"OnMasterServerEvent", 3}}, nullptr, 258},
        {"short identifier", {200, 0, 0, 1}, {}, "Malformed message from master server", -1},
        {"empty text", {202, 0, 0, 0, 0}, {}, nullptr, -1},
        {"text", {202, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'}, {}, "Message from master server: hello", -1},
        {"text with a zero", {202, 0, 0, 0, 4, 'h', 'i', 0, 'x'}, {}, "Message from master server: hi", -1},
        {"text past the end", {202, 0, 0, 0, 9, 'h', 'i'}, {}, "Malformed message from master server", -1},
        {"short text length", {202, 0, 0}, {}, "Malformed message from master server", -1},
        {"short redirect", {201, 1, 2, 3}, {}, "Malformed message from master server", -1},
        {"unknown table", {79}, {}, "Unkown game type", -1},
        {"wrong password", {80}, {}, "Incorrect master server password", -1},
        {"unknown", {99, 1}, {}, "Unknown message from master server (127.0.0.1:", -1},
        {"banned", {22}, {{"OnFailedToConnectToMasterServer", 22}}, "Temporarily banned from the master server", -1},
        {"already connected", {16}, {{"OnFailedToConnectToMasterServer", 16}}, "Already connected to the master", -1},
        {"disconnected", {19}, {{"OnDisconnectedFromMasterServer", 19}}, nullptr, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeFrameServer server(AnswerQueries());
        PointAt(server);
        QueryAndWait(server); // connected, and the (empty) answer handled
        ScriptMessages().clear();
        int count;
        bool empty;
        std::string output;
        {
            LogCapture log;
            server.SendMessage(0, c.message);
            // An empty host list behind it: its event marks the message as handled.
            server.SendMessage(0, HostListMessage({}));
            // Many cases expect no script message of their own, so there would be nothing to wait
            // for without the list behind them. It is still handled after the disconnect message,
            // since that arrives here as plain data and the link stays up.
            Pump([&] { return !ScriptMessages().empty() && ScriptMessages().back().second == 4; });
            count = c.logged ? log.Count(c.logged) : 0;
            // This also requires that handling the empty host list logs nothing.
            empty = log.Empty();
            output = log.Output();
        }
        if (c.logged)
        {
            EXPECT_EQ(count, 1) << output;
        }
        else
        {
            EXPECT_TRUE(empty) << output;
        }
        Messages expected = c.expected;
        expected.push_back({"OnMasterServerEvent", 4});
        EXPECT_EQ(ScriptMessages(), expected);
        EXPECT_EQ(ms->GetHostIdentifier(), c.hostIdentifier);
        // The first case leaves identifier 258 and the next expects -1, so the client's state has
        // to be cleared between cases.
        ms->ResetOnQuit();
    }
}

TEST_F(MasterServerTest, LostConnectionIsReportedToScripts)
{
    FakeFrameServer server(AnswerQueries());
    PointAt(server);
    QueryAndWait(server);
    ScriptMessages().clear();
    int count;
    {
        LogCapture log;
        // Unlike the disconnect message 19, which is silent in the log, a dropped link gives code
        // 20 and a log line.
        server.Drop(0);
        Pump([] { return !ScriptMessages().empty(); });
        count = log.Count("Connection with master server lost");
    }
    EXPECT_EQ(ScriptMessages(), (Messages{{"OnDisconnectedFromMasterServer", 20}}));
    EXPECT_EQ(count, 1);
}

TEST_F(MasterServerTest, FailedConnectLetsTheNextQueryStart)
{
    ClosedPort closed;
    unsigned short closedPort = closed.Port();
    ms->SetMasterServerAddress(LoopbackAddress(closedPort));
    ms->QueryHostList("rarod-arena");
    EXPECT_TRUE(ms->IsQueryPending());
    int count;
    {
        LogCapture log;
        // Twelve refused attempts half a second apart.
        for (int i = 0; i < 900 && ScriptMessages().empty(); ++i)
        {
            ms->FrameUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        count = log.Count("Failed to connect to master server at 127.0.0.1:");
    }
    EXPECT_EQ(ScriptMessages(), (Messages{{"OnFailedToConnectToMasterServer", 15}}));
    EXPECT_EQ(count, 1);
    // A flag left set would block the client for good, because a query made while another is
    // pending only refreshes the query time.
    EXPECT_FALSE(ms->IsQueryPending());

    FakeFrameServer server(AnswerQueries());
    PointAt(server);
    QueryAndWait(server);
    // One request, not two: the query that failed is not sent again along with the new one.
    EXPECT_EQ(server.Received().size(), 1u);
}

TEST_F(MasterServerTest, QueryWithoutGameTypeOrWhileConnecting)
{
    FakeFrameServer server(AnswerQueries());
    PointAt(server);
    int count;
    {
        LogCapture log;
        ms->QueryHostList("");
        count = log.Count("Empty game type given in QueryHostList(), aborting query.");
    }
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(ms->IsQueryPending());
    // The empty type is turned down before the query peer is started.
    EXPECT_FALSE(ms->GetQueryPeer()->IsActive());

    ms->QueryHostList("first");
    EXPECT_TRUE(ms->IsQueryPending());
    TestClock() += 5;
    ms->QueryHostList("second"); // refreshes the query time only
    EXPECT_EQ(ms->GetGameType(), "first");
    ASSERT_TRUE(Pump([&] { return !ScriptMessages().empty(); }));
    ASSERT_EQ(server.Received().size(), 1u);
    // Six bytes come before the game type, so index 6 is its first letter and tells "first" from
    // "second".
    EXPECT_EQ(server.Received()[0].second[6], 'f');

    // An idle query peer goes down 20 seconds after the last query.
    TestClock() += 20;
    ms->FrameUpdate();
    // Exactly 20 seconds after the second query the peer is still up. Counted from the first query
    // it would be 25, so this also proves that the second one refreshed the time.
    EXPECT_TRUE(ms->GetQueryPeer()->IsActive());
    TestClock() += 1;
    ms->FrameUpdate();
    // At 21 seconds the limit is exceeded and the peer goes down.
    EXPECT_FALSE(ms->GetQueryPeer()->IsActive());
}

TEST_F(MasterServerTest, OnlyTheMasterServerIsListenedTo)
{
    FakeFrameServer server;
    PointAt(server);
    RakNet::Packet packet;
    unsigned char identifier[] = {200, 0, 0, 0, 7};
    packet.data = identifier;
    packet.length = 5;
    // Same host but the next port, so the sender's port has to be compared too. The message is
    // otherwise well formed and would set the identifier to 7.
    packet.systemAddress = LoopbackAddress(uint16_t(server.Port() + 1));
    int count;
    {
        LogCapture log;
        ms->ProcessPacket(&packet);
        count = log.Count("Ignored message 200 from 127.0.0.1:");
    }
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(ScriptMessages().empty());
    EXPECT_EQ(ms->GetHostIdentifier(), -1);
}

TEST_F(MasterServerTest, RedirectMovesQueriesToTheNewServer)
{
    FakeFrameServer next(AnswerQueries());
    FakeFrameServer first(AnswerQueries());
    PointAt(first);
    QueryAndWait(first, "rarod-arena");
    // With no server running, the redirect has only the query to carry over.
    InstallNetworkManager()->server = false;

    first.SendMessage(0, Redirect(next.Port(), 50005));
    // The test makes no second query; the client repeats it at the new address by itself.
    ASSERT_TRUE(Pump([&] { return !next.Received().empty(); }));
    EXPECT_EQ(next.Received()[0].second[0], RakNet::ID_DATABASE_QUERY_REQUEST);
    EXPECT_EQ(ms->GetMasterServerAddress(), LoopbackAddress(next.Port()));
    ASSERT_EQ(network->facilitatorChanges.size(), 1u);
    EXPECT_EQ(network->facilitatorChanges[0].first, LoopbackAddress(50005));
    // The network manager is given the old master server's address, although the client's own
    // already points to the new one.
    EXPECT_EQ(network->facilitatorChanges[0].second, LoopbackAddress(first.Port()));
}

TEST_F(MasterServerTest, RedirectMovesHostUpdatesToTheNewServer)
{
    auto answerRegistration = [](int, const Bytes& m)
    { return m[0] == 76 ? std::vector<Bytes>{{200, 0, 0, 0, 6}} : std::vector<Bytes>{}; };
    FakeFrameServer next(answerRegistration);
    FakeFrameServer first(answerRegistration);
    PointAt(first);
    InstallNetworkManager();
    ms->RegisterHost("rarod-arena", "Arena", "");
    // The registration must be complete before the redirect, so that there is a registered host to
    // move.
    ASSERT_TRUE(Pump([&] { return ms->GetHostIdentifier() == 6; }));

    first.SendMessage(0, Redirect(next.Port(), 50005));
    // The goodbye and the new registration travel over separate links and may arrive in either
    // order, so both are awaited.
    ASSERT_TRUE(Pump([&] { return !next.Received().empty() && first.Received().size() == 2; }));
    // The old master server is told goodbye; the new one gets the host.
    EXPECT_EQ(first.Received()[1].second, Bytes{RakNet::ID_DISCONNECTION_NOTIFICATION});
    EXPECT_EQ(next.Received()[0].second[0], 76);
    EXPECT_EQ(ms->GetMasterServerAddress(), LoopbackAddress(next.Port()));
    EXPECT_TRUE(ms->IsRegistered());
    // Registration runs through the network manager's peer, not the query peer, so the old link
    // has to be gone from there.
    EXPECT_FALSE(network->peer.IsConnected(LoopbackAddress(first.Port())));
}
