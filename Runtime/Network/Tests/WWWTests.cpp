#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include "Platform/SystemInfo.h"
#include "PlatformDependent/CommonWebPlugin/Tests/WebStreamTestUtilities.h"
#include "Runtime/Network/Tests/TestHttpServer.h"
#include "Runtime/Network/iPhoneWWW.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"

using namespace nettest;

namespace
{
// Holds one reference for the test's scope.
struct Download
{
    iPhoneWWW* www;
    explicit Download(const std::string& url, const std::string* post = nullptr, const WWWHeaders& headers = {})
        : www(CreateIPhoneWWW(url.c_str(), post ? post->data() : nullptr, post ? int(post->size()) : 0, headers,
                              false, 0, 0))
    {
    }
    ~Download()
    {
        if (www != nullptr)
            www->DropReference();
    }
    iPhoneWWW* operator->() { return www; }
    std::string Text() { return std::string(reinterpret_cast<const char*>(www->GetData()), size_t(www->GetSize())); }
};

std::string HexMD5(const std::string& text)
{
    uint8_t digest[16];
    MD5Digest(text.data(), text.size(), digest);
    char out[33];
    for (int i = 0; i < 16; ++i)
        snprintf(out + 2 * i, 3, "%02x", digest[i]);
    return out;
}

// The value of one parameter of a Digest authorization header.
std::string DigestParameter(const std::string& header, const std::string& name)
{
    size_t at = header.find(name + "=");
    if (at == std::string::npos)
        return "";
    at += name.size() + 1;
    if (header[at] == '"')
        return header.substr(at + 1, header.find('"', at + 1) - at - 1);
    size_t end = header.find_first_of(", ", at);
    return header.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string Chunk(const std::string& bytes)
{
    char size[16];
    snprintf(size, sizeof(size), "%zx\r\n", bytes.size());
    return size + bytes + "\r\n";
}
} // namespace

TEST(WWWCredentials, OnlyAnAtSignInTheAuthorityMarksCredentials)
{
    struct Case
    {
        const char* url;
        bool found;
        const char* stripped;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"http://host/path", false, "http://host/path", "", ""},
        {"http://u:pw@host/path", true, "http://host/path", "u", "pw"},
        {"http://u@host:81", true, "http://host:81", "u", ""},
        {"http://u:p@ss@host/x", true, "http://host/x", "u", "p@ss"},
        {"http://host/mail@example", false, "http://host/mail@example", "", ""},
        {"http://host?to=a@b", false, "http://host?to=a@b", "", ""},
        {"http://host#a@b", false, "http://host#a@b", "", ""},
        {"u:pw@host/p", true, "host/p", "u", "pw"},
    };
    for (const Case& c : cases)
    {
        EngineString stripped, user, password;
        EXPECT_EQ(c.found, SplitURLCredentials(c.url, stripped, user, password)) << c.url;
        EXPECT_EQ(c.stripped, stripped) << c.url;
        EXPECT_EQ(c.user, user) << c.url;
        EXPECT_EQ(c.password, password) << c.url;
    }
}

TEST(WWWReceiveBuffer, GrowsToTheDeclaredLengthWithinTheCapElseByHalf)
{
    struct Case
    {
        size_t alloc, size, incoming, expected, cap;
        bool ok;
        size_t result;
    };
    const size_t big = size_t(1) << 40;
    const Case cases[] = {
        {2, 0, 100, 1000, 1 << 20, true, 1000},        // straight to the declared length
        {2, 0, 100, 0, 1 << 20, true, 103},            // unknown: 2 * 1.5 + 100
        {1000, 900, 200, 1100, 1 << 20, true, 1700},   // declared too small for the chunk
        {2, 0, 100, 5000, 4096, true, 103},            // declared above the cap
        {1000, 500, 100, 1000, 4096, true, 1000},      // fits: unchanged
        {0x7FFFFF00, 0x7FFFFF00, 0x1000, 0, big, false, 0}, // beyond an int's range
        {16, 8, big, 0, big, false, 0},
    };
    for (const Case& c : cases)
    {
        size_t result = 0;
        EXPECT_EQ(c.ok, NextReceiveBufferSize(c.alloc, c.size, c.incoming, c.expected, c.cap, result))
            << c.alloc << " " << c.incoming;
        if (c.ok)
        {
            EXPECT_EQ(c.result, result) << c.alloc << " " << c.incoming;
        }
    }
}

