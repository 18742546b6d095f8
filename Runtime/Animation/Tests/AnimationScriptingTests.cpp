// The managed Animation and AnimationState on the real runtime: the game's
// calls, the state objects' identity and end, and event methods that change
// the animation in the middle of its advance.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Animation/AnimationBindings.h"
#include "Runtime/Animation/Tests/AnimationComponentTestSupport.h"

namespace
{
// Gives each test two fresh clips that move the child along different axes, Walk along x and Run
// along y, so a position tells which clip contributed. Probe is the way into the managed side: it
// runs one script method on an Animation and hands back what that method logged.
class AnimationScriptingTest : public AnimationComponentTest
{
protected:
    void SetUp() override
    {
        AnimationComponentTest::SetUp();
        // SetUp runs before each test, but the bindings belong to the whole process, so the flag
        // lets them be registered once.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RegisterAnimationBindings();
        }
        m_Walk = Clip("Walk", kWrapModeOnce);
        Position(*m_Walk, "Child", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f);
        m_Run = Clip("Run");
        Position(*m_Run, "Child", Vector3f(0, 0, 0), Vector3f(0, 1, 0), 2.0f);
    }

    static std::string Probe(const char* method, Animation* animation)
    {
        ScriptingInvocation invocation = ScriptingInvocation::ByName("", "AnimationScriptProbe", method);
        EXPECT_NE(invocation.method, nullptr) << method;
        if (invocation.method == nullptr)
            return "";
        // The script method receives the managed wrapper of the component, so its calls act on the
        // same native object that the test inspects afterwards.
        invocation.arguments.PushObject(ManagedWrapperOf(animation));
        MonoException* exception = nullptr;
        invocation.CallCatching(&exception);
        // An exception that leaves the probe method fails the test. Where a test expects
        // exceptions, the script has to catch them itself and log them.
        EXPECT_EQ(exception, nullptr) << method;
        return TakeLog();
    }

    // Puts the event in by its time, so calls may come in any order.
    void AddEvent(AnimationClip& clip, float time, const char* function)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = function;
        clip.AddEventSorted(event);
    }

    AnimationClip *m_Walk = nullptr, *m_Run = nullptr;
};
} // namespace

TEST_F(AnimationScriptingTest, TheGamesCallsAndTheStatesLife)
{
    Animation* animation = Animate(m_Root, {m_Walk, m_Run});
    ReportCapture capture;
    const std::string log = Probe("GameCalls", animation);
    EXPECT_EQ(log, "playing False,walk True any True,length 1 same True,queued Walk Run count 4,unknown True,"
                   "removed NullReferenceException '' found False");
    EXPECT_EQ(capture.Count("The animation state Jump could not be played because it couldn't be found!"), 1);
    // The target weight checked below is already 1 while the fade is still running, so the two
    // together show that the fade has begun and where it leads.
    EXPECT_TRUE(animation->FindStateByName("Run")->IsFading()) << "CrossFadeTo fades over 0.3 s";
    EXPECT_EQ(animation->FindStateByName("Run")->GetTargetWeight(), 1.0f);
    // Removing by name leaves the clones, named otherwise, waiting.
    ASSERT_EQ(animation->GetQueue().size(), 2u);
    EXPECT_STREQ(animation->GetQueue()[0].state->GetName().c_str(), "Walk - Queued Clone");
    EXPECT_STREQ(animation->GetQueue()[1].state->GetName().c_str(), "Run - Queued Clone");
}

// A speed that is not a finite number is refused where the script sets it,
// with one error each; the state plays on at the speed it had.
TEST_F(AnimationScriptingTest, ASpeedThatIsNotAFiniteNumberIsRefused)
{
    Animation* animation = Animate(m_Root, {m_Walk, m_Run});
    ReportCapture capture;
    EXPECT_EQ(Probe("HostileSpeeds", animation), "speeds set");
    const std::string& out = capture.Stop();
    EXPECT_EQ(capture.Count("Attempt to set the speed of the animation state Walk to NaN value ignored!"), 1) << out;
    // Infinity is refused twice and NaN once, and each refusal leaves the speed as it was.
    EXPECT_EQ(capture.Count("Attempt to set the speed of the animation state Walk to infinite value ignored!"), 2)
        << out;
    EXPECT_EQ(animation->FindStateByName("Walk")->GetSpeed(), 0.5f);
    // The first update sets the clock, and the second moves it by 0.5. At the remaining speed of
    // 0.5 the state advances 0.25, which on Walk's 1 unit per second puts the child at x = 0.25.
    animation->UpdateAnimation(0.0);
    animation->UpdateAnimation(0.5);
    EXPECT_NEAR(m_Child->GetLocalPosition().x, 0.25f, 1e-5);
}

