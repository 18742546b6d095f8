/*
 * Steps the state machines, samples the clips their states play, and blends them into the
 * Animator's pose, parameters and root motion. EvaluateControllerStep has to run first, since the
 * layers read the state machine outputs it fills. EvaluateAnimationStep then goes through the
 * layers in order: each one samples its clips into slots, combines the slots into one result and
 * puts that onto the output. ApplyRootMotionToAvatar comes last and moves the avatar. The layers
 * share the node flags, the evaluated values and their weights in the workspace, so each layer's
 * result must be used before the next one is evaluated.
 */
#include "Runtime/Motrix/ControllerEvaluation.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Motrix/GraphPortNames.h"
#include "Runtime/Motrix/HumanPoseOps.h"
#include "Runtime/Motrix/MuscleClipMath.h"

namespace motrix
{
namespace
{
// What any layer animated this step: the clip component bits shifted by 12.
const uint32_t kStepComponentBits = kNodeClipComponentBits << kNodeStepComponentShift; // bits 12-14, 16-22
// One bit for each float of an xform: 0-2 translation, 4-7 rotation, 8-10 scale. They describe the
// leaf being sampled, while the shifted copies above last for the whole step.
const uint32_t kClipBits = 0x7FF;         // bits 0-10

float Length3(const float4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Treats the xform as 12 floats in a row, t then q then s, so component 5 is q.y. It depends on
// those members staying adjacent and in that order.
float& Component(xform& x, uint32_t component)
{
    return (&x.t.x)[component];
}

float ComponentOf(const xform& x, uint32_t component)
{
    return (&x.t.x)[component];
}

// Stands in for a missing parameter list, so callers can loop over a count of 0 without a null
// test.
const ValueArrayConstant kNoParameters = {};

const ValueArrayConstant* Parameters(const ControllerConstant* controller)
{
    const ValueArrayConstant* values = controller->m_Values.Get();
    return values != nullptr ? values : &kNoParameters;
}

const Skeleton* AvatarSkeleton(const AvatarConstant* avatar)
{
    return avatar->m_AvatarSkeleton.Get();
}

uint32_t NodeCount(const AvatarConstant* avatar)
{
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    return skeleton != nullptr ? skeleton->m_Count : 0;
}

// The root-motion node, -1 when the avatar has none.
int32_t RootMotionNode(const AvatarConstant* avatar)
{
    const int32_t node = avatar->m_RootMotionBoneIndex;
    // An index outside the skeleton counts as no root-motion node, so callers may use any result
    // other than -1 as an index directly.
    return node >= 0 && uint32_t(node) < NodeCount(avatar) ? node : -1;
}

float HumanScale(const AvatarConstant* avatar)
{
    return AvatarIsHuman(avatar) ? avatar->m_Human->m_Scale : 1.0f;
}

// a x d with d's translation scaled first and the rotation normalised.
xform MoveByDelta(const xform& a, const xform& delta, float scale)
{
    xform d = delta;
    // Only the translation is scaled: a delta of 0.5 at scale 2 moves 1.0, while its rotation
    // stays as it is.
    d.t = d.t * scale;
    xform r = xformMul(a, d);
    // The result is stored and moved again on the next step, so without this small errors in the
    // quaternion would build up.
    r.q = normalize(r.q);
    return r;
}

// The clip's float value at a position of its binding, 0 outside its values.
float BoundFloat(const ValueArrayConstant* binding, const ValueArray* values, int32_t position)
{
    // The position is an index into the binding and must be valid; the slot it leads to is checked
    // against the values.
    const uint32_t slot = binding->m_ValueArray[uint32_t(position)].m_Index;
    return values != nullptr && slot < values->m_FloatCount ? values->m_FloatValues[slot] : 0.0f;
}

// One layer's evaluation over the records it reads and writes.
class LayerEvaluation
{
  public:
    LayerEvaluation(uint32_t layerIndex, const AvatarConstant* avatar, const AvatarInput* input, BlendingState* result,
                    AvatarMemory* memory, AvatarWorkspace* workspace, const ControllerConstant* controller,
                    const LayerClipTable* clips, const LayerClipStateTable* clipStates)
        : m_LayerIndex(layerIndex), m_Avatar(avatar), m_Input(input), m_Result(result), m_Workspace(workspace),
          m_Controller(controller), m_Layer(controller->m_LayerArray[layerIndex].Get()), m_Clips(clips),
          m_ClipStates(clipStates), m_Memory(memory->m_ControllerMemory.Get()),
          m_ControllerWorkspace(workspace->m_ControllerWorkspace), m_Slots(m_ControllerWorkspace->m_LeafBlendWorkspace),
          m_Human(AvatarIsHuman(avatar)), m_RootMotion(m_Human || RootMotionNode(avatar) != -1),
          m_ClipCount(GetLayerClipCount(controller, layerIndex))
    {
        const uint32_t s = m_Layer->m_StateMachineIndex;
        // The constant, the memory and the workspace each have their own count, and the index must
        // lie within all three. Otherwise the machine pointers stay null, which Run takes as a
        // layer that plays nothing.
        if (s < std::min({controller->m_StateMachineCount, m_Memory->m_StateMachineCount,
                          m_ControllerWorkspace->m_StateMachineCount}))
        {
            m_MachineOutput = m_ControllerWorkspace->m_StateMachineOutput[s];
            m_MachineMemory = m_Memory->m_StateMachineMemory[s].Get();
            m_Machine = controller->m_StateMachineArray[s].Get();
        }
        // Holds what all leaves of the layer have in common; SampleState copies it and adds the
        // time, direction, mirroring and offset of each leaf.
        m_Template = MuscleClipSampleInput{};
        m_Template.m_TargetIndex = std::clamp(input->m_TargetIndex, 0, 5);
        m_Template.m_TargetTime = input->m_TargetNormalizedTime;
    }

    // Fills the slots from the current state, or from the snapshot after an interruption, then
    // from the next state. The last three calls rely on that: Combine and the foot speeds read the
    // filled slots, and KeepSnapshot stores what Combine produced.
    void Run()
    {
        if (m_MachineOutput == nullptr)
        {
            // A layer on a state machine the controller lacks plays nothing.
            Combine();
            return;
        }
        // The share of the next state: at 0.25 the current state's leaves are scaled by 0.75 and
        // the next one's by 0.25.
        const float b = m_MachineOutput->m_BlendFactor;
        if (!m_MachineMemory->m_InInterruptedTransition)
        {
            SampleState(m_MachineOutput->m_Current, 1.0f - b);
            // Done before the next state is sampled, while the slots hold the current state alone,
            // so the target does not mix in the state being entered.
            if (m_Human && m_Count >= 2)
                m_Result->m_TargetX = WeightedXformAverage(m_Slots->m_TargetX, m_Slots->m_BlendWeights, m_Count);
            else if (m_Human && m_Count == 1)
                m_Result->m_TargetX = m_Slots->m_TargetX[0];
        }
        else
            TakeSnapshotSlot(1.0f - b);
        SampleState(m_MachineOutput->m_Next, b);
        Combine();
        MeasureFootSpeeds();
        KeepSnapshot();
    }

  private:
    void SampleState(const StateOutput& state, float scale)
    {
        const uint32_t set = m_Layer->m_StateMachineMotionSetIndex;
        // A motion set the state lacks adds no leaves, so the layer may end up with none.
        if (set >= state.m_MotionSetCount)
            return;
        const MotionSetLeaves& leaves = state.m_MotionSetLeaves[set];
        // Sampling stops when the slots are full; leaves beyond that are left out.
        for (uint32_t k = 0; k < leaves.m_Count && m_Count < m_Slots->m_SlotCount; ++k)
        {
            const int32_t row = leaves.m_ClipIndexArray[k];
            if (row < 0 || uint32_t(row) >= m_ClipCount)
                continue;
            const ClipMuscleConstant* clip = m_Clips->m_Layers[m_LayerIndex][row].m_Clip;
            MuscleClipResult* result = m_ControllerWorkspace->m_LeafClipResults[m_LayerIndex][row];
            MuscleClipState* clipState = m_ClipStates->m_Layers[m_LayerIndex][row];
            // A leaf that lacks its clip, result or state is passed over without using up a slot,
            // so the filled slots stay contiguous.
            if (clip == nullptr || clip->m_Clip.IsNull() || result == nullptr || clipState == nullptr)
                continue;
            MuscleClipSampleInput input = m_Template;
            input.m_Time = state.m_StateTime;
            input.m_PreviousTime = state.m_StatePreviousTime;
            input.m_Reverse = leaves.m_ReverseArray[k] ? 1 : 0;
            input.m_Mirror = leaves.m_MirrorArray[k] ? 1 : 0;
            input.m_CycleOffset = leaves.m_CycleOffsetArray[k];
            // The weights multiply: a state scaled by 0.75 with a leaf weight of 0.5 gives the
            // slot 0.375.
            SampleLeaf(*clip, input, *result, *clipState, scale * leaves.m_WeightArray[k]);
        }
    }

    // Samples one clip and fills slot n in every slot array. The records stored by pointer must
    // stay alive until Combine and MeasureFootSpeeds have read them.
    void SampleLeaf(const ClipMuscleConstant& clip, const MuscleClipSampleInput& input, MuscleClipResult& result,
                    MuscleClipState& clipState, float weight)
    {
        const uint32_t n = m_Count;
        if (m_Human)
            SampleHumanClip(clip, input, result, clipState);
        else
        {
            ComputeGenericMotion(clip, input, result, clipState);
            SampleGenericClip(clip, input, result, clipState);
        }
        uint32_t* flags = m_Workspace->m_SkeletonNodeFlags;
        // The low bits must describe this leaf alone, because the conversion below fills in
        // defaults wherever a bit is clear. The shifted step bits are left to collect over all
        // leaves.
        for (uint32_t i = 0; i < NodeCount(m_Avatar); ++i)
            flags[i] &= ~kClipBits;
        SkeletonPose* pose = m_Slots->m_SkeletonPoses[n];
        const ClipMemory* memory = clipState.m_ClipMemory;
        // Without clip memory there is no binding, so no curve is applied and the pose comes from
        // the avatar's default.
        GenericClipToSkeletonPose(m_Avatar, pose, m_Workspace->m_BodySkeletonPoseWs, flags,
                                  m_Workspace->m_LoopStartPoseWs, m_Workspace->m_LoopStopPoseWs,
                                  m_Avatar->m_AvatarSkeletonPose.Get(), clip, result,
                                  memory != nullptr ? memory->m_Bindings : nullptr,
                                  memory != nullptr ? memory->m_BindingCount : 0);
        m_Slots->m_BlendWeights[n] = weight;
        const ValueArrayConstant* binding = clip.m_Clip->m_Binding.Get();
        const ValueArray* values = result.values != nullptr ? result.values->m_Values : nullptr;
        m_Slots->m_ValueConstants[n] = binding;
        m_Slots->m_Values[n] = values;
        m_Slots->m_AdditionalValueCounts[n] = clip.m_AdditionalCurveIndexCount;
        m_Slots->m_AdditionalIndexArrays[n] = clip.m_AdditionalCurveIndexArray.Get();
        const bool additive = m_Layer->m_LayerBlendingMode == kLayerBlendingAdditive;
        // The state's reference pose is the Animator's; without one nothing is removed.
        if (additive && clipState.m_SkeletonPose != nullptr)
            SkeletonPoseSub(pose, pose, clipState.m_SkeletonPose);
        m_Slots->m_DX[n] = result.deltaMotion;
        // A curve in the clip that drives the gravity weight takes precedence. Otherwise the
        // weight is 1 only with root motion and the clip's vertical loop setting, else 0.
        const int32_t gravity = FindValueIndex(binding, GetGraphPortId(kGravityWeightPort));
        if (gravity >= 0)
            m_Slots->m_GravityWeights[n] = BoundFloat(binding, values, gravity);
        else
            m_Slots->m_GravityWeights[n] = m_RootMotion && clip.m_LoopBlendPositionY ? 1.0f : 0.0f;
        if (m_Human)
        {
            m_Slots->m_HumanPoses[n] = &result.pose;
            // Changes the clip result in place. The slot points at that same pose, so it sees the
            // subtraction.
            if (additive && clipState.m_HumanPose != nullptr)
                HumanPoseSub(&result.pose, &result.pose, clipState.m_HumanPose);
            m_Slots->m_TargetX[n] = result.targetX;
            m_Slots->m_LeftFootX[n] = result.prevLeftFootX;
            m_Slots->m_RightFootX[n] = result.prevRightFootX;
        }
        // Raised only once the slot is complete.
        m_Count = n + 1;
    }

    BlendingState& Snapshot() const { return m_Memory->m_InteruptedTransitionsBlendingStateArray[m_LayerIndex]; }

    void TakeSnapshotSlot(float weight)
    {
        // The blend kept from an earlier step takes slot 0 as if it were a single leaf standing
        // for the state that was left.
        BlendingState& snapshot = Snapshot();
        m_Slots->m_BlendWeights[0] = weight;
        SkeletonPoseCopy(snapshot.m_SkeletonPose.Get(), m_Slots->m_SkeletonPoses[0]);
        // The kept pose is frozen and brings no movement of its own. A next state moving 0.2 at
        // weight 0.25 therefore gives a delta of 0.05.
        m_Slots->m_DX[0] = xformIdentity();
        m_Slots->m_GravityWeights[0] = snapshot.m_GravityWeight;
        // The kept values are laid out like the controller's parameters, not like a clip's
        // binding, so they are paired with that list.
        m_Slots->m_ValueConstants[0] = Parameters(m_Controller);
        m_Slots->m_Values[0] = snapshot.m_AdditionalValue.Get();
        m_Slots->m_AdditionalValueCounts[0] = snapshot.m_AdditionalValueCount;
        m_Slots->m_AdditionalIndexArrays[0] = snapshot.m_AdditionalValueIndexArray.Get();
        if (m_Human)
        {
            m_Slots->m_HumanPoses[0] = snapshot.m_Pose.Get();
            m_Slots->m_TargetX[0] = m_Result->m_TargetX = snapshot.m_TargetX;
            m_Slots->m_LeftFootX[0] = snapshot.m_PrevLeftFootX;
            m_Slots->m_RightFootX[0] = snapshot.m_PrevRightFootX;
        }
        // The next state's leaves continue from slot 1.
        m_Count = 1;
    }

    // Reduces the filled slots to one layer result, with separate paths for none, one and several.
    // The evaluated values and their weights go to the workspace, where the caller picks them up
    // for this layer.
    void Combine()
    {
        const ValueArrayConstant* parameters = Parameters(m_Controller);
        ValueArray* evaluated = m_ControllerWorkspace->m_EvaluatedValues;
        float* valueWeights = m_ControllerWorkspace->m_ValueWeights;
        SkeletonPose* pose = m_Result->m_SkeletonPose.Get();
        HumanPose* humanPose = m_Result->m_Pose.Get();
        const float* weights = m_Slots->m_BlendWeights;
        m_Result->m_GravityWeight = 0.0f;
        if (m_Count == 0)
        {
            // With nothing playing the layer shows the default pose, and the root delta keeps the
            // identity the caller put there.
            SkeletonPoseCopy(m_Avatar->m_AvatarSkeletonPose.Get(), pose);
            if (m_Human)
                HumanPoseClearMuscles(humanPose);
            // No clip drives a parameter: a later layer must not add the
            // weights an earlier layer left.
            std::fill(valueWeights, valueWeights + parameters->m_Count, 0.0f);
            return;
        }
        if (m_Count == 1)
        {
            // A single slot is copied whole and its weight ignored, so a lone leaf at 0.75 still
            // counts fully. SkeletonPoseCopy takes its source first, HumanPoseCopy its
            // destination.
            SkeletonPoseCopy(m_Slots->m_SkeletonPoses[0], pose);
            if (m_Slots->m_ValueConstants[0] != nullptr && m_Slots->m_Values[0] != nullptr)
                ValueArrayCopyMatching(m_Slots->m_ValueConstants[0], m_Slots->m_Values[0],
                                       m_Slots->m_AdditionalIndexArrays[0], m_Slots->m_AdditionalValueCounts[0],
                                       parameters, evaluated, valueWeights);
            else
                std::fill(valueWeights, valueWeights + parameters->m_Count, 0.0f);
            m_Result->m_DX = m_Slots->m_DX[0];
            m_Result->m_GravityWeight = m_Slots->m_GravityWeights[0];
            if (m_Human)
            {
                HumanPoseCopy(humanPose, m_Slots->m_HumanPoses[0], false);
                m_Result->m_PrevLeftFootX = m_Slots->m_LeftFootX[0];
                m_Result->m_PrevRightFootX = m_Slots->m_RightFootX[0];
            }
            return;
        }
        SkeletonPoseWeightedBlend(pose, m_Slots->m_SkeletonPoses, weights, m_Count);
        if (!m_Controller->m_DefaultValues.IsNull())
            ValueArrayBlendFloats(m_Slots->m_ValueConstants, m_Slots->m_Values, weights, m_Count, parameters,
                                  m_Controller->m_DefaultValues.Get(), evaluated, valueWeights);
        m_Result->m_DX = WeightedXformAverage(m_Slots->m_DX, weights, m_Count);
        float weightSum = 0.0f, gravity = 0.0f;
        for (uint32_t k = 0; k < m_Count; ++k)
        {
            weightSum += weights[k];
            gravity += weights[k] * m_Slots->m_GravityWeights[k];
        }
        // Divided by the sum, unlike the root delta: weights 0.5 and 0.25 with gravity 1 and 0
        // give 0.5 / 0.75, about 0.67. A sum of 0 gives 0.
        m_Result->m_GravityWeight = weightSum > 0.0f ? gravity / weightSum : 0.0f;
        if (m_Human)
        {
            HumanPoseBlend(humanPose, m_Slots->m_HumanPoses, weights, m_Count);
            m_Result->m_PrevLeftFootX = WeightedXformAverage(m_Slots->m_LeftFootX, weights, m_Count);
            m_Result->m_PrevRightFootX = WeightedXformAverage(m_Slots->m_RightFootX, weights, m_Count);
        }
    }

    void MeasureFootSpeeds()
    {
        // A step of zero length has no speed and would divide by zero below.
        const float dt = m_Input->m_DeltaTime;
        if (!m_Human || m_Count == 0 || dt == 0.0f)
            return;
        // Laid out as left linear, left angular, right linear, right angular. The step clears it
        // once, so the values are maxima over all leaves of all evaluated layers.
        float4& speeds = m_Workspace->m_FootSpeeds;
        for (uint32_t k = 0; k < m_Count; ++k)
        {
            const HumanPose* pose = m_Slots->m_HumanPoses[k];
            const xform& dx = m_Slots->m_DX[k];
            const xform* feet[2] = {&m_Slots->m_LeftFootX[k], &m_Slots->m_RightFootX[k]};
            for (int side = 0; side < 2; ++side)
            {
                const xform& goal = pose->m_GoalArray[side].m_X;
                const xform& foot = *feet[side];
                // Carries the foot goal by the root delta, so that it can be compared with the
                // earlier foot transform; a foot that stays planted while the body moves then
                // measures close to 0.
                const float4 p = dx.t + quatMulVec(dx.q, dx.s * goal.t);
                // A foot displaced by 0.1 in a step of 0.02 seconds gives 5 units per second.
                const float linear = Length3(p - foot.t) / dt;
                const float4 r = quatMul(quatConj(foot.q), quatMul(dx.q, goal.q));
                const float angular = Length3(RotationVector(r)) / dt;
                speeds[2 * side] = std::max(speeds[2 * side], linear);
                speeds[2 * side + 1] = std::max(speeds[2 * side + 1], angular);
            }
        }
    }

    void KeepSnapshot()
    {
        // The snapshot serves a transition that gets interrupted, so it is kept only while one is
        // running that is not atomic.
        if (!m_MachineMemory->m_InTransition || IsCurrentTransitionAtomic(m_Machine, m_MachineMemory))
            return;
        BlendingState& snapshot = Snapshot();
        SkeletonPoseCopy(m_Result->m_SkeletonPose.Get(), snapshot.m_SkeletonPose.Get());
        // Has to be copied now, because the next layer writes its own results into the same
        // workspace buffer.
        ValueArrayCopy(m_ControllerWorkspace->m_EvaluatedValues, snapshot.m_AdditionalValue.Get());
        const uint32_t parameters = Parameters(m_Controller)->m_Count;
        int32_t* indices = snapshot.m_AdditionalValueIndexArray.Get();
        uint32_t count = 0;
        if (indices != nullptr)
        {
            // Lists the parameters this layer really drove and fills the rest with -1. Weights 0,
            // 0.5, 0, 1 give 1, 3, -1, -1 and a count of 2.
            for (uint32_t j = 0; j < parameters; ++j)
                if (m_ControllerWorkspace->m_ValueWeights[j] > 0.0f)
                    indices[count++] = int32_t(j);
            std::fill(indices + count, indices + parameters, -1);
        }
        snapshot.m_AdditionalValueCount = count;
        snapshot.m_GravityWeight = m_Result->m_GravityWeight;
        if (m_Human)
        {
            HumanPoseCopy(snapshot.m_Pose.Get(), m_Result->m_Pose.Get(), false);
            snapshot.m_TargetX = m_Result->m_TargetX;
            snapshot.m_PrevLeftFootX = m_Result->m_PrevLeftFootX;
            snapshot.m_PrevRightFootX = m_Result->m_PrevRightFootX;
        }
    }

    const uint32_t m_LayerIndex;
    const AvatarConstant* m_Avatar;
    const AvatarInput* m_Input;
    BlendingState* m_Result;
    AvatarWorkspace* m_Workspace;
    const ControllerConstant* m_Controller;
    const LayerConstant* m_Layer;
    const LayerClipTable* m_Clips;
    const LayerClipStateTable* m_ClipStates;
    ControllerMemory* m_Memory;
    // The slots are initialised from this member, and m_RootMotion from m_Human, so these
    // declarations must keep their order.
    ControllerWorkspace* m_ControllerWorkspace;
    LeafBlendWorkspace* m_Slots;
    const bool m_Human;
    const bool m_RootMotion;
    const uint32_t m_ClipCount;
    const StateMachineConstant* m_Machine = nullptr;
    StateMachineOutput* m_MachineOutput = nullptr;
    StateMachineMemory* m_MachineMemory = nullptr;
    MuscleClipSampleInput m_Template;
    // Number of filled slots, and so the index of the next free one.
    uint32_t m_Count = 0;
};

// Bit 24 of every node from the layer's skeleton mask; nodes the mask does
// not list keep theirs.
void ApplyLayerSkeletonMask(const SkeletonMask* mask, uint32_t* flags, uint32_t nodes)
{
    if (mask == nullptr)
    {
        // No mask means that the layer reaches the whole skeleton.
        for (uint32_t i = 0; i < nodes; ++i)
            flags[i] |= kInLayerMaskBit;
        return;
    }
    for (uint32_t e = 0; e < mask->m_Count; ++e)
    {
        const SkeletonMaskElement& element = mask->m_Data[e];
        if (element.m_Index >= nodes)
            continue;
        // The weight acts as a switch only: 0.1 lets the node in just as 1 does.
        if (element.m_Weight > 0.0f)
            flags[element.m_Index] |= kInLayerMaskBit;
        else
            flags[element.m_Index] &= ~kInLayerMaskBit;
    }
}

float LayerWeight(const ControllerConstant* controller, const ControllerMemory* memory, uint32_t layer)
{
    const LayerConstant* constant = controller->m_LayerArray[layer].Get();
    const uint32_t machine = constant->m_StateMachineIndex;
    const uint32_t set = constant->m_StateMachineMotionSetIndex;
    if (machine >= memory->m_StateMachineCount)
        return 0.0f;
    const StateMachineMemory* machineMemory = memory->m_StateMachineMemory[machine].Get();
    const float automatic = set < machineMemory->m_MotionSetCount ? machineMemory->m_MotionSetAutoWeightArray[set] : 0.0f;
    // The set weight by script or default and the state machine's own weight multiply: 0.8 and 0.5
    // give 0.4. A machine or motion set out of range gives 0, which keeps a later layer from being
    // evaluated.
    return memory->m_LayerWeights[layer] * automatic;
}

// The layer's root delta, gravity and feet blended into the step's result.
struct RootBlend
{
    bool additive;
    float w;
    void Delta(xform& into, const xform& layer) const
    {
        // Adding puts a weighted share of the layer on top; mixing moves the value towards the
        // layer's.
        into = additive ? xformAdd(into, layer, w) : xformMix(into, layer, w);
    }
    void Gravity(float& into, float layer) const
    {
        // Overriding a weight of 1 with a layer's 0 at w = 0.25 leaves 0.75; an additive layer of
        // 1 at the same w would add 0.25.
        into += additive ? w * layer : w * (layer - into);
    }
};
} // namespace

// Averages transforms without dividing by the weight sum. Any missing weight acts as identity, so
// weights below 1 fade towards no movement, and n = 0 returns the identity itself.
xform WeightedXformAverage(const xform* x, const float* weights, uint32_t n)
{
    float4 t(0.0f), q(0.0f), s(1.0f);
    float sum = 0.0f;
    for (uint32_t k = 0; k < n; ++k)
    {
        const float w = weights[k];
        t = t + x[k].t * w;
        // A quaternion and its negative are the same rotation. Flipping those that point away from
        // the sum so far keeps them from cancelling out; the first one meets a zero sum and keeps
        // its sign.
        const float4 qk = dot(x[k].q, q) < 0.0f ? -x[k].q : x[k].q;
        q = q + qk * w;
        // Scales combine as a product of powers: 2 and 8 at 0.5 each give 4, not 5.
        s = scalar::mul(s, signedPow(x[k].s, w));
        sum += w;
    }
    // Weights adding up to 0.75 put 0.25 of the identity rotation into the sum; a sum of 1 or more
    // adds nothing.
    q.w += std::clamp(1.0f - sum, 0.0f, 1.0f);
    return xform(t, NormalizeQuatOrIdentity(q), s);
}

void EvaluateControllerStep(const AvatarConstant*, const AvatarInput* input, AvatarOutput*, AvatarMemory* memory,
                            AvatarWorkspace* workspace, const ControllerConstant* controller)
{
    if (controller == nullptr)
        return;
    // Cleared once here and then raised by any machine whose current or next state asks for it.
    workspace->m_IKOnFeet = 0;
    ControllerMemory* controllerMemory = memory->m_ControllerMemory.Get();
    ControllerWorkspace* controllerWorkspace = workspace->m_ControllerWorkspace;
    // One buffer serves all machines, so it is filled for a machine right before that machine is
    // evaluated.
    float* motionSetWeights = controllerWorkspace->m_MotionSetWeights;
    const uint32_t machines = std::min(controller->m_StateMachineCount, controllerMemory->m_StateMachineCount);
    for (uint32_t i = 0; i < machines; ++i)
    {
        const StateMachineConstant* machine = controller->m_StateMachineArray[i].Get();
        for (uint32_t j = 0; j < controller->m_LayerCount; ++j)
        {
            const LayerConstant* layer = controller->m_LayerArray[j].Get();
            const uint32_t set = layer->m_StateMachineMotionSetIndex;
            if (layer->m_StateMachineIndex != i || set >= machine->m_MotionSetCount)
                continue;
            // Set 0 always counts fully. A further set influences the timing by its layer's
            // weight, and only if the layer is marked to do so.
            if (set == 0)
                motionSetWeights[set] = 1.0f;
            else
                motionSetWeights[set] =
                    (layer->m_SyncedLayerAffectsTiming & 1) != 0 ? controllerMemory->m_LayerWeights[j] : 0.0f;
        }
        StateMachineInput machineInput{};
        machineInput.m_DeltaTime = input->m_DeltaTime;
        machineInput.m_Values = controllerMemory->m_Values.Get();
        machineInput.m_MotionSetWeights = motionSetWeights;
        // A state time forced from outside applies to the first state machine alone; the others go
        // on by the delta time.
        machineInput.m_UseTargetTime = i == 0 && input->m_UseStateTime != 0;
        machineInput.m_TargetTime = input->m_StateTime;
        StateMachineWorkspace* machineWorkspace = controllerWorkspace->m_StateMachineWorkspace[i];
        machineWorkspace->m_ValuesConstant = controller->m_Values.Get();
        StateMachineOutput* output = controllerWorkspace->m_StateMachineOutput[i];
        EvaluateStateMachine(machine, &machineInput, output, controllerMemory->m_StateMachineMemory[i].Get(),
                             machineWorkspace);
        if (output->m_Current.m_IKOnFeet || output->m_Next.m_IKOnFeet)
            workspace->m_IKOnFeet = 1;
    }
}

void GenericClipToSkeletonPose(const AvatarConstant* avatar, SkeletonPose* pose, SkeletonPose* scratchGlobal,
                               uint32_t* nodeFlags, SkeletonPose* startPose, SkeletonPose* stopPose,
                               const SkeletonPose* defaultPose, const ClipMuscleConstant& constant,
                               const MuscleClipResult& result, const ClipBinding* binding, uint32_t bindingCount)
{
    // Works in four stages: clip curves into components, defaults into the gaps, root motion out
    // of the root node, then the loop correction. The caller must have cleared bits 0-10 of the
    // node flags, as these decide which components count as animated.
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    const uint32_t nodes = std::min({pose->m_Count, defaultPose->m_Count, skeleton->m_Count});
    const bool loop = constant.m_LoopBlend;
    const ValueArray* values = result.values != nullptr ? result.values->m_Values : nullptr;
    // Curve i, binding i and float i belong together, so the loop stops at the shortest of them;
    // without a binding or values no curve is read.
    uint32_t curves = binding != nullptr && values != nullptr ? std::min(bindingCount, values->m_FloatCount) : 0;
    curves = std::min(curves, GetClipCurveCount(constant.m_Clip.Get()));
    xform* x = pose->m_X.Get();
    xform* start = startPose->m_X.Get();
    xform* stop = stopPose->m_X.Get();
    const xform* defaults = defaultPose->m_X.Get();

    for (uint32_t i = 0; i < curves; ++i)
    {
        const int32_t node = binding[i].m_NodeIndex, component = binding[i].m_Kind;
        // Bindings come from the Animator's path lookup; an unknown kind binds nothing.
        if (node < 0 || uint32_t(node) >= nodes || component < 0 || component > 10 || component == 3)
            continue;
        Component(x[node], uint32_t(component)) = values->m_FloatValues[i];
        // Component 5 sets bit 5 for this clip and bit 17 for the whole step, and the third flag
        // marks the node as touched by the current layer.
        nodeFlags[node] |= (1u << component) | (1u << (component + 12)) | kNodeAnimatedByLayer;
        if (loop && i < constant.m_ValueArrayDeltaCount)
        {
            Component(start[node], uint32_t(component)) = constant.m_ValueArrayDelta[i].m_Start;
            Component(stop[node], uint32_t(component)) = constant.m_ValueArrayDelta[i].m_Stop;
        }
    }

    const int32_t rootNode = RootMotionNode(avatar);
    auto complete = [&](xform* p, uint32_t i) {
        // Components 3 and 11, the unused fourth floats, get no bit from a binding and so come
        // from the default pose.
        for (uint32_t c = 0; c < 12; ++c)
            if ((nodeFlags[i] & (1u << c)) == 0)
                Component(p[i], c) = ComponentOf(defaults[i], c);
        // The four parts come from separate curves or defaults, so together they need not have
        // unit length.
        p[i].q = NormalizeQuatOrIdentity(p[i].q);
    };
    for (uint32_t i = 0; i < nodes; ++i)
    {
        // Nodes in front of the root-motion node lose their curves and fall back to the default
        // pose; this also exempts them from the loop correction. It must happen before complete
        // reads the bits.
        if (int32_t(i) < rootNode)
            nodeFlags[i] &= ~kClipBits;
        complete(x, i);
        if (loop)
        {
            complete(start, i);
            complete(stop, i);
        }
    }

    if (rootNode > 0 && skeleton->m_Node[uint32_t(rootNode)].m_ParentId != -1)
    {
        const int32_t parent = skeleton->m_Node[uint32_t(rootNode)].m_ParentId;
        // The motion moves node 0; the root node keeps its place in the
        // world, so the pose holds it without the motion.
        auto takeOut = [&](SkeletonPose* p, const xform& motion) {
            // Order matters: the first call puts the root node's world place in the scratch pose,
            // the second replaces its parents with the ones that carry the motion, and the local
            // pose is then the difference. With the root at 5 and a motion of 3 along one axis,
            // the local value becomes 2 and node 0 returns to identity.
            SkeletonPoseComputeGlobal(skeleton, p, scratchGlobal, rootNode, -1);
            p->m_X[0] = motion;
            SkeletonPoseComputeGlobal(skeleton, p, scratchGlobal, parent, -1);
            SkeletonPoseComputeLocal(skeleton, scratchGlobal, p, rootNode, rootNode);
            p->m_X[0] = xformIdentity();
        };
        takeOut(pose, result.currentMotion);
        if (loop)
        {
            // The loop ends have to go through the same change, or their difference would still
            // hold the motion.
            takeOut(startPose, result.startMotion);
            takeOut(stopPose, result.stopMotion);
        }
    }

    if (!loop)
        return;
    // Runs from 0 at the loop's start to 1 at its end and sets how much of the gap between both
    // ends is closed.
    const float u = result.normalizedTime;
    for (uint32_t i = 0; i < nodes; ++i)
    {
        const uint32_t flags = nodeFlags[i];
        // Start 0 and stop 0.4 shift the pose by -0.2 halfway and by -0.4 at the end, where it
        // then meets the start pose.
        if (flags & 0x7u)
            x[i].t = x[i].t + (start[i].t - stop[i].t) * u;
        if (flags & 0xF0u)
        {
            // The rotation that leads from the stop pose to the start pose. Scaling its vector
            // part by u and normalising gives a share of it: none at 0, all of it at 1.
            const float4 d = quatMul(quatConj(stop[i].q), start[i].q);
            x[i].q = quatMul(x[i].q, normalize(float4(u * d.x, u * d.y, u * d.z, d.w)));
        }
        if (flags & 0x700u)
        {
            // Scales close the gap by ratio: start 1 and stop 2 multiply the end pose by 0.5,
            // which brings 2 back to 1.
            const float4 r(start[i].s.x / stop[i].s.x, start[i].s.y / stop[i].s.y, start[i].s.z / stop[i].s.z, 1.0f);
            x[i].s = scalar::mul(x[i].s, signedPow(r, u));
        }
    }
}

void EvaluateLayerMotions(uint32_t layerIndex, const AvatarConstant* avatar, const AvatarInput* input,
                          BlendingState* layerResult, AvatarMemory* memory, AvatarWorkspace* workspace,
                          const ControllerConstant* controller, const LayerClipTable* clips,
                          const LayerClipStateTable* clipStates)
{
    LayerEvaluation(layerIndex, avatar, input, layerResult, memory, workspace, controller, clips, clipStates).Run();
}

void ResetAdditionalValues(ValueArray* values, const ValueArrayConstant* constant, const ValueArray* defaults,
                           const bool* additional)
{
    // With any of the four missing the values stay as they are.
    if (values == nullptr || constant == nullptr || defaults == nullptr || additional == nullptr)
        return;
    for (uint32_t i = 0; i < constant->m_Count; ++i)
    {
        const ValueConstant& value = constant->m_ValueArray[i];
        // Puts only the floats marked as additional back to their defaults, so this step's layers
        // build on those and not on the previous step's result. Other parameters keep their value.
        if (!additional[i] || value.m_Type != kFloatType)
            continue;
        if (value.m_Index < values->m_FloatCount && value.m_Index < defaults->m_FloatCount)
            values->m_FloatValues[value.m_Index] = defaults->m_FloatValues[value.m_Index];
    }
}

void EvaluateAnimationStep(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output,
                           AvatarMemory* memory, AvatarWorkspace* workspace, const ControllerConstant* controller,
                           const LayerClipTable* clips, const LayerClipStateTable* clipStates)
{
    // Set ahead of the early returns, so a step without a controller reports no movement.
    output->m_DX = xformIdentity();
    output->m_TargetX = xformIdentity();
    output->m_GravityWeight = 0.0f;
    workspace->m_FootSpeeds = float4(0.0f);
    const bool human = AvatarIsHuman(avatar);
    const uint32_t nodes = NodeCount(avatar);
    uint32_t* flags = workspace->m_SkeletonNodeFlags;
    // Starts a new step: nothing animated yet, and every node in the mask until a layer's mask
    // says otherwise.
    for (uint32_t i = 0; i < nodes; ++i)
        flags[i] = (flags[i] & ~kStepComponentBits) | kInLayerMaskBit;

    ControllerMemory* controllerMemory = memory->m_ControllerMemory.Get();
    if (controller == nullptr || controllerMemory == nullptr)
        return;
    const ValueArrayConstant* parameters = Parameters(controller);
    ValueArray* values = controllerMemory->m_Values.Get();
    const uint8_t* additional = reinterpret_cast<const uint8_t*>(controllerMemory->m_IsAdditionalArray.Get());
    ResetAdditionalValues(values, parameters, controller->m_DefaultValues.Get(),
                          controllerMemory->m_IsAdditionalArray.Get());
    if (controllerMemory->m_StateMachineCount == 0 || controllerMemory->m_StateMachineMemory.IsNull())
        return;

    ControllerWorkspace* controllerWorkspace = workspace->m_ControllerWorkspace;
    const HumanConstant* humanConstant = human ? avatar->m_Human.Get() : nullptr;
    const int32_t rootNode = RootMotionNode(avatar);
    xform leftFoot = xformIdentity(), rightFoot = xformIdentity();
    const uint32_t layers = std::min(controller->m_LayerCount, controllerMemory->m_HumanLayerCount);
    for (uint32_t i = 0; i < layers; ++i)
    {
        const LayerConstant* layer = controller->m_LayerArray[i].Get();
        ApplyLayerSkeletonMask(controllerMemory->m_LayerSkeletonMask[i].Get(), flags, nodes);

        // Lives for one pass of the loop, as does the result that points at it; what is needed
        // later is copied to the output below.
        HumanPose layerPose;
        BlendingState result{};
        result.m_Pose = &layerPose;
        // The same buffer is scratch space while the leaves are sampled. Combine overwrites it
        // afterwards, so it holds the layer's pose only once the layer is done.
        result.m_SkeletonPose = workspace->m_BodySkeletonPoseWs;
        result.m_DX = result.m_TargetX = result.m_PrevLeftFootX = result.m_PrevRightFootX = xformIdentity();

        const float w = LayerWeight(controller, controllerMemory, i);
        // A later layer without weight is not evaluated at all: it changes
        // neither the pose nor the foot speeds nor its snapshot.
        if (i > 0 && !(w > 0.0f))
            continue;
        // This mark belongs to one layer, so the nodes touched by the layer before must not carry
        // it over.
        for (uint32_t n = 0; n < nodes; ++n)
            flags[n] &= ~kNodeAnimatedByLayer;
        EvaluateLayerMotions(i, avatar, input, &result, memory, workspace, controller, clips, clipStates);

        SkeletonPose* outputPose = output->m_SkeletonPoseOutput;
        const SkeletonPose* layerSkeletonPose = result.m_SkeletonPose.Get();
        // The base layer replaces the output and its weight is not used, which gives the later
        // layers something complete to blend onto.
        if (i == 0)
        {
            SkeletonPoseCopyMasked(layerSkeletonPose, outputPose, flags);
            ValueArrayLerp(parameters, values, controllerWorkspace->m_EvaluatedValues, 1.0f,
                           controllerWorkspace->m_ValueWeights, additional);
            output->m_DX = result.m_DX;
            output->m_GravityWeight = result.m_GravityWeight;
            if (human)
            {
                HumanPoseCopyMasked(&output->m_BodyPose, &layerPose, layer->m_BodyMask);
                HumanPoseCopyMasked(&output->m_FullPose, &layerPose, layer->m_BodyMask);
                output->m_TargetX = result.m_TargetX;
                // A foot outside the base layer's mask stays at identity.
                if (layer->m_BodyMask.Test(kMaskGoalBit + kLeftFootGoal))
                    leftFoot = result.m_PrevLeftFootX;
                if (layer->m_BodyMask.Test(kMaskGoalBit + kRightFootGoal))
                    rightFoot = result.m_PrevRightFootX;
            }
            continue;
        }

        // The layer weight comes on top of the weights per parameter, so parameters this layer did
        // not drive get nothing from it.
        ValueArrayAdd(parameters, values, controllerWorkspace->m_EvaluatedValues, w,
                      controllerWorkspace->m_ValueWeights, additional);
        const RootBlend blend{layer->m_LayerBlendingMode != kLayerBlendingOverride, w};
        if (blend.additive)
            SkeletonPoseAddMasked(outputPose, layerSkeletonPose, float4(w), flags);
        else
            SkeletonPoseBlendMasked(outputPose, layerSkeletonPose, float4(w), flags);
        if (human)
        {
            // A copy, so the hands can be switched off for an avatar that has none without
            // changing the layer.
            HumanPoseMask mask = layer->m_BodyMask;
            if ((humanConstant->m_HasLeftHand & 1) == 0)
                mask.Set(kMaskLeftHandBit, false);
            if ((humanConstant->m_HasRightHand & 1) == 0)
                mask.Set(kMaskRightHandBit, false);
            auto layerOnto = [&](HumanPose* pose) {
                if (blend.additive)
                    HumanPoseAdditiveLayer(pose, &layerPose, w, mask);
                else
                    HumanPoseOverrideLayer(pose, &layerPose, w, mask);
            };
            // The full pose takes every layer, whereas the body pose, root delta and gravity
            // follow only a layer whose mask includes the root.
            layerOnto(&output->m_FullPose);
            if (!mask.Test(kMaskRootBit))
                continue;
            layerOnto(&output->m_BodyPose);
            blend.Delta(output->m_DX, result.m_DX);
            blend.Gravity(output->m_GravityWeight, result.m_GravityWeight);
            if (HumanPoseMaskHasLegs(mask))
            {
                blend.Delta(leftFoot, result.m_PrevLeftFootX);
                // A generic avatar has no body mask to ask, so the flags of its root-motion node
                // decide whether the layer may change the root delta.
                blend.Delta(rightFoot, result.m_PrevRightFootX);
            }
        }
        else if (rootNode != -1 && (flags[rootNode] & kClipBits) != 0 && (flags[rootNode] & kInLayerMaskBit) != 0)
        {
            blend.Delta(output->m_DX, result.m_DX);
            blend.Gravity(output->m_GravityWeight, result.m_GravityWeight);
        }
    }

    if (!human)
        return;
    xform& dx = output->m_DX;
    // The first evaluation has no pivot from an earlier step to hold on to.
    if (!memory->m_FirstEval)
    {
        // The saved weight picks a point between the feet, 0 for the left and 1 for the right. The
        // shift from there to the saved pivot is what the root delta is corrected by.
        const float4 pivot = leftFoot.t + (rightFoot.t - leftFoot.t) * memory->m_PivotWeight;
        float4 d = memory->m_Pivot - pivot;
        // Holds the pivot in the horizontal plane only, leaving vertical movement to the clips; a
        // factor of 0 on the next line turns the correction off.
        d.y = 0.0f;
        d = d * input->m_FeetPivotFactor;
        dx.t = dx.t + quatMulVec(dx.q, dx.s * d);
    }
    const float left = workspace->m_FootSpeeds.x, right = workspace->m_FootSpeeds.z;
    // Leans towards the slower foot: left 0 and right 3 give 0.25 / 3.5, about 0.07, and two
    // resting feet give 0.5. The constants keep the divisor at 0.5 or more.
    memory->m_PivotWeight = std::clamp((left + 0.25f) / (left + right + 0.5f), 0.0f, 1.0f);
    const float4 leftGoal = output->m_FullPose.m_GoalArray[kLeftFootGoal].m_X.t;
    const float4 rightGoal = output->m_FullPose.m_GoalArray[kRightFootGoal].m_X.t;
    // Saved with the new weight for the next step, so it must come after the correction above has
    // used the old pair.
    memory->m_Pivot = leftGoal + (rightGoal - leftGoal) * memory->m_PivotWeight;
    // Only the workspace gets the moved transform; the remembered one waits for
    // ApplyRootMotionToAvatar.
    workspace->m_AvatarX = MoveByDelta(memory->m_AvatarX, dx, humanConstant->m_Scale);
}

void ApplyRootMotionToAvatar(const AvatarConstant* avatar, const AvatarInput*, AvatarOutput* output,
                             AvatarMemory* memory, AvatarWorkspace* workspace)
{
    if (AvatarIsHuman(avatar) || RootMotionNode(avatar) != -1)
    {
        // Takes the delta after the foot correction, so the result agrees with the transform
        // placed in the workspace.
        memory->m_AvatarX = MoveByDelta(memory->m_AvatarX, output->m_DX, HumanScale(avatar));
        return;
    }
    if (NodeCount(avatar) == 0)
        return;
    // Uses the step bits because they cover all leaves of all layers, while the low bits are
    // cleared for each leaf.
    const bool rootAnimated = (workspace->m_SkeletonNodeFlags[0] & kStepComponentBits) != 0;
    // Without root motion node 0 gives the avatar's transform outright. If nothing animates it,
    // the default pose supplies it on the first evaluation and the old value stands from then on.
    if (rootAnimated)
        memory->m_AvatarX = output->m_SkeletonPoseOutput->m_X[0];
    else if (memory->m_FirstEval)
        memory->m_AvatarX = avatar->m_AvatarSkeletonPose->m_X[0];
}
} // namespace motrix
