/*
 * Runs the loaders against small HTTP servers on the local machine and against files in a
 * temporary bundle. A server's handler answers on its own thread, while the test pumps the main
 * loop until the loader reports to its delegate. The delegate copies what it is told, and the
 * checks run on that copy. Download limit, caches folder and bundle path are process-wide, so the
 * tests that change them restore them at the end.
 */
#include <gtest/gtest.h>
#include <fstream>
#include "Classes/wickerlib/net/Loader.h"
#include "Classes/Rarod/ShellHost.h"
#include "Platform/Folders.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Network/Tests/TestHttpServer.h"
#include "Runtime/Testing/TestFolder.h"

using nettest::Connection;
using nettest::Request;
using nettest::TestHttpServer;

namespace
{
// Receives the results of both the byte loader and the DOM loader. The loaders get its plain
// address, so it has to outlive any load that may still report to it.
struct Told : LoaderDelegate, XMLDomLoaderDelegate
{
    int times = 0;
    // Tells a null pointer from an empty reply, which would look the same in bytes.
    bool hadBytes = false;
    std::string bytes;
    std::string from;
    bool success = false;
    std::string rootName;
    void loaderFinishedWith(const LoaderBytes* data, const std::string& address, bool ok) override
    {
        ++times;
        hadBytes = data != nullptr;
        bytes = data ? std::string(data->begin(), data->end()) : std::string();
        from = address;
        success = ok;
    }
    void xmlLoaderFinishedWith(XMLNode* root, const std::string& address, bool ok) override
    {
        ++times;
        // A null root is recorded as an empty name.
        rootName = root ? root->name : "";
        from = address;
        success = ok;
    }
};

// One download by a loader made for it and released at once.
Told Fetch(const std::string& url, bool cache = false, const char* user = nullptr)
{
    Told told;
    // The new loader starts with one reference, which is given back by release below while the
    // load may still be running. The callback must come all the same, so a running load has to
    // keep its loader alive.
    Loader* loader = new Loader();
    loader->setLoaderDelegate(&told);
    if (cache)
        loader->turnOnCache();
    if (user != nullptr)
        loader->loadAuth(url, user, "s3cret");
    else
        loader->load(url);
    loader->release();
    EXPECT_TRUE(nettest::PumpUntil([&] { return told.times > 0; }));
    // Pumps a little longer so that a second, unwanted callback would be counted before the check.
    nettest::PumpFor(20);
    EXPECT_EQ(told.times, 1);
    return told;
}

// Opens a listener to be given a free port and closes it again, so a connection to that port is
// refused.
int RefusedPort()
{
    int port = 0;
    const int listener = nettest::ListenOnLoopback(1, port);
    ::close(listener);
    return port;
}
} // namespace

TEST(WickerlibLoader, StatusesRedirectsAndRefusals)
{
    TestHttpServer server([](const Request& r, Connection& c) {
        if (r.target == "/missing")
            c.Send(nettest::Response("404 Not Found", "", "no such page"));
        else if (r.target == "/old")
            c.Send(nettest::Response("302 Found", "Location: /new\r\n", "moved away"));
        else
            c.Send(nettest::Response("200 OK", "", "<feed><item/></feed>"));
    });
    Told missing = Fetch(server.Url("/missing"));
    EXPECT_FALSE(missing.success);
    // An error status makes the load fail but still hands over the page that came with it.
    EXPECT_EQ(missing.bytes, "no such page");
    EXPECT_EQ(missing.from, server.Url("/missing"));

    Told moved = Fetch(server.Url("/old"));
    EXPECT_TRUE(moved.success);
    // Only the body of the final reply arrives, not the text of the redirect.
    EXPECT_EQ(moved.bytes, "<feed><item/></feed>");

    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/x";
    // A failed connection shows the alert, which prints its fixed text, so the output is captured
    // and compared.
    testing::internal::CaptureStdout();
    Told failed = Fetch(refused);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "showBlockingAlert(NSString* title, NSString* message, int type) is currently disabled");
    EXPECT_FALSE(failed.success);
    // Without a reply there are no bytes at all, unlike the 404 above.
    EXPECT_FALSE(failed.hadBytes);
    EXPECT_EQ(failed.from, refused);
}

