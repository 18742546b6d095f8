/*
 * Lets a test play clips through a controller on an avatar without the component that normally
 * does so. A test constructs the records, builds clips, binds them to the rows that the states'
 * leaves refer to, and then runs whole updates or single steps. The controller step has to run
 * before the animation step, which works from the leaves it listed. Two free helpers fill leaf
 * lists and linear curves by hand, and a human avatar over the synthetic skeleton serves tests
 * that need one.
 */
#pragma once
// The records one Animator evaluates through, over built constants: input,
// memory, workspaces, output and the clip tables, with clips bound to leaf
// rows and the controller and animation steps run one after the other.
#include <vector>
#include "Runtime/Motrix/Fixtures/ClipBuilder.h"
#include "Runtime/Motrix/Fixtures/ConstantBuilder.h"
#include "Runtime/Motrix/ControllerEvaluation.h"
#include "Runtime/Motrix/EvaluationRecords.h"

namespace motrix_test
{
// The avatar and controller are borrowed and must outlive the fixture. The records created from
// them are raw pointers that the destructor frees, so a copy would free them twice; copying is
// deleted for that reason.
struct AnimatorRecords
{
    motrix::memory::MotrixAllocator heap{kMemAnimation};
    motrix::memory::ChainedAllocator clipAllocator{16 * 1024};
    const motrix::AvatarConstant* avatar;
    const motrix::ControllerConstant* controller;
    motrix::AvatarInput* input = nullptr;
    motrix::AvatarMemory* memory = nullptr;
    motrix::AvatarWorkspace* workspace = nullptr;
    motrix::AvatarOutput* output = nullptr;
    motrix::ControllerMemory* controllerMemory = nullptr;
    motrix::ControllerWorkspace* controllerWorkspace = nullptr;
    motrix::LayerClipTable* clips = nullptr;
    motrix::LayerClipStateTable* clipStates = nullptr;
    std::vector<motrix::MuscleClipResult*> results;
    std::vector<motrix::MuscleClipState*> states;

    AnimatorRecords(const motrix::AvatarConstant* avatar_, const motrix::ControllerConstant* controller_)
        : avatar(avatar_), controller(controller_)
    {
        using namespace motrix;
        input = CreateAvatarInput(avatar, heap);
        memory = CreateAvatarMemory(avatar, heap);
        workspace = CreateAvatarWorkspace(avatar, heap);
        output = CreateAvatarOutput(avatar, heap);
        controllerWorkspace = CreateControllerWorkspace(controller, avatar, heap);
        controllerMemory = CreateControllerMemory(controller, avatar, heap);
        clips = CreateLayerClipTable(controller, heap);
        clipStates = CreateLayerClipStateTable(controller, heap);
        // The evaluation steps receive just the avatar's memory and workspace, so the controller's
        // records are reached through these two links. They must be set before the first step.
        memory->m_ControllerMemory = controllerMemory;
        workspace->m_ControllerWorkspace = controllerWorkspace;
    }
    ~AnimatorRecords()
    {
        using namespace motrix;
        // The vectors own the bound records, while the tables hold plain pointers to them. A row
        // bound twice keeps the later pointers, and the earlier records are still freed here.
        for (MuscleClipResult* r : results)
            DestroyMuscleClipResult(r, heap);
        for (MuscleClipState* s : states)
            DestroyMuscleClipState(s, heap);
        DestroyLayerClipStateTable(clipStates, heap);
        DestroyLayerClipTable(clips, heap);
        DestroyControllerMemory(controllerMemory, heap);
        DestroyControllerWorkspace(controllerWorkspace, heap);
        DestroyAvatarOutput(output, heap);
        DestroyAvatarWorkspace(workspace, heap);
        DestroyAvatarMemory(memory, heap);
        DestroyAvatarInput(input, heap);
    }
    AnimatorRecords(const AnimatorRecords&) = delete;

