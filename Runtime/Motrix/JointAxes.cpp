/*
 * Converts between a joint's degree-of-freedom values and its local rotation, and supplies the
 * limb operations built on them. SkeletonSetDoF turns values into angles through the joint's
 * limits and signs, builds a rotation in the joint's frame and takes it to the node's frame with
 * m_PreQ and m_PostQ; SkeletonGetDoF walks the same path backwards. SkeletonStretchLimb adjusts
 * bone lengths in the local pose, and SkeletonSolveLimbIK bends the middle joint to the target's
 * distance before aiming the whole limb from the upper one.
 */
#include "Runtime/Motrix/JointAxes.h"
#include <cmath>

namespace motrix
{
namespace
{
// Half angles are held just inside +-pi/2 so that a full angle beyond pi
// saturates at a half turn instead of wrapping.
float HalfTan(float angle)
{
    float h = angle * 0.5f;
    h = h < -1.5707954f ? -1.5707954f : (h > 1.5707973f ? 1.5707973f : h);
    return std::tan(h);
}

float Length3(const float4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float4 Vec(const float4& v)
{
    return float4(v.x, v.y, v.z, 0.0f);
}

// -1 reaches the minimum and +1 the maximum; the sign applies after.
float ValueToAngle(float v, float mn, float mx, float sign)
{
    // The two sides scale separately: with limits -0.6 and 1.0, a value of 0.5 gives 0.5 radians
    // and -0.5 gives -0.3.
    return sign * (v >= 0.0f ? v * mx : -v * mn);
}

// A zero limit gives 0 rather than NaN or infinity, which would poison every
// joint the value is written back to.
float AngleToValue(float a, float mn, float mx)
{
    // The negated minimum keeps the sign of the angle in the result: -0.3 with a minimum of -0.6
    // gives -0.3 / 0.6 = -0.5.
    float limit = a >= 0.0f ? mx : -mn;
    return limit == 0.0f ? 0.0f : a / limit;
}

float HalfAtan(float n, float w)
{
    // Dividing by w gives q and -q, which are the same rotation, the same angle.
    return 2.0f * std::atan(n / w);
}
} // namespace

float4 quatAxisAngle(const float4& axis, float angle)
{
    float s = std::sin(angle * 0.5f);
    return float4(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

float4 quatNlerp(const float4& a, const float4& b, float t)
{
    float4 bb = dot(a, b) < 0.0f ? -b : b;
    return normalize(a + (bb - a) * t);
}

// A zero-length input has no direction and yields identity.
float4 quatArc(const float4& from, const float4& to)
{
    float lf = Length3(from), lt = Length3(to);
    if (lf <= 0.0f || lt <= 0.0f)
        return quatIdentity();
    float4 u = Vec(from) * (1.0f / lf), v = Vec(to) * (1.0f / lt);
    float d = u.x * v.x + u.y * v.y + u.z * v.z;
    if (d < -0.999999f)
    {
        // Opposite: a half turn about any axis perpendicular to u.
        float4 axis = scalar::cross(u, std::fabs(u.x) < 0.9f ? float4(1, 0, 0, 0) : float4(0, 1, 0, 0));
        // The helper axis is chosen so that the cross product has a length of at least about 0.43,
        // which keeps this division well conditioned. The w of 0 returned below is the cosine of
        // half of a half turn.
        axis = axis * (1.0f / Length3(axis));
        return float4(axis.x, axis.y, axis.z, 0.0f);
    }
    // For an angle t between the vectors the cross product has length sin t, and sin t / (1 + cos
    // t) is tan(t / 2), so normalising gives the half-angle quaternion without trigonometry. At 90
    // degrees that is (axis, 1), scaled by 0.7071.
    float4 c = scalar::cross(u, v);
    return normalize(float4(c.x, c.y, c.z, 1.0f + d));
}

void SkeletonSetDoF(const Skeleton* skeleton, SkeletonPose* pose, const float4& v, int32_t node)
{
    xform& x = pose->m_X[uint32_t(node)];
    int32_t axesId = skeleton->m_Node[uint32_t(node)].m_AxesId;
    if (axesId == -1)
    {
        // Without axes the values are the half-angle tangents themselves: x = 1 gives (1, 0, 0,
        // 1), a quarter turn. SkeletonGetDoF reads them back as the vector part over w.
        x.q = normalize(float4(v.x, v.y, v.z, 1.0f));
        return;
    }
    const JointAxes& axes = skeleton->m_AxesArray[uint32_t(axesId)];
    float4 q0;
    if (axes.m_Type == kJointEuler)
    {
        q0 = quatMul(quatAxisAngle(float4(0, 0, 1, 0), v.z),
                     quatMul(quatAxisAngle(float4(0, 1, 0, 0), v.y), quatAxisAngle(float4(1, 0, 0, 0), v.x)));
    }
    else
    {
        float ax = ValueToAngle(v.x, axes.m_Min.x, axes.m_Max.x, axes.m_Sgn.x);
        float ay = ValueToAngle(v.y, axes.m_Min.y, axes.m_Max.y, axes.m_Sgn.y);
        float az = ValueToAngle(v.z, axes.m_Min.z, axes.m_Max.z, axes.m_Sgn.z);
        if (axes.m_Type == kJointSwingAfterTwist || axes.m_Type == kJointTwistAfterSwing)
        {
            // The twist turns about x alone, and y and z form one swing with no x part.
            // SkeletonGetDoF depends on that split to separate them again.
            float4 t = normalize(float4(HalfTan(ax), 0.0f, 0.0f, 1.0f));
            float4 s = normalize(float4(0.0f, HalfTan(ay), HalfTan(az), 1.0f));
            q0 = axes.m_Type == kJointSwingAfterTwist ? quatMul(s, t) : quatMul(t, s);
        }
        else
            q0 = normalize(float4(HalfTan(ax), HalfTan(ay), HalfTan(az), 1.0f));
    }
    // q0 lives in the joint's own frame; m_PreQ and the conjugate of m_PostQ carry it to the
    // node's local rotation. SkeletonGetDoF undoes both before it reads any angle.
    x.q = normalize(quatMul(axes.m_PreQ, quatMul(q0, quatConj(axes.m_PostQ))));
}

void SkeletonGetDoF(float4& v, const Skeleton* skeleton, const SkeletonPose* pose, int32_t node)
{
    const float4 q = pose->m_X[uint32_t(node)].q;
    int32_t axesId = skeleton->m_Node[uint32_t(node)].m_AxesId;
    if (axesId == -1)
    {
        v = float4(q.x / q.w, q.y / q.w, q.z / q.w, 0.0f);
        return;
    }
    const JointAxes& axes = skeleton->m_AxesArray[uint32_t(axesId)];
    float4 qj = quatMul(quatConj(axes.m_PreQ), quatMul(q, axes.m_PostQ));
    float ax, ay, az;
    if (axes.m_Type == kJointEuler)
    {
        // q' = R(z, c) x R(y, b) x R(x, a).
        ax = std::atan2(2.0f * (qj.w * qj.x + qj.y * qj.z), 1.0f - 2.0f * (qj.x * qj.x + qj.y * qj.y));
        // Rounding can push the sine slightly past 1, where asin would return NaN.
        float sy = 2.0f * (qj.w * qj.y - qj.z * qj.x);
        ay = std::asin(sy < -1.0f ? -1.0f : (sy > 1.0f ? 1.0f : sy));
        az = std::atan2(2.0f * (qj.w * qj.z + qj.x * qj.y), 1.0f - 2.0f * (qj.y * qj.y + qj.z * qj.z));
        v = float4(AngleToValue(ax, axes.m_Min.x, axes.m_Max.x), AngleToValue(ay, axes.m_Min.y, axes.m_Max.y),
                   AngleToValue(az, axes.m_Min.z, axes.m_Max.z), 0.0f);
        return;
    }
    if (axes.m_Type == kJointSwingAfterTwist || axes.m_Type == kJointTwistAfterSwing)
    {
        // Because the swing has no x part, x / w of the product equals the twist's own ratio in
        // either order. The twist is then removed from the side it was multiplied on, leaving the
        // swing to be read.
        ax = HalfAtan(qj.x, qj.w);
        float4 t = normalize(float4(HalfTan(ax), 0.0f, 0.0f, 1.0f));
        float4 s = axes.m_Type == kJointSwingAfterTwist ? quatMul(qj, quatConj(t)) : quatMul(quatConj(t), qj);
        ay = HalfAtan(s.y, s.w);
        az = HalfAtan(s.z, s.w);
    }
    else
    {
        ax = HalfAtan(qj.x, qj.w);
        ay = HalfAtan(qj.y, qj.w);
        az = HalfAtan(qj.z, qj.w);
    }
    // The sign was applied last going forward, so it comes off first here, before the limit is
    // chosen. With sign -1 and minimum -0.6, a value of -0.5 became the angle 0.3; flipped to -0.3
    // and divided by 0.6 it is -0.5 again.
    v = float4(AngleToValue(axes.m_Sgn.x * ax, axes.m_Min.x, axes.m_Max.x),
               AngleToValue(axes.m_Sgn.y * ay, axes.m_Min.y, axes.m_Max.y),
               AngleToValue(axes.m_Sgn.z * az, axes.m_Min.z, axes.m_Max.z), 0.0f);
}

// Finds the rotation from q to a in the bone's frame, drops its twist about x and applies what is
// left to q. The result differs from a just by a turn about the bone's axis, so the bone points
// where a points. A node without axes is left alone.
void SkeletonSwingTowards(const Skeleton* skeleton, const float4& a, float4& q, int32_t node)
{
    int32_t axesId = skeleton->m_Node[uint32_t(node)].m_AxesId;
    if (axesId == -1)
        return;
    const float4 p = skeleton->m_AxesArray[uint32_t(axesId)].m_PostQ;
    float4 x = normalize(quatMul(quatConj(p), quatMul(quatConj(q), quatMul(a, p))));
    float4 t = normalize(float4(x.x, 0.0f, 0.0f, x.w));
    float4 s = quatMul(x, quatConj(t));
    q = normalize(quatMul(q, quatMul(p, quatMul(s, quatConj(p)))));
}

void SkeletonStretchLimb(const Skeleton*, int32_t upper, int32_t middle, int32_t end, const float4& target,
                         const float4& k, SkeletonPose* local, const SkeletonPose* global)
{
    const float4 a = global->m_X[uint32_t(upper)].t, b = global->m_X[uint32_t(middle)].t,
                 c = global->m_X[uint32_t(end)].t;
    // Reach is the length of the straightened limb. The ratio r compares the target's distance
    // with it.
    float reach = Length3(b - a) + Length3(c - b);
    if (reach <= 0.0f)
        return;
    float r = Length3(target - a) / reach;
    float kx = k.x;
    // The negated comparison also returns when r is NaN.
    if (!(r > 1.0f - kx) || kx <= 0.0f)
        return;
    // The stretch eases in as a square, so it starts without a jump. With k.x 0.1 it begins at r =
    // 0.9; r = 1 gives u = 0.5 and a factor of 1.025, and from r = 1.1 on the factor stays at 1.1.
    float u = (r - (1.0f - kx)) / (2.0f * kx);
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    float f = 1.0f + kx * u * u;
    // Scaling both offsets lengthens the two segments in proportion. The global pose passed in
    // keeps the old lengths.
    local->m_X[uint32_t(middle)].t = local->m_X[uint32_t(middle)].t * f;
    local->m_X[uint32_t(end)].t = local->m_X[uint32_t(end)].t * f;
}

void SkeletonSolveLimbIK(const Skeleton* skeleton, int32_t upper, int32_t middle, int32_t end, const float4& target,
                         float w, SkeletonPose* local, SkeletonPose* global)
{
    xform* l = local->m_X.Get();
    xform* g = global->m_X.Get();
    // Both starting rotations are saved before the solve overwrites them, as the weight blends
    // from them at the end.
    const float4 qA0 = l[upper].q, qB0 = l[middle].q;

    float4 v;
    SkeletonGetDoF(v, skeleton, local, middle);
    // Keeps the twist, drops the y swing and reduces the z swing to 0.9, so the solve starts from
    // a slightly opened joint bending about one axis.
    SkeletonSetDoF(skeleton, local, v * float4(1.0f, 0.0f, 0.9f, 0.0f), middle);
    SkeletonPoseComputeGlobal(skeleton, local, global, end, middle);

    float4 A = g[upper].t, B = g[middle].t, C = g[end].t;
    float a = Length3(B - A), b = Length3(C - B), c = Length3(C - A), d = Length3(target - A);
    float4 n = scalar::cross(B - A, C - B);
    float ln = Length3(n);
    // A straight limb has no bend plane: it is only aimed.
    if (a > 0.0f && b > 0.0f && ln > 1e-6f * a * b)
    {
        // Law of cosines: the inner angle at the middle joint when the end lies at distance e.
        // Clamping makes an unreachable target straighten the limb instead of giving NaN.
        auto angle = [&](float e) {
            float cs = (a * a + b * b - e * e) / (2.0f * a * b);
            return std::acos(cs < -1.0f ? -1.0f : (cs > 1.0f ? 1.0f : cs));
        };
        float4 axis = n * (1.0f / ln);
        // A positive turn about this normal closes the joint. With both segments 1 long, an end
        // distance of 1.414 is 90 degrees and a target distance of 1 is 60, so the joint closes by
        // 30.
        g[middle].q = normalize(quatMul(quatAxisAngle(axis, angle(c) - angle(d)), g[middle].q));
        SkeletonPoseComputeLocalQ(skeleton, global, local, middle, middle);
    }
    // The weight goes in before the globals are refreshed, so the upper joint is aimed with the
    // bend the limb will really have.
    l[middle].q = quatNlerp(qB0, l[middle].q, w);
    SkeletonPoseComputeGlobal(skeleton, local, global, end, middle);

    g[upper].q = normalize(quatMul(quatArc(g[end].t - g[upper].t, target - g[upper].t), g[upper].q));
    SkeletonPoseComputeLocalQ(skeleton, global, local, upper, upper);
    float iw = 1.0f - w;
    // The start rotation fades out with the fourth power: weight 0 restores it, 0.5 leaves 0.0625
    // of it, and 1 leaves none.
    l[upper].q = quatNlerp(l[upper].q, qA0, iw * iw * iw * iw);
}
} // namespace motrix
