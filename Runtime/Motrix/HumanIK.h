#pragma once
// Inverse kinematics of the human skeleton: the look-at of spine, chest,
// neck, head and eyes, the reach of the four limb goals and their rotation,
// in the space of the IK step's local and global skeleton poses.
#include "Runtime/Motrix/Human.h"

namespace motrix
{
// Look-at, limb reach, goal rotation; only bones with weights above 0 move.
// The pose's weights are read, never written. The global pose must be
// current on entry; the scratch pose is the caller's.
void HumanSolveIK(const HumanConstant* human, const HumanPose* pose, SkeletonPose* local, SkeletonPose* global,
                  SkeletonPose* scratch);
// The rotation, weighted by e.z on its vector part, that turns the gaze of
// frame b (direction -c, from origin a) about the bone's position onto d.
void LookAtRotation(float4& out, const xform& bone, const float4& a, const float4& b, const float4& c,
                    const float4& d, const float4& e);
// The goal's end bone takes the global rotation; its twist moves into the
// middle bone.
void HumanSetGoalRotation(const HumanConstant* human, const float4& rotation, int32_t goal, SkeletonPose* local,
                          const SkeletonPose* global, SkeletonPose* scratch);
// The end bone's twist moves into the middle bone; the end bone's global
// rotation is unchanged.
void HumanMoveTwistToParent(const HumanConstant* human, SkeletonPose* local, SkeletonPose* scratch,
                            int32_t middleBone, int32_t endBone);
} // namespace motrix
