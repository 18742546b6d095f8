/*
 * Checks joint axes and limb solving on skeletons of one to four nodes against double-precision
 * results. Each case builds a Rig, whose skeleton and pose point into the Rig's own vectors, calls
 * a skeleton function on it and reads the outcome from the local pose, often through
 * SkeletonGetDoF. The axis tests go from values to rotations, back again, and through
 * SkeletonSwingTowards. The limb tests stretch a limb or solve it towards a target; Limb adds a
 * global pose, which is computed from the local one before the solver gets both.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/Motrix/JointAxes.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
// The limits apply to x, y and z alike and the signs are +1, so with the default limits of -1 and
// 1 a value is its own angle in radians: 0.3 turns the joint by 0.3.
JointAxes MakeAxes(uint32_t kind, float mn = -1.0f, float mx = 1.0f, float4 pre = quatIdentity(),
                   float4 post = quatIdentity())
{
    JointAxes a{};
    a.m_PreQ = pre;
    a.m_PostQ = post;
    a.m_Sgn = float4(1, 1, 1, 1);
    a.m_Min = float4(mn, mn, mn, 0);
    a.m_Max = float4(mx, mx, mx, 0);
    a.m_Length = 1.0f;
    a.m_Type = kind;
    return a;
}

// A skeleton over its own nodes and axes, with a local pose.
struct Rig
{
    std::vector<SkeletonNode> nodes;
    std::vector<JointAxes> axes;
    std::vector<xform> x;
    Skeleton skeleton{};
    SkeletonPose pose{};

    // The pointers are taken once the vectors have their final size; growing one later would leave
    // them dangling. In a node the first number is the parent index and the second the index into
    // axes, with -1 for none.
    Rig(std::vector<SkeletonNode> n, std::vector<JointAxes> a) : nodes(std::move(n)), axes(std::move(a))
    {
        x.assign(nodes.size(), xformIdentity());
        skeleton.m_Count = uint32_t(nodes.size());
        skeleton.m_Node = nodes.data();
        skeleton.m_AxesCount = uint32_t(axes.size());
        skeleton.m_AxesArray = axes.data();
        pose.m_Count = uint32_t(x.size());
        pose.m_X = x.data();
    }
    // A copied skeleton and pose would still point into the vectors of the rig they came from.
    Rig(const Rig&) = delete;
};

// The axis must have unit length, or the result is not a unit quaternion.
D4 DAxisAngle(double x, double y, double z, double angle)
{
    double s = std::sin(angle / 2);
    return {x * s, y * s, z * s, std::cos(angle / 2)};
}
// Turns half-angle tangents with w = 1 into a unit quaternion. There is no guard for a zero
// length, so q must not be all zero.
D4 DNormalise(const D4& q)
{
    double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

TEST(JointAxes, KindsCombineTheAnglesAsDocumented)
{
    // Half of 0.4 and half of 0.5: a swing is built from the tangents of the half angles about y
    // and z.
    const double ty = std::tan(0.2), tz = std::tan(0.25);
    const D4 T = DAxisAngle(1, 0, 0, 0.3), S = DNormalise({0, ty, tz, 1});
    struct Case
    {
        // Kind 7 expects all three half-angle tangents in one quaternion, so x uses tan(0.15)
        // instead of a separate twist.
        uint32_t kind;
        D4 expected;
    } cases[] = {
        {kJointSwingAfterTwist, QMul(S, T)},
        {kJointTwistAfterSwing, QMul(T, S)},
        {kJointEuler, QMul(DAxisAngle(0, 0, 1, 0.5), QMul(DAxisAngle(0, 1, 0, 0.4), DAxisAngle(1, 0, 0, 0.3)))},
        {7, DNormalise({std::tan(0.15), ty, tz, 1})},
    };
    for (const Case& c : cases)
    {
        Rig rig({{-1, 0}}, {MakeAxes(c.kind)});
        SkeletonSetDoF(&rig.skeleton, &rig.pose, float4(0.3f, 0.4f, 0.5f, 0), 0);
        EXPECT_TRUE(NearQ(rig.x[0].q, c.expected)) << "kind " << c.kind;
    }
    // The worked values.
    EXPECT_TRUE(Near4(float4(float(QMul(S, T).x), float(QMul(S, T).y), float(QMul(S, T).z), float(QMul(S, T).w)),
                      {0.1421, 0.2268, 0.2112, 0.9401}, 1e-3));
    // Swapping the order only flips the sign of the cross terms: y is 0.1906 plus 0.0363 for S T
    // and minus it for T S, z is 0.2400 minus and then plus 0.0288. x and w agree, so y and z
    // alone tell the two kinds apart.
    EXPECT_TRUE(Near4(float4(float(QMul(T, S).x), float(QMul(T, S).y), float(QMul(T, S).z), float(QMul(T, S).w)),
                      {0.1421, 0.1543, 0.2688, 0.9401}, 1e-3));
}

TEST(JointAxes, FramesLimitsSignsAndSaturation)
{
    Random random(5);
    // Pre- and post-rotations wrap the joint rotation.
    {
        // Random frames that differ from each other show a swapped order or a missing conjugate:
        // the expected rotation is pre, then the twist, then the conjugate of post, multiplied in
        // that order.
        float4 pre = random.UnitQuat(), post = random.UnitQuat();
        Rig rig({{-1, 0}}, {MakeAxes(kJointSwingAfterTwist, -1, 1, pre, post)});
        SkeletonSetDoF(&rig.skeleton, &rig.pose, float4(0.3f, 0, 0, 0), 0);
        EXPECT_TRUE(NearQ(rig.x[0].q, QMul(ToD(pre), QMul(DAxisAngle(1, 0, 0, 0.3), QConj(ToD(post))))));
    }
    struct Case
    {
        // The sign of the value picks the limit, and the joint's sign is applied to the angle
        // afterwards. With limits -0.5 and 2, the value -0.5 gives -0.5 * 0.5 = -0.25 and 0.5
        // gives 0.5 * 2 = 1; a sign of -1 negates both.
        float value, sign, angle;
    } cases[] = {{-0.5f, 1, -0.25f}, {0.5f, 1, 1.0f}, {0.5f, -1, -1.0f}, {-0.5f, -1, 0.25f}};
    for (const Case& c : cases)
    {
        JointAxes axes = MakeAxes(kJointSwingAfterTwist, -0.5f, 2.0f);
        axes.m_Sgn.x = c.sign;
        Rig rig({{-1, 0}}, {axes});
        SkeletonSetDoF(&rig.skeleton, &rig.pose, float4(c.value, 0, 0, 0), 0);
        // The frames are identities and only x is set, so the rotation is purely about x and its
        // angle is twice atan2(x, w).
        EXPECT_TRUE(Near("angle", 2 * std::atan2(double(rig.x[0].q.x), double(rig.x[0].q.w)), c.angle));
        float4 back;
        SkeletonGetDoF(back, &rig.skeleton, &rig.pose, 0);
        EXPECT_TRUE(Near4(back, {c.value, 0, 0, 0}));
    }
    // An angle of 4 radians without saturation would give about (0.909, 0, 0, -0.416). Stopping at
    // half a turn gives an x of 1 or -1, which NearQ treats as the same rotation.
    for (float v : {4.0f, -4.0f})
    {
        Rig rig({{-1, 0}}, {MakeAxes(kJointSwingAfterTwist)});
        SkeletonSetDoF(&rig.skeleton, &rig.pose, float4(v, 0, 0, 0), 0);
        EXPECT_TRUE(NearQ(rig.x[0].q, {1, 0, 0, 0}, 1e-3)) << v;
    }
}

TEST(JointAxes, NodeWithoutAxesNeverReadsThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    JointAxes poison;
    memset(&poison, 0xFF, sizeof(poison));
    // Any arithmetic with these limits or signs would spread NaN into the result, and the
    // comparisons below reject NaN.
    poison.m_Min = poison.m_Max = poison.m_Sgn = float4(nan);
    Rig rig({{-1, -1}}, {poison});
    SkeletonSetDoF(&rig.skeleton, &rig.pose, float4(0.3f, 0.4f, 0.5f, 0), 0);
    // Without axes the values are taken directly as half-angle tangents, so 0.3 ends up as x / w =
    // 0.3 and not as an angle of 0.3 radians.
    EXPECT_TRUE(Near4(rig.x[0].q, DNormalise({0.3, 0.4, 0.5, 1})));
    float4 back;
    SkeletonGetDoF(back, &rig.skeleton, &rig.pose, 0);
    EXPECT_TRUE(Near4(back, {0.3, 0.4, 0.5, 0}));
    float4 q = rig.x[0].q;
    SkeletonSwingTowards(&rig.skeleton, quatIdentity(), q, 0);
    // Compared bit for bit: without axes the rotation must be left alone, not merely recomputed to
    // nearly the same value.
    EXPECT_EQ(0, memcmp(&q, &rig.x[0].q, sizeof(q)));
}

TEST(JointAxes, ValuesRoundTripThroughRotations)
{
    Random random(11);
    for (uint32_t kind : {1u, 2u, 0u})
        for (int i = 0; i < 50; ++i)
        {
            // The limits stay away from 0, where a value could not be recovered, and within 1.5,
            // so with values up to 1 every angle stays under a quarter turn.
            JointAxes axes = MakeAxes(kind, random.Range(-1.5f, -0.2f), random.Range(0.2f, 1.5f), random.UnitQuat(),
                                      random.UnitQuat());
            // y gets its own minimum and z its own maximum, so mixing up the lanes shows.
            axes.m_Min.y = random.Range(-1.5f, -0.2f);
            axes.m_Max.z = random.Range(0.2f, 1.5f);
            axes.m_Sgn = float4(random.Range(-1, 1) < 0 ? -1.0f : 1.0f, random.Range(-1, 1) < 0 ? -1.0f : 1.0f,
                                random.Range(-1, 1) < 0 ? -1.0f : 1.0f, 1);
            Rig rig({{-1, 0}}, {axes});
            float4 v(random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1), 0);
            SkeletonSetDoF(&rig.skeleton, &rig.pose, v, 0);
            float4 back;
            SkeletonGetDoF(back, &rig.skeleton, &rig.pose, 0);
            // Reading back divides the angle by the limit, so a limit of 0.2 enlarges a rounding
            // error five times; hence the wider tolerance.
            ASSERT_TRUE(Near4(back, ToD(v), 2e-3)) << "kind " << kind << " case " << i;
        }
}

TEST(JointAxes, ZeroLimitsGiveFiniteValues)
{
    // Min 0 on every axis: a negative angle and the zero angle must give 0.
    JointAxes axes = MakeAxes(kJointSwingAfterTwist, 0.0f, 1.0f);
    axes.m_Max.z = 0.0f;
    Rig rig({{-1, 0}}, {axes});
    // The twist of -0.3 meets the minimum of 0 on x and the swing of 0.4 the maximum of 0 on z.
    // Plain division by these limits would give infinities, and 0 / 0 at the identity below would
    // give NaN.
    rig.x[0].q = quatMul(quatAxisAngle(float4(0, 0, 1, 0), 0.4f), quatAxisAngle(float4(1, 0, 0, 0), -0.3f));
    float4 v;
    SkeletonGetDoF(v, &rig.skeleton, &rig.pose, 0);
    EXPECT_TRUE(Near4(v, {0, 0, 0, 0}));
    rig.x[0].q = quatIdentity();
    SkeletonGetDoF(v, &rig.skeleton, &rig.pose, 0);
    EXPECT_TRUE(Near4(v, {0, 0, 0, 0}));
}

TEST(JointAxes, SwingTowardsKeepsTheTwist)
{
    Random random(3);
    for (int i = 0; i < 20; ++i)
    {
        float4 post = random.UnitQuat();
        Rig rig({{-1, 0}}, {MakeAxes(kJointSwingAfterTwist, -1, 1, random.UnitQuat(), post)});
        // q keeps the starting rotation for the comparison below, because the call changes q1 in
        // place.
        float4 q = random.UnitQuat(), a = random.UnitQuat(), q1 = q;
        SkeletonSwingTowards(&rig.skeleton, a, q1, 0);
        // The bone (joint x axis) points as under a ...
        D4 bone = QRotate(QMul(ToD(q1), ToD(post)), {1, 0, 0, 0});
        D4 want = QRotate(QMul(ToD(a), ToD(post)), {1, 0, 0, 0});
        EXPECT_TRUE(Near4(float4(float(bone.x), float(bone.y), float(bone.z), 0), want, 1e-3));
        // ... and the change in the joint frame has no twist.
        D4 change = QMul(QConj(ToD(post)), QMul(QConj(ToD(q)), QMul(ToD(q1), ToD(post))));
        EXPECT_NEAR(change.x, 0.0, 1e-3);
    }
}

TEST(LimbSolving, StretchGrowsTheLimbNearItsReach)
{
    struct Case
    {
        // The two bones of length 1 reach 2. A target at 1.95 already stretches them a little, 2.5
        // uses up the whole allowance of 0.1, and 1.5 changes nothing.
        float distance, factor;
    } cases[] = {{1.95f, 1.0140625f}, {2.5f, 1.1f}, {1.5f, 1.0f}};
    for (const Case& c : cases)
    {
        Rig rig({{-1, -1}, {0, -1}, {1, -1}}, {});
        rig.x[1].t = float4(1, 0, 0, 0);
        rig.x[2].t = float4(0, 1, 0, 0);
        // The global pose is written by hand and must agree with the local translations above: (1,
        // 0, 0), then (0, 1, 0) further on.
        std::vector<xform> g = {xformIdentity(), xform(float4(1, 0, 0, 0), quatIdentity(), float4(1)),
                                xform(float4(1, 1, 0, 0), quatIdentity(), float4(1))};
        SkeletonPose global{};
        global.m_Count = uint32_t(g.size());
        global.m_X = g.data();
        SkeletonStretchLimb(&rig.skeleton, 0, 1, 2, float4(0, c.distance, 0, 0), float4(0.1f), &rig.pose, &global);
        EXPECT_TRUE(Near4(rig.x[1].t, {c.factor, 0, 0, 0})) << c.distance;
        EXPECT_TRUE(Near4(rig.x[2].t, {0, c.factor, 0, 0})) << c.distance;
    }
}

// Root 0, upper 1, middle 2 (axes), end 3.
struct Limb : Rig
{
    std::vector<xform> g;
    SkeletonPose global{};
    // The bones are 1.0 and 0.8 long, so the end can be between 0.2 and 1.8 from the upper joint.
    // The moved and tilted root makes local and global space differ, so confusing them shows.
    Limb(float4 bend) : Rig({{-1, -1}, {0, -1}, {1, 0}, {2, -1}}, {MakeAxes(kJointSwingAfterTwist, -2, 2)})
    {
        x[0] = xform(float4(0.2f, 1.0f, -0.3f, 0), normalize(float4(0.1f, 0.2f, 0.0f, 1)), float4(1));
        x[1].t = float4(0.1f, 0, 0, 0);
        x[1].q = normalize(float4(0.0f, 0.1f, 0.3f, 1));
        x[2].t = float4(1.0f, 0, 0, 0);
        x[2].q = bend;
        x[3].t = float4(0.8f, 0, 0, 0);
        g.assign(4, xformIdentity());
        global.m_Count = 4;
        global.m_X = g.data();
        SkeletonPoseComputeGlobal(&skeleton, &pose, &global);
    }
    // Chains the local transforms again in double precision, so a solution written only to the
    // global pose would not pass.
    D4 EndFromLocal()
    {
        DX w = ToD(x[0]);
        for (int i = 1; i < 4; ++i)
            w = XMul(w, ToD(x[i]));
        return w.t;
    }
    D4 UpperPosition() { return XMul(ToD(x[0]), ToD(x[1])).t; }
};

double Distance(const D4& a, const D4& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST(LimbSolving, TwoBoneSolverReachesAimsAndRestores)
{
    Random random(21);
    const float4 bend = normalize(float4(0.05f, 0.1f, 0.4f, 1));
    for (int i = 0; i < 40; ++i)
    {
        Limb limb(bend);
        D4 a = limb.UpperPosition();
        float4 dir = normalize(float4(random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1), 0));
        // Within the 0.2 to 1.8 that the bones can span, so each target can be reached exactly.
        float reach = random.Range(0.4f, 1.75f);
        float4 target(float(a.x) + dir.x * reach, float(a.y) + dir.y * reach, float(a.z) + dir.z * reach, 0);
        SkeletonSolveLimbIK(&limb.skeleton, 1, 2, 3, target, 1.0f, &limb.pose, &limb.global);
        ASSERT_LT(Distance(limb.EndFromLocal(), ToD(target)), 1e-4) << "case " << i;
    }
    // Out of reach: straightened and pointing at the target.
    {
        Limb limb(bend);
        D4 a = limb.UpperPosition();
        // About 3.2 away from the upper joint, well past the reach of 1.8.
        float4 target(float(a.x) + 3.0f, float(a.y) + 1.0f, float(a.z) - 0.5f, 0);
        SkeletonSolveLimbIK(&limb.skeleton, 1, 2, 3, target, 1.0f, &limb.pose, &limb.global);
        D4 e = limb.EndFromLocal();
        EXPECT_NEAR(Distance(e, a), 1.8, 2e-3);
        D4 want = Sub(ToD(target), a), got = Sub(e, a);
        double cosine = (want.x * got.x + want.y * got.y + want.z * got.z) / (Distance(ToD(target), a) * 1.8);
        EXPECT_GT(cosine, 0.99999);
    }
    // Weight 0 gives back both rotations, the pre-bend undone.
    {
        Limb limb(bend);
        float4 qa = limb.x[1].q, qb = limb.x[2].q;
        SkeletonSolveLimbIK(&limb.skeleton, 1, 2, 3, float4(0.5f, 0.5f, 0.5f, 0), 0.0f, &limb.pose, &limb.global);
        EXPECT_TRUE(NearQ(limb.x[1].q, ToD(qa)));
        EXPECT_TRUE(NearQ(limb.x[2].q, ToD(qb)));
    }
    // A straight limb has no bend plane: it stays finite and is aimed.
    {
        Limb limb(quatIdentity());
        D4 a = limb.UpperPosition();
        float4 target(float(a.x), float(a.y) + 1.0f, float(a.z), 0);
        SkeletonSolveLimbIK(&limb.skeleton, 1, 2, 3, target, 1.0f, &limb.pose, &limb.global);
        for (int n = 1; n <= 2; ++n)
            for (int k = 0; k < 4; ++k)
                EXPECT_TRUE(std::isfinite(limb.x[n].q[k]));
        // Only the direction is checked here, not the distance to the target.
        D4 got = Sub(limb.EndFromLocal(), a);
        EXPECT_GT(got.y / Distance(limb.EndFromLocal(), a), 0.9999);
    }
}
} // namespace