TEST(WWW, CredentialsAreRemovedAndGivenOnlyOnABasicChallenge)
{
    TestHttpServer server([](const Request& request, Connection& connection) {
        if (!request.HasHeader("Authorization"))
            connection.Send(Response("401 Unauthorized", "WWW-Authenticate: Basic realm=\"r\"\r\n", "no"));
        else
            connection.Send(Response("200 OK", "", "welcome"));
    });
    Download www("http://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/private");
    EXPECT_EQ(server.Url("/private"), www->GetUrl());
    ASSERT_TRUE(PumpUntil([&] { return www->IsDone(); }));
    EXPECT_EQ(nullptr, www->GetError());
    EXPECT_EQ("welcome", www.Text());
    const std::vector<Request> requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_FALSE(requests[0].HasHeader("Authorization"));
    EXPECT_EQ("/private", requests[0].target);
    EXPECT_EQ("127.0.0.1:" + std::to_string(server.Port()), requests[0].Header("Host"));
    EXPECT_EQ("Basic dXNlcjpzZWNyZXQ=", requests[1].Header("Authorization")); // user:secret
    EXPECT_EQ(std::string::npos, requests[0].head.find("secret"));
}

TEST(WWW, RefusedCredentialsEndWithTheChallengeStatus)
{
    TestHttpServer server([](const Request&, Connection& connection) {
        connection.Send(Response("401 Unauthorized", "WWW-Authenticate: Basic realm=\"r\"\r\n", "no"));
    });
    Download www("http://user:wrong@127.0.0.1:" + std::to_string(server.Port()) + "/private");
    ASSERT_TRUE(PumpUntil([&] { return www->IsDone(); }));
    ASSERT_NE(nullptr, www->GetError());
    EXPECT_STREQ("401 unauthorized", www->GetError());
    EXPECT_EQ(2u, server.Requests().size());
}

TEST(WWW, DigestChallengeIsAnsweredWithTheURLCredentials)
{
    TestHttpServer server([](const Request& request, Connection& connection) {
        if (!request.HasHeader("Authorization"))
            connection.Send(Response("401 Unauthorized",
                                     "WWW-Authenticate: Digest realm=\"box\", nonce=\"n0nce\", qop=\"auth\"\r\n", ""));
        else
            connection.Send(Response("200 OK", "", "in"));
    });
    Download www("http://alice:wonder@127.0.0.1:" + std::to_string(server.Port()) + "/d?x=1");
    ASSERT_TRUE(PumpUntil([&] { return www->IsDone(); }));
    EXPECT_EQ("in", www.Text());
    const std::vector<Request> requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    const std::string auth = requests[1].Header("Authorization");
    ASSERT_EQ(0u, auth.find("Digest ")) << auth;
    EXPECT_EQ("alice", DigestParameter(auth, "username"));
    EXPECT_EQ("/d?x=1", DigestParameter(auth, "uri"));
    const std::string ha1 = HexMD5("alice:box:wonder");
    const std::string ha2 = HexMD5("GET:/d?x=1");
    const std::string expected = HexMD5(ha1 + ":n0nce:" + DigestParameter(auth, "nc") + ":" +
                                         DigestParameter(auth, "cnonce") + ":auth:" + ha2);
    EXPECT_EQ(expected, DigestParameter(auth, "response"));
}

TEST(WWW, CredentialsAreNotGivenToAnotherHostAfterARedirect)
{
    int port = 0;
    TestHttpServer server([&port](const Request& request, Connection& connection) {
        if (request.target == "/start")
            connection.Send(Response("302 Found", "Location: http://localhost:" + std::to_string(port) + "/other\r\n", ""));
        else if (!request.HasHeader("Authorization"))
            connection.Send(Response("401 Unauthorized", "WWW-Authenticate: Basic realm=\"r\"\r\n", ""));
        else
            connection.Send(Response("200 OK", "", "leaked"));
    });
    port = server.Port();
    Download www("http://user:secret@127.0.0.1:" + std::to_string(port) + "/start");
    ASSERT_TRUE(PumpUntil([&] { return www->IsDone(); }));
    ASSERT_NE(nullptr, www->GetError());
    EXPECT_STREQ("401 unauthorized", www->GetError());
    for (const Request& request : server.Requests())
        EXPECT_FALSE(request.target == "/other" && request.HasHeader("Authorization"));
}

