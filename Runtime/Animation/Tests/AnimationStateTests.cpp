// Animation states over a real clip whose events go to real scripts.
#include <cmath>
#include <limits>
#include "Runtime/Animation/Tests/AnimationPlaybackTestSupport.h"

TEST(WrapTimeByMode, WrapsOutsideTheRangeByMode)
{
    // The range is 2 long and starts at 1. Modes 1 and 8 clamp to it, 2 repeats, 4 runs back and
    // forth, and 0 and 3 leave the time alone. Repeating takes 3.5 to 1 + (2.5 mod 2) = 1.5. Going
    // back and forth, 5.5 is 4.5 past the start, a full trip of 4 and then 0.5, so 1.5.
    const std::pair<float, float> range(1.0f, 3.0f);
    struct Case
    {
        float time;
        int mode;
        float expected;
    } cases[] = {
        {2.5f, 1, 2.5f},  {2.5f, 4, 2.5f}, {0.5f, 1, 1.0f},  {3.0f, 1, 3.0f}, {7.0f, 8, 3.0f}, {3.5f, 2, 1.5f},
        {-0.5f, 2, 1.5f}, {3.5f, 4, 2.5f}, {5.5f, 4, 1.5f},  {0.5f, 4, 1.5f}, {9.0f, 0, 9.0f}, {9.0f, 3, 9.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(WrapTimeByMode(c.time, range, c.mode), c.expected) << c.time << " mode " << c.mode;
    // An empty range has nowhere to repeat into.
    EXPECT_EQ(WrapTimeByMode(2.0f, std::make_pair(1.0f, 1.0f), 2), 1.0f);
    EXPECT_EQ(WrapTimeByMode(2.0f, std::make_pair(1.0f, 1.0f), 4), 1.0f);
}

TEST_F(AnimationPlaybackTest, InitStartsAtTheRangeStartWithEverythingToRebind)
{
    AddMarks();
    AnimationState state;
    state.Init("Take", m_Clip, 4.0, 1, false);
    EXPECT_EQ(std::string(state.GetName().c_str()), "Take");
    EXPECT_EQ(state.GetClip(), m_Clip);
    EXPECT_EQ(state.GetLength(), 1.0f);
    EXPECT_TRUE(state.HasEvents());
    EXPECT_FALSE(state.GetEnabled());
    // The state remembers the clock it was created at, so its first update counts from 4.0 and not
    // from zero.
    EXPECT_EQ(state.GetLastGlobalTime(), 4.0);
    EXPECT_EQ(state.GetSpeed(), 1.0f);
    EXPECT_EQ(state.GetStopTime(), 1.0f);
    // No event has been looked up yet: the index is -1, and the scan mode tells the next update to
    // search for one.
    EXPECT_EQ(state.GetEventIndex(), -1);
    EXPECT_EQ(state.GetEventScan(), AnimationState::kSearchEventIndex);
    EXPECT_EQ(state.GetChangeMask(), 3);
    // Init also enters the state in the clip's list, through which the clip reaches its states
    // when it changes or goes away.
    EXPECT_EQ(m_Clip->GetStateList().size_slow(), 1u);
}

TEST_F(AnimationPlaybackTest, LoopWrapsFromTheUnwrappedTimeAndFiresBothSidesOfTheSeam)
{
    AddMarks();
    AnimationState state;
    Start(state, 2, 0.9);
    // From 0.9 to 1.2 crosses the seam at 1.0. The mark at 0.95 fires before it and the one at 0.1
    // after it, in playing order. GetTime keeps the unwrapped 1.2.
    EXPECT_FALSE(Advance(state, 0.3));
    EXPECT_NEAR(state.GetWrappedTime(), 0.2f, 1e-6f);
    EXPECT_NEAR(state.GetTime(), 1.2, 1e-6);
    EXPECT_EQ(TakeLog(), "A:Mark 0.95,A:Mark 0.1");
    EXPECT_EQ(state.GetStopTime(), std::numeric_limits<float>::infinity());
}

TEST_F(AnimationPlaybackTest, PingPongBouncesAtTheStopAndFiresForwardThenBackward)
{
    AddMarks();
    AnimationState state;
    Start(state, 4, 0.9);
    // 0.9 plus 0.3 passes the end by 0.2, so the state comes back to 0.8. The mark at 0.95 is
    // crossed on the way up and again on the way down, followed by 0.85.
    Advance(state, 0.3);
    EXPECT_NEAR(state.GetWrappedTime(), 0.8f, 1e-6f);
    EXPECT_EQ(TakeLog(), "A:Mark 0.95,A:Mark 0.95,A:Mark 0.85");
    // On the way back the next update goes on downwards.
    Advance(state, 0.4);
    EXPECT_NEAR(state.GetWrappedTime(), 0.4f, 1e-5f);
    EXPECT_EQ(TakeLog(), "A:Mark 0.5");
}

TEST_F(AnimationPlaybackTest, OnceWithoutFadeOutStopsAtTheEndAndKeepsTheEndAsItsStoppedTime)
{
    AddMarks();
    AnimationState state;
    Start(state, 1, 0.9);
    state.SetWeightImmediately(1.0f, false);
    // Advance returns true when the state stopped in this update. Time and weight are reset at
    // once, so the end position survives in the stopped wrapped time alone.
    EXPECT_TRUE(Advance(state, 0.3));
    EXPECT_EQ(TakeLog(), "A:Mark 0.95");
    EXPECT_EQ(state.GetStoppedWrappedTime(), 1.0f);
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_EQ(state.GetTime(), 0.0);
    EXPECT_EQ(state.GetWrappedTime(), 0.0f);

    // The final sample shows the pose where it stopped.
    state.BeginFinalSample();
    EXPECT_EQ(state.GetWrappedTime(), 1.0f);
    EXPECT_FLOAT_EQ(state.GetWeight(), 0.0001001f);
    EXPECT_TRUE(state.GetEnabled());
    state.EndFinalSample();
    EXPECT_EQ(state.GetWrappedTime(), 0.0f);
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_FALSE(state.GetEnabled());
}

TEST_F(AnimationPlaybackTest, AutomaticFadeOutMovesByTheOvershootThenByTheFrame)
{
    AnimationState state;
    Start(state, 1, 0.4);
    const float w = 0.8f;
    state.SetWeightImmediately(w, false);
    state.SetFadeOutLength(0.5f);
    // The fade has to begin at 1.0 - 0.5 = 0.5, and the step from 0.4 to 0.6 passes that by 0.1.
    // At a speed of -0.8 / 0.5 = -1.6, the weight first loses 0.16 for the overshoot and then 0.32
    // for the frame, leaving 0.32.
    EXPECT_FALSE(Advance(state, 0.2));
    const float speed = -w / 0.5f;
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), speed);
    EXPECT_NEAR(state.GetWeight(), w + speed * 0.1f + speed * 0.2f, 1e-5f);
    EXPECT_TRUE(state.IsFading());
    EXPECT_TRUE(state.GetFlags() & AnimationState::kAutomaticFadeOutStarted);
    EXPECT_TRUE(state.GetEnabled());
}

