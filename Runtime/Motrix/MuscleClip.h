#pragma once
// The working records of one clip an Animator plays (its evaluated result
// and the state kept between evaluations), the clip time mapping, the
// sampling of motion, root and goal xforms from the clip's curves, and the
// generic and humanoid clip evaluations with their root motion.
#include <cstdint>
#include "Runtime/Motrix/ClipEvaluation.h"
#include "Runtime/Motrix/ClipMuscle.h"
#include "Runtime/Motrix/HumanPose.h"
#include "Runtime/Motrix/Skeleton.h"

namespace motrix
{
// Index into ClipMuscleConstant::m_IndexArray.
enum MuscleChannel
{
    kMotionPositionChannel = 0, // x, y, z
    kMotionRotationChannel = 3, // x, y, z, w
    kRootPositionChannel = 7,
    kRootRotationChannel = 10,
    kGoalChannel = 14, // goal g: position at 14 + 7g, rotation at 17 + 7g
    kGoalChannelStride = 7,
    kBodyMuscleChannel = 42,
    kLeftHandMuscleChannel = 94,
    kRightHandMuscleChannel = 114,
    kMuscleChannelCount = 134
};
static_assert(kMuscleChannelCount == ClipMuscleConstant::kIndexArrayCount, "one index per channel");

struct MuscleClipSampleInput
{
    float m_Time;         // normalized: one cycle is 1
    float m_PreviousTime; // the same at the previous evaluation
    int32_t m_TargetIndex; // 0 root, 1 body, 2..5 left foot, right foot, left hand, right hand
    float m_TargetTime;   // normalized time of the match target
    uint8_t m_Reverse;
    uint8_t m_Mirror;
    float m_CycleOffset; // added to the clip's own
};

struct alignas(16) MuscleClipResult
{
    ClipOutput* values;
    HumanPose pose;
    xform deltaMotion;
    xform currentMotion;
    xform startMotion;
    xform stopMotion;
    xform prevLeftFootX;
    xform prevRightFootX;
    xform targetX;
    float normalizedTime;
};

struct MuscleClipState
{
    ClipMemory* m_ClipMemory;
    HumanPose* m_HumanPose;       // only when the creator asked for one
    SkeletonPose* m_SkeletonPose; // only when a skeleton was given
};

// The record alone (announced, then allocated), not constructed; null when
// refused.
MuscleClipResult* NewMuscleClipResult(memory::Allocator& allocator);
// Constructs the pose, every xform identity, normalizedTime 0.
void InitMuscleClipResult(MuscleClipResult* result);
// Record and clip output; null (nothing left behind) when a block is refused.
MuscleClipResult* CreateMuscleClipResult(const ClipMuscleConstant* constant, memory::Allocator& allocator);
void DestroyMuscleClipResult(MuscleClipResult* result, memory::Allocator& allocator);

MuscleClipState* NewMuscleClipState(memory::Allocator& allocator);
// A human pose only for human exactly 1; a skeleton pose only for a
// skeleton. Null (nothing left behind) when a block is refused.
MuscleClipState* CreateMuscleClipState(const ClipMuscleConstant* constant, int32_t human, const Skeleton* skeleton,
                                       memory::Allocator& allocator);
void DestroyMuscleClipState(MuscleClipState* state, memory::Allocator& allocator);

// Normalized time u to the clip's position n: the fraction of u plus both
// cycle offsets (sign kept) when looping, else u clamped to [0, 1]; then
// 1 - n when reversed.
float MuscleClipNormalizedTime(const ClipMuscleConstant& constant, const MuscleClipSampleInput& input, float u);
// m_StartTime + n (m_StopTime - m_StartTime).
float MuscleClipTime(const ClipMuscleConstant& constant, float n);

// One xform from the clip's curves at a clip time; an absent channel gives
// the identity's component. Goals 0..3 (a larger index gives the identity).
void SampleMotionX(xform& out, const ClipMuscleConstant& constant, MuscleClipState& state, float clipTime);
void SampleRootX(xform& out, const ClipMuscleConstant& constant, MuscleClipState& state, float clipTime);
void SampleGoalX(xform& out, const ClipMuscleConstant& constant, MuscleClipState& state, float clipTime,
                 int32_t goal);

// The pose from the already evaluated values (value index = curve index).
void MusclePoseFromValues(const ClipMuscleConstant& constant, MuscleClipResult& result);
// Every curve at the input's time into result.values.
void SampleGenericClip(const ClipMuscleConstant& constant, const MuscleClipSampleInput& input,
                       MuscleClipResult& result, MuscleClipState& state);

// The generic clip's motion at both times, its adjusted start and stop, and
// the delta between the two samples (with one loop-seam step at most).
void ComputeGenericMotion(const ClipMuscleConstant& constant, const MuscleClipSampleInput& input,
                          MuscleClipResult& result, MuscleClipState& state);
// The humanoid clip's values and pose in its current motion frame, its
// root-motion delta, the previous feet and the match target.
void SampleHumanClip(const ClipMuscleConstant& constant, const MuscleClipSampleInput& input,
                     MuscleClipResult& result, MuscleClipState& state);
} // namespace motrix
