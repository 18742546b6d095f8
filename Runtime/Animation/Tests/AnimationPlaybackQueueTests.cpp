// Playing, cross-fading, queueing and stopping an Animation component's
// states, and the advance that starts queued states and removes clones.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Runtime/Animation/Tests/AnimationComponentTestSupport.h"

namespace
{
// Gives the component three clips that move the same child along different axes, so one coordinate
// shows one clip's share. Walk lasts 1 s and Run 2 s, both playing once; Idle lasts 1 s and loops.
// The unequal lengths are what the sync tests work from.
class AnimationPlaybackQueueTest : public AnimationComponentTest
{
protected:
    void SetUp() override
    {
        AnimationComponentTest::SetUp();
        m_Walk = Clip("Walk", kWrapModeOnce);
        Position(*m_Walk, "Child", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f);
        m_Run = Clip("Run", kWrapModeOnce);
        Position(*m_Run, "Child", Vector3f(0, 0, 0), Vector3f(0, 2, 0), 2.0f);
        m_Idle = Clip("Idle", kWrapModeLoop);
        Position(*m_Idle, "Child", Vector3f(0, 0, 0), Vector3f(0, 0, 3), 1.0f);
        m_Animation = Animate(m_Root, {m_Walk, m_Run, m_Idle});
    }

    // Dereferences the lookup without a check, so the name must be that of a state the component
    // has. Where a state may be gone, tests call FindStateByName and compare with null.
    AnimationState& State(const char* name) { return *m_Animation->FindStateByName(name); }

    AnimationClip *m_Walk = nullptr, *m_Run = nullptr, *m_Idle = nullptr;
    Animation* m_Animation = nullptr;
};
} // namespace

TEST_F(AnimationPlaybackQueueTest, PlayingQueuedMakesACloneThatStartsAtTheEndOfItsLayer)
{
    m_Animation->PlayStateByName("Walk", 0);
    // Queueing leaves the Run state itself alone and adds a clone, which remembers Run as its
    // parent name. Calls made by name reach the clone through that.
    m_Animation->PlayStateByName("Run", Animation::kPlayQueued);
    ASSERT_EQ(m_Animation->GetQueue().size(), 1u);
    AnimationState* clone = m_Animation->GetQueue()[0].state;
    EXPECT_STREQ(clone->GetName().c_str(), "Run - Queued Clone");
    EXPECT_STREQ(clone->GetParentName().c_str(), "Run");
    EXPECT_TRUE(clone->IsClone());

    // The argument is the absolute time, not a step: 0.9 leaves Walk 0.1 s to play, and 1.05 is
    // past its end.
    m_Animation->UpdateAnimation(0.9);
    EXPECT_FALSE(clone->GetEnabled()) << "Walk still has 0.1 s";
    EXPECT_FALSE(m_Animation->IsStatePlayingByName("Run"));
    m_Animation->UpdateAnimation(1.05);
    EXPECT_TRUE(clone->GetEnabled()) << "Walk ended";
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    EXPECT_FALSE(State("Run").GetEnabled());
    EXPECT_TRUE(m_Animation->IsStatePlayingByName("Run")) << "through its clone";

    // A clone that has played and stopped goes at the next advance.
    const int count = m_Animation->GetStateCount();
    // Stops the clone, since its parent is Run. It stays in the state list until the next advance,
    // so the count taken above still includes it.
    m_Animation->StopStatesByName("Run");
    m_Animation->UpdateAnimation(1.1);
    EXPECT_EQ(m_Animation->GetStateCount(), count - 1);
    EXPECT_EQ(m_Animation->FindStateByName("Run - Queued Clone"), nullptr);
}

TEST_F(AnimationPlaybackQueueTest, ALoopingStateKeepsTheQueueWaiting)
{
    m_Animation->PlayStateByName("Idle", 0);
    m_Animation->PlayStateByName("Walk", Animation::kPlayQueued);
    // Thirty steps of 0.25 s make 7.5 s, more than seven rounds of Idle. A looping state never
    // reaches an end, so the queued clone must still be waiting.
    for (int frame = 1; frame <= 30; ++frame)
        m_Animation->UpdateAnimation(frame * 0.25);
    ASSERT_EQ(m_Animation->GetQueue().size(), 1u);
    EXPECT_FALSE(m_Animation->GetQueue()[0].state->GetEnabled());
}

