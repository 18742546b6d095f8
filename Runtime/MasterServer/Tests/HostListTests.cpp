/*
 * Lets the client query a fake server and checks the host list it builds, the script event and the
 * log. The server gives the same reply to each query, so a test sets its outcome by the rows
 * packed into that reply. Damage is told apart at two levels: a bad row is dropped alone and its
 * neighbours stay, while a message cut short leaves the whole list empty. The event with code 4 is
 * sent in both cases, so scripts hear of the reply either way.
 */
#include "Runtime/MasterServer/Tests/MasterServerTestSupport.h"

// The server answers every query with the host list given.
static FakeFrameServer::Handler AnswerQueriesWith(const Bytes& reply)
{
    // The reply is captured by value because the handler outlives the temporary it is built from.
    // Anything but a query request gets no answer.
    return [reply](int, const Bytes& m)
    { return m[0] == RakNet::ID_DATABASE_QUERY_REQUEST ? std::vector<Bytes>{reply} : std::vector<Bytes>{}; };
}

TEST_F(MasterServerTest, QuerySendsTheRequestAndFillsTheHostList)
{
    HostRow second;
    second.name = "Lobby";
    second.nat = 0;
    second.password = 0;
    second.addresses = std::string("172.16.0.1\0\0\0\0\0\0", 16);
    second.optional = nullptr;
    FakeFrameServer server(AnswerQueriesWith(HostListMessage({HostRow(), second})));
    PointAt(server);

    int malformed;
    {
        LogCapture log;
        QueryAndWait(server);
        malformed = log.Count("alformed");
    }
    EXPECT_EQ(malformed, 0);
    ASSERT_EQ(server.Received().size(), 1u);
    // The 11 matches the length of "rarod-arena", which follows it without a terminator of its own
    // being counted.
    EXPECT_EQ(server.Received()[0].second,
              (Bytes{75, 2, 0, 0, 0, 11, 'r', 'a', 'r', 'o', 'd', '-', 'a', 'r', 'e', 'n', 'a', 0, 0}));
    // One event stands for the whole list, however many rows it has.
    EXPECT_EQ(ScriptMessages(), (std::vector<std::pair<std::string, int>>{{"OnMasterServerEvent", 4}}));
    EXPECT_FALSE(ms->IsQueryPending());

    const auto& hosts = ms->GetHostList();
    ASSERT_EQ(hosts.size(), 2u);
    const HostData& h = hosts[0];
    EXPECT_EQ(h.useNat, 1);
    EXPECT_EQ(h.gameType, "rarod-arena");
    EXPECT_EQ(h.gameName, "Arena");
    EXPECT_EQ(h.connectedPlayers, 3);
    EXPECT_EQ(h.playerLimit, 9);
    ASSERT_EQ(h.IP.size(), 2u);
    EXPECT_EQ(h.IP[0], "10.0.0.7");
    EXPECT_EQ(h.IP[1], "192.168.1.20");
    EXPECT_EQ(h.port, 25000);
    EXPECT_TRUE(h.passwordProtected);
    EXPECT_EQ(h.optionalText, "guid-1");
    EXPECT_EQ(h.comment, "come in");
    EXPECT_EQ(hosts[1].gameName, "Lobby");
    EXPECT_EQ(hosts[1].useNat, 0);
    EXPECT_FALSE(hosts[1].passwordProtected);
    EXPECT_EQ(hosts[1].IP.size(), 1u);
    EXPECT_EQ(hosts[1].optionalText, "");

    // Connected now: the next query goes out at once and replaces the list.
    QueryAndWait(server, "other");
    EXPECT_EQ(server.LinkCount(), 1);
    EXPECT_EQ(ms->GetHostList().size(), 2u);
    // The server sent the same bytes as before, yet the type is now "other": a host's game type
    // comes from the query, not from the row. The size of 2 rather than 4 shows that the old rows
    // were replaced.
    EXPECT_EQ(ms->GetHostList()[0].gameType, "other");
}

