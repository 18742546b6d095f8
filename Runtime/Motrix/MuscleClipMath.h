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

inline xform xformInverse(const xform& x)
{
    return xformInvMul(x, xformIdentity());
}

// Translation x negated, rotation (x, -y, -z, w): the reflection in x = 0.
inline xform xformMirror(const xform& x)
{
    return xform(float4(-x.t.x, x.t.y, x.t.z, x.t.w), float4(x.q.x, -x.q.y, -x.q.z, x.q.w), x.s);
}
} // namespace motrix
