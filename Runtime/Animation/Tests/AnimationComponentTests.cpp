// The Animation component: its clips and states, its file form, its place in
// the animation manager's lists, and culling by renderers and by bounds.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include "Runtime/Animation/Tests/AnimationComponentTestSupport.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Serialize/TransferNameConversions.h"

namespace
{
// IsInManagerList tells only that the component is in some list; this tells which. The end of the
// list is a sentinel node, not null, and each node leads back to its member through GetOwner.
bool InList(AnimationManager::MemberList& list, Animation* animation)
{
    for (ListNode<AnimationManager::Member>* n = list.first(); n != list.end(); n = n->GetNext())
        if (n->GetOwner() == animation)
            return true;
    return false;
}

// CullScene needs a callback, but the tests run it for what it tells the culling listeners, so
// nothing is gathered here.
bool NoCollect(void*, const SceneNode&, const AABB&)
{
    return false;
}
} // namespace

TEST_F(AnimationComponentTest, RegisteredWithItsOldFieldNames)
{
    EXPECT_EQ(Animation::kClassID, 111);
    EXPECT_STREQ(FindClassRecord(111)->name, "Animation");
    EXPECT_TRUE(IsDerivedFromClassID(111, CLASS_Behaviour));
    // The rename table is looked up only after the class initializers have run, so that the
    // entries they register are there. An entry is keyed by class and present field name and holds
    // the set of former names.
    RunClassInitializers();
    const TransferNameConversions::FieldRenames& renames = GetTransferNameConversions().GetFieldRenames();
    auto physics = renames.find({"Animation", "m_AnimatePhysics"});
    // An assertion that ends the test, because the next line dereferences the iterator.
    ASSERT_NE(physics, renames.end());
    EXPECT_EQ(physics->second.count("m_PlayFixedFrameRate"), 1u);
    auto visible = renames.find({"Animation", "m_AnimateOnlyIfVisible"});
    ASSERT_NE(visible, renames.end());
    EXPECT_EQ(visible->second.count("m_AnimateIfVisible"), 1u);
}

