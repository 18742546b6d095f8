#include <gtest/gtest.h>
#include "Runtime/Network/SynchronousRequest.h"
#include "Runtime/Network/Tests/TestHttpServer.h"

using namespace nettest;

TEST(SynchronousGet, FollowsRedirectsAndAnswersStatusesAsResponses)
{
    TestHttpServer server([](const Request& request, Connection& connection) {
        if (request.target == "/old")
            connection.Send("HTTP/1.1 302 Found\r\nLocation: /new\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else if (request.target == "/new")
            connection.Send(Response("200 OK", "", "moved here"));
        else
            connection.Send(Response("404 Not Found", "", "none"));
    });
    SynchronousResponse response;
    int code = 0;
    std::string text;
    ASSERT_TRUE(SendSynchronousGet(server.Url("/old"), response, code, text)) << text;
    EXPECT_EQ(200, response.status);
    EXPECT_EQ("moved here", response.body);
    EXPECT_EQ(server.Url("/new"), response.url);
    EXPECT_EQ(10, response.expectedLength);

    ASSERT_TRUE(SendSynchronousGet(server.Url("/missing"), response, code, text));
    EXPECT_EQ(404, response.status);
    EXPECT_EQ("none", response.body);
}

TEST(SynchronousGet, TransportFailuresGiveThePlatformsCodes)
{
    BypassProxies();
    int closedPort = 0;
    const int listener = ListenOnLoopback(1, closedPort);
    ::close(listener); // nothing listens there now
    const struct
    {
        std::string url;
        int code;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", kSyncErrorCannotConnectToHost},
        {"ftp://127.0.0.1/file", kSyncErrorUnsupportedURL},
        {"file:///etc/hostname", kSyncErrorUnsupportedURL},
        {"http://", kSyncErrorBadURL},
    };
    for (const auto& c : cases)
    {
        SynchronousResponse response;
        int code = 0;
        std::string text;
        EXPECT_FALSE(SendSynchronousGet(c.url, response, code, text)) << c.url;
        EXPECT_EQ(c.code, code) << c.url << ": " << text;
        EXPECT_FALSE(text.empty()) << c.url;
        EXPECT_TRUE(response.body.empty()) << c.url;
    }
}