TEST(WWW, PostSendsBodyLengthAndHeadersInKeyOrderAndAnEmptyPostIsAPlainGet)
{
    TestHttpServer server([](const Request&, Connection& connection) { connection.Send(Response("200 OK", "", "k")); });
    WWWHeaders headers;
    headers["X-B"] = "2";
    headers["X-A"] = "1";
    headers["X-Empty"] = "";
    const std::string body("a=1&b=\0x", 8);
    Download post(server.Url("/form"), &body, headers);
    EXPECT_LT(post->GetUploadProgress(), 1.0f);
    const std::string empty;
    Download get(server.Url("/plain"), &empty, headers);
    ASSERT_TRUE(PumpUntil([&] { return post->IsDone() && get->IsDone(); }));
    EXPECT_EQ(1.0f, post->GetUploadProgress());

    std::vector<Request> requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    if (requests[0].target != "/form")
        std::swap(requests[0], requests[1]);
    const Request& p = requests[0];
    EXPECT_EQ("POST", p.method);
    EXPECT_EQ(body, p.body);
    EXPECT_EQ("8", p.Header("Content-Length"));
    EXPECT_TRUE(p.HasHeader("X-Empty"));
    const size_t a = p.head.find("X-A: 1\r\n"), b = p.head.find("X-B: 2\r\n");
    ASSERT_NE(std::string::npos, a);
    ASSERT_NE(std::string::npos, b);
    EXPECT_LT(a, b);
    EXPECT_FALSE(p.HasHeader("Expect"));

    const Request& g = requests[1];
    EXPECT_EQ("GET", g.method);
    EXPECT_TRUE(g.body.empty());
    EXPECT_FALSE(g.HasHeader("X-A"));
    EXPECT_FALSE(g.HasHeader("Content-Length"));
}

TEST(WWW, HeaderFieldsWithLineBreaksOrNulAreRefusedAndNothingIsSent)
{
    TestHttpServer server([](const Request&, Connection& connection) { connection.Send(Response("200 OK", "", "")); });
    const std::pair<std::string, std::string> bad[] = {
        {"X-Ok", "v\r\nInjected: 1"},
        {"X-Ok", "v\nInjected: 1"},
        {"X-Bad\r\nInjected", "v"},
        {"X-Ok", std::string("v\0w", 3)},
    };
    const std::string body = "b";
    const int before = ActiveWebRequestCount();
    for (const auto& field : bad)
    {
        WWWHeaders headers;
        headers[EngineString(field.first.data(), field.first.size())] =
            EngineString(field.second.data(), field.second.size());
        Download www(server.Url("/x"), &body, headers);
        EXPECT_TRUE(www->IsDone());
        ASSERT_NE(nullptr, www->GetError());
        EXPECT_EQ(std::string::npos, std::string(www->GetError()).find("Injected"));
        EXPECT_EQ(before, ActiveWebRequestCount());
    }
    PumpFor(50);
    EXPECT_TRUE(server.Requests().empty());
}

TEST(WWW, StatusOutsideSuccessGivesTheErrorKeepsTheHeadersAndIsDone)
{
    struct Case
    {
        const char* status;
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        {"500 Internal Server Error", "oops", "500 internal server error"},
        {"404 Not Found", "", "404 not found"},
        {"599 Whatever", "x", "599 server error"},
    };
    for (const Case& c : cases)
    {
        TestHttpServer server([&c](const Request&, Connection& connection) {
            connection.Send(Response(c.status, "X-Test: yes\r\n", c.body));
        });
        Download www(server.Url("/fail"));
        EXPECT_EQ(nullptr, www->GetError());
        ASSERT_TRUE(PumpUntil([&] { return www->IsDone(); })) << c.status;
        ASSERT_NE(nullptr, www->GetError());
        EXPECT_STREQ(c.error, www->GetError());
        const std::string headers = www->GetResponseHeaders().c_str();
        EXPECT_NE(std::string::npos, headers.find("X-Test: yes\n")) << headers;
        EXPECT_NE(std::string::npos, headers.find("Content-Length: ")) << headers;
        EXPECT_EQ(0, www->GetSize());
        EXPECT_TRUE(www->HasFinished());
    }
}