TEST_F(AnimationScriptingTest, EnumeratorIndicesAndBounds)
{
    Animation* animation = Animate(m_Root, {m_Walk, m_Run});
    // An index below the first state and one past the last both have to end in a managed
    // exception, which the script catches and logs.
    EXPECT_EQ(Probe("Enumerate", animation),
              "enumerate True Walk True False,below RarodException 'Animation State out of bounds!',"
              "past RarodException 'Animation State out of bounds!'");
    EXPECT_EQ(Probe("Bounds", animation), "bounds 0 0 type AlwaysAnimate,bounds 1 5 type 3 visible only False");
}

TEST_F(AnimationScriptingTest, EventMethodsMayRemoveTheirClipOrAddCurvesMidAdvance)
{
    AddScript(m_Root, Script("AnimationFaultProbe"))->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    for (const char* method : {"AddCurves", "RemoveOwnClip"})
    {
        const bool curves = std::string(method) == "AddCurves";
        // These replace the fixture's clips of the same names for this test. Both loop and last 1
        // second, so neither ends by itself during the updates below.
        AnimationClip* walk = Clip("Walk", kWrapModeLoop);
        Position(*walk, "Child", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f);
        AnimationClip* run = Clip("Run", kWrapModeLoop);
        Position(*run, "Child", Vector3f(0, 0, 0), Vector3f(0, 1, 0), 1.0f);
        // Run comes after Walk: its event changes Walk's clip once Walk's
        // change mask has been collected.
        AddEvent(curves ? *run : *walk, 0.5f, method);
        Animation* animation = Animate(m_Root, {walk, run});
        animation->PlayStateByName("Walk", 0);
        // The queued copy waits until its layer is free. In the removal case that happens in the
        // middle of the second update.
        animation->PlayStateByName("Walk", Animation::kPlayQueued);
        // With a fade length of 0, Run reaches its full weight of 1 at once, which gives the equal
        // shares checked below.
        if (curves)
            animation->BlendByName("Run", 1.0f, 0.0f);
        animation->UpdateAnimation(0.25);
        // The event at 0.5 lies between the two update times, so it fires inside this call, while
        // the component is working through its states.
        animation->UpdateAnimation(0.75);
        const std::string log = TakeLog();
        if (curves)
        {
            EXPECT_EQ(log, "add curves");
            // Both clips feed the child's position, half each.
            EXPECT_NEAR(m_Child->GetLocalPosition().x, 0.375f, 1e-5);
            // Both clips stand at 0.75 and count half, so each axis gets 0.75 * 0.5 = 0.375.
            EXPECT_NEAR(m_Child->GetLocalPosition().y, 0.375f, 1e-5);
            // Bound again before that sample: into the clip's new storage.
            const AnimationState* state = animation->FindStateByName("Walk");
            int bound = 0;
            for (int k = 0; k < state->GetBoundCurveCount(); ++k)
                if (state->GetBoundCurves()[k] != nullptr)
                {
                    // Adding curves may move the clip's curve array. The state holds plain
                    // pointers into that array, so they have to match its present address and not
                    // the one from the first binding.
                    EXPECT_EQ(state->GetBoundCurves()[k], &walk->GetPositionCurves()[0].curve);
                    ++bound;
                }
            EXPECT_EQ(bound, 1);
        }
        else
        {
            EXPECT_EQ(log, "remove own clip,found False");
            EXPECT_EQ(animation->FindStateByName("Walk"), nullptr);
            // Nothing plays in the layer any more: the queued clone starts.
            EXPECT_TRUE(animation->GetQueue().empty());
            // Run and the queued copy are left; the original Walk is gone.
            ASSERT_EQ(animation->GetStateCount(), 2);
            EXPECT_TRUE(animation->FindStateByName("Walk - Queued Clone")->GetEnabled());
        }
        // One more update after the change shows that the component can carry on with the states
        // it has now.
        animation->UpdateAnimation(1.0);
        DestroyObjectChecked(animation, true);
    }
}