TEST_F(AnimationPlaybackTest, WeightFades)
{
    AnimationState state;
    Start(state, 2, 0.0);
    // No length: all the way at the next step.
    state.FadeWeight(1.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 100000.0f);
    // One step of 0.01 at this speed would add 1000, so the weight has to be held at the target,
    // and the fade ends there.
    EXPECT_FALSE(Advance(state, 0.01));
    EXPECT_EQ(state.GetWeight(), 1.0f);
    EXPECT_FALSE(state.IsFading());

    // A slower fade to the same target keeps the running one; another target does not.
    state.SetWeightImmediately(0.0f, false);
    state.FadeWeight(1.0f, 0.1f, false);
    // Ten times slower than the fade already running to the same target, so the speed stays at 1 /
    // 0.1 = 10. The new target of 0.5 then replaces it with 0.5 / 1 = 0.5.
    state.FadeWeight(1.0f, 1.0f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 10.0f);
    state.FadeWeight(0.5f, 1.0f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 0.5f);

    // A fade that is to stop the state stops it when it lands.
    state.SetWeightImmediately(0.5f, false);
    state.FadeWeight(0.0f, 0.1f, true);
    // The fade needs 0.1 and the step is 0.2, so the weight lands on zero within this update, and
    // the state stops with it.
    EXPECT_TRUE(Advance(state, 0.2));
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_EQ(state.GetWeight(), 0.0f);
}

