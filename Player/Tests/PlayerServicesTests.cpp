/*
 * Checks two things that InstallPlayerServices puts in place: asynchronous URL sends and the
 * quality level kept in the preferences. The URL test goes through one helper, which turns the
 * callback's response, data and error into a plain struct that the expectations read. Both tests
 * change state outside themselves, so they end by clearing the synchronous URL sender, and the
 * second also resets the platform folders.
 */
#include <gtest/gtest.h>
#include <fstream>
#include "Classes/Notifications/URLConnectionExtended.h"
#include "Platform/Folders.h"
#include "Platform/PlayerPrefs.h"
#include "Player/PlayerServices.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Network/Tests/TestHttpServer.h"
#include "Runtime/Testing/TestFolder.h"

using namespace nettest;

namespace
{
struct Sent
{
    bool ok = false;
    std::string data;
    int error = 0;
};

Sent SendOnQueue(const std::string& url)
{
    Sent sent;
    OperationQueue queue;
    URLConnection::CustomSendAsynchronousRequest(
        URLRequest{url}, queue, [&sent](const URLResponse* response, const URLData* data, const PlatformError* error) {
            // A response that arrives together with an error, or without data, counts as a
            // failure.
            sent.ok = response != nullptr && data != nullptr && error == nullptr;
            if (data != nullptr)
                sent.data.assign(data->begin(), data->end());
            if (error != nullptr)
                sent.error = error->code;
        });
    // The callback writes into the local result by reference, so the queue must be drained before
    // that result is returned.
    queue.WaitUntilAllOperationsAreFinished();
    return sent;
}
} // namespace

// The player's URL connection sends web URLs over the network and still reads file URLs.
TEST(PlayerServices, AsynchronousURLSendsReachWebServersAndFiles)
{
    InstallPlayerServices();
    TestHttpServer server([](const Request&, Connection& connection) { connection.Send(Response("200 OK", "", "served")); });
    Sent web = SendOnQueue(server.Url("/page"));
    EXPECT_TRUE(web.ok);
    EXPECT_EQ("served", web.data);

    const std::string file = MakeTestFolder() + "/local.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // send reads it.
    std::ofstream(file) << "on disk";
    Sent local = SendOnQueue("file://" + file);
    EXPECT_TRUE(local.ok);
    EXPECT_EQ("on disk", local.data);

    Sent refused = SendOnQueue("gopher://127.0.0.1/");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(kURLErrorUnsupportedURL, refused.error);
    SetSynchronousURLSender(nullptr);
}

// The player hands the quality settings its preferences: a stored level
// replaces the loaded one.
TEST(PlayerServices, StoredQualityLevelComesFromThePreferences)
{
    EnsureEngineClassesRegistered();
    SetPlatformRootFolder(MakeTestFolder());
    InstallPlayerServices();
    PlayerPrefsSetInt("RarodGraphicsQuality", 1);
    QualitySettings* quality =
        static_cast<QualitySettings*>(CreateObjectOfClass(CLASS_QualitySettings, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(quality, nullptr);
    quality->SetDefaults();
    // Differs from the stored 1, so a final index of 1 shows that the level set here was replaced.
    quality->m_CurrentQuality = 3;
    quality->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(quality->GetCurrentIndex(), 1);
    DestroyObjectNow(quality);
    SetSynchronousURLSender(nullptr);
    ResetPlatformFolders();
}
