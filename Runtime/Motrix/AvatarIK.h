#pragma once
// The write pass of a humanoid Animator: the evaluated human pose retargeted
// onto the human skeleton with the feet stabilised, then per IK layer the
// look-at and goal IK and the write of the human skeleton into the avatar's
// output pose. Generic avatars are left alone.
#include "Runtime/Motrix/EvaluationRecords.h"

namespace motrix
{
enum StabilizedFoot
{
    kStabilizeRightFoot = 0,
    kStabilizeLeftFoot = 1
};

void EvaluateIKPrepareStep(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output,
                           AvatarMemory* memory, AvatarWorkspace* workspace, const ControllerConstant* controller);
// Moves the stored foot toward the full pose's foot goal no faster than the
// foot and the avatar move, and the goal onto it with the feet spacing.
void StabilizeFoot(int32_t foot, const AvatarConstant* avatar, const AvatarInput* input, AvatarMemory* memory,
                   AvatarWorkspace* workspace, AvatarOutput* output);
// The IK solve on the full pose when any weight asks for it; the weights
// are 0 afterwards.
void EvaluateIKStep(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output,
                    AvatarMemory* memory, AvatarWorkspace* workspace, const ControllerConstant* controller);
void EvaluateIKWriteStep(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output,
                         AvatarMemory* memory, AvatarWorkspace* workspace, const ControllerConstant* controller);
} // namespace motrix