TEST_F(AnimationComponentTest, TheComponentRoundTripsThroughTheWriter)
{
    AnimationClip* walk = Clip("Walk");
    Animation* written = Animate(m_Root, {walk, nullptr});
    written->SetDefaultClipRef(PPtr<AnimationClip>(walk));
    written->SetWrapModeForAll(kWrapModePingPong);
    written->SetPlayAutomatically(false);
    written->SetAnimatePhysics(true);
    // The test sets no culling type itself; the 3 expected after reading comes with these bounds.
    written->SetUserBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    dynamic_array<uint8_t> bytes = WriteToStream(*written);

    Animation* read = static_cast<Animation*>(CreateObjectOfClass(CLASS_Animation, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadFromStream(bytes, *read));
    EXPECT_EQ(read->GetDefaultClip(), walk);
    ASSERT_EQ(read->GetClipCount(), 2);
    EXPECT_EQ(read->GetClips()[0].Resolve(), walk);
    // The null clip keeps its place: the count stays 2 and the second reference reads back with ID
    // 0, so later indices would not shift.
    EXPECT_EQ(read->GetClips()[1].GetInstanceID(), 0);
    EXPECT_EQ(read->GetWrapMode(), kWrapModePingPong);
    EXPECT_FALSE(read->GetPlayAutomatically());
    EXPECT_TRUE(read->GetAnimatePhysics());
    EXPECT_EQ(read->GetCullingType(), 3);
    EXPECT_EQ(read->GetUserBounds(), AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    EXPECT_FALSE(read->IsInManagerList()) << "reading touches no runtime field";
    DestroyObjectNow(read);
}

TEST_F(AnimationComponentTest, StatesComeFromLegacyClipsAndTheWrapModeOverridesTheirOwn)
{
    AnimationClip* loop = Clip("Loop", kWrapModeLoop);
    AnimationClip* plain = Clip("Plain");
    AnimationClip* generic = Clip("Generic", 0, AnimationClip::kGeneric);
    ReportCapture capture;
    Animation* animation = Animate(m_Root, {loop, nullptr, generic, plain});
    // Both calls come before any state exists, so they change only the component's own mode, and
    // the later one wins.
    animation->SetWrapModeForAll(kWrapModeOnce);
    animation->SetWrapModeForAll(kWrapModePingPong);
    EXPECT_FALSE(animation->IsInManagerList()) << "no states yet";
    // Asking for the count builds the states, and having states puts the component into a manager
    // list. Of the four entries the null is passed over and the generic clip is reported once,
    // which leaves Loop and Plain.
    ASSERT_EQ(animation->GetStateCount(), 2);
    EXPECT_TRUE(animation->IsInManagerList());
    EXPECT_EQ(capture.Count("The AnimationClip 'Generic' used by the Animation component 'Creature' must be marked as "
                            "Legacy."),
              1);
    // While states are being built, a clip's own mode goes first, and the component's mode fills
    // in only where the clip has 0.
    EXPECT_EQ(animation->FindStateByName("Loop")->GetWrapMode(), kWrapModeLoop) << "the clip's own";
    EXPECT_EQ(animation->FindStateByName("Plain")->GetWrapMode(), kWrapModePingPong) << "the component's";
    // Now that the states exist, the call writes to each of them, so even Loop loses the mode it
    // took from its clip.
    animation->SetWrapModeForAll(kWrapModeOnce);
    EXPECT_EQ(animation->FindStateByName("Loop")->GetWrapMode(), kWrapModeOnce);
    EXPECT_EQ(animation->FindStateByName("plain"), nullptr) << "names are exact";
}

TEST_F(AnimationComponentTest, AddingAClipWholeRenamedAndCut)
{
    AnimationClip* walk = Clip("Walk");
    Position(*walk, "Child", Vector3f(0, 0, 0), Vector3f(2, 0, 0), 2.0f);
    Animation* animation = Animate(m_Root, {});
    // The new name equals the clip's own and no frames are cut, so no copy is made. Any other name
    // or a frame range gives a new clip, as the following steps show.
    animation->AddClipAs(walk, "Walk");
    EXPECT_EQ(animation->GetClips()[0].Resolve(), walk) << "the clip itself";
    EXPECT_EQ(animation->GetStateCount(), 1);

    animation->AddClipAs(walk, "Stroll");
    AnimationClip* stroll = animation->GetClips()[1].Resolve();
    ASSERT_NE(stroll, walk);
    EXPECT_STREQ(stroll->GetName(), "Stroll");
    // The renamed copy keeps the full length; only the name differs, and the state is found under
    // the new name.
    EXPECT_EQ(stroll->GetRange(), walk->GetRange());
    ASSERT_NE(animation->FindStateByName("Stroll"), nullptr);

    // Frames 30 to 60 at 60 per second: the half second from 0.5, moved to 0.
    animation->AddClipAs(walk, "Stroll", 60, 30, false);
    EXPECT_EQ(animation->GetClipCount(), 2) << "replaced by name";
    AnimationClip* cut = animation->GetClips()[1].Resolve();
    EXPECT_NE(cut, stroll);
    // The lower frame was passed last, yet the cut still runs forward: 30 / 60 is 0.5 and 60 / 60
    // is 1, so 0.5 seconds remain, starting at 0.
    EXPECT_EQ(cut->GetRange(), (std::pair<float, float>(0.0f, 0.5f)));
    // The source moves one unit per second, so its x at 0.5 seconds, 0.5, has to be the first
    // value of the cut.
    EXPECT_NEAR(cut->GetPositionCurves()[0].curve.EvaluateClamped(0.0f).x, 0.5f, 1e-5);
    AnimationState* after = animation->FindStateByName("Stroll");
    // The name now leads to the new clip, and no state of the old one is left over: Walk and
    // Stroll make two.
    EXPECT_EQ(after->GetClip(), cut);
    EXPECT_EQ(animation->GetStateCount(), 2);
}

TEST_F(AnimationComponentTest, AnimatePhysicsMovesBetweenTheLists)
{
    Animation* animation = Animate(m_Root, {Clip("Walk")});
    // Called for its side effect: without states the component would be in neither list.
    animation->GetStateCount();
    EXPECT_TRUE(InList(m_Manager->GetPerFrameList(), animation));
    // The move happens at once, with no update in between, and the component must leave the old
    // list or it would be updated by both.
    animation->SetAnimatePhysics(true);
    EXPECT_TRUE(InList(m_Manager->GetFixedStepList(), animation));
    EXPECT_FALSE(InList(m_Manager->GetPerFrameList(), animation));
    animation->SetEnabled(false);
    EXPECT_FALSE(animation->IsInManagerList());
    // The physics setting outlives being disabled, so the component returns to the fixed-step list
    // and not to the per-frame one.
    animation->SetEnabled(true);
    EXPECT_TRUE(InList(m_Manager->GetFixedStepList(), animation));
}

TEST_F(AnimationComponentTest, CullingByClipBoundsWaitsForACameraAndCatchesUp)
{
    // Another test may already have created the scene, so it is made only when there is none.
    if (GetRendererScenePtr() == nullptr)
        CreateRendererScene();
    RendererScene& scene = GetRendererScene();
    Animation* bare = Animate(m_Child->GetGameObjectPtr(), {});
    bare->SetCullingMode(Animation::kCulling_BasedOnClipBounds);
    EXPECT_EQ(bare->GetLocalCullingBounds(), ZeroAABB) << "no clips: the zero box";
    // Removed before the real case starts, so that just one component listens to the culling
    // below.
    DestroyObjectChecked(bare, true);

    AnimationClip* clip = Clip("Walk", kWrapModeLoop);
    // One unit per second makes x read out the state's time directly, and ten seconds are long
    // enough that the loop does not wrap in this test.
    Position(*clip, "Child", Vector3f(0, 0, 0), Vector3f(10, 0, 0), 10.0f);
    // The box lies ten units down the negative Z axis, in front of the camera used below.
    clip->SetBounds(AABB(Vector3f(0, 0, -10), Vector3f(1, 1, 1)));
    Animation* animation = Animate(m_Root, {clip});
    animation->PlayStateByName("Walk", 0);
    animation->UpdateAnimation(1.0);
    EXPECT_TRUE(animation->IsInManagerList());

    // Changing the mode takes the component out of the list immediately: it counts as unseen until
    // a camera finds its box, and it listens to the scene for that.
    animation->SetCullingMode(Animation::kCulling_BasedOnClipBounds);
    EXPECT_FALSE(animation->IsInManagerList());
    EXPECT_TRUE(animation->IsCullingListener());
    EXPECT_EQ(animation->GetLocalCullingBounds(), clip->GetBounds());
    scene.NotifyInvisible();
    EXPECT_FALSE(animation->IsInManagerList()) << "no camera saw it";

    // Three seconds later a camera sees the box: one advance over them all.
    m_Time->ApplyFrameTime(4.0);
    SceneCullingParameters params = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
    scene.CullScene(params, &NoCollect, nullptr, nullptr);
    EXPECT_TRUE(animation->IsInManagerList());
    // One second was played before culling and three passed while unseen. Time is caught up and
    // not paused, so x is 1 + 3 = 4.
    EXPECT_NEAR(m_Child->GetLocalPosition().x, 4.0f, 1e-5);

    // Looking the other way: culled again at the frame's end.
    scene.NotifyInvisible();
    SceneCullingParameters away = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
    // The matrix is the same as before; the empty layer mask is what keeps this camera from seeing
    // the box.
    away.cullingMask = 0;
    scene.CullScene(away, &NoCollect, nullptr, nullptr);
    // The call before this cull closes the frame in which the box was seen; this one closes a
    // frame in which nothing saw it, and only then is the component expected out of the list.
    scene.NotifyInvisible();
    EXPECT_FALSE(animation->IsInManagerList());
    animation->SetCullingMode(Animation::kCulling_AlwaysAnimate);
    EXPECT_TRUE(animation->IsInManagerList());
    EXPECT_FALSE(animation->IsCullingListener());
}

TEST_F(AnimationComponentTest, CullingByRenderersFollowsTheirVisibility)
{
    auto* renderer = static_cast<Renderer*>(AddComponentByName(*m_Child->GetGameObjectPtr(), "MeshRenderer", nullptr));
    ASSERT_NE(renderer, nullptr);
    Animation* animation = Animate(m_Root, {Clip("Walk")});
    animation->GetStateCount();
    animation->SetCullingMode(Animation::kCulling_BasedOnRenderers);
    // The renderer sits on the child, so the component gathers renderers from the hierarchy below
    // it and not just from its own object.
    ASSERT_EQ(animation->GetCullingRenderers().size(), 1u);
    EXPECT_FALSE(animation->IsVisible());
    EXPECT_FALSE(animation->IsInManagerList());
    // Called directly in place of a camera. The component must react within the call, since no
    // update follows before the checks.
    renderer->BecameVisible();
    EXPECT_TRUE(animation->IsVisible());
    EXPECT_TRUE(animation->IsInManagerList());
    renderer->BecameInvisible();
    EXPECT_FALSE(animation->IsInManagerList());
    // Made visible again so that the destruction below takes away a renderer that still counts as
    // visible. The component must drop the pointer and also take back its visibility.
    renderer->BecameVisible();
    DestroyObjectChecked(renderer, true);
    EXPECT_TRUE(animation->GetCullingRenderers().empty());
    EXPECT_FALSE(animation->IsVisible());
    EXPECT_FALSE(animation->IsInManagerList());
}

TEST_F(AnimationComponentTest, DeactivationStopsEveryState)
{
    AnimationClip* walk = Clip("Walk", kWrapModeLoop);
    Position(*walk, "Child", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f);
    Animation* animation = Animate(m_Root, {walk});
    animation->PlayStateByName("Walk", 0);
    animation->UpdateAnimation(0.5);
    // Without bound curves at this point, the check for an empty list after deactivation would
    // prove nothing.
    ASSERT_FALSE(animation->GetBoundCurves().empty());
    m_Root->MakeInactive(kNormalDeactivate);
    EXPECT_FALSE(animation->IsAnyStatePlaying());
    EXPECT_TRUE(animation->GetBoundCurves().empty());
    // Of the bits in the rebind mask exactly the lowest is set, which records that the dropped
    // bindings have to be made again before the next sampling.
    EXPECT_EQ(animation->GetDirtyFlags() & Animation::kRebindDirtyMask, 1u);
}

// Cuts of clips whose sample rate no reader would keep, curves scripts build
// from numbers that are not finite, and speeds and weights that are not
// finite: every pose the component writes stays finite.
TEST_F(AnimationComponentTest, HostileRatesCurvesSpeedsAndWeightsLeaveEveryPoseFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float rate : {0.0f, nan})
    {
        AnimationClip* walk = Clip("Walk", kWrapModeLoop);
        Position(*walk, "Child", Vector3f(0, 0, 0), Vector3f(2, 0, 0), 2.0f);
        walk->SetSampleRate(rate);
        Animation* animation = Animate(m_Root, {walk});
        // Turning frames into seconds divides by the rate: with 0, frame 20 would land at infinity
        // and frame 0 at NaN, and a NaN rate spoils both.
        animation->AddClipAs(walk, "Cut", 0, 20, true);
        animation->PlayStateByName("Cut", 0);
        for (int i = 0; i < 200; ++i)
        {
            animation->UpdateAnimation(i * 0.05);
            ASSERT_TRUE(IsFinite(m_Child->GetLocalPosition())) << rate << " frame " << i;
        }
        // The next round adds another component to the same object; if this one stayed, two would
        // drive the same child.
        DestroyObjectChecked(animation, true);
    }

    AnimationClip* built = Clip("Built", kWrapModeLoop);
    AnimationCurveFloat curve;
    // NaN compares false with everything, so such a key has no place in an ascending order.
    KeyframeFloat keys[] = {KeyframeFloat(0.0f, 1.0f), KeyframeFloat(nan, 2.0f)};
    curve.SetKeys(keys, 2);
    LogCapture log;
    built->SetCurveByName("Child", CLASS_Transform, PPtr<MonoScript>(), "m_LocalPosition.x", &curve);
    keys[1] = KeyframeFloat(1.0f, 3e38f);
    keys[0].outSlope = -inf;
    curve.SetKeys(keys, 2);
    built->SetCurveByName("Child", CLASS_Transform, PPtr<MonoScript>(), "m_LocalPosition.y", &curve);
    AnimationEvent event;
    for (float time : {-inf, nan})
    {
        event.time = time;
        built->AddEventSorted(event);
    }
    EXPECT_EQ(2, log.Count("Can't assign curve because its keys' times are not finite and ascending"));
    EXPECT_TRUE(built->GetPositionCurves().empty());
    EXPECT_TRUE(built->GetEvents().empty()) << "an event at no finite time is never reached";

    // The refused curves left no position record behind, so this sound one is the only source of
    // the pose, and what follows tests the state's speed and weights alone.
    Position(*built, "Child", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f);
    Animation* animation = Animate(m_Root, {built});
    animation->PlayStateByName("Built", 0);
    AnimationState* state = animation->FindStateByName("Built");
    ASSERT_NE(state, nullptr);
    state->SetSpeed(nan);
    // Each argument in turn gets a value that is not finite, and then the setter that skips the
    // fade does.
    state->FadeWeight(nan, 0.5f, false);
    state->FadeWeight(1.0f, inf, false);
    state->SetWeightImmediately(inf, false);
    for (int i = 0; i < 50; ++i)
    {
        animation->UpdateAnimation(i * 0.05);
        ASSERT_TRUE(IsFinite(m_Child->GetLocalPosition())) << i;
    }
    // Still the speed the state started with: the NaN was turned down, not stored or replaced by
    // 0.
    EXPECT_EQ(state->GetSpeed(), 1.0f);
    EXPECT_TRUE(std::isfinite(state->GetWeight()));
    EXPECT_TRUE(std::isfinite(state->GetTime()));
}
