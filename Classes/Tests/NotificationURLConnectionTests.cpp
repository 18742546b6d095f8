// The asynchronous send over an operation queue, with real files behind
// file URLs.
#include <gtest/gtest.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include "Classes/Notifications/URLConnectionExtended.h"
#include "Classes/Tests/ShellTestSupport.h"

namespace
{
// Holds copies of what a completion handler was given, so a test can look at them after the queue
// and the handler's pointers are gone. A field whose pointer was null keeps its starting value, so
// length stays -2 when no response came.
struct Completion
{
    std::thread::id thread;
    bool called = false;
    bool hasResponse = false, hasData = false, hasError = false;
    std::string url, data, description;
    long long length = -2;
    int code = 0;
};

// The handler writes through a reference, from the queue's thread. The Completion must therefore
// outlive the queue's work, and may be read only after the queue has been waited for.
URLConnection::CompletionHandler Record(Completion& into)
{
    return [&into](const URLResponse* response, const URLData* data, const PlatformError* error)
    {
        into.thread = std::this_thread::get_id();
        into.called = true;
        into.hasResponse = response != nullptr;
        into.hasData = data != nullptr;
        into.hasError = error != nullptr;
        if (response)
        {
            into.url = response->url;
            into.length = response->expectedContentLength;
        }
        // Copying by range keeps zero bytes in the body, which a C string copy would cut at the
        // first one.
        if (data)
            into.data.assign(data->begin(), data->end());
        if (error)
        {
            into.code = error->code;
            into.description = error->localizedDescription.value_or("");
        }
    };
}

class URLConnectionTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Drops a replacement sender that an earlier test may have left, so the file tests reach
        // the real one.
        SetSynchronousURLSender(nullptr);
        folder = ShellTestFolder("URLConnection");
        // The length is given because the text holds a zero byte: 5 + 1 + 5 = 11. The temporary
        // stream closes at the end of the statement, so the file is complete before a request
        // reads it.
        std::ofstream(folder + "/with space.txt", std::ios::binary) << std::string("hello\0world", 11);
        mkdir((folder + "/sub").c_str(), 0755);
    }
    void TearDown() override { SetSynchronousURLSender(nullptr); }
    // Runs one request to its end. The result is declared before the queue, so it is destroyed
    // after it. A handler that never ran would leave a default thread id, which also differs from
    // this thread's, hence the separate check of called.
    Completion Send(const std::string& url)
    {
        Completion done;
        OperationQueue queue;
        EXPECT_TRUE(URLConnection::CustomSendAsynchronousRequest(URLRequest{url}, queue, Record(done)));
        queue.WaitUntilAllOperationsAreFinished();
        EXPECT_TRUE(done.called) << url;
        EXPECT_NE(done.thread, std::this_thread::get_id()) << url;
        return done;
    }
    std::string folder;
};

TEST_F(URLConnectionTest, FileURLIsReadOnTheQueueThread)
{
    // Both forms name the same file: the second adds the localhost host, a query and a fragment,
    // which must not become part of the path. The response still carries the URL exactly as it was
    // sent.
    for (const std::string& url :
         {"file://" + folder + "/with%20space.txt", "file://localhost" + folder + "/with%20space.txt?x#y"})
    {
        const Completion done = Send(url);
        EXPECT_TRUE(done.hasResponse);
        EXPECT_TRUE(done.hasData);
        EXPECT_FALSE(done.hasError);
        EXPECT_EQ(done.url, url);
        EXPECT_EQ(done.length, 11);
        EXPECT_EQ(done.data, std::string("hello\0world", 11));
    }
}

TEST_F(URLConnectionTest, FailuresComeAsErrorsWithoutResponseOrData)
{
    struct Case
    {
        std::string url;
        int code;
        const char* description;
    };
    // The bad URLs cover a foreign host, an escape cut short, an escape that is not hexadecimal,
    // and an escaped zero byte. That last one would end a C path right after "with space.txt", a
    // file that exists, so it must be refused and not opened.
    const Case cases[] = {
        {"file://" + folder + "/missing.txt", kURLErrorFileDoesNotExist,
         "The requested URL was not found on this server."},
        {"file://" + folder + "/sub", kURLErrorFileIsDirectory, "file is directory"},
        {"http://127.0.0.1/index.html", kURLErrorUnsupportedURL, "unsupported URL"},
        {"", kURLErrorUnsupportedURL, "unsupported URL"},
        {"file://elsewhere/etc/hosts", kURLErrorBadURL, "bad URL"},
        {"file://" + folder + "/with%2", kURLErrorBadURL, "bad URL"},
        {"file://" + folder + "/with%zz", kURLErrorBadURL, "bad URL"},
        {"file://" + folder + "/with space.txt%00.png", kURLErrorBadURL, "bad URL"},
        {"file:", kURLErrorUnsupportedURL, "unsupported URL"},
    };
    for (const Case& c : cases)
    {
        const Completion done = Send(c.url);
        SCOPED_TRACE(c.url);
        EXPECT_FALSE(done.hasResponse);
        EXPECT_FALSE(done.hasData);
        // Without an error, the code and description below would only be the starting values, so
        // the test stops here.
        ASSERT_TRUE(done.hasError);
        EXPECT_EQ(done.code, c.code);
        EXPECT_EQ(done.description, c.description);
    }
}

TEST_F(URLConnectionTest, RequestsCompleteInOrderThroughTheSenderSeam)
{
    std::vector<std::string> sent;
    std::vector<std::string> completed;
    std::thread::id senderThread;
    // The sender runs on the queue's thread and fills locals by reference. The test reads them
    // only after the wait below.
    SetSynchronousURLSender(
        [&](const URLRequest& request, URLResponse& response, URLData& data, PlatformError& error)
        {
            senderThread = std::this_thread::get_id();
            sent.push_back(request.url);
            if (request.url == "seam://fail")
            {
                error.code = 7;
                return false;
            }
            response.url = request.url;
            data.assign(request.url.begin(), request.url.end());
            return true;
        });
    OperationQueue queue;
    // The failing request sits in the middle, to show that the one after it is still sent and
    // completed. Capturing the pointer by value is enough, since it points to a string literal.
    for (const char* url : {"seam://a", "seam://fail", "seam://c"})
        URLConnection::CustomSendAsynchronousRequest(
            URLRequest{url}, queue,
            [&completed, url](const URLResponse* response, const URLData* data, const PlatformError* error)
            { completed.push_back(std::string(url) + (response && data && !error ? " ok" : " error")); });
    queue.WaitUntilAllOperationsAreFinished();
    EXPECT_EQ(sent, (std::vector<std::string>{"seam://a", "seam://fail", "seam://c"}));
    EXPECT_EQ(completed, (std::vector<std::string>{"seam://a ok", "seam://fail error", "seam://c ok"}));
    EXPECT_NE(senderThread, std::this_thread::get_id());
}

TEST_F(URLConnectionTest, QueueFinishesWhatItHoldsBeforeItGoes)
{
    // Declared outside the block so that it outlives the queue. Nothing waits explicitly: the
    // queue's destructor alone has to see the 20 operations through.
    int ran = 0;
    {
        OperationQueue queue;
        for (int i = 0; i < 20; ++i)
            queue.AddOperation([&ran] { ++ran; });
    }
    EXPECT_EQ(ran, 20);
}
} // namespace
