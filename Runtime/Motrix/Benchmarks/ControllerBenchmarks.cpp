// One Animator's update and write over its records: a generic rig playing
// two blended clips, and the synthetic human through the animation step and
// the IK steps.
#include <benchmark/benchmark.h>
#include "Runtime/Motrix/AvatarIK.h"
#include "Runtime/Motrix/Tests/AnimatorFixture.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
// Builds one layer with one state whose tree is a root over the given number of leaves, at
// thresholds 0, 1, 2 and so on. Parameter 1 defaults to 0.5, halfway between the first two
// thresholds, so with two leaves both clips carry half the weight and neither is skipped.
ControllerDesc OneState(int32_t leaves)
{
    BlendTreeDesc tree;
    BlendTreeNodeDesc root;
    root.x = 1;
    for (int32_t k = 0; k < leaves; ++k)
    {
        // The root is node 0, so leaf k is node k + 1; the second loop has to add the leaves in
        // this same order.
        root.children.push_back(uint32_t(k + 1));
        root.thresholds.push_back(float(k));
    }
    tree.nodes.push_back(root);
    for (int32_t k = 0; k < leaves; ++k)
        tree.nodes.push_back(BlendTreeNodeDesc::Leaf(k, 1.0f));
    tree.parameters = {1};
    StateDesc state;
    state.trees = {tree};
    state.motionSetTrees = {0};
    ControllerDesc desc;
    desc.layers = {LayerDesc{}};
    StateMachineDesc machine;
    machine.states = {state};
    desc.stateMachines = {machine};
    desc.parameters = {{1, kFloatType, 0.5f}};
    return desc;
}

// One frame of the Animator. The controller step comes before the animation step, and the root
// motion is applied to the avatar last, from what those two left in the records.
void Advance(AnimatorRecords& rig)
{
    rig.input->m_DeltaTime = 1.0f / 60.0f;
    rig.ControllerStep();
    rig.AnimationStep();
    ApplyRootMotionToAvatar(rig.avatar, rig.input, rig.output, rig.memory, rig.workspace);
}

void BM_GenericStep(benchmark::State& state)
{
    ConstantArena arena;
    AvatarDesc desc;
    // A single chain of 16 nodes, each the child of the one before it.
    desc.parents = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    desc.rootMotionNode = 1;
    ConstantBlob<AvatarConstant> avatar = CompactConstant(*arena.Avatar(desc));
    ConstantBlob<ControllerConstant> controller = BuildController(OneState(2));
    AnimatorRecords rig(avatar.Get(), controller.Get());
    // One clip for each of the two leaves. All setup stays outside the timed loop.
    for (uint32_t row = 0; row < 2; ++row)
    {
        std::vector<std::pair<float, float>> curves;
        std::vector<ClipBinding> bindings;
        // Nodes 0 and 1, the root and the root motion node, get no curves. The other 14 nodes bind
        // 7 components each, 98 curves a clip.
        for (int32_t node = 2; node < 16; ++node)
            for (int32_t component : {0, 1, 2, 4, 5, 6, 7})
            {
                curves.push_back({0.1f * float(node), 0.01f * float(component + 1)});
                bindings.push_back({node, component});
            }
        rig.Bind(0, row, rig.Clip(LinearClip(curves)), bindings);
    }
    for (auto _ : state)
    {
        Advance(rig);
        benchmark::DoNotOptimize(rig.output->m_SkeletonPoseOutput->m_X[5]);
    }
}
BENCHMARK(BM_GenericStep);

void BM_HumanoidStep(benchmark::State& state)
{
    HumanAvatar human;
    ConstantBlob<ControllerConstant> controller = BuildController(OneState(2));
    AnimatorRecords rig(human.Get(), controller.Get());
    for (uint32_t row = 0; row < 2; ++row)
    {
        std::vector<std::pair<float, float>> curves;
        ClipDescription description;
        for (int32_t m = 0; m < HumanPose::kDoFCount; ++m)
        {
            // Adding the row shifts every start value by 0.01, so the two clips differ and the
            // blend has distinct inputs.
            curves.push_back({0.01f * float(m + row), 0.1f});
            description.channels.push_back({kBodyMuscleChannel + m, m});
        }
        ClipDescription clip = LinearClip(curves);
        clip.channels = description.channels;
        rig.Bind(0, row, rig.Clip(clip));
    }
    rig.workspace->m_IKOnFeet = 1;
    rig.input->m_StabilizeFeet = 1;
    for (auto _ : state)
    {
        Advance(rig);
        EvaluateIKPrepareStep(rig.avatar, rig.input, rig.output, rig.memory, rig.workspace, rig.controller);
        HumanPose& full = rig.output->m_FullPose;
        // Set between the prepare step and the solve, and in every iteration, because the solve
        // leaves the IK weights at 0. Set once before the loop, they would make only the first
        // iteration pay for the solve.
        full.m_LookAtPosition = float4(0.3f, 1.5f, 1.0f, 0.0f);
        full.m_LookAtWeight = float4(0.5f, 0.5f, 0.5f, 0.5f);
        full.m_GoalArray[kLeftHandGoal].m_WeightT = 0.5f;
        EvaluateIKStep(rig.avatar, rig.input, rig.output, rig.memory, rig.workspace, rig.controller);
        EvaluateIKWriteStep(rig.avatar, rig.input, rig.output, rig.memory, rig.workspace, rig.controller);
        // Later iterations then run as continuing frames rather than as a first evaluation.
        rig.memory->m_FirstEval = false;
        benchmark::DoNotOptimize(rig.output->m_SkeletonPoseOutput->m_X[5]);
    }
}
BENCHMARK(BM_HumanoidStep);
} // namespace
