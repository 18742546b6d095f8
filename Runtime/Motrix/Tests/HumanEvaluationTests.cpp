/*
 * Runs the humanoid evaluation on a synthetic avatar, from blending layers and root motion to foot
 * stabilising and inverse kinematics. The steps pass data through shared input, memory, workspace
 * and output records, so a test either plays clips with Update or fills those records itself and
 * calls a single step. In the IK tests the order matters: the prepare step fills the human local
 * pose in the workspace, the IK step solves on it, and the write step carries it over to the
 * avatar's skeleton. Memory holds what one evaluation leaves for the next, such as the stored feet
 * and the pivot.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Motrix/AvatarIK.h"
#include "Runtime/Motrix/ControllerEvaluation.h"
#include "Runtime/Motrix/HumanSkeleton.h"
#include "Runtime/Motrix/Tests/AnimatorFixture.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
// One blend tree with a single leaf of weight 1, and one motion set that refers to tree 0.
StateDesc ClipState(int32_t clip)
{
    StateDesc state;
    state.trees = {BlendTreeDesc{{BlendTreeNodeDesc::Leaf(clip, 1.0f)}, {}}};
    state.motionSetTrees = {0};
    return state;
}

// One state machine and one single-clip state per layer.
ControllerDesc Layers(uint32_t count)
{
    ControllerDesc desc;
    for (uint32_t i = 0; i < count; ++i)
    {
        LayerDesc layer;
        layer.stateMachine = i;
        desc.layers.push_back(layer);
        StateMachineDesc machine;
        machine.states = {ClipState(int32_t(i))};
        desc.stateMachines.push_back(machine);
    }
    return desc;
}

// A humanoid clip from (channel, at0, slope) lines.
ClipMuscleConstant* HumanClip(AnimatorRecords& rig, const std::vector<std::tuple<int32_t, float, float>>& lines)
{
    // Line k becomes curve k, and its channel is tied to that index. The lines {kRootX, 0, 1} and
    // {kMuscle0, 0.2, 0} give curve 0 rising by 1 per second and curve 1 resting at 0.2.
    std::vector<std::pair<float, float>> curves;
    ClipDescription description;
    for (size_t k = 0; k < lines.size(); ++k)
    {
        curves.push_back({std::get<1>(lines[k]), std::get<2>(lines[k])});
        description.channels.push_back({std::get<0>(lines[k]), int32_t(k)});
    }
    // LinearClip returns a new description, so the channels gathered above are attached to it
    // afterwards.
    ClipDescription linear = LinearClip(curves);
    linear.channels = description.channels;
    return rig.Clip(linear);
}

// Goals lie kGoalChannelStride channels apart, so the right foot's first channel is found from its
// goal index.
const int32_t kRootX = kRootPositionChannel, kRightFootX = kGoalChannel + kGoalChannelStride * int32_t(kRightFootGoal);
const int32_t kMuscle0 = kBodyMuscleChannel;

// Owns an avatar, a controller and the records evaluated with them. The member order matters: rig
// is built from pointers into human and controller, so both must be initialised before it and
// destroyed after it.
struct HumanScene
{
    HumanAvatar human;
    ConstantBlob<ControllerConstant> controller;
    AnimatorRecords rig;
    explicit HumanScene(uint32_t layers = 1) : HumanScene(Layers(layers)) {}
    explicit HumanScene(const ControllerDesc& desc)
        : controller(BuildController(desc)), rig(human.Get(), controller.Get())
    {
    }
};
} // namespace

TEST(HumanAnimationStep, LaterLayerWithoutRootBitLeavesTheBody)
{
    // The first run gives the second layer weight 0 and is the baseline for the others. The next
    // two give it full weight, without and with the root bit in its body mask.
    struct Run
    {
        float weight;
        bool rootBit;
    } runs[] = {{0.0f, true}, {1.0f, false}, {1.0f, true}};
    std::vector<HumanPose> bodies;
    std::vector<HumanPose> fulls;
    std::vector<xform> deltas;
    std::vector<float> gravity;
    for (const Run& run : runs)
    {
        ControllerDesc desc = Layers(2);
        desc.layers[1].bodyMask.Set(kMaskRootBit, run.rootBit);
        HumanScene scene(desc);
        AnimatorRecords& rig = scene.rig;
        rig.Bind(0, 0, HumanClip(rig, {{kRootX, 0.0f, 1.0f}, {kMuscle0, 0.2f, 0.0f}}));
        // Opposes layer 0 in root motion and differs in the muscle: over 0.1 s the root curves
        // change by 0.1 and -0.3, so the output shows which layer it came from.
        ClipMuscleConstant* second = HumanClip(rig, {{kRootX, 0.0f, -3.0f}, {kMuscle0, 0.8f, 0.0f}});
        second->m_LoopBlendPositionY = true; // gravity 1 on this layer
        rig.Bind(1, 0, second);
        rig.controllerMemory->m_LayerWeights[1] = run.weight;
        rig.Update(0.1f);
        rig.Update(0.1f);
        bodies.push_back(rig.output->m_BodyPose);
        fulls.push_back(rig.output->m_FullPose);
        deltas.push_back(rig.output->m_DX);
        gravity.push_back(rig.output->m_GravityWeight);
    }
    // Without the root bit: the body pose, root delta and gravity of layer 0 alone.
    EXPECT_EQ(0, memcmp(bodies[0].m_DoFArray, bodies[1].m_DoFArray, sizeof bodies[0].m_DoFArray));
    EXPECT_TRUE(NearX(deltas[1], ToD(deltas[0]), 0.0));
    EXPECT_EQ(gravity[0], gravity[1]);
    EXPECT_FLOAT_EQ(0.2f, bodies[1].m_DoFArray[0]);
    EXPECT_FLOAT_EQ(0.8f, fulls[1].m_DoFArray[0]); // the full pose takes the layer
    // With it, everything follows the second layer.
    EXPECT_FLOAT_EQ(0.8f, bodies[2].m_DoFArray[0]);
    EXPECT_FLOAT_EQ(1.0f, gravity[2]);
    EXPECT_FALSE(NearX(deltas[2], ToD(deltas[0]), 1e-3));
}

TEST(HumanAnimationStep, PivotWeightFromTheFootSpeeds)
{
    // The pivot weight is 0.5 while both feet rest and falls below 0.5 when only the right foot
    // moves.
    struct Case
    {
        float rightFootSlope;
        bool belowHalf;
    } cases[] = {{0.0f, false}, {2.0f, true}};
    for (const Case& c : cases)
    {
        HumanScene scene;
        AnimatorRecords& rig = scene.rig;
        rig.Bind(0, 0, HumanClip(rig, {{kRightFootX, 0.0f, c.rightFootSlope}}));
        rig.Update(0.1f);
        if (c.belowHalf)
        {
            EXPECT_LT(rig.memory->m_PivotWeight, 0.5f);
            // x holds the left foot's linear speed and z the right foot's, so a curve on the right
            // foot must show in z alone.
            EXPECT_EQ(0.0f, rig.workspace->m_FootSpeeds.x);
            EXPECT_GT(rig.workspace->m_FootSpeeds.z, 0.0f);
        }
        else
            EXPECT_FLOAT_EQ(0.5f, rig.memory->m_PivotWeight);
    }

    // Without time no foot moves.
    HumanScene still;
    still.rig.Bind(0, 0, HumanClip(still.rig, {{kRightFootX, 0.0f, 2.0f}}));
    // Speed is distance over time; a zero step has to give exact zeros instead of the result of a
    // division by zero.
    still.rig.Update(0.0f);
    EXPECT_TRUE(Near4(still.rig.workspace->m_FootSpeeds, {0, 0, 0, 0}, 0.0));
}

TEST(HumanAnimationStep, PivotCorrectionIsHorizontalAndScaled)
{
    // The feet are at the origin, so the correction is the stored pivot (1, 2, 3) without its
    // height, times the factor: 0.5 gives (0.5, 0, 1.5). On the first evaluation the stored pivot
    // is ignored, whatever it contains.
    struct Case
    {
        bool firstEval;
        float factor;
        D4 expected;
    } cases[] = {{true, 1.0f, {0, 0, 0, 0}},
                 {false, 1.0f, {1, 0, 3, 0}},
                 {false, 0.5f, {0.5, 0, 1.5, 0}},
                 {false, 0.0f, {0, 0, 0, 0}}};
    for (const Case& c : cases)
    {
        HumanScene scene; // a state without clips: feet and root delta identity
        AnimatorRecords& rig = scene.rig;
        rig.memory->m_FirstEval = c.firstEval;
        rig.memory->m_Pivot = float4(1.0f, 2.0f, 3.0f, 0.0f);
        rig.input->m_FeetPivotFactor = c.factor;
        rig.input->m_DeltaTime = 0.1f;
        rig.ControllerStep();
        rig.AnimationStep();
        // With factor 0.5 the delta's x is 0.5, while the avatar moves by 1.25 x 0.5 = 0.625.
        EXPECT_TRUE(Near4(rig.output->m_DX.t, c.expected, 1e-6)) << c.firstEval << " " << c.factor;
        // The evaluated avatar xform takes the delta at the human scale.
        EXPECT_NEAR(1.25 * c.expected.x, rig.workspace->m_AvatarX.t.x, 1e-6);
        EXPECT_FLOAT_EQ(0.5f, rig.memory->m_PivotWeight);
    }
}

TEST(HumanAnimationStep, RootMotionMovesTheAvatarAtTheHumanScale)
{
    HumanScene scene;
    AnimatorRecords& rig = scene.rig;
    // Turned and scaled, so composing the delta on the wrong side would give another result.
    const xform avatar(float4(1, 0, 2, 0), scalar::normalize(float4(0, 0.3f, 0, 1)), float4(2, 2, 2, 1));
    rig.memory->m_AvatarX = avatar;
    rig.output->m_DX = xform(float4(0.4f, 0, 0.2f, 0), scalar::normalize(float4(0, 0.1f, 0, 1)), float4(1));
    ApplyRootMotionToAvatar(rig.avatar, rig.input, rig.output, rig.memory, rig.workspace);
    DX delta = ToD(rig.output->m_DX);
    // Only the translation takes the human scale of 1.25: 0.4 becomes 0.5 and 0.2 becomes 0.25.
    // The rotation is used as it is.
    delta.t = {0.5, 0, 0.25, 0};
    // The delta stands on the right, so it acts in the avatar's own frame and not in the world's.
    EXPECT_TRUE(NearX(rig.memory->m_AvatarX, XMul(ToD(avatar), delta), 1e-5));
}

namespace
{
// The stored left foot at the origin and the full pose's left foot goal.
struct FootCase
{
    float linearSpeed, angularSpeed, dt;
    float4 goalT;
    // In degrees, whereas expectedTurn is in radians.
    double goalAngle; // about y
    bool firstEval;
    double expectedMove, expectedTurn;
};
} // namespace

TEST(IKSteps, StabilizedFootFollowsItsSpeed)
{
    // A foot moves by speed x dt towards its goal and stops there. Speeds above 1 count double:
    // 1.01 x 2 x 0.1 = 0.202, while 5 x 2 x 1 = 10 is cut to the distance of 1. Turning behaves
    // alike: 0.1 gives nothing, 0.5 gives 0.5 radians, and 1.8 doubles to 3.6, which is cut to the
    // goal's 170 degrees, about 2.97.
    const FootCase cases[] = {
        {0.05f, 0.0f, 0.5f, float4(1, 0, 0, 0), 0.0, false, 0.0, 0.0},   // slower than 0.1: stays
        {0.5f, 0.0f, 0.5f, float4(1, 0, 0, 0), 0.0, false, 0.25, 0.0},   // 0.5 x 0.5
        {1.01f, 0.0f, 0.1f, float4(1, 0, 0, 0), 0.0, false, 0.202, 0.0}, // doubled above 1
        {5.0f, 0.0f, 1.0f, float4(1, 0, 0, 0), 0.0, false, 1.0, 0.0},    // no farther than the goal
        {0.0f, 0.5f, 1.0f, float4(0, 0, 0, 0), 60.0, false, 0.0, 0.5},
        {0.0f, 0.1f, 1.0f, float4(0, 0, 0, 0), 60.0, false, 0.0, 0.0},
        {0.0f, 1.8f, 1.0f, float4(0, 0, 0, 0), 170.0, false, 0.0, 170.0 * M_PI / 180.0},
        {0.5f, 0.5f, 1.0f, float4(1, 0, 0, 0), 60.0, true, 1.0, 60.0 * M_PI / 180.0}, // first: the goal as it is
    };
    for (const FootCase& c : cases)
    {
        HumanScene scene;
        AnimatorRecords& rig = scene.rig;
        rig.input->m_StabilizeFeet = 1;
        rig.input->m_DeltaTime = c.dt;
        rig.memory->m_FirstEval = c.firstEval;
        // A quaternion holds half the angle, hence 360 and not 180.
        const double half = c.goalAngle * M_PI / 360.0;
        HumanGoal& goal = rig.output->m_FullPose.m_GoalArray[kLeftFootGoal];
        goal.m_X = xform(c.goalT, float4(0, float(std::sin(half)), 0, float(std::cos(half))), float4(1));
        rig.workspace->m_FootSpeeds = float4(c.linearSpeed, c.angularSpeed, 0, 0);
        StabilizeFoot(kStabilizeLeftFoot, rig.avatar, rig.input, rig.memory, rig.workspace, rig.output);
        const std::string what = std::to_string(c.linearSpeed) + "/" + std::to_string(c.angularSpeed);
        // Both weights become 1 even on the first evaluation, where the goal itself is left as it
        // was.
        EXPECT_EQ(1.0f, goal.m_WeightT);
        EXPECT_EQ(1.0f, goal.m_WeightR);
        EXPECT_NEAR(c.expectedMove, goal.m_X.t.x, 1e-5) << what;
        EXPECT_NEAR(c.expectedTurn, 2.0 * std::atan2(goal.m_X.q.y, goal.m_X.q.w), 1e-5) << what;
        // Later evaluations store the moved foot, from which the next one starts. The first leaves
        // the stored foot alone here, still at identity.
        if (!c.firstEval)
        {
            EXPECT_EQ(0, memcmp(&goal.m_X, &rig.memory->m_LeftFootX, sizeof(xform))) << what;
        }
        else
        {
            EXPECT_TRUE(NearX(rig.memory->m_LeftFootX, ToD(xformIdentity()), 0.0));
        }
    }
}

TEST(IKSteps, FeetSpacingAndPausedSteps)
{
    HumanScene scene;
    AnimatorRecords& rig = scene.rig;
    scene.human.h.human.m_FeetSpacing = 0.1f;
    rig.input->m_StabilizeFeet = 1;
    rig.memory->m_FirstEval = false;
    // A quarter turn about y: the spacing (0, 0, -k) turns into -x.
    for (HumanGoal& g : rig.output->m_FullPose.m_GoalArray)
        g.m_X = xform(float4(0.5f, 0.3f, 0, 0), scalar::normalize(float4(0, 1, 0, 1)), float4(1));
    rig.memory->m_LeftFootX = rig.memory->m_RightFootX = rig.output->m_FullPose.m_GoalArray[0].m_X;
    // The goals lie at z = 0, so a foot that followed its goal despite the zero time step would
    // lose this 0.2.
    rig.memory->m_LeftFootX.t.z = rig.memory->m_RightFootX.t.z = 0.2f;
    // A moving avatar over a step without time moves no foot and makes no NaN.
    rig.workspace->m_AvatarX.t = float4(3, 0, 0, 0);
    rig.input->m_DeltaTime = 0.0f;
    StabilizeFoot(kStabilizeLeftFoot, rig.avatar, rig.input, rig.memory, rig.workspace, rig.output);
    StabilizeFoot(kStabilizeRightFoot, rig.avatar, rig.input, rig.memory, rig.workspace, rig.output);
    // The spacing also takes the human scale: 1.25 x 0.1 = 0.125. The feet part in opposite
    // directions, the left to x = 0.375 and the right to 0.625.
    const float k = 1.25f * 0.1f;
    EXPECT_TRUE(Near4(rig.output->m_FullPose.m_GoalArray[0].m_X.t, {0.5 - k, 0.3, 0.2, 0}, 1e-5));
    EXPECT_TRUE(Near4(rig.output->m_FullPose.m_GoalArray[1].m_X.t, {0.5 + k, 0.3, 0.2, 0}, 1e-5));
    EXPECT_TRUE(Near4(rig.memory->m_LeftFootX.t, {0.5, 0.3, 0.2, 0}, 1e-6)); // the stored foot has no spacing
}

TEST(IKSteps, IKStepSolvesAndClearsTheWeights)
{
    HumanScene scene;
    AnimatorRecords& rig = scene.rig;
    rig.Update(0.1f);
    // Must precede the IK step, since it writes the local pose that is solved and compared below.
    EvaluateIKPrepareStep(rig.avatar, rig.input, rig.output, rig.memory, rig.workspace, rig.controller);
    HumanPose& full = rig.output->m_FullPose;
    // x weighs the look-at as a whole, y the body, z the head and w the eyes.
    full.m_LookAtWeight = float4(0.5f, 0.5f, 0.5f, 0.5f);
    full.m_LookAtPosition = float4(0.5f, 0.5f, 0.5f, 0.0f);
    full.m_GoalArray[kLeftHandGoal].m_WeightT = 0.7f;
    full.m_GoalArray[kRightFootGoal].m_WeightR = 0.2f;
    // A copy, because the IK step changes the pose in place.
    const std::vector<xform> before(rig.workspace->m_HumanLocalPoseWs->m_X.Get(),
                                    rig.workspace->m_HumanLocalPoseWs->m_X.Get() + scene.human.h.skeleton.m_Count);
    EvaluateIKStep(rig.avatar, rig.input, rig.output, rig.memory, rig.workspace, rig.controller);
    // Weights last for one solve; a goal that is not set again has no effect on the next one.
    EXPECT_TRUE(Near4(full.m_LookAtWeight, {0, 0, 0, 0}, 0.0));
    for (const HumanGoal& g : full.m_GoalArray)
    {
        EXPECT_EQ(0.0f, g.m_WeightT);
        EXPECT_EQ(0.0f, g.m_WeightR);
    }
    // The solved foot goal is kept in memory as the starting point for stabilising in the next
    // evaluation.
    EXPECT_EQ(0, memcmp(&rig.memory->m_LeftFootX, &full.m_GoalArray[kLeftFootGoal].m_X, sizeof(xform)));
    const uint32_t head = uint32_t(scene.human.h.Node(kHead));
    EXPECT_FALSE(NearQ(rig.workspace->m_HumanLocalPoseWs->m_X[head].q, ToD(before[head].q), 1e-4));
}

TEST(IKSteps, RetargetTakesTheFullPoseOnlyFromSeveralLayers)
{
    // Body pose and full pose disagree on the spine muscle; the spine's local
    // rotation shows which the retarget used.
    struct Case
    {
        // The full pose is used when there is more than one layer or when m_BodyFromAllLayers is
        // set. Only a single layer with the flag clear takes the body pose.
        uint32_t layers;
        bool bodyFromAll;
        bool fromFull;
    } cases[] = {{1, false, false}, {2, false, true}, {2, true, true}, {1, true, true}};
    for (const Case& c : cases)
    {
        HumanScene scene(c.layers);
        AnimatorRecords& rig = scene.rig;
        rig.input->m_BodyFromAllLayers = c.bodyFromAll ? 1 : 0;
        rig.output->m_BodyPose.m_DoFArray[0] = 0.3f;
        rig.output->m_FullPose.m_DoFArray[0] = -0.4f;
        EvaluateIKPrepareStep(rig.avatar, rig.input, rig.output, rig.memory, rig.workspace, rig.controller);

        PoseBuffer expected(scene.human.h.skeleton.m_Count);
        HumanPose muscles;
        muscles.m_DoFArray[0] = c.fromFull ? -0.4f : 0.3f;
        SkeletonPoseCopy(&scene.human.h.referencePose, expected.get());
        // Only the spine's muscles are applied, as the spine's rotation is the one compared.
        HumanBoneMusclesToSkeleton(&scene.human.h.human, &muscles, expected.get(), kSpine);
        const uint32_t spine = uint32_t(scene.human.h.Node(kSpine));
        EXPECT_TRUE(NearQ(rig.workspace->m_HumanLocalPoseWs->m_X[spine].q, ToD(expected.x[spine].q), 1e-6))
            << c.layers << " " << c.bodyFromAll;
    }
}

TEST(IKSteps, GenericAvatarIsLeftAlone)
{
    ConstantArena arena;
    AvatarDesc desc;
    // Three plain nodes and no human, so each of the IK steps has to return without writing.
    desc.parents = {-1, 0, 1};
    ConstantBlob<AvatarConstant> avatar = CompactConstant(*arena.Avatar(desc));
    ConstantBlob<ControllerConstant> controller = BuildController(Layers(2));
    AnimatorRecords rig(avatar.Get(), controller.Get());
    rig.Update(0.1f);
    // Feet IK and a look-at are requested, so a step that overlooked the absent human would have
    // work to do and leave traces.
    rig.workspace->m_IKOnFeet = 1;
    rig.output->m_FullPose.m_LookAtWeight = float4(1.0f);
    // Bytes, as a copied record's offsets point from its own place.
    const std::vector<uint8_t> memoryBefore(reinterpret_cast<uint8_t*>(rig.memory),
                                            reinterpret_cast<uint8_t*>(rig.memory) + sizeof(AvatarMemory));
    std::vector<uint8_t> outputBefore(reinterpret_cast<uint8_t*>(rig.output),
                                      reinterpret_cast<uint8_t*>(rig.output) + sizeof(AvatarOutput));
    // The pose's transforms lie outside the output record, so comparing the record's bytes would
    // miss a change to them.
    const std::vector<xform> poseBefore(rig.output->m_SkeletonPoseOutput->m_X.Get(),
                                        rig.output->m_SkeletonPoseOutput->m_X.Get() + 3);
    EvaluateIKPrepareStep(rig.avatar, rig.input, rig.output, rig.memory, rig.workspace, rig.controller);
    EvaluateIKStep(rig.avatar, rig.input, rig.output, rig.memory, rig.workspace, rig.controller);
    EvaluateIKWriteStep(rig.avatar, rig.input, rig.output, rig.memory, rig.workspace, rig.controller);
    EXPECT_EQ(0, memcmp(memoryBefore.data(), rig.memory, sizeof(AvatarMemory)));
    EXPECT_EQ(0, memcmp(outputBefore.data(), rig.output, sizeof(AvatarOutput)));
    EXPECT_EQ(0, memcmp(poseBefore.data(), rig.output->m_SkeletonPoseOutput->m_X.Get(), 3 * sizeof(xform)));
}

namespace
{
// An avatar skeleton holding the synthetic human under an extra node: avatar
// node 0 the root, 1 the extra node, human node k at avatar node k + 2, and
// one more avatar node the human does not know.
struct NestedAvatar
{
    SyntheticHuman h;
    // These vectors own the arrays that the skeleton, the default pose and the avatar point to.
    std::vector<SkeletonNode> nodes;
    std::vector<uint32_t> ids;
    std::vector<xform> defaults;
    std::vector<uint32_t> map;
    Skeleton skeleton{};
    SkeletonPose defaultPose{};
    AvatarConstant avatar{};

    NestedAvatar()
    {
        nodes = {{-1, -1}, {0, -1}};
        defaults = {xform(float4(0.5f, 0, 0, 0), scalar::normalize(float4(0, 0.2f, 0, 1)), float4(1)),
                    xform(float4(0, 0.25f, 0.1f, 0), scalar::normalize(float4(0.1f, 0, 0, 1)), float4(1))};
        for (uint32_t k = 0; k < h.skeleton.m_Count; ++k)
        {
            // Human indices shift by 2, and the human root hangs on the extra node 1. A human node
            // with parent 1 gets avatar parent 3.
            const int32_t parent = h.nodes[k].m_ParentId;
            nodes.push_back({parent == -1 ? 1 : parent + 2, -1});
            defaults.push_back(k == 0 ? xform(float4(0, 0.1f, 0, 0), scalar::normalize(float4(0, 0, 0.1f, 1)),
                                              float4(1))
                                      : h.reference[k]);
            map.push_back(k + 2);
        }
        // Absent from the map, this node shows whether the write step touches nodes that the human
        // does not drive.
        nodes.push_back({1, -1});
        defaults.push_back(xformIdentity());
        ids.assign(nodes.size(), 0);
        // Pointers are taken only after the last push_back, as a growing vector moves its storage.
        skeleton.m_Count = uint32_t(nodes.size());
        skeleton.m_Node = nodes.data();
        skeleton.m_ID = ids.data();
        defaultPose.m_Count = skeleton.m_Count;
        defaultPose.m_X = defaults.data();
        avatar.m_AvatarSkeleton = &skeleton;
        avatar.m_AvatarSkeletonPose = &defaultPose;
        avatar.m_Human = &h.human;
        avatar.m_HumanSkeletonIndexCount = uint32_t(map.size());
        avatar.m_HumanSkeletonIndexArray = map.data();
        avatar.m_RootMotionBoneIndex = -1;
    }
    // A copy's pointers would still lead into the vectors of the object it was copied from.
    NestedAvatar(const NestedAvatar&) = delete;
};

} // namespace

TEST(IKSteps, WriteStepPlacesTheHumanSkeletonInTheAvatar)
{
    NestedAvatar nested;
    ConstantBlob<ControllerConstant> controller = BuildController(Layers(1));
    AnimatorRecords rig(&nested.avatar, controller.Get());
    const uint32_t humanNodes = nested.h.skeleton.m_Count;
    SkeletonPose* local = rig.workspace->m_HumanLocalPoseWs;
    SkeletonPoseCopy(&nested.h.referencePose, local);
    // Root and hips leave their reference places, so the write step has a real offset to carry
    // through the avatar's chain.
    local->m_X[0] = xform(float4(2, 0.9f, -1, 0), scalar::normalize(float4(0, 0.4f, 0, 1)), float4(1));
    local->m_X[1].t = float4(0.05f, 0.02f, 0.01f, 0);
    local->m_X[uint32_t(nested.h.Node(kLeftLowerArm))].q = scalar::normalize(float4(0.5f, 0.1f, 0, 1));
    SkeletonPoseCopy(&nested.defaultPose, rig.workspace->m_BodySkeletonPoseWs);
    rig.memory->m_AvatarX = xform(float4(0, 0, 3, 0), scalar::normalize(float4(0, 0.1f, 0, 1)), float4(1));
    // Cleared first because the flags are compared exactly at the end.
    std::fill(rig.workspace->m_SkeletonNodeFlags, rig.workspace->m_SkeletonNodeFlags + nested.skeleton.m_Count, 0u);

    PoseBuffer twisted(humanNodes), scratch(humanNodes);
    // The expected pose is the local pose after the twist factors, worked out on a copy before the
    // write step runs.
    SkeletonPoseCopy(local, twisted.get());
    HumanApplyTwistFactors(&nested.h.human, twisted.get(), scratch.get());
    const DX humanHips = XMul(ToD(local->m_X[0]), ToD(local->m_X[1]));

    EvaluateIKWriteStep(rig.avatar, rig.input, rig.output, rig.memory, rig.workspace, rig.controller);
    const SkeletonPose* out = rig.output->m_SkeletonPoseOutput;
    // Starts at 2 because the human root and hips are not copied. Their placement is expressed
    // anew in the avatar's chain and checked below; the other nodes must match byte for byte.
    for (uint32_t i = 2; i < humanNodes; ++i)
        EXPECT_EQ(0, memcmp(&twisted.x[i], &out->m_X[nested.map[i]], sizeof(xform))) << i;
    // The avatar root combines the avatar's world transform with the node's default place.
    EXPECT_TRUE(NearX(out->m_X[0], XMul(ToD(rig.memory->m_AvatarX), ToD(nested.defaults[0])), 1e-6));
    // Composed down the avatar chain, the hips land where the human skeleton has them.
    PoseBuffer global(nested.skeleton.m_Count);
    // The avatar's hips are node 3, below the root, the extra node and the human root. Their local
    // transform has to make up for these three, so only the composed result can be compared with
    // the human's.
    SkeletonPoseComputeGlobal(&nested.skeleton, out, global.get());
    EXPECT_TRUE(NearX(global.x[nested.map[1]], humanHips));
    // The node carrying the human root keeps its own place.
    EXPECT_TRUE(NearX(out->m_X[2], ToD(nested.defaults[2]), 1e-5));

    const uint32_t* flags = rig.workspace->m_SkeletonNodeFlags;
    for (uint32_t n = 0; n < nested.skeleton.m_Count; ++n)
    {
        // The root and the extra node are marked too, although the map does not name them; only
        // the unmapped last node stays at 0.
        const bool written = n != nested.skeleton.m_Count - 1;
        EXPECT_EQ(written ? 0xF7000u : 0u, flags[n]) << n;
    }
}