TEST_F(AnimationPlaybackQueueTest, FadesOfAThousandthOrLessAreImmediate)
{
    struct Case
    {
        float fade;
        bool fading;
    };
    // At 0.001 the switch is immediate: Run has full weight and Walk is stopped. At 0.002 both
    // states are enabled and fading, and Run starts at weight 0.
    for (Case c : {Case{0.001f, false}, Case{0.002f, true}})
    {
        // The cases share one component, and the first leaves Run at weight 1; stopping everything
        // lets the second start afresh.
        m_Animation->StopAllStates();
        m_Animation->PlayStateByName("Walk", 0);
        m_Animation->CrossFadeByName("Run", c.fade, 0);
        EXPECT_EQ(State("Run").IsFading(), c.fading) << c.fade;
        EXPECT_EQ(State("Run").GetWeight(), c.fading ? 0.0f : 1.0f) << c.fade;
        EXPECT_EQ(State("Walk").GetEnabled(), c.fading) << c.fade;
        EXPECT_EQ(State("Walk").IsFading(), c.fading) << c.fade;
    }
}

TEST_F(AnimationPlaybackQueueTest, PlayModeFourStopsEveryLayerAndZeroOnlyItsOwn)
{
    // On its own layer, Idle keeps running when Walk is played on layer 0. Playing Run then stops
    // Walk in both modes, and Idle only in mode 4.
    State("Idle").SetLayer(1);
    for (int mode : {0, 4})
    {
        m_Animation->PlayStateByName("Idle", 0);
        m_Animation->PlayStateByName("Walk", 0);
        m_Animation->PlayStateByName("Run", mode);
        EXPECT_FALSE(State("Walk").GetEnabled()) << mode;
        EXPECT_EQ(State("Idle").GetEnabled(), mode == 0) << mode;
    }
}

TEST_F(AnimationPlaybackQueueTest, QueueModeTwoStartsNowAndClearsTheLayersQueue)
{
    m_Animation->PlayStateByName("Walk", 0);
    // Waits for Walk to finish, so this clone is still in the queue when the next call arrives.
    AnimationState* waiting = m_Animation->CrossFadeQueuedByName("Idle", 0.0f, Animation::kCompleteOthers, 0);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(m_Animation->GetQueue().size(), 1u);
    AnimationState* now = m_Animation->CrossFadeQueuedByName("Run", 0.0f, Animation::kPlayNow, 0);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->GetEnabled());
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    // Dropping a queued clone only marks it, so this pointer is still good here. The advance below
    // deletes the state, after which it must not be used.
    EXPECT_TRUE(waiting->IsMarkedForRemoval());
    // Taken with both clones present; the advance removes only the dropped one, as the other is
    // playing.
    const int count = m_Animation->GetStateCount();
    m_Animation->UpdateAnimation(0.1);
    EXPECT_EQ(m_Animation->GetStateCount(), count - 1) << "the dropped clone went";
}

TEST_F(AnimationPlaybackQueueTest, StoppingDropsQueuedClonesAtTheNextAdvance)
{
    m_Animation->PlayStateByName("Walk", 0);
    m_Animation->PlayStateByName("Run", Animation::kPlayQueued);
    m_Animation->PlayStateByName("Idle", Animation::kPlayQueued);
    const int count = m_Animation->GetStateCount();
    // Nothing named Run is playing yet, but its queued clone leaves the queue. StopAllStates then
    // takes out the clone of Idle.
    m_Animation->StopStatesByName("Run");
    EXPECT_EQ(m_Animation->GetQueue().size(), 1u);
    m_Animation->StopAllStates();
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    m_Animation->UpdateAnimation(0.1);
    // Leaving the queue did not remove the clones from the state list. The advance does: 3 states
    // and 2 clones go back to 3.
    EXPECT_EQ(m_Animation->GetStateCount(), count - 2);
}

TEST_F(AnimationPlaybackQueueTest, RemovingAClipTakesItsQueuedCloneOutOfTheQueue)
{
    m_Animation->PlayStateByName("Walk", 0);
    m_Animation->PlayStateByName("Run", Animation::kPlayQueued);
    // Unlike stopping, this removes the states at once, without an advance: 3 states and 1 clone,
    // less Run and its clone, leave 2. A queue entry left behind would point to a deleted state.
    m_Animation->RemoveClipRef(m_Run);
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    EXPECT_EQ(m_Animation->GetStateCount(), 2);
    // The advance that would have started it runs clean.
    m_Animation->UpdateAnimation(1.5);
    EXPECT_FALSE(m_Animation->IsAnyStatePlaying());
}

