#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include "Runtime/Network/Tests/TestHttpServer.h"
#include "Runtime/Network/WebConnection.h"

using namespace nettest;

namespace
{
struct Recorder : WebConnectionDelegate
{
    void connectionDidReceiveResponse(long code) override { status = code; }
    void connectionDidReceiveData(const uint8_t*, size_t length) override { received += length; }
    void connectionDidFinishLoading() override { finished = true; }
    void connectionDidFailWithError(const std::string& description) override { error = description; }
    long status = 0;
    size_t received = 0;
    bool finished = false;
    std::string error;
};
} // namespace

// A server that sends its head and then a byte a second is a download that
// has stopped: it fails once its time-out has passed with too little moved,
// as a silent one does; one that keeps moving its bytes finishes.
TEST(WebConnection, ASlowDripFailsAsTimedOut)
{
    TestHttpServer server([](const Request& request, Connection& c) {
        if (request.target == "/drip")
        {
            if (!c.Send("HTTP/1.1 200 OK\r\nContent-Length: 30\r\nConnection: close\r\n\r\n"))
                return;
            for (int i = 0; i < 30 && c.Send("x"); ++i)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        else
            c.Send(Response("200 OK", "", std::string(100000, 'y')));
    });
    for (const char* path : {"/drip", "/whole"})
    {
        SCOPED_TRACE(path);
        Recorder recorder;
        WebConnectionRequest request;
        request.url = server.Url(path);
        // The whole download gets room to spare: a loaded machine may hold the
        // pump back past a short time-out, which is no slow server.
        request.timeoutSeconds = std::string(path) == "/drip" ? 2 : 10;
        const auto start = std::chrono::steady_clock::now();
        const int id = StartWebConnection(request, &recorder);
        ASSERT_NE(id, 0);
        ASSERT_TRUE(PumpUntil([&] {
            PumpWebConnections(50);
            return recorder.finished || !recorder.error.empty();
        }, 20));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(recorder.status, 200);
        if (std::string(path) == "/drip")
        {
            EXPECT_FALSE(recorder.finished);
            EXPECT_NE(recorder.error.find("too slow"), std::string::npos) << recorder.error;
            EXPECT_LT(recorder.received, 30u);
            RecordProperty("drip_failed_after_seconds", std::to_string(seconds));
        }
        else
        {
            EXPECT_TRUE(recorder.finished) << recorder.error;
            EXPECT_EQ(recorder.received, 100000u);
        }
        EXPECT_EQ(ActiveWebConnectionCount(), 0);
    }
}
