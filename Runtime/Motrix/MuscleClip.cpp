/*
 * Allocates and frees the result and state records of a muscle clip, and samples the clip's
 * curves. Play time becomes a normalized time and then a clip time, at which SampleGenericClip
 * evaluates the whole clip into result.values. MusclePoseFromValues later builds the human pose
 * from those values, so they must have been evaluated first, while the SampleMotionX family
 * evaluates just the curves of one transform. Both routes find a channel's curve through
 * m_IndexArray and fall back to identity or 0 where there is none.
 */
#include "Runtime/Motrix/MuscleClip.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Motrix/MuscleClipMath.h"

namespace motrix
{
namespace
{
// Hands back the allocation as it is, with no constructor run, so the caller has to check for null
// and set the fields before they are read.
template <class T> T* NewRecord(memory::Allocator& allocator)
{
    allocator.Bookkeeping(sizeof(T), 1, alignof(T), kAllocationSite, 0, 0);
    return static_cast<T*>(allocator.Allocate(sizeof(T), alignof(T)));
}

// The curve of a channel, -1 when the clip has none or the stored index
// lies outside the clip's curves.
int32_t ChannelCurve(const ClipMuscleConstant& constant, int32_t channel, uint32_t curveCount)
{
    const int32_t curve = constant.m_IndexArray[channel];
    return curve >= 0 && uint32_t(curve) < curveCount ? curve : -1;
}

// Position channels then rotation channels from a value source; absent
// components take the identity's.
template <class Value>
xform XformFromChannels(const ClipMuscleConstant& constant, int32_t position, int32_t rotation, uint32_t curveCount,
                        Value value)
{
    // Starting from identity leaves an absent rotation w at 1 and absent components at 0.
    xform x = xformIdentity();
    for (int i = 0; i < 3; ++i)
    {
        const int32_t curve = ChannelCurve(constant, position + i, curveCount);
        if (curve >= 0)
            x.t[i] = value(uint32_t(curve));
    }
    for (int i = 0; i < 4; ++i)
    {
        const int32_t curve = ChannelCurve(constant, rotation + i, curveCount);
        if (curve >= 0)
            x.q[i] = value(uint32_t(curve));
    }
    // Components come from separate curves and need not form a unit quaternion. If x alone has a
    // curve and it reads 1, (1, 0, 0, 1) becomes a quarter turn about x.
    x.q = NormalizeQuatOrIdentity(x.q);
    return x;
}

// Evaluates at most seven curves, one at a time, directly from the clip. The state must have its
// clip memory, whose curve count bounds the stored indices.
xform SampleChannels(const ClipMuscleConstant& constant, MuscleClipState& state, float clipTime, int32_t position,
                     int32_t rotation)
{
    const Clip* clip = constant.m_Clip.Get();
    ClipMemory& memory = *state.m_ClipMemory;
    const ClipInput input{clipTime};
    return XformFromChannels(constant, position, rotation, memory.m_CurveCount,
                             [&](uint32_t curve) { return EvaluateClipCurve(clip, input, memory, curve); });
}
} // namespace

MuscleClipResult* NewMuscleClipResult(memory::Allocator& allocator)
{
    return NewRecord<MuscleClipResult>(allocator);
}

// Leaves result->values unset; CreateMuscleClipResult assigns it right after. A caller that pairs
// this with NewMuscleClipResult must do the same before destroying the result.
void InitMuscleClipResult(MuscleClipResult* result)
{
    HumanPose::HumanPoseWrapper(&result->pose);
    for (xform* x : {&result->deltaMotion, &result->currentMotion, &result->startMotion, &result->stopMotion,
                     &result->prevLeftFootX, &result->prevRightFootX, &result->targetX})
        *x = xformIdentity();
    result->normalizedTime = 0.0f;
}

MuscleClipResult* CreateMuscleClipResult(const ClipMuscleConstant* constant, memory::Allocator& allocator)
{
    MuscleClipResult* result = NewMuscleClipResult(allocator);
    if (result == nullptr)
        return nullptr;
    InitMuscleClipResult(result);
    result->values = CreateClipOutput(constant != nullptr ? constant->m_Clip.Get() : nullptr, allocator);
    if (result->values == nullptr)
    {
        // Nothing but the record itself exists at this point, so it is freed directly.
        allocator.Deallocate(result);
        return nullptr;
    }
    return result;
}

void DestroyMuscleClipResult(MuscleClipResult* result, memory::Allocator& allocator)
{
    if (result == nullptr)
        return;
    DestroyClipOutput(result->values, allocator);
    allocator.Deallocate(result);
}

MuscleClipState* NewMuscleClipState(memory::Allocator& allocator)
{
    return NewRecord<MuscleClipState>(allocator);
}

// Builds the clip memory, a skeleton pose if a skeleton is given and a human pose if human is
// exactly 1. The outcome is all or nothing: a failed part releases the others and returns null.
MuscleClipState* CreateMuscleClipState(const ClipMuscleConstant* constant, int32_t human, const Skeleton* skeleton,
                                       memory::Allocator& allocator)
{
    MuscleClipState* state = NewMuscleClipState(allocator);
    if (state == nullptr)
        return nullptr;
    state->m_ClipMemory = CreateClipMemory(constant != nullptr ? constant->m_Clip.Get() : nullptr, allocator);
    state->m_SkeletonPose = skeleton != nullptr ? CreateSkeletonPose(skeleton, allocator) : nullptr;
    // Every pointer is assigned before the check below, because DestroyMuscleClipState reads all
    // three even when the state is half built.
    state->m_HumanPose = nullptr;
    if (human == 1)
    {
        HumanPose* pose = NewRecord<HumanPose>(allocator);
        state->m_HumanPose = pose != nullptr ? HumanPose::HumanPoseWrapper(pose) : nullptr;
    }
    // A pose whose node count differs from the skeleton's is treated as a failed allocation too.
    const bool skeletonPoseMade =
        skeleton == nullptr || (state->m_SkeletonPose != nullptr && state->m_SkeletonPose->m_Count == skeleton->m_Count);
    if (state->m_ClipMemory == nullptr || !skeletonPoseMade || (human == 1 && state->m_HumanPose == nullptr))
    {
        DestroyMuscleClipState(state, allocator);
        return nullptr;
    }
    return state;
}

// Releases the parts before the record that holds their pointers. The allocator must be the one
// the state was created with.
void DestroyMuscleClipState(MuscleClipState* state, memory::Allocator& allocator)
{
    if (state == nullptr)
        return;
    DestroySkeletonPose(state->m_SkeletonPose, allocator);
    if (state->m_HumanPose != nullptr)
        allocator.Deallocate(state->m_HumanPose);
    DestroyClipMemory(state->m_ClipMemory, allocator);
    allocator.Deallocate(state);
}

// A looping clip keeps the fraction of time plus both offsets: 1.75 + 0.5 + 0 is 2.25, giving
// 0.25, and reversed 0.75. A time of exactly 1 without offsets therefore wraps to 0, while a clip
// that does not loop holds at 1 and ignores the offsets.
float MuscleClipNormalizedTime(const ClipMuscleConstant& constant, const MuscleClipSampleInput& input, float u)
{
    float n;
    if (constant.m_LoopBlend)
    {
        float whole;
        n = std::modf(u + constant.m_CycleOffset + input.m_CycleOffset, &whole);
    }
    else
        n = std::clamp(u, 0.0f, 1.0f);
    return input.m_Reverse ? 1.0f - n : n;
}

float MuscleClipTime(const ClipMuscleConstant& constant, float n)
{
    // Maps 0..1 onto the clip's range: start 2, stop 6 and n 0.25 give 3.
    return constant.m_StartTime + n * (constant.m_StopTime - constant.m_StartTime);
}

void SampleMotionX(xform& out, const ClipMuscleConstant& constant, MuscleClipState& state, float clipTime)
{
    out = SampleChannels(constant, state, clipTime, kMotionPositionChannel, kMotionRotationChannel);
}

void SampleRootX(xform& out, const ClipMuscleConstant& constant, MuscleClipState& state, float clipTime)
{
    out = SampleChannels(constant, state, clipTime, kRootPositionChannel, kRootRotationChannel);
}

void SampleGoalX(xform& out, const ClipMuscleConstant& constant, MuscleClipState& state, float clipTime,
                 int32_t goal)
{
    // A goal outside the range would address channels that belong to something else, so it yields
    // identity.
    if (goal < 0 || goal >= HumanPose::kGoalCount)
    {
        out = xformIdentity();
        return;
    }
    // Each goal owns a block of channels, with its three position channels first and its rotation
    // after them.
    const int32_t first = kGoalChannel + kGoalChannelStride * goal;
    out = SampleChannels(constant, state, clipTime, first, first + 3);
}

// Rebuilds the root, goals and muscles of result.pose from the floats already evaluated. With no
// values the count is 0, so every channel counts as absent: transforms become identity, muscles
// become 0 and the null array is not read.
void MusclePoseFromValues(const ClipMuscleConstant& constant, MuscleClipResult& result)
{
    const ValueArray* values = result.values != nullptr ? result.values->m_Values : nullptr;
    const float* floats = values != nullptr ? values->m_FloatValues.Get() : nullptr;
    // A value beyond the evaluated floats counts as an absent curve.
    const uint32_t count =
        floats != nullptr ? std::min(GetClipCurveCount(constant.m_Clip.Get()), values->m_FloatCount) : 0;
    auto value = [floats](uint32_t curve) { return floats[curve]; };
    HumanPose& pose = result.pose;
    pose.m_RootX = XformFromChannels(constant, kRootPositionChannel, kRootRotationChannel, count, value);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        const int32_t first = kGoalChannel + kGoalChannelStride * g;
        const xform x = XformFromChannels(constant, first, first + 3, count, value);
        // Copies translation and rotation alone, so the goal's scale and its other fields keep
        // what they held. The root above is replaced whole.
        pose.m_GoalArray[g].m_X.t = x.t;
        pose.m_GoalArray[g].m_X.q = x.q;
    }
    // Writes 0 for an absent curve instead of skipping it, so no muscle carries over from an
    // earlier sample.
    auto muscles = [&](float* out, int32_t firstChannel, int n) {
        for (int i = 0; i < n; ++i)
        {
            const int32_t curve = ChannelCurve(constant, firstChannel + i, count);
            out[i] = curve >= 0 ? floats[curve] : 0.0f;
        }
    };
    muscles(pose.m_DoFArray, kBodyMuscleChannel, HumanPose::kDoFCount);
    muscles(pose.m_LeftHandPose.m_DoFArray, kLeftHandMuscleChannel, HandPose::kFingerDoFCount);
    muscles(pose.m_RightHandPose.m_DoFArray, kRightHandMuscleChannel, HandPose::kFingerDoFCount);
}

// The normalized time is stored even when there are no values to fill. When there are,
// state.m_ClipMemory must exist. The human pose is left as it was.
void SampleGenericClip(const ClipMuscleConstant& constant, const MuscleClipSampleInput& input,
                       MuscleClipResult& result, MuscleClipState& state)
{
    const float n = MuscleClipNormalizedTime(constant, input, input.m_Time);
    result.normalizedTime = n;
    if (result.values == nullptr)
        return;
    EvaluateClip(constant.m_Clip.Get(), ClipInput{MuscleClipTime(constant, n)}, *state.m_ClipMemory, *result.values);
}
} // namespace motrix
