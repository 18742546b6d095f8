#include <atomic>
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

namespace
{
// A queued load that takes its time on the loading thread and ends on the main thread.
class SlowOperation : public PreloadManagerOperation
{
public:
    void RunOnLoadingThread() override
    {
        SleepSeconds(0.05);
        ranOnThread = true;
    }
    void RunOnMainThread() override
    {
        ranOnMain = true;
        SetDone();
    }
    bool NeedsMainThreadStep() const override { return true; }
    bool MustFinishNextFrame() const override { return false; }

    std::atomic<bool> ranOnThread{false};
    std::atomic<bool> ranOnMain{false};
};
} // namespace

// The reload finishes the queued loads, stops the loading thread and lets
// live behaviours drop their instances before the classes are replaced.
TEST_F(ScriptComponentTest, ReloadFinishesQueuedLoadsStopsTheThreadAndReleasesBehaviours)
{
    GameObject* go = MakeGameObject("reloaded");
    MonoBehaviour* behaviour = AddScript(go, Script("LifeA"));
    go->MakeActive();
    TakeLog();
    ASSERT_NE(nullptr, behaviour->GetInstance());
    ASSERT_NE(nullptr, behaviour->Method(0));
    MonoObject* oldInstance = behaviour->GetInstance();

    SlowOperation* operation = RAROD_NEW(SlowOperation, kMemManager); // the test's reference
    PreloadManagerInstance().AddOperation(operation);
    PreloadManagerInstance().Step(false); // starts the loading thread
    EXPECT_TRUE(PreloadManagerInstance().IsThreadRunning());

    LogCapture capture;
    EXPECT_EQ(0, SharedLoadedManager()->ReloadAssembly(LoadAll(3)));
    EXPECT_TRUE(operation->ranOnThread);
    EXPECT_TRUE(operation->ranOnMain);
    EXPECT_TRUE(operation->IsFinished());
    EXPECT_FALSE(PreloadManagerInstance().IsThreadRunning());
    operation->DropReference();

    EXPECT_EQ(nullptr, behaviour->GetInstance());
    EXPECT_EQ(nullptr, behaviour->Method(0));
    EXPECT_FALSE(IsManagedInstanceAlive(oldInstance));
    EXPECT_EQ(1, capture.Count("Reload Assembly may not be called multiple times in the player"));
    EXPECT_EQ(1, capture.Count("Object::FindAllDerivedObjects (ClassID(MonoBehaviour), NULL) != 0"));
    EXPECT_EQ(1, capture.Count("Object::FindAllDerivedObjects (ClassID(MonoScript), NULL) != 0"));
    // Without an instance the behaviour calls nothing; the classes still work.
    Frame();
    EXPECT_EQ("", TakeLog());
    EXPECT_NE(nullptr, SharedLoadedManager()->FindClass("", "LifeA"));
}
