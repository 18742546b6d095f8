/*
 * Coroutines are driven here by simulated frames and judged by the log that their script steps
 * leave. The fixture brings a probe object past its first frame and empties the log, so each test
 * sees just its own entries. Tests then start coroutines by name or through a script method,
 * advance time with Frame, and read the log. TakeLog also clears it, so each check covers only
 * what happened since the one before.
 */
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

namespace
{
class CoroutineTest : public ScriptComponentTest
{
protected:
    MonoBehaviour* Probe()
    {
        GameObject* go = MakeGameObject("co");
        MonoBehaviour* behaviour = AddScript(go, Script("CoroutineProbe"));
        go->MakeActive();
        Frame(); // Start and the first Update are past
        TakeLog();
        return behaviour;
    }
};
} // namespace

TEST_F(CoroutineTest, YieldNullResumesOnTheNextFrameAfterUpdate)
{
    MonoBehaviour* behaviour = Probe();
    // The first step runs inside the call that starts the coroutine, which is why n0 is logged
    // before any frame has passed.
    EXPECT_NE(nullptr, behaviour->BeginCoroutineByName("NullYield", nullptr));
    EXPECT_EQ("n0", TakeLog());
    m_Calls->Update(kRunDynamicFrameRate); // the same frame: not yet
    EXPECT_EQ("", TakeLog());
    Frame();
    EXPECT_EQ("Update,n1", TakeLog());
}

TEST_F(CoroutineTest, WaitForSecondsResumesAfterTheTime)
{
    MonoBehaviour* behaviour = Probe();
    behaviour->BeginCoroutineByName("Seconds", nullptr);
    EXPECT_EQ("s0", TakeLog());
    // 15 frames of 0.1 make 1.5 seconds, still too early; 6 more make 2.1, by which time it must
    // have resumed. The gap leaves room for rounding and for the frame on which the wait ends.
    for (int i = 0; i < 15; ++i)
        Frame(0.1);
    EXPECT_EQ(std::string::npos, TakeLog().find("s1"));
    for (int i = 0; i < 6; ++i)
        Frame(0.1);
    EXPECT_NE(std::string::npos, TakeLog().find("s1"));
}

TEST_F(CoroutineTest, EnumeratorThatEndsInItsFirstStepGivesNull)
{
    MonoBehaviour* behaviour = Probe();
    Call(behaviour, "StartQuick");
    EXPECT_EQ("q,quick:null", TakeLog());
    // A null result here is no failure: the q entry shows that the step ran, and nothing is left
    // to track.
    EXPECT_EQ(nullptr, behaviour->RunCoroutineByName("Quick", nullptr));
    EXPECT_EQ("q", TakeLog());
    EXPECT_TRUE(behaviour->GetActiveCoroutines().empty());
}

TEST_F(CoroutineTest, WaitingOnAFinishedCoroutineContinuesAtOnce)
{
    MonoBehaviour* behaviour = Probe();
    behaviour->BeginCoroutineByName("WaitOnFinished", nullptr);
    for (int i = 0; i < 60; ++i)
        Frame(0.1);
    const std::string log = TakeLog();
    const size_t w0 = log.find("w0");
    ASSERT_NE(std::string::npos, w0) << log;
    // "w0," is three characters long, so w1 at w0 + 3 leaves no room for another entry, such as
    // the Update that a frame would log.
    EXPECT_EQ(w0 + 3, log.find("w1")) << log; // no frame between them
}

TEST_F(CoroutineTest, OnlyOneCoroutineMayWaitForAnother)
{
    MonoBehaviour* behaviour = Probe();
    LogCapture capture;
    Call(behaviour, "StartWaiters");
    EXPECT_EQ(1, capture.Count("Another coroutine is already waiting for this coroutine!\nCurrently only one "
                               "coroutine can wait for another coroutine!"));
    for (int i = 0; i < 40; ++i)
        Frame(0.1);
    std::string log = TakeLog();
    // The adjacent entries show that the first waiter resumes directly after the long coroutine
    // ends. The refused second waiter stays silent for all 4 simulated seconds.
    EXPECT_NE(std::string::npos, log.find("long,waiter1")) << log;
    EXPECT_EQ(std::string::npos, log.find("waiter2")) << log;
}

TEST_F(CoroutineTest, DestroyingTheObjectEndsItsCoroutines)
{
    MonoBehaviour* behaviour = Probe();
    // Records without a managed Coroutine are freed as soon as they end.
    const int live = LiveNativeCoroutineCount();
    EXPECT_NE(nullptr, behaviour->RunCoroutineByName("Seconds", nullptr));
    EXPECT_NE(nullptr, behaviour->RunCoroutineByName("NullYield", nullptr));
    EXPECT_EQ(live + 2, LiveNativeCoroutineCount());
    Call(behaviour, "StartWaiters");
    EXPECT_FALSE(behaviour->GetActiveCoroutines().empty());
    TakeLog();
    DestroyGameObjectForTest(behaviour->GetGameObjectPtr());
    // Pending continuations must leave the call queue together with the object, or a later frame
    // would resume a coroutine whose behaviour is gone.
    EXPECT_TRUE(m_Calls->GetCallQueue().empty());
    EXPECT_LE(LiveNativeCoroutineCount(), live + 3); // only the three held by managed Coroutines remain
    LogCapture capture;
    for (int i = 0; i < 40; ++i)
        Frame(0.1);
    EXPECT_EQ("", TakeLog());
    EXPECT_EQ(0, capture.Count("Coroutine continue failure"));
}

TEST_F(CoroutineTest, DeactivationCancelsAndAnInactiveObjectStartsNone)
{
    MonoBehaviour* behaviour = Probe();
    behaviour->BeginCoroutineByName("NullYield", nullptr);
    TakeLog();
    GameObject* go = behaviour->GetGameObjectPtr();
    go->MakeInactive(kNormalDeactivate);
    EXPECT_TRUE(behaviour->GetActiveCoroutines().empty());
    LogCapture capture;
    // Refusal shows in two ways: a null result and exactly one logged message.
    EXPECT_EQ(nullptr, behaviour->BeginCoroutineByName("NullYield", nullptr));
    EXPECT_EQ(1, capture.Count("Coroutine 'NullYield' couldn't be started because the the game object 'co' is inactive!"));
    go->MakeActive();
    Frame();
    // Reactivation must not revive the cancelled coroutine. The log is searched rather than
    // compared because the behaviour's own Update writes to it again.
    EXPECT_EQ(std::string::npos, TakeLog().find("n1"));
}

TEST_F(CoroutineTest, CoroutineStartRunsAsACoroutine)
{
    GameObject* go = MakeGameObject("start");
    AddScript(go, Script("CoroutineStart"));
    go->MakeActive();
    Frame();
    EXPECT_EQ("start0", TakeLog());
    Frame();
    EXPECT_EQ("start1", TakeLog());
}