TEST(WWW, WithoutADeclaredLengthProgressStaysZeroAndTheEstimateIsZero)
{
    Latch firstSeen;
    TestHttpServer server([&](const Request&, Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + Chunk("abc"));
        firstSeen.Wait();
        connection.Send(Chunk("defg") + Chunk(""));
    });
    Download www(server.Url("/stream"));
    ASSERT_TRUE(PumpUntil([&] { return www->GetSize() == 3; }));
    EXPECT_EQ(0.0f, www->GetProgress());
    EXPECT_EQ(0.0, www->GetETA());
    EXPECT_FALSE(www->IsDone());
    firstSeen.Signal();
    ASSERT_TRUE(PumpUntil([&] { return www->IsDone(); }));
    EXPECT_EQ(nullptr, www->GetError());
    EXPECT_EQ("abcdefg", www.Text());
    EXPECT_EQ(0.0f, www->GetProgress());
    EXPECT_EQ(0.0, www->GetETA());
}

TEST(WWW, ADeclaredLengthGivesProgressAndAFiniteEstimate)
{
    Latch halfSeen;
    TestHttpServer server([&](const Request&, Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\n1234");
        halfSeen.Wait();
        connection.Send("5678");
    });
    Download www(server.Url("/known"));
    EXPECT_TRUE(std::isinf(www->GetETA()));
    ASSERT_TRUE(PumpUntil([&] { return www->GetSize() == 4; }));
    EXPECT_EQ(0.5f, www->GetProgress());
    EXPECT_EQ(8, www->GetExpectedSize());
    EXPECT_GT(www->GetETA(), 0.0);
    EXPECT_TRUE(std::isfinite(www->GetETA()));
    halfSeen.Signal();
    ASSERT_TRUE(PumpUntil([&] { return www->IsDone(); }));
    EXPECT_EQ(1.0f, www->GetProgress());
    EXPECT_EQ(0.0, www->GetETA());
}

TEST(WWW, CancelStopsAtTheNextChunkAndLeavesItNotDone)
{
    Latch cancelled;
    std::atomic<bool> peerClosed{false};
    auto server = std::make_unique<TestHttpServer>([&](const Request&, Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + Chunk("one"));
        cancelled.Wait();
        connection.Send(Chunk("two"));
        peerClosed = connection.PeerClosedWithin(5000);
    });
    Download www(server->Url("/slow"));
    ASSERT_TRUE(PumpUntil([&] { return www->GetSize() == 3; }));
    www->Cancel();
    cancelled.Signal();
    ASSERT_TRUE(PumpUntil([&] { return ActiveWebRequestCount() == 0; }));
    PumpFor(50);
    EXPECT_FALSE(www->IsDone());
    EXPECT_EQ(nullptr, www->GetError());
    EXPECT_EQ("onetwo", www.Text());
    server.reset();
    EXPECT_TRUE(peerClosed);
}

TEST(WWW, CancelAfterTheEndChangesNothing)
{
    TestHttpServer server([](const Request&, Connection& connection) { connection.Send(Response("200 OK", "", "all")); });
    Download www(server.Url("/quick"));
    ASSERT_TRUE(PumpUntil([&] { return www->IsDone(); }));
    www->Cancel();
    EXPECT_TRUE(www->IsDone());
    EXPECT_EQ("all", www.Text());
}

TEST(WWW, AConnectionDroppedMidDownloadFinishesWithTheError)
{
    TestHttpServer server([](const Request&, Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'));
    });
    Download www(server.Url("/drop"));
    ASSERT_TRUE(PumpUntil([&] { return www->IsDone(); }));
    ASSERT_NE(nullptr, www->GetError());
    EXPECT_NE(std::string::npos, std::string(www->GetError()).find("99000 bytes remaining")) << www->GetError();
    EXPECT_EQ(1000, www->GetSize());
    EXPECT_EQ(0, ActiveWebRequestCount());
}

TEST(WWW, DroppingTheLastReferenceWhileDataArrivesStopsTheTransfer)
{
    Latch dropped;
    std::atomic<bool> peerClosed{false};
    auto server = std::make_unique<TestHttpServer>([&](const Request&, Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(5000, 'a'));
        dropped.Wait();
        for (int i = 0; i < 20 && connection.Send(std::string(5000, 'b')); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        peerClosed = connection.PeerClosedWithin(5000);
    });
    {
        Download www(server->Url("/big"));
        ASSERT_TRUE(PumpUntil([&] { return www->GetSize() >= 5000; }));
        www->AddReference();
        www->DropReference();
    } // the last reference goes here
    dropped.Signal();
    PumpFor(100);
    EXPECT_EQ(0, ActiveWebRequestCount());
    server.reset();
    EXPECT_TRUE(peerClosed);
}