    // A clip built into the fixture's allocator.
    motrix::ClipMuscleConstant* Clip(const motrix::ClipDescription& description)
    {
        return motrix::BuildClipMuscleConstant(description, clipAllocator);
    }
    // The clip on one row of a layer's clip table; curve k drives bindings[k].
    motrix::MuscleClipState* Bind(uint32_t layer, uint32_t row, const motrix::ClipMuscleConstant* clip,
                                  const std::vector<motrix::ClipBinding>& bindings = {},
                                  const motrix::Skeleton* referenceSkeleton = nullptr)
    {
        using namespace motrix;
        MuscleClipResult* result = CreateMuscleClipResult(clip, heap);
        MuscleClipState* state = CreateMuscleClipState(clip, AvatarIsHuman(avatar) ? 1 : 0, referenceSkeleton, heap);
        results.push_back(result);
        states.push_back(state);
        // The shorter list decides: two bindings on a clip with three bound curves set curves 0
        // and 1 and leave the third as created, and surplus bindings are ignored.
        for (uint32_t k = 0; k < bindings.size() && k < state->m_ClipMemory->m_BindingCount; ++k)
            state->m_ClipMemory->m_Bindings[k] = bindings[k];
        // Clip, state and result must share one layer and row, the row being what a leaf's clip
        // index holds. Neither index is checked, so both must lie within the controller's tables.
        clips->m_Layers[layer][row].m_Clip = clip;
        clipStates->m_Layers[layer][row] = state;
        controllerWorkspace->m_LeafClipResults[layer][row] = result;
        return state;
    }
    void ControllerStep()
    {
        motrix::EvaluateControllerStep(avatar, input, output, memory, workspace, controller);
    }
    void AnimationStep()
    {
        motrix::EvaluateAnimationStep(avatar, input, output, memory, workspace, controller, clips, clipStates);
    }
    // One update as the Animator runs it, the first evaluation then over.
    void Update(float dt)
    {
        input->m_DeltaTime = dt;
        ControllerStep();
        AnimationStep();
        motrix::ApplyRootMotionToAvatar(avatar, input, output, memory, workspace);
        // An update of 0 seconds does not use up the first evaluation: after Update(0), the next
        // Update(0.1f) still runs as the first.
        if (dt != 0.0f)
            memory->m_FirstEval = false;
    }
    motrix::StateMachineOutput* MachineOutput(uint32_t machine = 0)
    {
        return controllerWorkspace->m_StateMachineOutput[machine];
    }
    motrix::StateMachineMemory* MachineMemory(uint32_t machine = 0)
    {
        return controllerMemory->m_StateMachineMemory[machine].Get();
    }
    const motrix::xform& Out(uint32_t node) const { return output->m_SkeletonPoseOutput->m_X[node]; }
};

// Sets the leaves of one motion set of a state result by hand.
inline void SetLeaves(motrix::StateOutput& state, const std::vector<std::pair<int32_t, float>>& leaves,
                      float time = 0.0f, float previous = 0.0f, uint32_t motionSet = 0)
{
    motrix::MotionSetLeaves& l = state.m_MotionSetLeaves[motionSet];
    // The arrays keep their size, so the list may hold at most m_MaxBlendedClip leaves.
    l.m_Count = uint32_t(leaves.size());
    for (size_t k = 0; k < leaves.size(); ++k)
    {
        l.m_ClipIndexArray[k] = leaves[k].first;
        l.m_WeightArray[k] = leaves[k].second;
        l.m_ReverseArray[k] = false;
        l.m_MirrorArray[k] = false;
        l.m_CycleOffsetArray[k] = 0.0f;
    }
    // The times belong to the whole state, not to one motion set. A call for set 1 therefore
    // replaces the times given for set 0, and both calls should pass the same ones.
    state.m_StateTime = time;
    state.m_StatePreviousTime = previous;
}

// Linear curves value(t) = at0 + slope t, one per binding. The segments
// start before 0, as a seek loads only the frames before the time.
inline motrix::ClipDescription LinearClip(const std::vector<std::pair<float, float>>& curves)
{
    motrix::ClipDescription d;
    // The coefficients count from the segment's start at -1, so the constant is the value there.
    // With at0 = 2 and slope = 3 it is -1, which gives 3 * 1 - 1 = 2 at time 0 and 3 * 2 - 1 = 5
    // at time 1.
    for (const auto& [at0, slope] : curves)
        d.streamedCurves.push_back({motrix::CurveSegment{-1.0f, 0.0f, 0.0f, slope, at0 - slope}});
    return d;
}
} // namespace motrix_test

#include "Runtime/Motrix/Tests/SyntheticHuman.h"

namespace motrix_test
{
// An avatar whose skeleton is the synthetic human's own.
struct HumanAvatar
{
    SyntheticHuman h;
    std::vector<uint32_t> map;
    motrix::AvatarConstant avatar{};

    explicit HumanAvatar(std::vector<int> missing = {}) : h(std::move(missing))
    {
        for (uint32_t i = 0; i < h.skeleton.m_Count; ++i)
            map.push_back(i);
        // The constant points into this object's own members, so a copy would still refer to the
        // original, and map must not grow once its data is taken. The map is the identity because
        // both skeletons are the same one.
        avatar.m_AvatarSkeleton = &h.skeleton;
        avatar.m_AvatarSkeletonPose = &h.referencePose;
        avatar.m_Human = &h.human;
        avatar.m_HumanSkeletonIndexCount = uint32_t(map.size());
        avatar.m_HumanSkeletonIndexArray = map.data();
        avatar.m_RootMotionBoneIndex = -1;
    }
    HumanAvatar(const HumanAvatar&) = delete;
    const motrix::AvatarConstant* Get() const { return &avatar; }
};
} // namespace motrix_test
