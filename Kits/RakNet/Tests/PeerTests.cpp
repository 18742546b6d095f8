/*
 * Exercises the peer against a local frame server, then the database client's requests and the
 * address helpers. The peer does its network work only inside calls made to it, so the tests wait
 * by calling Receive repeatedly, through StartedPeer's collectors. Where only the server has to
 * make progress, they wait with an empty pump. Most peer tests first collect the connect notice,
 * since that packet would otherwise be counted among the ones under test.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Kits/RakNet/LightweightDatabaseClient.h"
#include "Kits/RakNet/RakPeer.h"
#include "Kits/RakNet/Tests/FakeFrameServer.h"

using namespace RakNet;
typedef FakeFrameServer::Bytes Bytes;

namespace
{
// A peer that is already running, plus collectors that drive it. The start is checked with EXPECT
// because gtest's ASSERT macros return from the function and can't be used in a constructor.
struct StartedPeer
{
    RakPeer peer;
    StartedPeer(unsigned short maxConnections = 1)
    {
        SocketDescriptor sd(0, nullptr);
        EXPECT_TRUE(peer.Startup(maxConnections, 30, &sd, 1));
    }
    // The identifiers of the packets that arrive within the wait.
    std::vector<Bytes> Collect(const std::function<bool(const std::vector<Bytes>&)>& done)
    {
        std::vector<Bytes> got;
        PumpUntil([&] { return done(got); },
                  [&]
                  {
                      // Drains everything waiting before done is asked again, so a result can hold
                      // more packets than the caller wanted.
                      while (Packet* p = peer.Receive())
                      {
                          // The bytes are copied out because the packet goes back to the peer on
                          // the next line.
                          got.emplace_back(p->data, p->data + p->length);
                          peer.DeallocatePacket(p);
                      }
                  });
        return got;
    }
    // Returns fewer than n packets when the wait runs out, so callers check the size before they
    // index.
    std::vector<Bytes> CollectCount(size_t n)
    {
        return Collect([n](const std::vector<Bytes>& got) { return got.size() >= n; });
    }
};

SystemAddress Loopback(unsigned short port)
{
    SystemAddress a;
    a.SetBinaryAddress("127.0.0.1");
    a.port = port;
    return a;
}
} // namespace

TEST(RakPeerTest, ConnectsSendsAndReceivesFrames)
{
    // Answers with 200 and the message's second byte, so this handler needs messages of at least
    // two bytes: {42, 9} comes back as {200, 9}.
    FakeFrameServer server([](int, const Bytes& m) { return std::vector<Bytes>{Bytes{200, m[1]}}; });
    StartedPeer p;
    ASSERT_TRUE(p.peer.Connect("127.0.0.1", server.Port()));
    std::vector<Bytes> got = p.CollectCount(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Bytes{ID_CONNECTION_REQUEST_ACCEPTED});
    EXPECT_TRUE(p.peer.IsConnected(Loopback(server.Port())));
    EXPECT_EQ(p.peer.NumberOfConnections(), 1);
    EXPECT_NE(p.peer.GetInternalID().port, 0);

    const char message[] = {42, 9};
    ASSERT_TRUE(p.peer.Send(message, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, Loopback(server.Port()), false));
    got = p.CollectCount(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Bytes{200, 9}));
    // No wait is needed here: the server records a message before it sends the reply collected
    // above.
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0].second, (Bytes{42, 9}));

    // A frame that arrives in pieces is one packet.
    Bytes frame = FakeFrameServer::Frame({202, 0, 0, 0, 0});
    // Three bytes stop inside the four-byte length, so the peer can't even know the frame's size
    // yet.
    server.SendRaw(0, Bytes(frame.begin(), frame.begin() + 3));
    // Gives the piece time to arrive; otherwise the null below could simply mean that nothing had
    // come in.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(p.peer.Receive(), nullptr);
    server.SendRaw(0, Bytes(frame.begin() + 3, frame.end()));
    got = p.CollectCount(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Bytes{202, 0, 0, 0, 0}));
}

TEST(RakPeerTest, ReportsTheEndOfALink)
{
    // One way for a link to end and the exact packets it must produce, in order. serverCloses
    // comes last with a default, so rows leave it out unless the peer itself has to break the
    // link.
    struct Case
    {
        const char* name;
        Bytes lastBytes; // sent before the server closes
        std::vector<Bytes> expected;
        bool serverCloses = true;
    };
    // The last two rows keep the server's end open: a length of 0xFFFFFFFF is far over the 16 MiB
    // limit, and a frame of length 0 has no identifier byte, so the peer must give up the link on
    // its own.
    const Case cases[] = {
        {"dropped", {}, {{ID_CONNECTION_LOST}}},
        {"after a message", FakeFrameServer::Frame({99}), {{99}, {ID_CONNECTION_LOST}}},
        {"announced", FakeFrameServer::Frame({ID_DISCONNECTION_NOTIFICATION}), {{ID_DISCONNECTION_NOTIFICATION}}},
        {"banned", FakeFrameServer::Frame({ID_CONNECTION_BANNED}), {{ID_CONNECTION_BANNED}}},
        {"oversized frame", {0xFF, 0xFF, 0xFF, 0xFF, 1}, {{ID_CONNECTION_LOST}}, false},
        {"empty frame", {0, 0, 0, 0}, {{ID_CONNECTION_LOST}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeFrameServer server;
        StartedPeer p;
        ASSERT_TRUE(p.peer.Connect("127.0.0.1", server.Port()));
        ASSERT_EQ(p.CollectCount(1).size(), 1u);
        // The kernel completes a connect before the server's thread accepts it, so the peer can
        // report success while link 0 does not exist yet. SendRaw and Drop would then silently do
        // nothing.
        ASSERT_TRUE(PumpUntil([&] { return server.LinkCount() == 1; }, [] {}));
        if (!c.lastBytes.empty())
            server.SendRaw(0, c.lastBytes);
        if (c.serverCloses)
            server.Drop(0);
        SystemAddress remote = Loopback(server.Port());
        size_t n = c.expected.size();
        // Waiting for the count alone could stop before the peer has handled the close; the link
        // must be gone as well.
        std::vector<Bytes> got =
            p.Collect([&](const std::vector<Bytes>& g) { return g.size() >= n && !p.peer.IsConnected(remote); });
        // Nothing more arrives afterwards.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Catches a surplus packet, such as a lost notice following an announced close.
        while (Packet* extra = p.peer.Receive())
        {
            got.emplace_back(extra->data, extra->data + extra->length);
            p.peer.DeallocatePacket(extra);
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_FALSE(p.peer.IsConnected(Loopback(server.Port())));
    }
}

TEST(RakPeerTest, RefusedConnectFailsAfterItsAttempts)
{
    ClosedPort closed;
    unsigned short closedPort = closed.Port();
    StartedPeer p;
    // Three attempts of 20 ms each keep the failure well inside the collector's wait of about
    // three seconds.
    ASSERT_TRUE(p.peer.Connect("127.0.0.1", closedPort, 0, 3, 20));
    // The true asks for connections in progress too, which is what this one is until its attempts
    // are used up.
    EXPECT_TRUE(p.peer.IsConnected(Loopback(closedPort), true));
    std::vector<Bytes> got = p.CollectCount(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Bytes{ID_CONNECTION_ATTEMPT_FAILED});
    EXPECT_FALSE(p.peer.IsConnected(Loopback(closedPort), true));
}

TEST(RakPeerTest, ConnectRefusesWhatCannotStart)
{
    RakPeer idle;
    EXPECT_FALSE(idle.Connect("127.0.0.1", 1));
    SocketDescriptor listening(4000, nullptr);
    EXPECT_FALSE(idle.Startup(1, 30, &listening, 1));
    EXPECT_FALSE(idle.IsActive());

    FakeFrameServer server;
    // Room for a single connection, so the bad address must not use it up, and the one made next
    // must block the connect to 127.0.0.2.
    StartedPeer p(1);
    EXPECT_FALSE(p.peer.Connect("not-an-address", server.Port()));
    ASSERT_TRUE(p.peer.Connect("127.0.0.1", server.Port()));
    EXPECT_FALSE(p.peer.Connect("127.0.0.1", server.Port())); // already there
    EXPECT_FALSE(p.peer.Connect("127.0.0.2", server.Port())); // no free connection
    const char m[] = {1};
    EXPECT_FALSE(p.peer.Send(m, 1, HIGH_PRIORITY, RELIABLE, 0, Loopback(1), false));

    p.peer.Shutdown(100);
    EXPECT_FALSE(p.peer.IsActive());
    EXPECT_EQ(p.peer.Receive(), nullptr);
    EXPECT_EQ(p.peer.NumberOfConnections(), 0);
}

TEST(RakPeerTest, CloseConnectionNotifiesTheRemote)
{
    FakeFrameServer server;
    StartedPeer p;
    ASSERT_TRUE(p.peer.Connect("127.0.0.1", server.Port()));
    ASSERT_EQ(p.CollectCount(1).size(), 1u);
    p.peer.CloseConnection(Loopback(server.Port()), true);
    // The empty pump makes no further call on the peer, so the notification has to leave within
    // CloseConnection itself.
    ASSERT_TRUE(PumpUntil([&] { return server.Received().size() == 1; }, [] {}));
    EXPECT_EQ(server.Received()[0].second, Bytes{ID_DISCONNECTION_NOTIFICATION});
    EXPECT_EQ(p.peer.NumberOfConnections(), 0);
}

TEST(LightweightDatabaseClientTest, SendsQueryAndUpdateRequests)
{
    FakeFrameServer server;
    StartedPeer p;
    LightweightDatabaseClient client;
    const unsigned char header[3] = {2, 0, 0};
    client.SetRequestHeader(header, 3);
    EXPECT_FALSE(client.QueryTable("t", nullptr, 0, nullptr, 0, Loopback(server.Port()), false)); // not attached
    p.peer.AttachPlugin(&client);
    // The second attach checks that a repeat neither fails nor displaces the first.
    p.peer.AttachPlugin(&client);
    EXPECT_EQ(client.GetPeer(), &p.peer);
    ASSERT_TRUE(p.peer.Connect("127.0.0.1", server.Port()));
    ASSERT_EQ(p.CollectCount(1).size(), 1u);

    ASSERT_TRUE(client.QueryTable("game", nullptr, 0, nullptr, 0, Loopback(server.Port()), false));
    DatabaseCellUpdate cells[2];
    strcpy(cells[0].columnName, "Port");
    cells[0].columnType = DataStructures::Table::NUMERIC;
    cells[0].cellValue.Set(1.0);
    strcpy(cells[1].columnName, "IP");
    cells[1].columnType = DataStructures::Table::BINARY;
    cells[1].cellValue.Set("ab", 2);
    ASSERT_TRUE(client.UpdateRow("game", RUM_UPDATE_OR_ADD_ROW, true, 5, cells, 2, Loopback(server.Port()), false));
    // Both requests must have gone out during their own calls, since nothing drives the peer here.
    ASSERT_TRUE(PumpUntil([&] { return server.Received().size() == 2; }, [] {}));
    // Identifier, the three header bytes, the name behind a two-byte big-endian length, then two
    // zero bytes for a query that passes no columns and no filters.
    EXPECT_EQ(server.Received()[0].second, (Bytes{75, 2, 0, 0, 0, 4, 'g', 'a', 'm', 'e', 0, 0}));
    // Numbers travel as big-endian doubles, so 1.0 is 3F F0 and six zeros; the binary cell carries
    // a four-byte length, here 2, before its bytes.
    EXPECT_EQ(server.Received()[1].second,
              (Bytes{76, 2, 0, 0, 0, 4, 'g', 'a', 'm', 'e', 1, 1, 0, 0, 0, 5, 2,                // mode, row 5, 2 cells
                     0, 4, 'P', 'o', 'r', 't', 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0,              // number 1.0
                     0, 2, 'I', 'P', 2, 0, 0, 0, 0, 2, 'a', 'b'}));                               // binary
}

TEST(LightweightDatabaseClientTest, LeavesItsPeerWhenEitherGoes)
{
    // Covers both orders of destruction. The inner scope ends the client first, so it has to leave
    // the peer's list; afterwards the peer goes first and must clear the client's pointer.
    RakPeer* peer = RakNetworkFactory::GetRakPeerInterface();
    {
        LightweightDatabaseClient client;
        peer->AttachPlugin(&client);
    }
    // The peer no longer holds the client: destroying it touches nothing gone.
    RakNetworkFactory::DestroyRakPeerInterface(peer);

    LightweightDatabaseClient client;
    peer = RakNetworkFactory::GetRakPeerInterface();
    peer->AttachPlugin(&client);
    RakNetworkFactory::DestroyRakPeerInterface(peer);
    EXPECT_EQ(client.GetPeer(), nullptr);
}

TEST(RakNetTypesTest, AddressTextAndLookup)
{
    SystemAddress a = Loopback(23466);
    EXPECT_EQ(a.ToString(), "127.0.0.1:23466");
    EXPECT_EQ(a.ToString(false), "127.0.0.1");
    // Three parts are not an address, and the refusal must leave the earlier value in place, as
    // the next check shows.
    EXPECT_FALSE(a.SetBinaryAddress("127.0.0"));
    EXPECT_EQ(a.ToString(false), "127.0.0.1");
    char out[16];
    ASSERT_TRUE(DomainNameToIP("10.1.2.3", out));
    EXPECT_STREQ(out, "10.1.2.3");
    ASSERT_TRUE(DomainNameToIP("localhost", out));
    EXPECT_STREQ(out, "127.0.0.1");
    EXPECT_FALSE(DomainNameToIP("", out));
}
