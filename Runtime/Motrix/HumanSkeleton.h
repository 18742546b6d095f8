#pragma once
// Retargeting a human pose onto the character's human skeleton: muscles to
// local rotations, the body root, missing-bone folding and the twist split.
#include "Runtime/Motrix/Human.h"

namespace motrix
{
void HumanBoneMusclesToSkeleton(const HumanConstant* human, const HumanPose* pose, SkeletonPose* local, int32_t bone);
// Bones 1 to 23 in order, then the hands the human has.
void HumanMusclesToSkeleton(const HumanConstant* human, const HumanPose* pose, SkeletonPose* local);
// Moves the muscles of an absent neck, chest or shoulder onto its neighbour.
void HumanFoldMissingBones(const HumanConstant* human, HumanPose* pose);
float4 HumanBoneCentre(const HumanConstant* human, const SkeletonPose* global, int32_t bone);
float4 HumanBodyOrientation(const HumanConstant* human, const SkeletonPose* global);
// Centre of mass and body orientation; scale 1.
xform HumanBodyRoot(const HumanConstant* human, const SkeletonPose* global);
// Destination takes the source's root and goals in the space of avatarX; the
// local pose the muscles (of the optional second pose when given, while the
// hips stay placed from the source's) with the hips relative to the body root.
void HumanPoseToSkeleton(const HumanConstant* human, const HumanPose* source, const HumanPose* second,
                         const xform& avatarX, HumanPose* destination, SkeletonPose* local, SkeletonPose* global);
// Keeps the factor's share of bone's twist and hands the rest to child.
void HumanTwistSplit(const HumanConstant* human, SkeletonPose* local, SkeletonPose* scratch, int32_t bone,
                     int32_t child, const float4* factor);
void HumanApplyTwistFactors(const HumanConstant* human, SkeletonPose* local, SkeletonPose* scratch);
} // namespace motrix
