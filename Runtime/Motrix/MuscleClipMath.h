#pragma once
// Small xform helpers of the clip evaluations.
#include <cfloat>
#include <cmath>
#include "Runtime/Motrix/Xform.h"

namespace motrix
{
// Normalised by the estimate; a quaternion too short to normalise (or NaN)
// is the identity.
inline float4 NormalizeQuatOrIdentity(const float4& q)
{
    const float lengthSquared = dot(q, q);
    return lengthSquared >= FLT_MIN ? normalize(q) : quatIdentity();
}

// The turn of q about the vertical axis, w's sign kept; the identity when q
// has no turn component (a half turn about a horizontal axis).
inline float4 TwistY(const float4& q)
{
    return NormalizeQuatOrIdentity(float4(0.0f, q.y, 0.0f, q.w));
}

// The rotation vector the feet measure speeds with: (2 atan(x/w),
// 2 atan(y/w), 2 atan(z/w)), w = 0 taken as 0.000001.
inline float4 RotationVector(const float4& q)
{
    const float w = q.w == 0.0f ? 0.000001f : q.w;
    return float4(2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w), 0.0f);
}
} // namespace motrix
