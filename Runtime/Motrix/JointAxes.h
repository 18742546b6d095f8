#pragma once
// Degree-of-freedom values of a joint (x twist along the bone, y and z the two
// swings; about -1 to 1 each) and the limb operations of the IK pass.
#include <cstdint>
#include "Runtime/Motrix/Skeleton.h"

namespace motrix
{
enum JointAxesKind : uint32_t
{
    kJointSwingAfterTwist = 1, // q0 = swing x twist
    kJointTwistAfterSwing = 2, // q0 = twist x swing
    kJointEuler = 3            // values are radians, R(z) x R(y) x R(x)
    // any other kind: the tangent vector of the three half angles
};

// The node's local rotation from the values (translation and scale stay).
void SkeletonSetDoF(const Skeleton* skeleton, SkeletonPose* pose, const float4& values, int32_t node);
// The values that produce the node's local rotation; v.w is 0. An axis whose
// limit on the angle's side is 0 gives 0.
void SkeletonGetDoF(float4& values, const Skeleton* skeleton, const SkeletonPose* pose, int32_t node);
// Turns rotation like target does, but keeps its twist about the bone.
void SkeletonSwingTowards(const Skeleton* skeleton, const float4& target, float4& rotation, int32_t node);

// Lengthens upper-middle-end (up to the factor 1 + k.x) once the target lies
// within k of the limb's reach or beyond; the global pose must be current.
void SkeletonStretchLimb(const Skeleton* skeleton, int32_t upper, int32_t middle, int32_t end, const float4& target,
                         const float4& k, SkeletonPose* local, const SkeletonPose* global);
// Two-bone IK by weight 0..1 of the upper and middle local rotations. The
// global pose must be current for the upper node and above; it is scratch
// afterwards for the three nodes.
void SkeletonSolveLimbIK(const Skeleton* skeleton, int32_t upper, int32_t middle, int32_t end, const float4& target,
                         float weight, SkeletonPose* local, SkeletonPose* global);

// Shared quaternion helpers.
float4 quatAxisAngle(const float4& axis, float angle); // axis of unit length
float4 quatNlerp(const float4& a, const float4& b, float t); // b sign-aligned to a
float4 quatArc(const float4& from, const float4& to);        // shortest arc, any lengths
} // namespace motrix
