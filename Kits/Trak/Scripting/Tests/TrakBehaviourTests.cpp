// Trackable and virtual-button behaviours and the trackable state manager,
// run as real C# on game objects of a small live level.
#include <gtest/gtest.h>
#include "Kits/Trak/Scripting/Tests/TrakScriptingTestSupport.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Input/TrackerFeed.h"

namespace
{
std::vector<std::string> g_Lines;

void KeepLine(const std::string& message, const std::string&, int type)
{
    g_Lines.push_back((type == kLogTypeError ? "E:" : type == kLogTypeWarning ? "W:" : "I:") + message);
}

class TrakBehaviours : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        RegisterTrakTestApplication();
        probes = TrakProbeClass("TrakBehaviourProbes");
        ASSERT_NE(probes, nullptr);
        g_Lines.clear();
        SetLogMessageCallback(&KeepLine, true);
    }
    void TearDown() override
    {
        SetLogMessageCallback(nullptr, true);
        ScriptComponentTest::TearDown();
    }

    std::string Call(const char* name) { return TrakProbeText(CallTrakProbe(probes, name, 0)); }

    // Lines of the log that hold `part`, taken out of it.
    int Take(const std::string& part) { return TakeLogLines(g_Lines, part); }

    int Problems()
    {
        int n = 0;
        for (const std::string& line : g_Lines)
            n += line[0] != 'I' ? 1 : 0;
        return n;
    }

    MonoClass* probes = nullptr;
};
} // namespace

TEST_F(TrakBehaviours, ListenersHearEachChangeOnceInOrderAndSettersRefuseOnceBound)
{
    // a hears (0,0) at once, then every change; c registers at 3 and hears
    // (0,3); a's second registration hears twice until one is removed.
    EXPECT_EQ(Call("Listeners"), "a(0,0)a(0,3)a(0,3)a(3,1)a(3,1)a(1,-1)|c(0,3)c(3,1)c(1,-1)|"
                                 "TrueTrueTrueFalseFalseFalsex7TrueTrueTrue-1");
    EXPECT_EQ(Problems(), 0);
}

TEST_F(TrakBehaviours, AListenerLeavingWhileItHearsCostsTheOthersNothing)
{
    // Both hear the registration (0) and the find (3), then have left.
    EXPECT_EQ(Call("ListenersLeavingWhileTheyHear"), "x0y0x3y3|xPyP");
    EXPECT_EQ(Problems(), 0);
}

TEST_F(TrakBehaviours, ContentSwitchShowsOnlyForTwoAndThree)
{
    EXPECT_EQ(Call("ContentSwitch"), "done");
    // Registration hears (0, 0), then 2, 1, 3, 0, -1 (1 hides like the others).
    std::string heard;
    for (const std::string& line : g_Lines)
        if (line.find("Trackable chest ") != std::string::npos)
            heard += line.find("found") != std::string::npos ? 'F' : 'L';
    EXPECT_EQ(heard, "LFLFLL");
    EXPECT_EQ(Problems(), 0);
}

TEST_F(TrakBehaviours, ContentSwitchSwitchesCollidersOfInactiveChildren)
{
    const auto enabledAt = [&](int status) {
        void* args[1] = {&status};
        const Collider* c = dynamic_cast<Collider*>(ManagedObjectToNative(CallTrakProbe(probes, "SwitchCollider", 1, args)));
        EXPECT_NE(c, nullptr);
        return c != nullptr && c->GetEnabled();
    };
    // The first call registers the switch, which hides at once (status 0).
    EXPECT_FALSE(enabledAt(0));
    EXPECT_TRUE(enabledAt(2));
    EXPECT_FALSE(enabledAt(1));
    EXPECT_TRUE(enabledAt(3));
    EXPECT_FALSE(enabledAt(-1));
    EXPECT_EQ(Problems(), 0) << g_Lines[0];
}

TEST_F(TrakBehaviours, ContentSwitchShowsAndHidesRenderersOfEveryChild)
{
    const auto enabledAt = [&](int status) {
        void* args[1] = {&status};
        MonoArray* list = reinterpret_cast<MonoArray*>(CallTrakProbe(probes, "SwitchRenderers", 1, args));
        std::string seen;
        for (uintptr_t i = 0; list != nullptr && i < mono_array_length(list); ++i)
        {
            const Renderer* r = dynamic_cast<Renderer*>(ManagedObjectToNative(mono_array_get(list, MonoObject*, i)));
            seen += r == nullptr ? '?' : r->GetEnabled() ? '1' : '0';
        }
        return seen;
    };
    // Registering hears status 0 and hides both at once.
    EXPECT_EQ(enabledAt(0), "00");
    EXPECT_EQ(enabledAt(2), "11");
    EXPECT_EQ(enabledAt(1), "00");
    EXPECT_EQ(enabledAt(3), "11");
    EXPECT_EQ(enabledAt(-1), "00");
    EXPECT_EQ(Take("Trackable chest found"), 2);
    EXPECT_EQ(Take("Trackable chest lost"), 3);
    EXPECT_EQ(Problems(), 0) << (g_Lines.empty() ? "" : g_Lines[0]);
}

