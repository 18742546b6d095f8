#pragma once
// Human pose arithmetic: add, subtract, weight, mirror, blend and the two
// layer mixes. Look-at fields, goal weights, grab xforms and the scalar hand
// fields are never touched.
#include <cstdint>
#include "Runtime/Motrix/Human.h"

namespace motrix
{
// t x w, the rotation's vector part scaled by w, sign(s) |s|^w.
xform xformWeight(const xform& x, float w);
// a moved toward b by w: translations lerp, rotations nlerp sign-aligned (a
// negative-zero dot counts as opposite), scales |a|^(1-w) |b|^w with the sign
// of b above w 0.5.
xform xformMix(const xform& a, const xform& b, float w);
// a x (b weighted by w), the rotation normalised.
xform xformAdd(const xform& a, const xform& b, float w);

// For add, subtract and weight out may be one of the inputs.
void HumanPoseAdd(HumanPose* out, const HumanPose* a, const HumanPose* b);
void HumanPoseSub(HumanPose* out, const HumanPose* a, const HumanPose* b);
void HumanPoseWeight(HumanPose* out, const HumanPose* in, float weight);
void HumanPoseMirror(HumanPose* pose);
// The plain weighted sum (weights not normalised); count at least 1.
void HumanPoseBlend(HumanPose* out, const HumanPose* const* poses, const float* weights, uint32_t count);
void HumanPoseOverrideLayer(HumanPose* pose, const HumanPose* layer, float weight, const HumanPoseMask& mask);
void HumanPoseAdditiveLayer(HumanPose* pose, const HumanPose* layer, float weight, const HumanPoseMask& mask);
} // namespace motrix