TEST_F(MasterServerTest, HostListRowsAreCheckedOneByOne)
{
    struct Case
    {
        const char* name;
        std::vector<HostRow> rows;
        // Cells packed into each row. A full row has 13, numbered 0 to 12, so 12 leaves out just
        // the last one.
        int columns;
        size_t hosts;           // rows kept
        const char* error;      // logged, or null
        size_t firstHostIPs;    // addresses of the first kept row
    };
    HostRow twentyBytes;
    twentyBytes.addresses = std::string(20, '1');
    HostRow fullSlot; // sixteen non-zero bytes: the text stops at the slot's end
    fullSlot.addresses = std::string("1111111111111111", 16) + std::string("2.2.2.2\0\0\0\0\0\0\0\0\0", 16);
    HostRow firstSlotEmpty;
    firstSlotEmpty.addresses = std::string(32, '\0');
    HostRow noName;
    noName.name = nullptr;
    HostRow noPort;
    noPort.port = 0;
    HostRow noComment;
    noComment.comment = nullptr;
    HostRow noAddresses;
    noAddresses.addresses = std::string();
    // Addresses come in 16-byte slots. 20 bytes is no multiple of 16, so that block is reported
    // and yields no address, but the host is kept. 32 zero bytes are two empty slots, which is
    // valid and silent. A block of no bytes at all costs the row its place, as do a missing name,
    // a missing comment or port 0.
    const Case cases[] = {
        {"20-byte address block", {twentyBytes}, 13, 1, "Malformed data inside IP information packet. Size was 20.000000", 0},
        {"slot without terminator", {fullSlot}, 13, 1, nullptr, 2},
        {"first slot empty", {firstSlotEmpty}, 13, 1, nullptr, 0},
        {"row without cell 12", {HostRow()}, 12, 0, "Received malformed data in the host list", 0},
        {"row of 5 cells", {HostRow()}, 5, 0, "Received malformed data in the host list", 0},
        {"no game name", {noName, HostRow()}, 13, 1, "Received malformed data in the host list", 2},
        {"port 0", {noPort}, 13, 0, "Received malformed data in the host list", 0},
        {"no comment", {noComment}, 13, 0, "Received malformed data in the host list", 0},
        {"empty address block", {noAddresses}, 13, 0, "Received malformed data in the host list", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Script messages pile up across cases, and the check below compares the whole list.
        ScriptMessages().clear();
        FakeFrameServer server(AnswerQueriesWith(HostListMessage(c.rows, c.columns)));
        PointAt(server);
        int errors;
        std::string output;
        {
            LogCapture log;
            QueryAndWait(server);
            // Without an expected error, the search text drops its first letter so that it finds
            // both "Malformed" and "malformed".
            errors = log.Count(c.error ? c.error : "alformed");
            output = log.Output();
        }
        EXPECT_EQ(errors, c.error ? 1 : 0) << output;
        EXPECT_EQ(ScriptMessages(), (std::vector<std::pair<std::string, int>>{{"OnMasterServerEvent", 4}}));
        ASSERT_EQ(ms->GetHostList().size(), c.hosts);
        if (c.hosts > 0)
        {
            EXPECT_EQ(ms->GetHostList()[0].IP.size(), c.firstHostIPs);
        }
        if (std::string(c.name) == "slot without terminator")
        {
            EXPECT_EQ(ms->GetHostList()[0].IP[0], "1111111111111111");
        }
        ms->ResetOnQuit(); // the next case's server has another port
    }
}

TEST_F(MasterServerTest, UnreadableHostListEmptiesTheListAndStillReports)
{
    Bytes broken = HostListMessage({HostRow()});
    // Cutting three bytes off the end leaves the last row incomplete.
    broken.resize(broken.size() - 3);
    FakeFrameServer server(AnswerQueriesWith(HostListMessage({HostRow()})));
    PointAt(server);
    QueryAndWait(server);
    // The list must hold a host first, or finding it empty at the end would prove nothing.
    ASSERT_EQ(ms->GetHostList().size(), 1u);

    ScriptMessages().clear();
    int errors;
    {
        LogCapture log;
        // Sent without a query before it: the client handles a host list whenever one arrives on
        // the link.
        server.SendMessage(0, broken);
        Pump([] { return !ScriptMessages().empty(); });
        errors = log.Count("Received malformed data in the host list");
    }
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(ScriptMessages(), (std::vector<std::pair<std::string, int>>{{"OnMasterServerEvent", 4}}));
    EXPECT_TRUE(ms->GetHostList().empty());
}
