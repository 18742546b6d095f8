#pragma once
// Small xform helpers of the clip evaluations.
#include <cfloat>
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
} // namespace motrix
