/*
 * Checks the whole-pose arithmetic on HumanPose: add, subtract, weight, mirror, blend and the two
 * masked layer operations. The expected transforms come from double-precision helpers, here and in
 * the test utility, so the tolerances measure the float code against a more exact result. A table
 * holds the cases. The loop after it gives each case a new pose from the same seed and a saved
 * copy, runs it, then checks that the look-at data and goal weights are unchanged.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include "Runtime/Motrix/HumanPoseOps.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
// The seed drives the transforms and muscles, but the look-at values and goal weights are the same
// for every seed. The check after each case relies on this: the mirror case assigns pose a to out,
// and out must still match the look-at values and weights of a pose made from seed 3.
HumanPose MakePose(uint32_t seed)
{
    Random random(seed);
    HumanPose p;
    p.m_RootX = random.Xform();
    p.m_LookAtPosition = float4(1, 2, 3, 0);
    p.m_LookAtWeight = float4(0.5f, 0.25f, 0.125f, 1);
    for (int g = 0; g < 4; ++g)
    {
        p.m_GoalArray[g].m_X = random.Xform();
        p.m_GoalArray[g].m_WeightT = 0.1f * float(g + 1);
        p.m_GoalArray[g].m_WeightR = 0.2f * float(g + 1);
    }
    for (float& m : p.m_DoFArray)
        m = random.Range(-1, 1);
    for (float& m : p.m_LeftHandPose.m_DoFArray)
        m = random.Range(-1, 1);
    for (float& m : p.m_RightHandPose.m_DoFArray)
        m = random.Range(-1, 1);
    return p;
}

bool SameLookAtAndWeights(const HumanPose& a, const HumanPose& b)
{
    // The 32 bytes span two 16-byte float4 values, so this needs m_LookAtWeight to sit directly
    // after m_LookAtPosition.
    bool same = memcmp(&a.m_LookAtPosition, &b.m_LookAtPosition, 32) == 0;
    for (int g = 0; g < 4; ++g)
        same = same && a.m_GoalArray[g].m_WeightT == b.m_GoalArray[g].m_WeightT &&
               a.m_GoalArray[g].m_WeightR == b.m_GoalArray[g].m_WeightR;
    return same;
}

D4 Scale(const D4& a, double k)
{
    return {a.x * k, a.y * k, a.z * k, a.w * k};
}

// Weights a rotation by scaling the vector part and normalising, which scales the tangent of the
// half angle rather than the angle. A 90 degree turn about x at weight 0.5 goes from (0.7071, 0,
// 0, 0.7071) to (0.4472, 0, 0, 0.8944), about 53 degrees and not 45.
D4 DWeightQ(const D4& q, double w)
{
    D4 r{q.x * w, q.y * w, q.z * w, q.w};
    double n = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return {r.x / n, r.y / n, r.z / n, r.w / n};
}
DX DWeight(const DX& x, double w)
{
    // Scale is weighted as a power, so weight 0 gives magnitude 1. The sign is taken off first
    // because pow of a negative base with a fractional exponent is NaN, and is put back
    // afterwards.
    auto sp = [w](double s) { return (s < 0 ? -1 : 1) * std::pow(std::fabs(s), w); };
    return {{x.t.x * w, x.t.y * w, x.t.z * w, 0}, DWeightQ(x.q, w), {sp(x.s.x), sp(x.s.y), sp(x.s.z), sp(x.s.w)}};
}

// Each case runs an operation on fresh poses and checks its result.
TEST(HumanPoseArithmetic, Cases)
{
    const HumanPose a = MakePose(1), b = MakePose(2);
    struct Case
    {
        const char* name;
        std::function<void(HumanPose& out, const HumanPose& before)> check;
    } cases[] = {
        {"subtract after add",
         [&](HumanPose& out, const HumanPose&) {
             HumanPoseAdd(&out, &a, &b);
             HumanPoseSub(&out, &out, &a);
             for (int i = 0; i < 52; ++i)
                 EXPECT_NEAR(out.m_DoFArray[i], b.m_DoFArray[i], 1e-5);
             EXPECT_NEAR(out.m_RightHandPose.m_DoFArray[7], b.m_RightHandPose.m_DoFArray[7], 1e-5);
             // Subtracting a takes away its translation and rotation, but b's translation stays
             // multiplied by a's scale, and the resulting scale is expected to be one, not b's.
             EXPECT_TRUE(NearX(out.m_RootX, {Mul(ToD(a.m_RootX.s), ToD(b.m_RootX.t)), ToD(b.m_RootX.q), {1, 1, 1, 1}}));
             EXPECT_TRUE(NearX(out.m_GoalArray[3].m_X,
                               {Mul(ToD(a.m_GoalArray[3].m_X.s), ToD(b.m_GoalArray[3].m_X.t)),
                                ToD(b.m_GoalArray[3].m_X.q), {1, 1, 1, 1}}));
         }},
        {"weight 0 and 1",
         [&](HumanPose& out, const HumanPose&) {
             HumanPoseWeight(&out, &a, 0.0f);
             EXPECT_TRUE(NearX(out.m_RootX, {{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}}));
             EXPECT_EQ(0.0f, out.m_DoFArray[10]);
             HumanPoseWeight(&out, &a, 1.0f);
             EXPECT_TRUE(NearX(out.m_GoalArray[1].m_X, ToD(a.m_GoalArray[1].m_X)));
             EXPECT_EQ(a.m_DoFArray[10], out.m_DoFArray[10]);
             HumanPose w = a;
             HumanPoseWeight(&w, &w, 0.3f); // in place
             EXPECT_TRUE(NearX(w.m_RootX, DWeight(ToD(a.m_RootX), 0.3)));
             EXPECT_FLOAT_EQ(a.m_LeftHandPose.m_DoFArray[4] * 0.3f, w.m_LeftHandPose.m_DoFArray[4]);
         }},
        {"negative scale weighted",
         [&](HumanPose& out, const HumanPose&) {
             HumanPose n = a;
             n.m_RootX.s = float4(-2, 2, 1, 1);
             HumanPoseWeight(&out, &n, 0.5f);
             // The square root of 2 is 1.414214; the negative x scale keeps its sign instead of
             // turning into NaN.
             EXPECT_TRUE(Near4(out.m_RootX.s, {-1.414214, 1.414214, 1, 1}, 1e-6));
         }},
        {"mirror twice is exact",
         [&](HumanPose& out, const HumanPose&) {
             out = a;
             HumanPoseMirror(&out);
             // Slot 43 receives slot 34 with its sign kept, while slots 1 and 13 stay in place and
             // change sign.
             EXPECT_EQ(a.m_DoFArray[34], out.m_DoFArray[43]);
             EXPECT_EQ(-a.m_DoFArray[1], out.m_DoFArray[1]);
             EXPECT_EQ(a.m_DoFArray[12], out.m_DoFArray[12]); // eyes keep their slots
             EXPECT_EQ(-a.m_DoFArray[13], out.m_DoFArray[13]);
             EXPECT_EQ(-a.m_GoalArray[1].m_X.t.x, out.m_GoalArray[0].m_X.t.x);
             // Goal 2 takes goal 3's rotation mirrored across x, (x, -y, -z, w), times a half turn
             // about z. Mirroring that product again turns the factor into (0, 0, -1, 0), and (0,
             // 0, -1, 0) times (0, 0, 1, 0) is (0, 0, 0, 1). A second mirror can therefore bring
             // back the same quaternion with the same sign, as the exact comparisons below demand.
             D4 q = QMul({a.m_GoalArray[3].m_X.q.x, -a.m_GoalArray[3].m_X.q.y, -a.m_GoalArray[3].m_X.q.z,
                          a.m_GoalArray[3].m_X.q.w},
                         {0, 0, 1, 0});
             EXPECT_TRUE(Near4(out.m_GoalArray[2].m_X.q, q, 1e-6));
             HumanPoseMirror(&out);
             EXPECT_EQ(0, memcmp(out.m_DoFArray, a.m_DoFArray, sizeof(a.m_DoFArray)));
             EXPECT_EQ(0, memcmp(out.m_LeftHandPose.m_DoFArray, a.m_LeftHandPose.m_DoFArray, 80));
             EXPECT_EQ(0, memcmp(out.m_RightHandPose.m_DoFArray, a.m_RightHandPose.m_DoFArray, 80));
             for (int g = 0; g < 4; ++g)
                 for (int k = 0; k < 4; ++k)
                 {
                     EXPECT_EQ(a.m_GoalArray[g].m_X.t[k], out.m_GoalArray[g].m_X.t[k]);
                     EXPECT_EQ(a.m_GoalArray[g].m_X.q[k], out.m_GoalArray[g].m_X.q[k]);
                     EXPECT_EQ(a.m_GoalArray[g].m_X.s[k], out.m_GoalArray[g].m_X.s[k]);
                     EXPECT_EQ(a.m_RootX.q[k], out.m_RootX.q[k]);
                     EXPECT_EQ(a.m_RootX.t[k], out.m_RootX.t[k]);
                 }
         }},
        {"blend aligns q and -q; weights are not normalised",
         [&](HumanPose& out, const HumanPose&) {
             HumanPose p = a, n = a;
             // Both quaternions are the same rotation, yet a plain sum at half weight each would
             // cancel to zero. Near4 compares components, so the result must also keep the sign of
             // the first pose.
             n.m_RootX.q = -a.m_RootX.q;
             const HumanPose* two[] = {&p, &n};
             const float half[] = {0.5f, 0.5f};
             HumanPoseBlend(&out, two, half, 2);
             EXPECT_TRUE(Near4(out.m_RootX.q, ToD(a.m_RootX.q)));
             const HumanPose* three[] = {&p, &p, &p};
             // The weights add up to 1.5 and are used as they are: translation and muscles grow
             // 1.5 times, and scale is raised to the power 1.5, so a scale of 4 would become 8.
             const float w[] = {0.7f, 0.6f, 0.2f};
             HumanPoseBlend(&out, three, w, 3);
             EXPECT_TRUE(Near4(out.m_RootX.t, {a.m_RootX.t.x * 1.5, a.m_RootX.t.y * 1.5, a.m_RootX.t.z * 1.5, 0}));
             EXPECT_NEAR(out.m_DoFArray[5], 1.5 * a.m_DoFArray[5], 1e-5);
             EXPECT_TRUE(Near4(out.m_GoalArray[2].m_X.s,
                               {std::pow(a.m_GoalArray[2].m_X.s.x, 1.5), std::pow(a.m_GoalArray[2].m_X.s.y, 1.5),
                                std::pow(a.m_GoalArray[2].m_X.s.z, 1.5), 1}));
         }},
        {"override bits 1 and 2 at 0.3, then 1 and 1.5",
         [&](HumanPose& out, const HumanPose& before) {
             // Mask bit 0 is the root and bit i + 1 is muscle i, so 0x6 selects muscles 0 and 1
             // and must leave muscle 2 and the root as they were.
             HumanPoseMask mask{{0x6u, 0u}};
             HumanPoseOverrideLayer(&out, &b, 0.3f, mask);
             EXPECT_FLOAT_EQ(before.m_DoFArray[0] + (b.m_DoFArray[0] - before.m_DoFArray[0]) * 0.3f, out.m_DoFArray[0]);
             EXPECT_FLOAT_EQ(before.m_DoFArray[1] + (b.m_DoFArray[1] - before.m_DoFArray[1]) * 0.3f, out.m_DoFArray[1]);
             EXPECT_EQ(before.m_DoFArray[2], out.m_DoFArray[2]);
             EXPECT_EQ(0, memcmp(&out.m_RootX, &before.m_RootX, sizeof(xform)));
             // A weight above 1 acts as 1: at 1.5 the result must be the layer's exact values, not
             // an overshoot.
             for (float w : {1.0f, 1.5f})
             {
                 HumanPose o = before;
                 HumanPoseOverrideLayer(&o, &b, w, HumanPoseMask::Full());
                 EXPECT_EQ(b.m_DoFArray[30], o.m_DoFArray[30]);
                 EXPECT_EQ(0, memcmp(&o.m_GoalArray[1].m_X, &b.m_GoalArray[1].m_X, sizeof(xform)));
                 EXPECT_EQ(0, memcmp(&o.m_RootX, &b.m_RootX, sizeof(xform)));
             }
             HumanPose o = before;
             // A NaN weight must leave the muscles alone; used in the interpolation, it would turn
             // each of them into NaN.
             HumanPoseOverrideLayer(&o, &b, std::nanf(""), HumanPoseMask::Full());
             EXPECT_EQ(0, memcmp(o.m_DoFArray, before.m_DoFArray, sizeof(o.m_DoFArray)));
         }},
        {"override scale sign",
         [&](HumanPose& out, const HumanPose&) {
             HumanPose layer = b;
             out.m_RootX.s = float4(2, 1, 1, 1);
             layer.m_RootX.s = float4(-0.5f, 1, 1, 1);
             HumanPose p = out;
             // Magnitudes blend as powers and the sign comes from the side with the larger weight.
             // At 0.4 the x scale is 2^0.6 * 0.5^0.4, about 1.149, positive like the base; at 0.6
             // it is about -0.871, negative like the layer.
             HumanPoseOverrideLayer(&p, &layer, 0.4f, HumanPoseMask{{1u, 0u}});
             EXPECT_NEAR(p.m_RootX.s.x, std::pow(2.0, 0.6) * std::pow(0.5, 0.4), 1e-5);
             p = out;
             HumanPoseOverrideLayer(&p, &layer, 0.6f, HumanPoseMask{{1u, 0u}});
             EXPECT_NEAR(p.m_RootX.s.x, -std::pow(2.0, 0.4) * std::pow(0.5, 0.6), 1e-5);
             // The rotation: sign-aligned lerp, normalised.
             D4 pq = ToD(out.m_RootX.q), lq = ToD(layer.m_RootX.q);
             double d = pq.x * lq.x + pq.y * lq.y + pq.z * lq.z + pq.w * lq.w;
             // A negative dot product means the quaternions lie in opposite hemispheres, so the
             // layer's is negated first and the blend takes the shorter way round.
             D4 m = Add(pq, Scale(Sub(d < 0 ? Scale(lq, -1) : lq, pq), 0.6));
             double n = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z + m.w * m.w);
             EXPECT_TRUE(Near4(p.m_RootX.q, Scale(m, 1 / n)));
         }},
        {"additive at 1.5",
         [&](HumanPose& out, const HumanPose& before) {
             // Unlike the override weight, this one is not limited to 1. The weighted layer goes
             // on the right of the base transform, so the base rotates and scales the layer's
             // translation.
             HumanPoseAdditiveLayer(&out, &b, 1.5f, HumanPoseMask::Full());
             EXPECT_FLOAT_EQ(before.m_DoFArray[40] + 1.5f * b.m_DoFArray[40], out.m_DoFArray[40]);
             EXPECT_FLOAT_EQ(before.m_RightHandPose.m_DoFArray[19] + 1.5f * b.m_RightHandPose.m_DoFArray[19],
                             out.m_RightHandPose.m_DoFArray[19]);
             EXPECT_TRUE(NearX(out.m_RootX, XMul(ToD(before.m_RootX), DWeight(ToD(b.m_RootX), 1.5)), 2e-4));
             EXPECT_TRUE(NearX(out.m_GoalArray[0].m_X,
                               XMul(ToD(before.m_GoalArray[0].m_X), DWeight(ToD(b.m_GoalArray[0].m_X), 1.5)), 2e-4));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanPose out = MakePose(3);
        const HumanPose before = out;
        c.check(out, before);
        EXPECT_TRUE(SameLookAtAndWeights(out, before));
    }
}
} // namespace
