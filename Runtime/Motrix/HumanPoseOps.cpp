/*
 * Combines muscle-space poses by sum, difference, weighting, mirroring, blending and masked
 * layering. Muscles are treated as plain numbers, while root and goal transforms are composed or
 * interpolated; the Each helpers walk the pose and take the arithmetic as a function. Look-at
 * fields, goal weights and the hands' grab values keep what the output pose already held.
 * HumanPoseSub yields a difference in the form that HumanPoseAdditiveLayer lays over another pose.
 */
#include "Runtime/Motrix/HumanPoseOps.h"
#include <cmath>
#include <cstring>

namespace motrix
{
namespace
{
const int kFingers = HandPose::kFingerDoFCount;

// Applies f(out, a, b) to every muscle and finger muscle.
template <class F> void EachMuscle(HumanPose* out, const HumanPose* a, const HumanPose* b, F f)
{
    for (int i = 0; i < kHumanMuscleCount; ++i)
        out->m_DoFArray[i] = f(a->m_DoFArray[i], b->m_DoFArray[i]);
    for (int i = 0; i < kFingers; ++i)
    {
        out->m_LeftHandPose.m_DoFArray[i] = f(a->m_LeftHandPose.m_DoFArray[i], b->m_LeftHandPose.m_DoFArray[i]);
        out->m_RightHandPose.m_DoFArray[i] = f(a->m_RightHandPose.m_DoFArray[i], b->m_RightHandPose.m_DoFArray[i]);
    }
}

// Each result is stored after its own inputs are read, so out may be the same pose as a or b.
template <class F> void EachXform(HumanPose* out, const HumanPose* a, const HumanPose* b, F f)
{
    out->m_RootX = f(a->m_RootX, b->m_RootX);
    for (int g = 0; g < kHumanGoalCount; ++g)
        out->m_GoalArray[g].m_X = f(a->m_GoalArray[g].m_X, b->m_GoalArray[g].m_X);
}

// The parts of a pose under a mask: f(pose value, layer value) per selected
// muscle, g(pose xform, layer xform) per selected goal and then the root.
template <class F, class G>
void EachMasked(HumanPose* pose, const HumanPose* layer, const HumanPoseMask& mask, F f, G g)
{
    // Unselected parts keep the pose's own value, unlike HumanPoseCopyMasked, which resets them.
    // One bit covers all twenty muscles of a hand.
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        if (mask.Test(kMaskMuscleBit + i))
            pose->m_DoFArray[i] = f(pose->m_DoFArray[i], layer->m_DoFArray[i]);
    if (mask.Test(kMaskLeftHandBit))
        for (int i = 0; i < kFingers; ++i)
            pose->m_LeftHandPose.m_DoFArray[i] = f(pose->m_LeftHandPose.m_DoFArray[i], layer->m_LeftHandPose.m_DoFArray[i]);
    if (mask.Test(kMaskRightHandBit))
        for (int i = 0; i < kFingers; ++i)
            pose->m_RightHandPose.m_DoFArray[i] =
                f(pose->m_RightHandPose.m_DoFArray[i], layer->m_RightHandPose.m_DoFArray[i]);
    for (uint32_t i = 0; i < kHumanGoalCount; ++i)
        if (mask.Test(kMaskGoalBit + i))
            pose->m_GoalArray[i].m_X = g(pose->m_GoalArray[i].m_X, layer->m_GoalArray[i].m_X);
    if (mask.Test(kMaskRootBit))
        pose->m_RootX = g(pose->m_RootX, layer->m_RootX);
}

float MixScale(float a, float b, float w)
{
    // A geometric blend: 1 and 4 at w = 0.5 give 2. Magnitudes are used because pow of a negative
    // base with a fractional exponent is not a number; the sign then comes from the nearer input,
    // from a at exactly 0.5.
    float m = std::pow(std::fabs(a), 1.0f - w) * std::pow(std::fabs(b), w);
    return (w > 0.5f ? b : a) < 0.0f ? -m : m;
}

void Swap(float* a, float* b, int n)
{
    for (int i = 0; i < n; ++i)
    {
        float t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}
} // namespace

xform xformWeight(const xform& x, float w)
{
    // q.w stays unscaled, so the weight acts on the tangent of the half angle: 90 degrees at
    // weight 0.5 becomes about 53.
    return xform(x.t * w, normalize(float4(x.q.x * w, x.q.y * w, x.q.z * w, x.q.w)), signedPow(x.s, w));
}

xform xformMix(const xform& a, const xform& b, float w)
{
    // q and -q are the same rotation; negating b when the dot product is negative makes the blend
    // take the shorter arc.
    float k = std::signbit(dot(a.q, b.q)) ? -1.0f : 1.0f;
    return xform(a.t + (b.t - a.t) * w, normalize(a.q + (b.q * k - a.q) * w),
                 float4(MixScale(a.s.x, b.s.x, w), MixScale(a.s.y, b.s.y, w), MixScale(a.s.z, b.s.z, w),
                        MixScale(a.s.w, b.s.w, w)));
}

xform xformAdd(const xform& a, const xform& b, float w)
{
    xform r = xformMul(a, xformWeight(b, w));
    r.q = normalize(r.q);
    return r;
}

void HumanPoseAdd(HumanPose* out, const HumanPose* a, const HumanPose* b)
{
    EachXform(out, a, b, [](const xform& x, const xform& y) { return xformMul(x, y); });
    EachMuscle(out, a, b, [](float x, float y) { return x + y; });
}

void HumanPoseSub(HumanPose* out, const HumanPose* a, const HumanPose* b)
{
    EachXform(out, a, b, [](const xform& x, const xform& y) {
        float4 iq = quatConj(y.q);
        // The offset is expressed in y's frame: with y turned 90 degrees about z, an x lying one
        // unit along +y gives (1, 0, 0). Scale is not compared and leaves as one.
        float4 t = quatMulVec(iq, x.t - y.t);
        t.w = 0.0f;
        return xform(t, normalize(quatMul(iq, x.q)), float4(1.0f));
    });
    EachMuscle(out, a, b, [](float x, float y) { return x - y; });
}

void HumanPoseWeight(HumanPose* out, const HumanPose* in, float w)
{
    EachXform(out, in, in, [w](const xform& x, const xform&) { return xformWeight(x, w); });
    EachMuscle(out, in, in, [w](float x, float) { return x * w; });
}

void HumanPoseMirror(HumanPose* pose)
{
    static const float kBodySign[6] = {1, -1, -1, 1, -1, -1};
    static const float kHeadSign[12] = {1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    float* m = pose->m_DoFArray;
    // Muscles 0 to 17 keep their z values and flip y and x, following the columns of
    // kHumanBoneMuscle.
    for (int i = 0; i < 6; ++i)
        m[i] *= kBodySign[i];
    for (int i = 0; i < 12; ++i)
        m[6 + i] *= kHeadSign[i];
    // Paired limbs trade places without sign changes: nine muscles per arm, eight per leg.
    Swap(m + kRightArmMuscleFirst, m + kLeftArmMuscleFirst, 9);
    Swap(m + kRightLegMuscleFirst, m + kLeftLegMuscleFirst, 8);
    Swap(pose->m_LeftHandPose.m_DoFArray, pose->m_RightHandPose.m_DoFArray, kFingers);

    HumanGoal* g = pose->m_GoalArray;
    // Only the transforms trade places; the goal weights stay in their slots.
    xform t = g[0].m_X;
    g[0].m_X = g[1].m_X;
    g[1].m_X = t;
    t = g[2].m_X;
    g[2].m_X = g[3].m_X;
    g[3].m_X = t;
    for (int i = 0; i < kHumanGoalCount; ++i)
    {
        g[i].m_X = xformMirror(g[i].m_X);
        // Multiplying on the right makes this a half turn in the goal's own frame, about y for the
        // feet and about z for the hands.
        g[i].m_X.q = quatMul(g[i].m_X.q, i < 2 ? float4(0, 1, 0, 0) : float4(0, 0, 1, 0));
    }
    pose->m_RootX = xformMirror(pose->m_RootX);
}

void HumanPoseBlend(HumanPose* out, const HumanPose* const* poses, const float* weights, uint32_t count)
{
    // Start of a running total: a zero quaternion rather than identity because rotations are
    // summed, and scale one because scales are multiplied. The output is overwritten before the
    // inputs are read, so it must not be one of the poses.
    const xform zero(float4(0.0f), float4(0.0f), float4(1.0f));
    out->m_RootX = zero;
    for (HumanGoal& g : out->m_GoalArray)
        g.m_X = zero;
    EachMuscle(out, out, out, [](float, float) { return 0.0f; });

    auto accumulate = [](xform& acc, const xform& x, float w) {
        acc.t = acc.t + x.t * w;
        acc.q = dot(acc.q, x.q) >= 0.0f ? acc.q + x.q * w : acc.q - x.q * w;
        acc.s = scalar::mul(acc.s, signedPow(x.s, w));
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        const HumanPose* p = poses[i];
        const float w = weights[i];
        // Weights are used as given: 0.2 and 0.8 at weights 0.25 and 0.75 give 0.65, and weights
        // that do not sum to 1 scale the muscles accordingly.
        EachMuscle(out, out, p, [w](float acc, float x) { return acc + w * x; });
        accumulate(out->m_RootX, p->m_RootX, w);
        for (int g = 0; g < kHumanGoalCount; ++g)
            accumulate(out->m_GoalArray[g].m_X, p->m_GoalArray[g].m_X, w);
    }
    out->m_RootX.q = normalize(out->m_RootX.q);
    for (HumanGoal& g : out->m_GoalArray)
        g.m_X.q = normalize(g.m_X.q);
}

void HumanPoseOverrideLayer(HumanPose* pose, const HumanPose* layer, float w, const HumanPoseMask& mask)
{
    if (!(w > 0.0f))
        return;
    if (w >= 1.0f)
    {
        // Full weight takes the layer's values exactly, without blend arithmetic; weights above 1
        // end here too.
        EachMasked(pose, layer, mask, [](float, float l) { return l; }, [](const xform&, const xform& l) { return l; });
        return;
    }
    EachMasked(
        pose, layer, mask, [w](float p, float l) { return p + (l - p) * w; },
        [w](const xform& p, const xform& l) { return xformMix(p, l, w); });
}

void HumanPoseAdditiveLayer(HumanPose* pose, const HumanPose* layer, float w, const HumanPoseMask& mask)
{
    if (!(w > 0.0f))
        return;
    // The weight has no upper cap: 1.5 adds one and a half times the layer's muscles. The weighted
    // layer transform is the right-hand factor, so it acts within the pose's frame.
    EachMasked(
        pose, layer, mask, [w](float p, float l) { return p + l * w; },
        [w](const xform& p, const xform& l) { return xformMul(p, xformWeight(l, w)); });
}
} // namespace motrix