// A reply past the download limit is stopped and ends as a failure; one of
// exactly the limit arrives whole.
TEST(WickerlibLoader, RepliesPastTheLimitFail)
{
    TestHttpServer server([](const Request& r, Connection& c) {
        c.Send(nettest::Response("200 OK", "", std::string(r.target == "/big" ? 300000 : 1000, 'x')));
    });
    // The function returns a reference to the limit shared by the whole process, so the old value
    // is kept and written back.
    const size_t saved = LoaderMaxReceivedBytes();
    LoaderMaxReceivedBytes() = 1000;
    Told fits = Fetch(server.Url("/fits"));
    EXPECT_TRUE(fits.success);
    EXPECT_EQ(fits.bytes.size(), 1000u);
    testing::internal::CaptureStdout();
    Told big = Fetch(server.Url("/big"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "showBlockingAlert(NSString* title, NSString* message, int type) is currently disabled");
    EXPECT_FALSE(big.success);
    // The part received before the stop is not handed over.
    EXPECT_FALSE(big.hadBytes);
    EXPECT_EQ(big.from, server.Url("/big"));
    LoaderMaxReceivedBytes() = saved;
    // The limit that was in force before this test is 32 MB.
    EXPECT_EQ(saved, size_t(32) << 20);
}

TEST(WickerlibLoader, BasicCredentialsStayWithTheirHost)
{
    // This server is declared first because the handler of the second one redirects to it and uses
    // its address.
    TestHttpServer other([](const Request&, Connection& c) { c.Send(nettest::Response("200 OK", "", "elsewhere")); });
    const std::string away = "http://localhost:" + std::to_string(other.Port()) + "/landed";
    TestHttpServer server([&](const Request& r, Connection& c) {
        if (r.target == "/away")
            c.Send(nettest::Response("302 Found", "Location: " + away + "\r\n", ""));
        else
            c.Send(nettest::Response("200 OK", "", "here"));
    });
    Told here = Fetch(server.Url("/here"), false, "maker");
    EXPECT_EQ(here.bytes, "here");
    // The next check reads the first request, so the test must stop here if none arrived.
    ASSERT_EQ(server.Requests().size(), 1u);
    // "maker:s3cret"
    EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Basic bWFrZXI6czNjcmV0");

    Told moved = Fetch(server.Url("/away"), false, "maker");
    EXPECT_EQ(moved.bytes, "elsewhere");
    // The redirected request must have arrived; otherwise the missing header would prove nothing.
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_FALSE(other.Requests()[0].HasHeader("Authorization"));
}

TEST(WickerlibLoader, TheCacheAnswersFailuresOnlyWithAGoodReply)
{
    // A new folder means an empty cache, so no earlier reply can answer for the server.
    SetCachesDirectoryPath(MakeTestFolder());
    // 0: 200, 1: 500, 2: 404 (the server thread reads it).
    std::atomic<int> reply{0};
    // Held by pointer so that the server can be shut down in the middle of the test.
    std::unique_ptr<TestHttpServer> server(new TestHttpServer([&](const Request&, Connection& c) {
        const int kind = reply.load();
        c.Send(kind == 0   ? nettest::Response("200 OK", "", "good")
               : kind == 1 ? nettest::Response("500 Internal Server Error", "", "error page")
                           : nettest::Response("404 Not Found", "", "error page"));
    }));
    // Taken while the server exists, since it is needed again after the server is gone.
    const std::string url = server->Url("/feed");
    // An error page first is not kept.
    reply = 1;
    EXPECT_FALSE(Fetch(url, true).success);
    EXPECT_FALSE(IsFileAtPath(Loader::cachePath(url)));
    reply = 0;
    EXPECT_EQ(Fetch(url, true).bytes, "good");
    reply = 2;
    // A good copy is in the cache now, yet a reply with an error status is passed on as it is. The
    // cache steps in only when no reply comes, as below.
    Told error = Fetch(url, true);
    EXPECT_FALSE(error.success);
    EXPECT_EQ(error.bytes, "error page");
    // From here on connections fail, which is the case the cache is meant for.
    server.reset();
    testing::internal::CaptureStdout();
    Told cached = Fetch(url, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // answered from the cache
    EXPECT_TRUE(cached.success);
    EXPECT_EQ(cached.bytes, "good");
    ResetPlatformFolders();
}

TEST(WickerlibLoader, BundleFilesAndTheDomLoader)
{
    const std::string bundle = MakeTestFolder();
    SetBundlePath(bundle);
    std::ofstream(bundle + "/feed.xml") << "<response><banners/></response>";
    Told told;
    WLRef<XMLDomLoader> loader = WLObject::create<XMLDomLoader>();
    loader->setDelegate(&told);
    loader->loadFromBundle("feed.xml");
    // The count is already 1 without any pumping: this call reports to the delegate before it
    // returns.
    EXPECT_EQ(told.times, 1);
    EXPECT_TRUE(told.success);
    EXPECT_EQ(told.rootName, "response");

    // A missing resource succeeds with no bytes: no document root.
    loader->loadFromBundle("absent.xml");
    EXPECT_EQ(told.times, 2);
    EXPECT_TRUE(told.success);
    EXPECT_EQ(told.rootName, "");
    EXPECT_EQ(told.from, "absent.xml");

    WLRef<Loader> plain = WLObject::create<Loader>();
    Told bytes;
    plain->setLoaderDelegate(&bytes);
    plain->loadFromBundle("absent.xml");
    EXPECT_TRUE(bytes.success);
    EXPECT_FALSE(bytes.hadBytes);
    // A path out of the bundle names no resource.
    plain->loadFromBundle("../feed.xml");
    EXPECT_TRUE(bytes.success);
    EXPECT_FALSE(bytes.hadBytes);
    // An absolute path gives no file either, even where one exists at that place.
    EXPECT_FALSE(Loader::getBundleFile("/etc/passwd").has_value());

    loader->loadFromBundleAsync("feed.xml");
    // The asynchronous form has not reported yet. It does so when the main queue runs.
    EXPECT_EQ(told.times, 2);
    ShellMainQueueRunPending();
    EXPECT_EQ(told.times, 3);
    EXPECT_TRUE(told.success);
    ResetPlatformFolders();
}

TEST(WickerlibLoader, SaxLoaderHandsOverTheParserEvents)
{
    // Writes the parser's events down as text so that their order can be compared as one list.
    struct Events : XMLParserDelegate
    {
        std::vector<std::string> seen;
        void didStartElement(XMLStreamParser*, const std::string& name, const XMLAttributes&) override
        {
            seen.push_back("<" + name);
        }
        void parseErrorOccurred(XMLStreamParser* parser, const char* error) override
        {
            // Records whether the parser and the message were null, which tells a failed download
            // from an error in the document.
            seen.push_back(std::string("error ") + (parser ? "parser " : "none ") + (error ? "text" : "null"));
        }
    } events;
    TestHttpServer server([](const Request& r, Connection& c) {
        c.Send(r.target == "/ok" ? nettest::Response("200 OK", "", "<a><b/></a>")
                                 : nettest::Response("404 Not Found", "", "<a/>"));
    });
    WLRef<XMLSaxLoader> loader = WLObject::create<XMLSaxLoader>();
    loader->setDelegate(&events);
    loader->load(server.Url("/missing"));
    // The first load has to finish before the same loader is used again.
    EXPECT_TRUE(nettest::PumpUntil([&] { return !events.seen.empty(); }));
    loader->load(server.Url("/ok"));
    EXPECT_TRUE(nettest::PumpUntil([&] { return events.seen.size() >= 3; }));
    // The failed download gives one error without a parser or a message, and its body, though
    // valid XML, is not parsed.
    EXPECT_EQ(events.seen, (std::vector<std::string>{"error none null", "<a", "<b"}));
}