TEST_F(AnimationPlaybackTest, ReversingSetsTheStopTimesAndSearchesBackward)
{
    AddMarks();
    AnimationState once;
    Start(once, 1, 0.6);
    // From 0.6 to 0.7 there is no mark, but the update leaves an event index for playing forward.
    // Turning round makes that index useless, hence the new search checked below.
    Advance(once, 0.1);
    EXPECT_EQ(TakeLog(), "");
    once.SetSpeed(-1.0f);
    EXPECT_EQ(once.GetStopTime(), 0.0f);
    EXPECT_EQ(once.GetEventScan(), AnimationState::kSearchEventIndex);
    // Back from 0.7 to 0.4, which crosses 0.5 downwards.
    Advance(once, 0.3);
    EXPECT_EQ(TakeLog(), "A:Mark 0.5");

    AnimationState loop;
    Start(loop, 2, 0.5);
    loop.SetSpeed(-1.0f);
    EXPECT_EQ(loop.GetStopTime(), -std::numeric_limits<float>::infinity());
}

TEST_F(AnimationPlaybackTest, AHandlerThatStopsTheStateHoldsItAtItsEventUntilItMovesAgain)
{
    AddEvent(0.5f, "Hold", "0.5");
    AddEvent(0.95f, "Mark", "0.95");
    AnimationState state;
    Start(state, 2, 0.3);
    // The step would reach 0.7, but the handler brings the state to a halt at 0.5. The time is set
    // back to the event, not left where the step would have ended.
    Advance(state, 0.4);
    EXPECT_EQ(TakeLog(), "A:Hold 0.5");
    EXPECT_EQ(state.GetEventScan(), AnimationState::kHeldAtEvent);
    EXPECT_EQ(state.GetWrappedTime(), 0.5f);
    EXPECT_NEAR(state.GetTime(), 0.5, 1e-6);
    Advance(state, 0.4);
    EXPECT_EQ(state.GetWrappedTime(), 0.5f);
    EXPECT_EQ(TakeLog(), "");

    state.SetSpeed(1.0f);
    EXPECT_EQ(state.GetEventScan(), AnimationState::kEventIndexValid);
    // The index points past the event that held the state. Otherwise Hold would fire again at the
    // same time and the state could not get away.
    EXPECT_EQ(state.GetEventIndex(), 1);
    // From 0.5 to 0.97, which passes the mark at 0.95.
    Advance(state, 0.47);
    EXPECT_EQ(TakeLog(), "A:Mark 0.95");
}

TEST_F(AnimationPlaybackTest, AHandlerThatTurnsTheStateAroundResumesFromItsEvent)
{
    AddEvent(0.1f, "Mark", "0.1");
    AddEvent(0.5f, "Reverse", "0.5");
    AddEvent(0.95f, "Mark", "0.95");
    AnimationState state;
    Start(state, 2, 0.3);
    // The handler reverses the state at 0.5, and the rest of this step is dropped. The index moves
    // down to the mark at 0.1, the next one in the new direction, so Reverse isn't fired a second
    // time.
    Advance(state, 0.4);
    EXPECT_EQ(TakeLog(), "A:Reverse 0.5");
    EXPECT_EQ(state.GetWrappedTime(), 0.5f);
    EXPECT_EQ(state.GetEventIndex(), 0);
    Advance(state, 0.45);
    EXPECT_EQ(TakeLog(), "A:Mark 0.1");
}

