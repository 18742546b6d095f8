#pragma once
// One Animator's evaluation over its records: the controller step advances
// the state machines, the layer evaluation samples and blends the leaf clips
// of one layer, the animation step combines every layer into the avatar
// output with root motion and the feet pivot, and the root motion is then
// applied to the avatar. Nothing here allocates or writes the constants.
#include <cstdint>
#include "Runtime/Motrix/ClipEvaluation.h"
#include "Runtime/Motrix/EvaluationRecords.h"
#include "Runtime/Motrix/MuscleClip.h"

namespace motrix
{
// Weighted average of n xforms: translations summed, rotations summed
// sign-aligned to the running sum with the missing weight on the identity,
// scales multiplied as sign x |s|^w.
xform WeightedXformAverage(const xform* x, const float* weights, uint32_t n);

void EvaluateControllerStep(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output,
                            AvatarMemory* memory, AvatarWorkspace* workspace, const ControllerConstant* controller);

// Writes the clip's bound curves onto the pose and completes it from the
// default pose; the clip must have been sampled into the result.
void GenericClipToSkeletonPose(const AvatarConstant* avatar, SkeletonPose* pose, SkeletonPose* scratchGlobal,
                               uint32_t* nodeFlags, SkeletonPose* startPose, SkeletonPose* stopPose,
                               const SkeletonPose* defaultPose, const ClipMuscleConstant& constant,
                               const MuscleClipResult& result, const ClipBinding* binding, uint32_t bindingCount);

void EvaluateLayerMotions(uint32_t layerIndex, const AvatarConstant* avatar, const AvatarInput* input,
                          BlendingState* layerResult, AvatarMemory* memory, AvatarWorkspace* workspace,
                          const ControllerConstant* controller, const LayerClipTable* clips,
                          const LayerClipStateTable* clipStates);

// The float parameters that clips drive back to their defaults.
void ResetAdditionalValues(ValueArray* values, const ValueArrayConstant* constant, const ValueArray* defaults,
                           const bool* additional);

void EvaluateAnimationStep(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output,
                           AvatarMemory* memory, AvatarWorkspace* workspace, const ControllerConstant* controller,
                           const LayerClipTable* clips, const LayerClipStateTable* clipStates);
void ApplyRootMotionToAvatar(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output,
                             AvatarMemory* memory, AvatarWorkspace* workspace);
} // namespace motrix
