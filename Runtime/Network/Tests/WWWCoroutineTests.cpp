#include <mono/metadata/mono-gc.h>
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Network/Tests/TestHttpServer.h"
#include "Runtime/Network/WWW.h"

using namespace nettest;

namespace
{
class WWWCoroutineTest : public ScriptComponentTest
{
  protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        InitializeWebRequests();
    }

    void TearDown() override
    {
        ScriptComponentTest::TearDown();
        // Lets the scripts' WWW objects go, so that their downloads are freed
        // within the test.
        mono_gc_collect(mono_gc_max_generation());
        MonoClass* gc = mono_class_from_name(mono_get_corlib(), "System", "GC");
        MonoMethod* wait = gc ? mono_class_get_method_from_name(gc, "WaitForPendingFinalizers", 0) : nullptr;
        if (wait != nullptr)
            mono_runtime_invoke(wait, nullptr, nullptr, nullptr);
        ProcessPendingWWWReleases();
    }

    MonoBehaviour* Probe()
    {
        GameObject* go = MakeGameObject("net");
        MonoBehaviour* behaviour = AddScript(go, Script("WWWProbe"));
        go->MakeActive();
        Frame();
        TakeLog();
        return behaviour;
    }

    void Start(MonoBehaviour* behaviour, const char* method, const std::string& url)
    {
        MonoString* text = CreateManagedStringFromUtf8(url.c_str());
        behaviour->BeginCoroutineByName(method, reinterpret_cast<MonoObject*>(text));
    }

    // Frames with the pump between them until the log holds the text.
    std::string FramesUntil(const char* text)
    {
        std::string log;
        PumpUntil([&] {
            Frame();
            log += TakeLog();
            return log.find(text) != std::string::npos;
        });
        return log;
    }

    int PendingDownloadWaits()
    {
        int count = 0;
        for (const DelayedCallManager::Callback& call : m_Calls->GetCallQueue())
            count += call.call == &WWWContinuationDelayedCall;
        return count;
    }
};
} // namespace

TEST_F(WWWCoroutineTest, AYieldedDownloadResumesTheCoroutineOnlyOnceItIsDone)
{
    Latch release;
    TestHttpServer server([&](const Request&, Connection& connection) {
        release.Wait();
        connection.Send(Response("200 OK", "", "payload"));
    });
    MonoBehaviour* behaviour = Probe();
    Start(behaviour, "Fetch", server.Url("/data"));
    EXPECT_EQ("w0:running", TakeLog());
    EXPECT_EQ(1, PendingDownloadWaits());
    for (int i = 0; i < 5; ++i)
    {
        PumpWebRequests(5);
        Frame();
    }
    EXPECT_EQ("", TakeLog());
    release.Signal();
    EXPECT_EQ("w1:True:payload:null", FramesUntil("w1"));
    EXPECT_EQ(0, PendingDownloadWaits());
    EXPECT_TRUE(behaviour->GetActiveCoroutines().empty());
}

TEST_F(WWWCoroutineTest, AFailedDownloadResumesWithItsError)
{
    TestHttpServer server([](const Request&, Connection& connection) {
        connection.Send(Response("404 Not Found", "", ""));
    });
    Start(Probe(), "Fetch", server.Url("/missing"));
    EXPECT_NE(std::string::npos, FramesUntil("w1").find("w1:True::404 not found"));
}

TEST_F(WWWCoroutineTest, DeactivationRemovesTheWaitAndTheCoroutineNeverResumes)
{
    Latch release;
    TestHttpServer server([&](const Request&, Connection& connection) {
        release.Wait();
        connection.Send(Response("200 OK", "", "late"));
    });
    MonoBehaviour* behaviour = Probe();
    Start(behaviour, "Fetch", server.Url("/late"));
    TakeLog();
    ASSERT_EQ(1, PendingDownloadWaits());
    behaviour->GetGameObject().MakeInactive(kNormalDeactivate);
    EXPECT_EQ(0, PendingDownloadWaits());
    release.Signal();
    PumpFor(100);
    Frame();
    EXPECT_EQ(std::string::npos, TakeLog().find("w1"));
}

TEST_F(WWWCoroutineTest, ScriptsReadBytesAndHeadersAndADisposedDownloadThrows)
{
    TestHttpServer server([](const Request&, Connection& connection) {
        connection.Send(Response("200 OK", "Content-Type: text/plain\r\n", "seven!!"));
    });
    Start(Probe(), "FetchAndDispose", server.Url("/headers"));
    EXPECT_NE(std::string::npos, FramesUntil("disposed").find("d:7:text/plain,disposed"));
}
