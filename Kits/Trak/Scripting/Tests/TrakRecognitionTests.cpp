// The target finder, the recognition components and the webcam path, as real
// C# over a scripted kit where the real kit cannot be made to answer so.
#include <gtest/gtest.h>
#include "Kits/Trak/Scripting/Tests/TrakScriptingTestSupport.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::vector<std::string> g_Logged;
bool g_RunInBackground = false;

// The player's application calls are not in this executable.
void TestSetRunInBackground(MonoBoolean value)
{
    g_RunInBackground = value != 0;
}

void KeepLine(const std::string& message, const std::string&, int type)
{
    if (type == kLogTypeError || type == kLogTypeWarning)
        g_Logged.push_back(message);
}

class TrakRecognition : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        RegisterTrakTestApplication();
        static bool hooked = false;
        if (!hooked)
            mono_add_internal_call("RarodEngine.Application::set_runInBackground",
                                   reinterpret_cast<const void*>(&TestSetRunInBackground));
        hooked = true;
        probes = TrakProbeClass("TrakRecognitionProbes");
        ASSERT_NE(probes, nullptr);
        g_Logged.clear();
        SetLogMessageCallback(&KeepLine, true);
    }
    void TearDown() override
    {
        SetLogMessageCallback(nullptr, true);
        ScriptComponentTest::TearDown();
    }
    std::string Call(const char* name) { return TrakProbeText(CallTrakProbe(probes, name, 0)); }
    MonoClass* probes = nullptr;
};
} // namespace

TEST_F(TrakRecognition, FinderReadsResultRecordsInOrderAndKeepsItsListThroughAnEmptyUpdate)
{
    // Empty before any results; the flag only after Update; three records at
    // one record's stride; an empty update keeps the very list; a later one
    // replaces it and leaves the old list as it was; only red, green and blue go.
    EXPECT_EQ(Call("FinderResults"), "0|False|2True|a/id-a/1/meta 0/0/100,b/id-b/2/meta 1/1/101,c/id-c/3/meta 2/2/102|"
                                     "0FalseTrue|d/id-d/1/meta 0/0/1003|scan 0.25 0.5 0.75;");
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}

TEST_F(TrakRecognition, FinderKeepsOnlyWhatTheKitTracksAndReplacesAnIdItHolds)
{
    EXPECT_EQ(Call("FinderTracking"), "FirstTrue2one,two|True1two|three11232|0True|"
                                      "enable 1;enable 2;enable 3;enable 4;clear;");
    EXPECT_EQ(TakeLogLines(g_Logged, "nothing"), 1);
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}

TEST_F(TrakRecognition, FinderOverAKitThatWritesNothingCreatesNoTargetAndKeepsTheCallersObject)
{
    EXPECT_EQ(Call("FinderOverASilentKit"), "True,True,0,");
    EXPECT_EQ(TakeLogLines(g_Logged, "quiet"), 1);
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}

TEST_F(TrakRecognition, CloudComponentShutsItsFinderDownOnceAndNeedsNoImageTracker)
{
    EXPECT_EQ(Call("CloudDestroyed"), "init;scan 1 1 1;point 0.427 0.988 0.286;start;stop;deinit;");
    EXPECT_EQ(Call("CloudWithoutImageTracker"), "False,False|");
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}

TEST_F(TrakRecognition, CloudComponentTellsItsHandlersInOrder)
{
    // A handler added while the finder initialises hears ready twice; the
    // colours go once, scan line first; a second BeginScan tells nobody;
    // results outer, handlers inner; a negative code is an update failure.
    EXPECT_EQ(Call("CloudRecognition"),
              "h1:ready;False|h1:ready;h1:scanning True;TrueTrue|h2:ready;|h1:r1;h2:r1;h1:r2;h2:r2;h1:r3;h2:r3;|"
              "h1:updatefailed -3;h2:updatefailed -3;h1:scanning False;h2:scanning False;|"
              "init;scan 1 1 1;point 0.427 0.988 0.286;start;stop;");
    EXPECT_EQ(Call("CloudInitFails"), "h:initfailed -1;False");
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}

TEST_F(TrakRecognition, UserTargetComponentReportsQualitiesAndDeliversTheSourceBeforeItStopsScanning)
{
    // Ready on the kit's start; BeginScan reports 0, the scan its qualities
    // as they change; a pause stops the scan and keeps building; the resumed
    // scan's first update delivers the source, then the scan stops (-1).
    EXPECT_EQ(Call("UserTargets"), "ready;quality 0;quality 1;quality 2;|quality -1;TrueFalse|"
                                   "quality 0;quality 2;built 77;quality -1;FalseFalse|"
                                   "trackerstop;startscan;build card 0.5;stopscan;trackerstart;trackerstop;startscan;stopscan;"
                                   "trackerstart;");
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}

TEST_F(TrakRecognition, WebCamReaderBuiltWithoutItsSettingsAnswersAsAnIdleCamera)
{
    EXPECT_EQ(Call("WebCamEmulation"), "False0,False0,False0,|FalseTrue|False00TrueFalseFalseFalse|True");
    EXPECT_TRUE(g_RunInBackground);
    EXPECT_EQ(TakeLogLines(g_Logged, "no frame source or renderer"), 1);
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}