TEST_F(TrakBehaviours, ScaleCorrectionSizesAndDataSetBaseNames)
{
    // A dotted folder with a file without extension keeps the whole file name.
    EXPECT_EQ(Call("ScalesSizesAndNames"), "True(2,2,2)False|(4,2)(2,4)(4,4,4)(2,4)|[b][abc][][c]|False|(2,4)False(3,3,3)0.5");
    EXPECT_EQ(Problems(), 0);
}

TEST_F(TrakBehaviours, ButtonsPlaceThemselvesPushChangesAndReportPresses)
{
    // The pending sensitivity goes out once bound; the area was stored before
    // binding, so only a move of 0.002 or more (0.001 x the target's scale 2)
    // pushes it. The enabled state goes out at the first update and at disabling.
    EXPECT_EQ(Call("Buttons"), "True(0.35,-0.05)(0.45,-0.35)|True(0,0.001,0)(0.5,0.375,0.25)|FalseFalseFalse|"
                               "True10False01|FalsePR,PR,2TrueFalse");
    EXPECT_EQ(Problems(), 0);
}

TEST_F(TrakBehaviours, StateManagerAppliesPosesBeforeStatusesAndButtonsPerFrame)
{
    EXPECT_EQ(Call("StateManager"), "Truea(0,0)a(0,2)20True-1a,c|1True|TrueTrue3TrueTrue|99,1|02True|PRTrue|"
                                    "True2True-1True0");
    EXPECT_EQ(Take("E:Cannot bind an image target to a component of type MarkerTrackableBehaviour"), 1);
    EXPECT_EQ(Problems(), 0) << g_Lines[0];
}

// Listeners that take trackables away while their target's status is handed
// on: by the frame's statuses (found; the removed behaviours are walked
// still) and by the marker tracker's stop (lost).
TEST_F(TrakBehaviours, ListenersThatRemoveTrackablesLeaveTheWalksGoing)
{
    EXPECT_EQ(TrakProbeText(CallTrakProbe(TrakProbeClass("TrakRemovalProbes"), "ListenersRemovingTrackables", 0)),
              "031|0-11");
    Take("I:Made marker behaviour for marker ");
    EXPECT_EQ(Problems(), 0) << g_Lines[0];
}

// Where no camera runs (the session never started the kit) and the input script carries a feed.
TEST_F(TrakBehaviours, TheSessionPlaysTheRecordedFeedOnlyWhileSwitchedOn)
{
    ClearRecordedTrackerFeed();
    SetRecordedTrackerFeedPlanned(true);
    MonoClass* feed = TrakProbeClass("TrakFeedProbes");
    ASSERT_NE(feed, nullptr);
    CallTrakProbe(feed, "MakeScene", 0);
    auto step = [&](bool on) {
        MonoBoolean value = on;
        void* args[] = {&value};
        return TrakProbeText(CallTrakProbe(feed, "Step", 1, args));
    };
    SetRecordedMarkerStatus("RarodMarker", 2);
    const float pose[7] = {0, 300, -300, 0.3826834f, 0, 0, 0.9238795f};
    SetRecordedArCameraPose(pose);
    // Off: nothing is heard, the camera stays.
    EXPECT_EQ(step(false), "a(0,0)|b(0,0)|0,0,0,0,1|False");
    // On: the named marker is found, the unnamed one is not; the camera takes the pose.
    EXPECT_EQ(step(true), "a(0,0)a(0,2)|b(0,0)b(0,-1)|0,300,-300,0.383,0.924|True");
    EXPECT_EQ(step(true), "a(0,0)a(0,2)|b(0,0)b(0,-1)|0,300,-300,0.383,0.924|True"); // no change, no call
    SetRecordedMarkerStatus("RarodMarker", 1);
    const float moved[7] = {5, 5, 5, 0, 0, 0, 1};
    SetRecordedArCameraPose(moved);
    // Out of view: lost, and the camera keeps its last pose.
    EXPECT_EQ(step(true), "a(0,0)a(0,2)a(2,1)|b(0,0)b(0,-1)|0,300,-300,0.383,0.924|True");
    SetRecordedMarkerStatus("RarodMarker", 3);
    EXPECT_EQ(step(false), "a(0,0)a(0,2)a(2,1)|b(0,0)b(0,-1)|0,300,-300,0.383,0.924|False");
    EXPECT_EQ(step(true), "a(0,0)a(0,2)a(2,1)a(1,3)|b(0,0)b(0,-1)|5,5,5,0,1|True");
    EXPECT_EQ(Problems(), 0);
    ClearRecordedTrackerFeed();
}
