/*
 * Runs the controller step, the evaluation of one layer and the whole animation step on small
 * synthetic rigs, and compares the results with values worked out by hand or in double precision.
 * Controllers and avatars are built as constants, an AnimatorRecords is set up over both, and
 * clips are then bound to a layer and row. The layer tests skip the controller step and write the
 * state machine's output themselves, so weights and blend factors are exact inputs. The animation
 * tests call Update and read the nodes, the avatar's transform and the parameter values.
 * Controller and avatar must outlive the records that point to them.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Motrix/ControllerEvaluation.h"
#include "Runtime/Motrix/GraphPortNames.h"
#include "Runtime/Motrix/Tests/AnimatorFixture.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"
#include "Runtime/Motrix/Tests/SyntheticHuman.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
// Parameter IDs, not positions. "go" is parameter 0 and the first bool, "driven" is parameter 1
// and the first float, so weights use index 1 for it while its value is in m_FloatValues[0].
const uint32_t kGo = 1, kDriven = 2;

StateDesc ClipState(int32_t clip, float duration, bool ikOnFeet = false, uint32_t motionSets = 1)
{
    // The state has a single tree with one leaf, and each motion set refers to it by index 0.
    StateDesc state;
    state.trees = {BlendTreeDesc{{BlendTreeNodeDesc::Leaf(clip, duration)}, {}}};
    state.motionSetTrees.assign(motionSets, 0);
    state.ikOnFeet = ikOnFeet;
    return state;
}

TransitionDesc When(uint32_t parameter, uint32_t destination, float duration)
{
    TransitionDesc t;
    // The transition's duration is a fraction of the source state's: 0.4 with a state of 2 seconds
    // lasts 0.8 seconds.
    t.conditions = {{kConditionModeIf, parameter, 0, 0}};
    t.destination = destination;
    t.duration = duration;
    return t;
}

// Two states of one clip each (rows 0 and 1), A to B when "go" is set.
ControllerDesc TwoStates(uint32_t layers = 1, float duration = 2.0f)
{
    ControllerDesc desc;
    for (uint32_t i = 0; i < layers; ++i)
    {
        // Each layer gets a state machine of its own. Leaf numbers go up by 10 per layer, so layer
        // 0 uses 0 and 1 and layer 1 uses 10 and 11.
        LayerDesc layer;
        layer.stateMachine = i;
        desc.layers.push_back(layer);
        StateMachineDesc machine;
        machine.states = {ClipState(int32_t(10 * i), duration), ClipState(int32_t(10 * i + 1), duration)};
        machine.states[0].transitions = {When(kGo, 1, 0.4f)};
        desc.stateMachines.push_back(machine);
    }
    // The order here fixes the parameter indices that the tests use.
    desc.parameters = {{kGo, kBoolType, 0}, {kDriven, kFloatType, 0.25f}};
    return desc;
}

xform DefaultNode(uint32_t i)
{
    // The values differ from node to node, so a mixed-up index shows up. Node 2, for example, is
    // at (0.2, 1, -0.4) with scale y 1.2, and its rotation is (0, 0, 0.2, 1) normalised.
    return xform(float4(0.1f * float(i), 1.0f, -0.2f * float(i), 0.0f),
                 scalar::normalize(float4(0.0f, 0.0f, 0.1f * float(i), 1.0f)), float4(1.0f, 1.0f + 0.1f * float(i), 1.0f, 1.0f));
}

// A five-node chain; node rootMotion carries the root motion (-1: none).
ConstantBlob<AvatarConstant> GenericRig(int32_t rootMotion = 1)
{
    // The arena ends with this function, so the avatar is compacted into the blob that is
    // returned.
    ConstantArena arena;
    AvatarDesc desc;
    desc.parents = {-1, 0, 1, 2, 3};
    desc.rootMotionNode = rootMotion;
    AvatarConstant* avatar = arena.Avatar(desc);
    for (uint32_t i = 0; i < 5; ++i)
        avatar->m_AvatarSkeletonPose->m_X[i] = DefaultNode(i);
    return CompactConstant(*avatar);
}

// Components of an xform: 0-2 translation, 4-7 rotation, 8-10 scale.
ClipBinding On(int32_t node, int32_t component)
{
    return ClipBinding{node, component};
}

// A layer result as the animation step prepares it.
struct LayerResult
{
    // The state points at this object's own pose, so a copied LayerResult would still refer to the
    // original. The skeleton pose is borrowed from the caller and has to outlive it.
    HumanPose pose;
    BlendingState state{};
    explicit LayerResult(SkeletonPose* skeletonPose)
    {
        state.m_Pose = &pose;
        state.m_SkeletonPose = skeletonPose;
        state.m_DX = state.m_TargetX = state.m_PrevLeftFootX = state.m_PrevRightFootX = xformIdentity();
    }
};

void EvaluateLayer(AnimatorRecords& rig, LayerResult& result, uint32_t layer = 0)
{
    // Puts every node in the layer's mask and, being an assignment, clears the flags left by an
    // earlier evaluation. Without it a second call on the same rig would start from the first
    // one's flags.
    for (uint32_t i = 0; i < rig.avatar->m_AvatarSkeleton->m_Count; ++i)
        rig.workspace->m_SkeletonNodeFlags[i] = kInLayerMaskBit;
    EvaluateLayerMotions(layer, rig.avatar, rig.input, &result.state, rig.memory, rig.workspace, rig.controller,
                         rig.clips, rig.clipStates);
}

// Node 2's translation x from a clip.
ClipMuscleConstant* TranslateX(AnimatorRecords& rig, float at0, float slope)
{
    // A single curve with the value at0 + slope * t. The node is chosen by the binding passed to
    // Bind, not by the clip.
    return rig.Clip(LinearClip({{at0, slope}}));
}
} // namespace

TEST(ControllerStep, MotionSetWeightsTimingAndFootFlag)
{
    // Layer 0 plays motion set 0, layer 1 the synchronised set 1 of the same machine.
    struct Case
    {
        // The base weight of 0.2 is expected to count as 1, while the synchronised set gets its
        // 0.3 only when its layer affects timing.
        bool timing;
        float expected;
    } cases[] = {{true, 0.3f}, {false, 0.0f}};
    for (const Case& c : cases)
    {
        ControllerDesc desc;
        StateMachineDesc machine;
        machine.motionSetCount = 2;
        machine.states = {ClipState(0, 1.0f, false, 2)};
        desc.stateMachines = {machine};
        LayerDesc base, synced;
        base.defaultWeight = 0.2f;
        synced.motionSet = 1;
        synced.defaultWeight = 0.3f;
        synced.affectsTiming = c.timing;
        desc.layers = {base, synced};
        ConstantBlob<ControllerConstant> controller = BuildController(desc);
        ConstantBlob<AvatarConstant> avatar = GenericRig();
        AnimatorRecords rig(avatar.Get(), controller.Get());
        rig.input->m_DeltaTime = 0.1f;
        rig.ControllerStep();
        EXPECT_EQ(1.0f, rig.controllerWorkspace->m_MotionSetWeights[0]);
        EXPECT_FLOAT_EQ(c.expected, rig.controllerWorkspace->m_MotionSetWeights[1]);
    }
}

TEST(ControllerStep, OnlyTheFirstMachineTakesTheStateTime)
{
    ControllerDesc desc = TwoStates(2);
    desc.stateMachines[1].states[0].ikOnFeet = true;
    ConstantBlob<ControllerConstant> controller = BuildController(desc);
    ConstantBlob<AvatarConstant> avatar = GenericRig();
    AnimatorRecords rig(avatar.Get(), controller.Get());
    rig.input->m_DeltaTime = 0.5f;
    rig.input->m_UseStateTime = 1;
    rig.input->m_StateTime = 0.7f;
    rig.ControllerStep();
    // The first machine takes the given 0.7. The second advances by delta time over duration, 0.5
    // / 2 = 0.25.
    EXPECT_FLOAT_EQ(0.7f, rig.MachineOutput(0)->m_Current.m_StateTime);
    EXPECT_FLOAT_EQ(0.25f, rig.MachineOutput(1)->m_Current.m_StateTime);
    // Only the second machine's state asks for foot IK, so one machine is enough to set the flag.
    EXPECT_EQ(1, rig.workspace->m_IKOnFeet);

    ControllerDesc noFeet = TwoStates(2);
    ConstantBlob<ControllerConstant> plain = BuildController(noFeet);
    AnimatorRecords other(avatar.Get(), plain.Get());
    // A stale 1 is planted so that the step has to write the 0 itself. The controller without
    // layers below shows that the reset does not depend on a state machine being present.
    other.workspace->m_IKOnFeet = 1;
    other.ControllerStep();
    EXPECT_EQ(0, other.workspace->m_IKOnFeet);

    ConstantBlob<ControllerConstant> empty = BuildController(ControllerDesc{});
    AnimatorRecords none(avatar.Get(), empty.Get());
    none.workspace->m_IKOnFeet = 1;
    none.ControllerStep();
    EXPECT_EQ(0, none.workspace->m_IKOnFeet);
}

TEST(LayerMotions, SlotsWeightsAndEmptyStates)
{
    ConstantBlob<ControllerConstant> controller = BuildController(TwoStates());
    ConstantBlob<AvatarConstant> avatar = GenericRig();
    AnimatorRecords rig(avatar.Get(), controller.Get());
    StateMachineOutput* out = rig.MachineOutput();
    LayerResult result(rig.workspace->m_BodySkeletonPoseWs);

    // Rows without clips take no slot: the default pose, no motion, no gravity.
    rig.controllerWorkspace->m_ValueWeights[1] = 1.0f;
    SetLeaves(out->m_Current, {{0, 1.0f}});
    EvaluateLayer(rig, result);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(NearX(result.state.m_SkeletonPose->m_X[i], ToD(DefaultNode(i)), 1e-6)) << i;
    EXPECT_TRUE(NearX(result.state.m_DX, ToD(xformIdentity()), 0.0));
    EXPECT_EQ(0.0f, result.state.m_GravityWeight);
    // Nothing drives a parameter, so no stale weight is left for a later layer.
    EXPECT_EQ(0.0f, rig.controllerWorkspace->m_ValueWeights[1]);

    rig.Bind(0, 0, TranslateX(rig, 3.0f, 0.0f), {On(2, 0)});
    rig.Bind(0, 1, TranslateX(rig, 5.0f, 0.0f), {On(2, 0)});
    struct Case
    {
        std::vector<std::pair<int32_t, float>> current, next;
        float blend;
        std::vector<float> slotWeights;
        float x;
    } cases[] = {
        {{{0, 0.0f}, {1, 1.0f}}, {}, 0.0f, {0.0f, 1.0f}, 5.0f}, // a weight-0 leaf adds nothing
        {{{0, 0.0f}}, {}, 0.0f, {0.0f}, 3.0f},                  // one slot is copied whatever its weight
        {{{0, 1.0f}}, {{1, 1.0f}}, 0.25f, {0.75f, 0.25f}, 3.5f}, // a transition at b = 0.25
    };
    for (const Case& c : cases)
    {
        SetLeaves(out->m_Current, c.current);
        // Set even when the case has no next leaves, so that those of an earlier case do not stay
        // in the output.
        SetLeaves(out->m_Next, c.next);
        out->m_BlendFactor = c.blend;
        EvaluateLayer(rig, result);
        for (size_t k = 0; k < c.slotWeights.size(); ++k)
            EXPECT_FLOAT_EQ(c.slotWeights[k], rig.controllerWorkspace->m_LeafBlendWorkspace->m_BlendWeights[k]);
        // For the last case: 0.75 * 3 + 0.25 * 5 = 3.5.
        EXPECT_NEAR(c.x, result.state.m_SkeletonPose->m_X[2].t.x, 1e-5);
        // Components the clips leave keep the default pose's.
        EXPECT_TRUE(Near4(result.state.m_SkeletonPose->m_X[2].q, ToD(DefaultNode(2).q), 1e-6));
        EXPECT_FLOAT_EQ(DefaultNode(2).t.y, result.state.m_SkeletonPose->m_X[2].t.y);
        EXPECT_FLOAT_EQ(DefaultNode(2).s.y, result.state.m_SkeletonPose->m_X[2].s.y);
    }
}

TEST(LayerMotions, InterruptedTransitionBlendsTheSnapshot)
{
    ConstantBlob<ControllerConstant> controller = BuildController(TwoStates());
    ConstantBlob<AvatarConstant> avatar = GenericRig();
    AnimatorRecords rig(avatar.Get(), controller.Get());
    rig.Bind(0, 0, TranslateX(rig, 3.0f, 0.0f), {On(2, 0)});
    rig.Bind(0, 1, TranslateX(rig, 5.0f, 0.0f), {On(2, 0)});
    BlendingState& snapshot = rig.controllerMemory->m_InteruptedTransitionsBlendingStateArray[0];
    for (uint32_t i = 0; i < 5; ++i)
        snapshot.m_SkeletonPose->m_X[i] = DefaultNode(i);
    // Nine is a value that neither clip gives, so the snapshot's share can be told apart in the
    // result.
    snapshot.m_SkeletonPose->m_X[2].t.x = 9.0f;
    snapshot.m_GravityWeight = 0.8f;
    rig.MachineMemory()->m_InInterruptedTransition = true;
    rig.MachineMemory()->m_InTransition = true;
    // A marker that sampling would overwrite. Finding it unchanged later proves that row 0 was
    // left alone.
    rig.results[0]->normalizedTime = -7.0f;

    StateMachineOutput* out = rig.MachineOutput();
    SetLeaves(out->m_Current, {{0, 1.0f}}, 0.5f, 0.4f);
    SetLeaves(out->m_Next, {{1, 1.0f}}, 0.5f, 0.4f);
    out->m_BlendFactor = 0.25f;
    LayerResult result(rig.workspace->m_BodySkeletonPoseWs);
    EvaluateLayer(rig, result);
    EXPECT_EQ(-7.0f, rig.results[0]->normalizedTime); // the current state is not sampled
    // The snapshot takes the current state's place: 6.75 + 1.25 = 8. Gravity follows the same
    // weights, but clip B has no gravity curve and no loop blend in y, so it adds nothing and 0.75
    // * 0.8 = 0.6 remains.
    EXPECT_NEAR(0.75f * 9.0f + 0.25f * 5.0f, result.state.m_SkeletonPose->m_X[2].t.x, 1e-5);
    EXPECT_NEAR(0.75f * 0.8f, result.state.m_GravityWeight, 1e-6);
    // An interruptible transition freezes the blended layer into the snapshot.
    EXPECT_NEAR(result.state.m_SkeletonPose->m_X[2].t.x, snapshot.m_SkeletonPose->m_X[2].t.x, 0.0);
}

TEST(LayerMotions, GravityFromTheCurveOrTheLoopBlendRule)
{
    struct Case
    {
        // A gravity curve wins over the rule, with or without a root motion node: 0.3 is expected
        // even where the rule would give 1. Without a curve the weight is 1 only if the clip
        // loop-blends y and the avatar has a root motion node, as the last three cases show.
        int32_t rootMotion;
        bool curve;
        bool loopBlendY;
        float expected;
    } cases[] = {{1, true, true, 0.3f}, {-1, true, false, 0.3f}, {1, false, true, 1.0f},
                 {1, false, false, 0.0f}, {-1, false, true, 0.0f}};
    for (const Case& c : cases)
    {
        ConstantBlob<ControllerConstant> controller = BuildController(TwoStates());
        ConstantBlob<AvatarConstant> avatar = GenericRig(c.rootMotion);
        AnimatorRecords rig(avatar.Get(), controller.Get());
        ClipDescription description = LinearClip({{0.3f, 0.0f}});
        // The curve is recognised by its value ID, which has to be the ID of the gravity port.
        if (c.curve)
            description.valueIDs = {GetGraphPortId(kGravityWeightPort)};
        ClipMuscleConstant* clip = rig.Clip(description);
        clip->m_LoopBlendPositionY = c.loopBlendY;
        rig.Bind(0, 0, clip);
        SetLeaves(rig.MachineOutput()->m_Current, {{0, 1.0f}});
        LayerResult result(rig.workspace->m_BodySkeletonPoseWs);
        EvaluateLayer(rig, result);
        EXPECT_FLOAT_EQ(c.expected, result.state.m_GravityWeight)
            << c.rootMotion << " " << c.curve << " " << c.loopBlendY;
    }
}

TEST(GenericClipToSkeletonPose, RootAncestorsMotionAndLoopBlend)
{
    ConstantBlob<AvatarConstant> avatar = GenericRig(1);
    ConstantBlob<ControllerConstant> controller = BuildController(TwoStates());
    AnimatorRecords rig(avatar.Get(), controller.Get());
    // Curves: node 0 translation x (an ancestor of the root node), node 3
    // translation x, node 3 rotation (x, y, z, w).
    const float qz = std::sin(0.35f), qw = std::cos(0.35f);
    ClipMuscleConstant* clip =
        rig.Clip(LinearClip({{7.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {qz, 0.0f}, {qw, 0.0f}}));
    MuscleClipState* state = rig.Bind(0, 0, clip, {On(0, 0), On(3, 0), On(3, 4), On(3, 5), On(3, 6), On(3, 7)});
    MuscleClipResult* result = rig.results[0];
    MuscleClipSampleInput input{};
    SampleGenericClip(*clip, input, *result, *state);
    // Set after sampling, which fills the same result. The test needs a motion with both
    // translation and rotation, to tell the inverse and the order of the products apart.
    result->currentMotion = xform(float4(0.5f, 0.0f, 0.25f, 0.0f), scalar::normalize(float4(0, 0.3f, 0, 1)), float4(1));
    result->normalizedTime = 0.5f;

    PoseBuffer pose(5), scratch(5), start(5), stop(5);
    std::vector<uint32_t> flags(5, 0);
    auto run = [&] {
        // Flags are cleared before each run so that the second does not inherit bits from the
        // first.
        std::fill(flags.begin(), flags.end(), 0u);
        GenericClipToSkeletonPose(avatar.Get(), pose.get(), scratch.get(), flags.data(), start.get(), stop.get(),
                                  avatar->m_AvatarSkeletonPose.Get(), *clip, *result, state->m_ClipMemory->m_Bindings,
                                  state->m_ClipMemory->m_BindingCount);
    };
    run();
    // The low eleven bits stand for the components numbered 0 to 10. Node 3 has bit 0 for
    // translation x and bits 4 to 7 for its rotation, which gives 0x1 | 0xF0.
    EXPECT_EQ(0u, flags[0] & 0x7FF);                // the ancestor's curve is dropped
    EXPECT_EQ(0x1000u | 0x2000000u, flags[0] & 0x2001000u); // but counted as animated this step
    EXPECT_EQ(0x1u | 0xF0u, flags[3] & 0x7FF);
    // Node 0 becomes the identity and its default transform moves into the root node, which is why
    // D0 appears in the product below.
    EXPECT_TRUE(NearX(pose.x[0], ToD(xformIdentity()), 0.0));
    // The root node holds its place without the motion: M^-1 x D0 x D1.
    const DX d0 = ToD(DefaultNode(0)), d1 = ToD(DefaultNode(1)), m = ToD(result->currentMotion);
    EXPECT_TRUE(NearX(pose.x[1], XInvMul(m, XMul(d0, d1)), 1e-5));
    EXPECT_FLOAT_EQ(2.0f, pose.x[3].t.x);
    EXPECT_TRUE(NearQ(pose.x[3].q, {0, 0, qz, qw}, 1e-6));
    EXPECT_FLOAT_EQ(DefaultNode(3).t.z, pose.x[3].t.z);

    // Loop blend: half of the first-to-last difference at u = 0.5.
    std::vector<ValueDelta> deltas = {{0, 0}, {1.0f, 1.5f}, {0, 0}, {0, 0}, {0, 0.2f}, {1.0f, 0.98f}};
    clip->m_LoopBlend = true;
    clip->m_ValueArrayDeltaCount = uint32_t(deltas.size());
    // The clip borrows the vector's storage, so deltas must not be resized or go out of scope
    // before the last run.
    clip->m_ValueArrayDelta = deltas.data();
    // With identity motions the second run shows the loop blend alone.
    result->currentMotion = result->startMotion = result->stopMotion = xformIdentity();
    run();
    // 2 + 0.5 * (1 - 1.5) = 1.75: half of start minus stop is added to the sampled value.
    EXPECT_NEAR(2.0f + 0.5f * (1.0f - 1.5f), pose.x[3].t.x, 1e-6);
    // The stored stop rotation is not quite of unit length, so the expected value normalises it
    // first.
    D4 stopQ = {0, 0, 0.2 / std::sqrt(0.04 + 0.98 * 0.98), 0.98 / std::sqrt(0.04 + 0.98 * 0.98)};
    D4 d = QConj(stopQ); // start is the identity
    // The difference is weighted by halving z, keeping w and normalising again. It is then applied
    // on the right of the sampled rotation, so the order of QMul matters.
    double len = std::sqrt(0.25 * d.z * d.z + d.w * d.w);
    EXPECT_TRUE(NearQ(pose.x[3].q, QMul({0, 0, qz, qw}, {0, 0, 0.5 * d.z / len, d.w / len}), 1e-5));
}

namespace
{
// Clip A: node 2 t.x = 1 + 2t, t.y = 0.5t, node 3 rotation z from (0, 0, 0.3t, 1),
// root motion x = 0.5t. Clip B: node 2 t.x = -1 + t, node 4 s.x = 1 + t.
struct GenericScene
{
    // The rig is built from the other two members. Members are initialised in declaration order,
    // so it has to stay last.
    ConstantBlob<ControllerConstant> controller = BuildController(TwoStates(1, 2.0f));
    ConstantBlob<AvatarConstant> avatar = GenericRig(1);
    AnimatorRecords rig{avatar.Get(), controller.Get()};

    GenericScene()
    {
        ClipDescription a = LinearClip({{1, 2}, {0, 0.5f}, {0, 0.3f}, {1, 0}, {0, 0.5f}});
        // The root motion position starts at curve 4. That curve moves no node, hence its binding
        // of (-1, -1).
        a.channels = {{kMotionPositionChannel, 4}};
        ClipMuscleConstant* clipA = rig.Clip(a);
        // With a stop time of 2, normalised time 0.5 samples the curves at t = 1.
        clipA->m_StopTime = 2.0f;
        rig.Bind(0, 0, clipA, {On(2, 0), On(2, 1), On(3, 6), On(3, 7), On(-1, -1)});
        ClipMuscleConstant* clipB = rig.Clip(LinearClip({{-1, 1}, {1, 1}}));
        clipB->m_StopTime = 2.0f;
        rig.Bind(0, 1, clipB, {On(2, 0), On(4, 8)});
    }
};

struct Expected
{
    double x, y, qz, qw, sx;
};

Expected ClipA(double t)
{
    // The curves give (0, 0, 0.3t, 1), which the pose holds normalised. The scale of node 4 has no
    // curve in this clip and stays at its default.
    double n = std::sqrt(0.09 * t * t + 1.0);
    return {1 + 2 * t, 0.5 * t, 0.3 * t / n, 1.0 / n, DefaultNode(4).s.x};
}
Expected ClipB(double t)
{
    const xform d3 = DefaultNode(3);
    // Clip B has curves for just two of the five values, so the others are the defaults of their
    // nodes.
    return {-1 + t, DefaultNode(2).t.y, d3.q.z, d3.q.w, 1 + t};
}
} // namespace

TEST(AnimationStep, GenericRigFollowsItsClipsThroughATransition)
{
    GenericScene scene;
    AnimatorRecords& rig = scene.rig;
    const double dt = 0.1, duration = 2.0;
    // A model of the state machine in double precision, advanced alongside the rig. Each step adds
    // 0.1 / 2 = 0.05 to a running state's normalised time.
    double timeA = 0, timeB = 0, blend = 0;
    bool transition = false;
    DX avatar = ToD(xformIdentity());
    for (int step = 0; step < 14; ++step)
    {
        if (step == 5)
            rig.controllerMemory->m_Values->m_BoolValues[0] = 1;
        if (transition)
        {
            // The step that starts the transition advances B but leaves the blend at 0. From step
            // 6 it grows by 0.1 / 0.8 = 0.125 and reaches 1 at step 13, the last one.
            blend += dt / (0.4 * duration);
            timeB += dt / duration;
        }
        else if (step == 5)
        {
            transition = true;
            timeB = dt / duration;
        }
        timeA += dt / duration;
        rig.Update(float(dt));
        // "go" is set for a single update. Clearing it keeps the condition from being met again.
        rig.controllerMemory->m_Values->m_BoolValues[0] = 0;
        // Accumulated before the early continue below, so the final comparison includes the motion
        // of the last step too.
        avatar = XMul(avatar, ToD(rig.output->m_DX));

        // Clip time: the normalised time clamped, times the stop time 2.
        const Expected a = ClipA(2 * std::min(timeA, 1.0)), b = ClipB(2 * std::min(timeB, 1.0));
        const double wb = transition ? std::min(blend, 1.0) : 0.0, wa = 1 - wb;
        if (blend >= 1.0)
            continue; // B alone from here on is not this test's concern
        const xform& n2 = rig.Out(2);
        // At step 6, A is at 0.7 s with x = 2.4 and B at 0.2 s with x = -0.8. With a blend of
        // 0.125 the node is at 0.875 * 2.4 - 0.125 * 0.8 = 2.
        EXPECT_TRUE(Near("node 2 x", n2.t.x, wa * a.x + wb * b.x)) << step;
        EXPECT_TRUE(Near("node 2 y", n2.t.y, wa * a.y + wb * b.y)) << step;
        // Rotations are blended component by component and then normalised. The scale below uses a
        // weighted geometric mean instead.
        double qz = wa * a.qz + wb * b.qz, qw = wa * a.qw + wb * b.qw, len = std::hypot(qz, qw);
        EXPECT_TRUE(NearQ(rig.Out(3).q, {0, 0, qz / len, qw / len})) << step;
        EXPECT_TRUE(Near("node 4 sx", rig.Out(4).s.x, std::pow(a.sx, wa) * std::pow(b.sx, wb))) << step;
        if (!transition)
        {
            EXPECT_TRUE(Near("root motion", rig.memory->m_AvatarX.t.x, 0.5 * 2 * timeA)) << step;
        }
    }
    EXPECT_TRUE(NearX(rig.memory->m_AvatarX, avatar));
}

TEST(AnimationStep, LayerWeightsAndOverrideMasks)
{
    ControllerDesc desc = TwoStates(2);
    desc.layers[1].defaultWeight = 0.0f;
    desc.layers[0].defaultWeight = 0.0f; // layer 0 animates whatever its weight
    ConstantBlob<ControllerConstant> controller = BuildController(desc);
    ConstantBlob<AvatarConstant> avatar = GenericRig(-1);
    AnimatorRecords rig(avatar.Get(), controller.Get());
    rig.Bind(0, 0, rig.Clip(LinearClip({{1, 0}, {2, 0}, {3, 0}})), {On(2, 0), On(3, 0), On(4, 0)});
    // Layer 1 drives the float parameter and nodes 3 and 4.
    ClipDescription driving = LinearClip({{7, 0}, {8, 0}, {0.75f, 0}});
    // The third curve carries the parameter's ID. The first two IDs match no parameter of this
    // controller.
    driving.valueIDs = {100, 101, kDriven};
    ClipMuscleConstant* second = rig.Clip(driving);
    int32_t* additional = CreateArray<int32_t>(rig.clipAllocator, 1, 4);
    // Lists curve 2, the 0.75, as the one that drives a parameter.
    additional[0] = 2;
    second->m_AdditionalCurveIndexCount = 1;
    second->m_AdditionalCurveIndexArray = additional;
    rig.Bind(1, 0, second, {On(3, 0), On(4, 0), On(-1, -1)});
    rig.controllerMemory->m_IsAdditionalArray[1] = true;
    // Node 3 is in the mask. Node 4 is listed with weight 0, which the last checks expect to keep
    // it out.
    const SkeletonMaskElement elements[] = {{3, 1.0f}, {4, 0.0f}};
    SkeletonMask* mask = CreateSkeletonMask(2, elements, rig.heap);
    rig.controllerMemory->m_LayerSkeletonMask[1] = mask;

    rig.Update(0.1f);
    const float* values = rig.controllerMemory->m_Values->m_FloatValues.Get();
    EXPECT_FLOAT_EQ(1.0f, rig.Out(2).t.x);
    EXPECT_FLOAT_EQ(2.0f, rig.Out(3).t.x);
    EXPECT_FLOAT_EQ(3.0f, rig.Out(4).t.x);
    EXPECT_FLOAT_EQ(0.25f, values[0]); // a layer of weight 0 drives no parameter

    rig.controllerMemory->m_LayerWeights[1] = 1.0f;
    rig.Update(0.1f);
    EXPECT_FLOAT_EQ(1.0f, rig.Out(2).t.x); // not animated by layer 1
    EXPECT_FLOAT_EQ(7.0f, rig.Out(3).t.x); // in its mask and animated: replaced
    EXPECT_FLOAT_EQ(3.0f, rig.Out(4).t.x); // animated but outside its mask
    // The driven 0.75 comes on top of the 0.25 the parameter held, so the result is 1.
    EXPECT_FLOAT_EQ(0.25f + 0.75f, values[0]);
    // The test created the mask and frees it with the same heap. The pointer is cleared so that
    // the records do not keep a dangling one.
    DestroySkeletonMask(mask, rig.heap);
    rig.controllerMemory->m_LayerSkeletonMask[1] = nullptr;
}

TEST(AnimationStep, GenericAvatarWithoutRootMotionNode)
{
    ConstantBlob<ControllerConstant> controller = BuildController(TwoStates());
    ConstantBlob<AvatarConstant> avatar = GenericRig(-1);
    AnimatorRecords rig(avatar.Get(), controller.Get());
    rig.Update(0.1f);
    // The first update takes the avatar's transform from the default root pose. Later updates
    // leave it where it was put until a clip animates node 0. The tolerance of 0 asks for the
    // exact values.
    EXPECT_TRUE(NearX(rig.memory->m_AvatarX, ToD(DefaultNode(0)), 0.0));
    const xform moved(float4(4, 5, 6, 0), quatIdentity(), float4(1));
    rig.memory->m_AvatarX = moved;
    rig.Update(0.1f);
    EXPECT_TRUE(NearX(rig.memory->m_AvatarX, ToD(moved), 0.0));
    // An animated root is the avatar's.
    rig.Bind(0, 0, TranslateX(rig, 2.5f, 0.0f), {On(0, 0)});
    rig.Update(0.1f);
    EXPECT_FLOAT_EQ(2.5f, rig.memory->m_AvatarX.t.x);
}

TEST(AnimationStep, AdditiveLayerAddsItsDifferenceFromTheReference)
{
    ControllerDesc desc = TwoStates(2);
    desc.layers[1].blendingMode = kLayerBlendingAdditive;
    desc.layers[1].defaultWeight = 0.5f;
    ConstantBlob<ControllerConstant> controller = BuildController(desc);
    ConstantBlob<AvatarConstant> avatar = GenericRig(-1);
    AnimatorRecords rig(avatar.Get(), controller.Get());
    rig.Bind(0, 0, TranslateX(rig, 1.0f, 0.0f), {On(3, 0)});
    // Layer 1's clip puts node 3 at x = 3; its state's reference pose at x = 1.
    MuscleClipState* state = rig.Bind(1, 0, TranslateX(rig, 3.0f, 0.0f), {On(3, 0)}, avatar->m_AvatarSkeleton.Get());
    for (uint32_t i = 0; i < 5; ++i)
        state->m_SkeletonPose->m_X[i] = DefaultNode(i);
    state->m_SkeletonPose->m_X[3].t.x = 1.0f;
    rig.Update(0.1f);
    // The difference (x + 2 in the reference's frame) at half weight, applied after layer 0.
    const DX reference = ToD(state->m_SkeletonPose->m_X[3]);
    DX layer0 = ToD(DefaultNode(3));
    layer0.t.x = 1.0;
    DX clip = ToD(DefaultNode(3));
    clip.t.x = 3.0;
    const DX difference = XInvMul(reference, clip);
    DX weighted = difference;
    // Clip and reference differ in translation alone, so rotation and scale of the difference need
    // no weighting. Half of the offset of 2 is added to layer 0's x of 1, which puts node 3 at x =
    // 2.
    weighted.t = {0.5 * difference.t.x, 0.5 * difference.t.y, 0.5 * difference.t.z, 0};
    EXPECT_TRUE(NearX(rig.Out(3), XMul(layer0, weighted), 1e-5));
}

TEST(LayerMotions, InterruptibleTransitionKeepsTheDrivenValues)
{
    ConstantBlob<ControllerConstant> controller = BuildController(TwoStates());
    ConstantBlob<AvatarConstant> avatar = GenericRig();
    AnimatorRecords rig(avatar.Get(), controller.Get());
    ClipDescription driving = LinearClip({{0.6f, 0.0f}});
    driving.valueIDs = {kDriven};
    ClipMuscleConstant* clip = rig.Clip(driving);
    int32_t* additional = CreateArray<int32_t>(rig.clipAllocator, 1, 4);
    // Curve 0, the clip's only curve, drives the parameter.
    additional[0] = 0;
    clip->m_AdditionalCurveIndexCount = 1;
    clip->m_AdditionalCurveIndexArray = additional;
    rig.Bind(0, 0, clip);
    // Without a transition in progress there would be no reason to fill the snapshot. Only the
    // current state has leaves, so the driven value enters unblended.
    rig.MachineMemory()->m_InTransition = true;
    SetLeaves(rig.MachineOutput()->m_Current, {{0, 1.0f}});
    LayerResult result(rig.workspace->m_BodySkeletonPoseWs);
    EvaluateLayer(rig, result);
    const BlendingState& snapshot = rig.controllerMemory->m_InteruptedTransitionsBlendingStateArray[0];
    // Parameter 1 ("driven") alone had a weight: listed first, the rest -1.
    EXPECT_EQ(1u, snapshot.m_AdditionalValueCount);
    // The index list holds parameter positions, so "driven" is 1 here although its ID is 2. Its
    // value is the first float, which is why the 0.6 is read at index 0.
    EXPECT_EQ(1, snapshot.m_AdditionalValueIndexArray[0]);
    EXPECT_EQ(-1, snapshot.m_AdditionalValueIndexArray[1]);
    EXPECT_FLOAT_EQ(0.6f, snapshot.m_AdditionalValue->m_FloatValues[0]);
}
