#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>
#include "Runtime/IMGUI/BehaviourGUIState.h"
#include "Runtime/Mono/ManagedWarmUp.h"
#include "Runtime/Mono/Tests/AttachmentSlotTestSupport.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Threads/EngineThreads.h"

namespace
{
// Stands where the native GUI fills the seam: records the brackets.
struct RecordingGUI
{
    static std::string& Log()
    {
        static std::string log;
        return log;
    }
    static GUICalleeList& List()
    {
        static GUICalleeList list;
        return list;
    }
    static bool& Consumed()
    {
        static bool consumed = false;
        return consumed;
    }
    static const MonoBehaviourGUIHooks* Hooks()
    {
        static MonoBehaviourGUIHooks hooks;
        hooks.addGUIBehaviour = [](GUICalleeNode& node) { List().push_back(node); };
        hooks.forgetGUICallee = [](void*) { Log() += "forget,"; };
        hooks.beginOnGUI = [](BehaviourGUIState&) { Log() += "begin,"; };
        hooks.endOnGUI = [](bool afterException) { Log() += afterException ? "end-after-exception," : "end,"; };
        hooks.currentEventConsumed = [] { return Consumed(); };
        return &hooks;
    }
};

class MonoBehaviourGUITest : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        SetMonoBehaviourGUIHooks(RecordingGUI::Hooks());
        RecordingGUI::Log().clear();
        RecordingGUI::Consumed() = false;
    }
    void TearDown() override
    {
        ScriptComponentTest::TearDown();
        SetMonoBehaviourGUIHooks(nullptr);
        RecordingGUI::List().clear();
    }
};
} // namespace

TEST_F(MonoBehaviourGUITest, OnGUIRunsStartThenTheScriptInsideTheBrackets)
{
    GameObject* go = MakeGameObject("gui");
    MonoBehaviour* behaviour = AddScript(go, Script("GUIProbe"));
    go->MakeActive();
    ASSERT_FALSE(RecordingGUI::List().empty()); // joined the GUI list when added to its managers
    EXPECT_EQ(RecordingGUI::List().first()->GetOwner()->entry.target, behaviour);
    TakeLog();

    const GUICallbackEntry entry = RecordingGUI::List().first()->GetOwner()->entry;
    EXPECT_FALSE(entry.invoke(entry.target, 1, 0));
    EXPECT_EQ("G:Start,G:OnGUI", TakeLog());
    EXPECT_EQ("begin,end,", RecordingGUI::Log());
    RecordingGUI::Consumed() = true; // the script's controls used the event
    EXPECT_TRUE(behaviour->RunOnGUI(1, 0));
    EXPECT_EQ("G:OnGUI", TakeLog());
    EXPECT_EQ(&entry.getGUIState(entry.target), &behaviour->GetOrCreateGUIState());

    // Leaving its managers unlinks it; destroying it tells the GUI.
    go->MakeInactive(kNormalDeactivate);
    EXPECT_TRUE(RecordingGUI::List().empty());
    RecordingGUI::Log().clear();
    DestroyGameObjectForTest(go);
    EXPECT_EQ("forget,", RecordingGUI::Log());
}

TEST_F(MonoBehaviourGUITest, AnExceptionInOnGUIIsLoggedAndEndsTheCallAfterTheException)
{
    GameObject* go = MakeGameObject("thrower");
    MonoBehaviour* behaviour = AddScript(go, Script("GUIThrower"));
    go->MakeActive();
    RecordingGUI::Consumed() = true;
    ReportCapture capture;
    EXPECT_FALSE(behaviour->RunOnGUI(1, 0));
    EXPECT_EQ(capture.Count("OnGUI failed on purpose"), 1);
    EXPECT_EQ("begin,end-after-exception,", RecordingGUI::Log());
}

TEST_F(MonoBehaviourGUITest, WithoutTheGUINothingRuns)
{
    SetMonoBehaviourGUIHooks(nullptr);
    GameObject* go = MakeGameObject("none");
    MonoBehaviour* behaviour = AddScript(go, Script("GUIProbe"));
    go->MakeActive();
    TakeLog();
    EXPECT_FALSE(behaviour->RunOnGUI(1, 0));
    EXPECT_EQ("", TakeLog());
    EXPECT_TRUE(RecordingGUI::List().empty());
}

// The framework's first calls are made ahead once a GUI behaviour joins its
// managers: no script of it runs early, and the warm-up's thread takes none
// of the engine's attachment slots, while it runs or after.
TEST_F(MonoBehaviourGUITest, AGUIBehaviourWarmsTheFrameworkUpWithoutRunningItsScriptOrTakingASlot)
{
    GameObject* go = MakeGameObject("gui");
    MonoBehaviour* behaviour = AddScript(go, Script("GUIProbe"));
    go->MakeActive();
    WhileEveryAttachmentSlotIsHeld([] {});
    JoinManagedWarmUp();
    EXPECT_EQ("", TakeLog());
    EXPECT_FALSE(behaviour->RunOnGUI(1, 0));
    EXPECT_EQ("G:Start,G:OnGUI", TakeLog());
    DestroyGameObjectForTest(go);
}

namespace
{
int ThreadsNamed(const std::string& name)
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    return count;
}
} // namespace

// The way out comes while the warm-up still runs (it takes some milliseconds
// of the framework's work): the engine's stop order waits for it, so the
// runtime it calls into is never shut down under it.
TEST_F(MonoBehaviourGUITest, TheStopOrderWaitsForTheWarmUpStillRunning)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GameObject* go = MakeGameObject("gui");
            AddScript(go, Script("GUIProbe"));
            go->MakeActive();
            const bool stopped = StopEngineThreads(2.0);
            std::fprintf(stderr, "stopped %d, warm-up threads left %d\n", int(stopped), ThreadsNamed("RarodWarmUp"));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "stopped 1, warm-up threads left 0\n");
}