TEST(WWW, OutOfMemoryWhileGrowingFinishesWithTheError)
{
    TestHttpServer server([](const Request&, Connection& connection) {
        connection.Send(Response("200 OK", "", std::string(4000, 'z')));
    });
    SetWWWBufferReallocator([](void*, size_t) -> void* { return nullptr; });
    webtest::ConsoleCapture console;
    Download www(server.Url("/oom"));
    const bool done = PumpUntil([&] { return www->IsDone(); });
    SetWWWBufferReallocator(nullptr);
    ASSERT_TRUE(done);
    ASSERT_NE(nullptr, www->GetError());
    EXPECT_STREQ("WWW: out of memory", www->GetError());
    EXPECT_NE(std::string::npos, console.Get().find("WWW: out of memory"));
    EXPECT_EQ(0, www->GetSize());
    EXPECT_EQ(0, ActiveWebRequestCount());
}

TEST(WWW, ADownloadedBundleBecomesAStreamAndFinishesWithIt)
{
    const BundleFiles files = webtest::TwoFiles(60000, 70000);
    const WebByteBuffer bundle = webtest::Bundle(files, true);
    const std::string bytes(reinterpret_cast<const char*>(bundle.data()), bundle.size());
    TestHttpServer server([&](const Request&, Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        for (size_t at = 0; at < bytes.size(); at += 20000)
        {
            connection.Send(bytes.substr(at, 20000));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    Download www(server.Url("/level.rarod3d"));
    ASSERT_TRUE(PumpUntil([&] {
        AdvanceWebStreams();
        return www->HasFinished();
    }));
    RarodWebStream* stream = www->GetRarodWebStream();
    ASSERT_NE(nullptr, stream);
    EXPECT_TRUE(www->IsDone());
    EXPECT_FALSE(www->IsCached());
    ASSERT_TRUE(webtest::WaitFor([&] { return stream->IsDone() || stream->IsFailed(); }));
    EXPECT_FALSE(stream->IsFailed()) << stream->GetError();
    EXPECT_EQ(int(bundle.size()), www->GetSize());
    ASSERT_NE(nullptr, stream->GetFileStream());
    EXPECT_EQ(2u, stream->GetFileStream()->GetEntries().size());
}

TEST(WWW, ABundleWhoseDownloadFailsHasFinishedWithTheError)
{
    const WebByteBuffer bundle = webtest::Bundle(webtest::TwoFiles(60000, 70000), true);
    const std::string bytes(reinterpret_cast<const char*>(bundle.data()), bundle.size());
    TestHttpServer server([&](const Request&, Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n" +
                        bytes.substr(0, bytes.size() / 2));
    });
    Download www(server.Url("/cut.rarod3d"));
    ASSERT_TRUE(PumpUntil([&] { return www->IsDone(); }));
    ASSERT_NE(nullptr, www->GetError());
    ASSERT_NE(nullptr, www->GetRarodWebStream());
    // The stream never gets the rest; the wait on the download must end all the same.
    EXPECT_FALSE(www->GetRarodWebStream()->IsReady());
    EXPECT_TRUE(www->HasFinished());
}

TEST(WWW, FileURLsAreReadButARedirectMayNotLeadToOne)
{
    const char* base = getenv("RAROD_TEST_TMP");
    const std::string folder = std::string(base && *base ? base : "/tmp");
    MakeDirectoryTree(folder);
    const std::string path = folder + "/www-file-" + std::to_string(getpid()) + ".txt";
    ASSERT_TRUE(WriteBufferToFile("local bytes", 11, path));
    Download local("file://" + path);
    ASSERT_TRUE(PumpUntil([&] { return local->IsDone(); }));
    EXPECT_EQ(nullptr, local->GetError());
    EXPECT_EQ("local bytes", local.Text());

    TestHttpServer server([&](const Request&, Connection& connection) {
        connection.Send(Response("302 Found", "Location: file://" + path + "\r\n", ""));
    });
    Download redirected(server.Url("/to-file"));
    ASSERT_TRUE(PumpUntil([&] { return redirected->IsDone(); }));
    EXPECT_NE(nullptr, redirected->GetError());
    EXPECT_EQ(std::string::npos, redirected.Text().find("local bytes"));
    DeletePathRecursive(path.c_str());
}

TEST(WWW, PlainDataIsNotAStream)
{
    TestHttpServer server([](const Request&, Connection& connection) {
        connection.Send(Response("200 OK", "", "just some text that is no bundle"));
    });
    Download www(server.Url("/text"));
    ASSERT_TRUE(PumpUntil([&] { return www->HasFinished(); }));
    EXPECT_EQ(nullptr, www->GetRarodWebStream());
}