TEST_F(AnimationPlaybackQueueTest, ALayerSyncsOnNormalisedTime)
{
    m_Animation->BlendByName("Walk", 0.5f, 0.0f);
    m_Animation->BlendByName("Run", 0.5f, 0.0f);
    // A blend over no time lands at the next advance, after the sync.
    State("Walk").SetWeightImmediately(0.5f, false);
    State("Run").SetWeightImmediately(0.5f, false);
    State("Walk").SetWrapMode(kWrapModeLoop);
    State("Run").SetWrapMode(kWrapModeLoop);
    // Called twice to show that a layer is listed only once.
    m_Animation->SyncLayer(0);
    m_Animation->SyncLayer(0);
    EXPECT_EQ(m_Animation->GetSyncedLayers().size(), 1u);
    m_Animation->UpdateAnimation(0.0);
    // With equal weights, the common rate is the mean of the normalised speeds: 1 / 1 s for Walk
    // and 1 / 2 s for Run give 0.75. Multiplied by each length, that is 0.75 for Walk and 1.5 for
    // Run, so both finish a round together.
    EXPECT_FLOAT_EQ(State("Walk").GetEffectiveSpeed(), 0.75f);
    EXPECT_FLOAT_EQ(State("Run").GetEffectiveSpeed(), 1.5f);
}

// A clip that stops at 0 (one key) has no normalised time: in a synced
// layer it keeps its own time and leaves the others' sync as it was.
TEST_F(AnimationPlaybackQueueTest, ASyncedLayerPassesOverAStateOfNoLength)
{
    AnimationClip* pose = Clip("Pose", kWrapModeLoop);
    Vector3Curve still;
    still.path = "Child";
    const Keyframe<Vector3f> key(0.0f, Vector3f(0, 0, 5));
    still.curve.SetKeys(&key, 1);
    pose->GetPositionCurves().push_back(still);
    // The curve was pushed straight into the clip's list, so the clip has to be told that its
    // contents changed.
    pose->ClipWasModified();
    m_Animation->AddClipAs(pose, "Pose");
    for (const char* name : {"Walk", "Run", "Pose"})
    {
        m_Animation->BlendByName(name, 0.5f, 0.0f);
        State(name).SetWeightImmediately(0.5f, false);
        State(name).SetWrapMode(kWrapModeLoop);
    }
    m_Animation->SyncLayer(0);
    // The first advance works out the synced speeds at time 0; the second moves the states by 0.5
    // s at those speeds.
    m_Animation->UpdateAnimation(0.0);
    m_Animation->UpdateAnimation(0.5);
    EXPECT_FLOAT_EQ(State("Walk").GetEffectiveSpeed(), 0.75f);
    EXPECT_FLOAT_EQ(State("Run").GetEffectiveSpeed(), 1.5f);
    EXPECT_EQ(State("Pose").GetEffectiveSpeed(), 1.0f);
    // Dividing by a length of 0 would give an infinite or undefined time, which could spread from
    // Pose to the other states and to the child's position.
    for (const char* name : {"Walk", "Run", "Pose"})
        EXPECT_TRUE(std::isfinite(State(name).GetTime())) << name;
    const Vector3f at = m_Child->GetLocalPosition();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    // Only Walk moves the child along x: 0.5 s at speed 0.75 is 0.375, and weight 0.5 makes it
    // 0.1875.
    EXPECT_NEAR(at.x, 0.1875f, 1e-5f) << "Walk at 0.375 s of its 1, half the weight";
}

TEST_F(AnimationPlaybackQueueTest, TheThreeMessages)
{
    ReportCapture capture;
    // An unknown name is reported, yet this call returns true, while the queued cross-fade returns
    // null. Both give the same message, hence the count of 2.
    EXPECT_TRUE(m_Animation->PlayStateByName("Jump", 0));
    EXPECT_EQ(m_Animation->CrossFadeQueuedByName("Jump", 0.1f, 0, 0), nullptr);
    // Uses a clip the component has, but the state itself was never added to it. Belonging is
    // decided by the state, so both the cross-fade and the blend must refuse it.
    AnimationState foreign;
    foreign.Init("Stranger", m_Walk, 0.0, 0, false);
    m_Animation->CrossFadeState(foreign, 0.0f, 0, true);
    m_Animation->BlendState(foreign, 1.0f, 0.0f);
    EXPECT_FALSE(foreign.GetEnabled()) << "checked before anything changes";
    // Setting a default clip that is not in the list is accepted; the message comes only when it
    // is played.
    m_Animation->SetDefaultClipRef(PPtr<AnimationClip>(Clip("Unlisted")));
    EXPECT_FALSE(m_Animation->PlayDefaultClip(0));
    const std::string& out = capture.Stop();
    EXPECT_EQ(capture.Count("The animation state Jump could not be played because it couldn't be found!\nPlease "
                            "attach an animation clip with the name 'Jump' or call this function only for existing "
                            "animations."),
              2)
        << out;
    EXPECT_EQ(capture.Count("The animation state Stranger could not be played because it is not attached to the "
                            "animation component!\nYou have to provide an animation state that is attached to the "
                            "same animation component."),
              2)
        << out;
    EXPECT_EQ(capture.Count("Default clip could not be found in attached animations list."), 1) << out;
}