TEST_F(AnimationPlaybackTest, AHandlerThatSetsTheTimeEndsThePass)
{
    AddEvent(0.1f, "Mark", "0.1");
    AddEvent(0.5f, "Jump", "", 0.05f);
    AddEvent(0.95f, "Mark", "0.95");
    AnimationState state;
    Start(state, 2, 0.3);
    // The step from 0.3 to 0.99 would also pass the mark at 0.95. Once the handler has set the
    // time to 0.05, the events still ahead in this step no longer apply.
    Advance(state, 0.69);
    EXPECT_EQ(TakeLog(), "A:Jump");
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.05f);
    Advance(state, 0.1);
    EXPECT_EQ(TakeLog(), "A:Mark 0.1");
}

TEST_F(AnimationPlaybackTest, PastTheLastEventNothingFiresAndTheIndexIsKept)
{
    AddMarks();
    AnimationState state;
    Start(state, 1, 0.0);
    Advance(state, 0.6);
    EXPECT_EQ(TakeLog(), "A:Mark 0.1,A:Mark 0.5");
    EXPECT_EQ(state.GetEventIndex(), 2);
    // Setting the time beyond the last mark at 0.95 leaves no event to find. The scan mode records
    // that, and the index keeps its old value of 2, so it has no meaning by itself in this mode.
    state.SetTime(0.97);
    Advance(state, 0.01);
    EXPECT_EQ(state.GetEventScan(), AnimationState::kNoEventAhead);
    EXPECT_EQ(state.GetEventIndex(), 2);
    Advance(state, 0.01);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(AnimationPlaybackTest, AnUnknownWrapModeIsReportedAtEachUpdateThatMoves)
{
    AnimationState state;
    Start(state, 3, 0.2);
    ReportCapture capture;
    Advance(state, 0.1);
    // A step of zero doesn't move the state and brings no report, so three updates give two. The
    // time runs on unwrapped: 0.2 + 0.1 + 0.1 = 0.4.
    Advance(state, 0.0);
    Advance(state, 0.1);
    EXPECT_EQ(capture.Count("Unknown wrapMode"), 2);
    EXPECT_NEAR(state.GetWrappedTime(), 0.4f, 1e-6f);
}

TEST_F(AnimationPlaybackTest, StopKeepsTheWeightAndMarksAQueuedClone)
{
    AnimationState clone;
    clone.Init("Take - Queued Clone", m_Clip, 0.0, 2, true);
    clone.SetDestroyWhenStopped(true);
    clone.SetEnabled(true);
    clone.SetTime(0.4);
    clone.SetWeightImmediately(0.7f, false);
    // Unlike reaching the end of a once clip, Stop leaves the weight alone while it resets the
    // time. The copy is marked for removal because it was set to be destroyed when stopped.
    clone.Stop();
    EXPECT_TRUE(clone.IsClone());
    EXPECT_TRUE(clone.IsMarkedForRemoval());
    EXPECT_EQ(clone.GetWeight(), 0.7f);
    EXPECT_FALSE(clone.GetEnabled());
    EXPECT_EQ(clone.GetTime(), 0.0);

    // A stopped clone is not marked again; one not to be destroyed never is.
    AnimationState plain;
    plain.Init("Take", m_Clip, 0.0, 2, false);
    plain.Stop();
    EXPECT_FALSE(plain.IsMarkedForRemoval());
}

TEST_F(AnimationPlaybackTest, StatesFollowTheirClipAndForgetItWhenItGoes)
{
    AnimationState a, b;
    a.Init("A", m_Clip, 0.0, 2, false);
    b.Init("B", m_Clip, 0.0, 2, false);
    // Cleared so that the mask read below shows just what the change to the clip adds.
    a.ClearChangeMask();
    EXPECT_FALSE(a.HasEvents());
    // The event lies beyond the clip's end and lengthens it from 1 to 2. The states take over the
    // new length and the presence of events without another Init.
    AddEvent(2.0f, "Mark", "2");
    EXPECT_TRUE(a.HasEvents());
    EXPECT_EQ(a.GetLength(), 2.0f);
    EXPECT_EQ(a.GetChangeMask(), AnimationState::kRebindCurves);

    {
        // The inner scope destroys the state while the clip lives on. It has to take itself off
        // the clip's list, or the clip would later notify a state that no longer exists.
        AnimationState gone;
        gone.Init("Gone", m_Clip, 0.0, 2, false);
    }
    EXPECT_EQ(m_Clip->GetStateList().size_slow(), 2u);

    DestroyObjectNow(m_Clip);
    m_Clip = nullptr;
    for (AnimationState* state : {&a, &b})
    {
        EXPECT_EQ(state->GetClip(), nullptr);
        EXPECT_FALSE(state->HasEvents());
        EXPECT_FALSE(state->GetClipNode().IsInList());
        EXPECT_EQ(state->GetLength(), 2.0f) << "runs on with its old range";
    }
    a.SetEnabled(true);
    // A state without a clip can still be updated. False means that it didn't stop.
    EXPECT_FALSE(a.UpdateTime(a.GetLastGlobalTime() + 0.5, m_Owner));
}

TEST_F(AnimationPlaybackTest, MixingTransformsRestrictTheState)
{
    GameObject* childObject = MakeGameObject("Child");
    Transform* child = childObject->QueryComponent<Transform>();
    child->ChangeParent(m_Owner, 0);
    GameObject* otherObject = MakeGameObject("Other");
    Transform* other = otherObject->QueryComponent<Transform>();

    AnimationState state;
    state.Init("Take", m_Clip, 0.0, 2, false);
    // With no mixing transform added, the state accepts any transform. The first one added turns
    // this into a list of what is allowed.
    EXPECT_TRUE(state.ShouldMixTransform(other));
    state.AddMixingTransform(*m_Owner, false);
    EXPECT_TRUE(state.ShouldMixTransform(m_Owner));
    EXPECT_FALSE(state.ShouldMixTransform(child));
    EXPECT_FALSE(state.ShouldMixTransform(nullptr));
    // Adding the same transform again, now with its descendants, widens the set to the child.
    // Other isn't below the owner and stays out.
    state.AddMixingTransform(*m_Owner, true);
    EXPECT_TRUE(state.ShouldMixTransform(child));
    EXPECT_FALSE(state.ShouldMixTransform(other));
}

TEST_F(AnimationPlaybackTest, BoundCurvesAreOwnedOrShared)
{
    AnimationState owner, clone;
    owner.AllocateBoundCurves(3);
    EXPECT_TRUE(owner.OwnsBoundCurves());
    ASSERT_EQ(owner.GetBoundCurveCount(), 3);
    // The slots of a new array start as null, which marks a curve as not bound.
    EXPECT_EQ(owner.GetBoundCurves()[2], nullptr);
    clone.ShareBoundCurves(owner);
    EXPECT_FALSE(clone.OwnsBoundCurves());
    EXPECT_EQ(clone.GetBoundCurves(), owner.GetBoundCurves());
    // The clone holds the owner's array without owning it, so freeing here just drops the clone's
    // pointer. Releasing the memory would leave the owner with a dangling one.
    clone.FreeBoundCurves();
    EXPECT_EQ(clone.GetBoundCurves(), nullptr);
    EXPECT_NE(owner.GetBoundCurves(), nullptr);
}
