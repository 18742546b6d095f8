/*
 * Tests the way from muscles to a posed skeleton, and from there to a body root, on a synthetic
 * human that may lack some bones. Globals and BodyRoot recompute in double what the library
 * computes in float. The usual path starts local transforms from the reference pose, applies
 * muscles or twists to them and composes them into global ones for comparison. Global transforms
 * do not follow later changes to the local ones, so the twist test saves them before the operation
 * and computes them again after it.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Motrix/HumanSkeleton.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"
#include "Runtime/Motrix/Tests/SyntheticHuman.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
D4 Scale(const D4& a, double k)
{
    return {a.x * k, a.y * k, a.z * k, a.w * k};
}
D4 Cross(const D4& a, const D4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
}
D4 Unit(const D4& a)
{
    double n = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w);
    return Scale(a, 1 / n);
}

// Globals in double from a local pose.
std::vector<DX> Globals(const SyntheticHuman& h, const std::vector<xform>& local)
{
    std::vector<DX> g(local.size());
    for (size_t i = 0; i < local.size(); ++i)
    {
        // One pass is enough only if each parent is stored before its children, since g[p] is read
        // while g is still being filled. A negative parent id marks a root, whose local transform
        // is already global.
        int32_t p = h.nodes[i].m_ParentId;
        g[i] = p < 0 ? ToD(local[i]) : XMul(g[p], ToD(local[i]));
    }
    return g;
}

// The body root in double: mass-weighted bone centres and the orientation
// from the hips-to-shoulders frame.
DX BodyRoot(const SyntheticHuman& h, const std::vector<DX>& g)
{
    auto P = [&](int b) { return g[h.Node(b)].t; };
    auto has = [&](int b) { return h.Node(b) != -1; };
    auto mid = [&](int a, int b) { return Scale(Add(P(a), P(b)), 0.5); };
    D4 sum{0, 0, 0, 0};
    double total = 0;
    for (int b = 0; b < kHumanBoneCount; ++b)
    {
        // A missing bone adds neither position nor mass, so dividing by total below averages over
        // the bones that are present. Their masses must not add up to zero.
        if (!has(b))
            continue;
        D4 c;
        switch (b)
        {
        case 0: c = Scale(Add(Add(P(1), P(2)), P(7)), 1.0 / 3); break;
        case 1: c = mid(1, 3); break;
        case 2: c = mid(2, 4); break;
        case 3: c = mid(3, 5); break;
        case 4: c = mid(4, 6); break;
        // Without bone 8 the centre leans on joints 13 and 14. The factors 0.1 + 0.45 + 0.45 add
        // up to 1, so it stays a weighted average.
        case 7: c = has(8) ? mid(7, 8) : Add(Scale(P(7), 0.1), Scale(Add(P(13), P(14)), 0.45)); break;
        case 8:
            // Bones 9, 11 and 12 must all be there for the four-way average, because P would index
            // g with -1 for a missing one. Otherwise joints 8, 13 and 14 count a third each.
            c = has(9) && has(11) && has(12) ? Scale(Add(Add(P(8), P(9)), Add(P(11), P(12))), 0.25)
                                             : Scale(Add(Add(P(8), P(13)), P(14)), 1.0 / 3);
            break;
        case 9: c = mid(9, 10); break;
        case 11: c = mid(11, 13); break;
        case 12: c = mid(12, 14); break;
        case 13: c = mid(13, 15); break;
        case 14: c = mid(14, 16); break;
        // Bone 15 is measured from joint 13 and not from its own joint, while bone 16 uses its
        // own. BoneCentresAndMissingBones expects the same left and right difference from
        // HumanBoneCentre, so the two must stay in step.
        case 15: c = mid(13, 17); break;
        case 16: c = mid(16, 18); break;
        default: c = P(b);
        }
        double m = h.human.m_HumanBoneMass[b];
        total += m;
        sum = Add(sum, Scale(c, m));
    }
    D4 right = Unit(Add(Sub(P(2), P(1)), Sub(P(14), P(13))));
    D4 up = Unit(Sub(mid(13, 14), mid(1, 2)));
    // Up is kept as it is and x is rebuilt perpendicular to it, so the hip and shoulder line only
    // sets the turn around up. The axes become the columns of m.
    D4 z = Cross(right, up), x = Cross(up, z);
    double m[3][3] = {{x.x, up.x, z.x}, {x.y, up.y, z.y}, {x.z, up.z, z.z}};
    D4 q;
    // The signs of the diagonal terms pick the branch whose leading component is at least 1, so
    // Unit never divides by a tiny length. The identity takes the first branch and gives (0, 0, 0,
    // 4), which normalises to (0, 0, 0, 1).
    if (m[0][0] >= 0)
        q = m[1][1] + m[2][2] >= 0
                ? D4{m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1], 1 + m[0][0] + m[1][1] + m[2][2]}
                : D4{1 + m[0][0] - m[1][1] - m[2][2], m[1][0] + m[0][1], m[0][2] + m[2][0], m[2][1] - m[1][2]};
    else
        q = m[1][1] - m[2][2] >= 0
                ? D4{m[1][0] + m[0][1], 1 - m[0][0] + m[1][1] - m[2][2], m[2][1] + m[1][2], m[0][2] - m[2][0]}
                : D4{m[0][2] + m[2][0], m[2][1] + m[1][2], 1 - m[0][0] - m[1][1] + m[2][2], m[1][0] - m[0][1]};
    // Multiplying by the conjugate on the right removes the human's stored root rotation: a body
    // whose frame equals it gets the identity.
    q = Unit(QMul(Unit(q), QConj(ToD(h.human.m_RootX.q))));
    D4 t = Scale(sum, 1 / total);
    t.w = 0;
    return {t, q, {1, 1, 1, 1}};
}

// Takes radians. The quaternion holds the half angle, so a half turn gives (1, 0, 0, 0).
D4 DAxisAngleX(double a)
{
    return {std::sin(a / 2), 0, 0, std::cos(a / 2)};
}

// Sets the body muscles only; the hand muscles keep their values.
void RandomMuscles(HumanPose& p, uint32_t seed)
{
    Random random(seed);
    for (float& m : p.m_DoFArray)
        m = random.Range(-0.6f, 0.6f);
}

// Lies off the origin and is turned about y by 2 * atan(0.25), about 28 degrees, so mixing up
// local and global transforms changes the results.
const xform kRootNode(float4(0.3f, 0, 0.2f, 0), normalize(float4(0, 0.25f, 0, 1)), float4(1));

TEST(HumanRetarget, BodyRootMatchesTheReference)
{
    // Without the chest, the spine's centre takes BodyRoot's fallback that leans on the upper
    // arms.
    for (std::vector<int> missing : {std::vector<int>{}, {kChest}, {kNeck, kLeftShoulder}})
    {
        SyntheticHuman h(missing, kRootNode);
        PoseBuffer local(h.nodes.size()), global(h.nodes.size());
        HumanPose pose;
        RandomMuscles(pose, 7);
        SkeletonPoseCopy(&h.referencePose, local.get());
        HumanMusclesToSkeleton(&h.human, &pose, local.get());
        SkeletonPoseComputeGlobal(&h.skeleton, local.get(), global.get());
        DX want = BodyRoot(h, Globals(h, local.x));
        EXPECT_TRUE(NearX(HumanBodyRoot(&h.human, global.get()), want, 2e-4)) << missing.size();
    }
}

TEST(HumanRetarget, ZeroMusclesGiveTheReferencePoseAndPlaceRootAndGoals)
{
    SyntheticHuman h({}, kRootNode);
    PoseBuffer local(h.nodes.size()), global(h.nodes.size());
    Random random(4);
    HumanPose source, destination;
    source.m_RootX = random.Xform();
    for (HumanGoal& g : source.m_GoalArray)
        g.m_X = random.Xform();
    const xform avatar = random.Xform();
    HumanPoseToSkeleton(&h.human, &source, nullptr, avatar, &destination, local.get(), global.get());

    const int hips = h.Node(kHips);
    for (size_t i = 0; i < h.nodes.size(); ++i)
    {
        if (int(i) != hips)
        {
            EXPECT_TRUE(NearX(local.x[i], ToD(h.reference[i]))) << "node " << i;
        }
    }
    std::vector<DX> g = Globals(h, h.reference);
    DX body = BodyRoot(h, g);
    // The hips are expected relative to the body root, which is why the loop above skips them. The
    // body position is subtracted and the body rotation undone: with an unrotated body at height
    // 1.0 and hips at 0.9, the local height is -0.1.
    DX wantHips{QRotate(QConj(body.q), Sub(g[hips].t, body.t)), QMul(QConj(body.q), g[hips].q), g[hips].s};
    EXPECT_TRUE(NearX(local.x[hips], wantHips));

    const double k = h.human.m_Scale;
    // The human's scale multiplies the translation only, before the avatar transform is applied;
    // the rotation and scale of x go into the product unchanged.
    auto place = [&](const xform& x) {
        DX d = ToD(x);
        d.t = Scale(d.t, k);
        d.t.w = 0;
        return XMul(ToD(avatar), d);
    };
    EXPECT_TRUE(NearX(destination.m_RootX, place(source.m_RootX)));
    for (int goal = 0; goal < 4; ++goal)
    {
        DX want = place(source.m_GoalArray[goal].m_X);
        // The offset is added after placing, so the 0.12 is multiplied by the placed goal's x
        // scale but not by k. An x scale of 2 moves the foot back by 0.24.
        if (goal < 2) // feet move back along their own x axis by the foot length
            want.t = Add(want.t, QRotate(want.q, {-0.12 * want.s.x, 0, 0, 0}));
        EXPECT_TRUE(NearX(destination.m_GoalArray[goal].m_X, want, 2e-4)) << "goal " << goal;
    }
}

TEST(HumanRetarget, BoneCentresAndMissingBones)
{
    // The left lower arm's centre comes from the upper-arm joint; the right
    // one from the elbow.
    {
        SyntheticHuman h;
        PoseBuffer global(h.nodes.size());
        SkeletonPoseComputeGlobal(&h.skeleton, &h.referencePose, global.get());
        float4 left = HumanBoneCentre(&h.human, global.get(), kLeftLowerArm);
        float4 right = HumanBoneCentre(&h.human, global.get(), kRightLowerArm);
        // Only the elbow entries move, by 0.2. A centre halfway between elbow and hand therefore
        // rises 0.1, while one taken from the upper arm and the hand stays put.
        global.x[h.Node(kLeftLowerArm)].t = global.x[h.Node(kLeftLowerArm)].t + float4(0, 0.2f, 0, 0);
        global.x[h.Node(kRightLowerArm)].t = global.x[h.Node(kRightLowerArm)].t + float4(0, 0.2f, 0, 0);
        EXPECT_TRUE(Near4(HumanBoneCentre(&h.human, global.get(), kLeftLowerArm), ToD(left), 1e-6));
        EXPECT_TRUE(Near4(HumanBoneCentre(&h.human, global.get(), kRightLowerArm),
                          Add(ToD(right), {0, 0.1, 0, 0}), 1e-6));
    }
    // No chest: its muscles join the spine's; the spine centre leans on the arms.
    {
        SyntheticHuman h({kChest});
        HumanPose pose;
        RandomMuscles(pose, 9);
        HumanPose folded = pose;
        HumanFoldMissingBones(&h.human, &folded);
        // The chest muscles are cleared once added, so their motion is not counted twice.
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(folded.m_DoFArray[i], pose.m_DoFArray[i] + pose.m_DoFArray[3 + i]);
            EXPECT_EQ(0.0f, folded.m_DoFArray[3 + i]);
        }
        EXPECT_FLOAT_EQ(folded.m_DoFArray[6], pose.m_DoFArray[6]); // the neck is there
        PoseBuffer global(h.nodes.size());
        SkeletonPoseComputeGlobal(&h.skeleton, &h.referencePose, global.get());
        std::vector<DX> g = Globals(h, h.reference);
        D4 want = Add(Scale(g[h.Node(kSpine)].t, 0.1),
                      Scale(Add(g[h.Node(kLeftUpperArm)].t, g[h.Node(kRightUpperArm)].t), 0.45));
        EXPECT_TRUE(Near4(HumanBoneCentre(&h.human, global.get(), kSpine), want, 1e-5));
    }
    // No left shoulder: the upper arm takes a share, not all.
    {
        SyntheticHuman h({kLeftShoulder});
        HumanPose pose;
        // Muscle 36 goes from 0.5 to 0.65 and muscle 37 from 0 to 0.28125, so each gains only part
        // of the shoulder's 1.0, whereas the chest above hands over its full value.
        pose.m_DoFArray[34] = pose.m_DoFArray[35] = 1.0f;
        pose.m_DoFArray[36] = 0.5f;
        pose.m_DoFArray[43] = pose.m_DoFArray[44] = 1.0f;
        HumanFoldMissingBones(&h.human, &pose);
        EXPECT_FLOAT_EQ(0.65f, pose.m_DoFArray[36]);
        EXPECT_FLOAT_EQ(0.28125f, pose.m_DoFArray[37]);
        EXPECT_EQ(0.0f, pose.m_DoFArray[34]);
        EXPECT_EQ(0.0f, pose.m_DoFArray[35]);
        EXPECT_EQ(1.0f, pose.m_DoFArray[43]); // the right shoulder is there
    }
}

TEST(HumanRetarget, TwistSplitHandsTheTwistOn)
{
    SyntheticHuman h;
    PoseBuffer local(h.nodes.size()), scratch(h.nodes.size()), before(h.nodes.size());
    SkeletonPoseCopy(&h.referencePose, local.get());
    const double twist = -44.44 * M_PI / 180.0;
    const int arm = h.Node(kLeftLowerArm), hand = h.Node(kLeftHand);
    local.x[arm].q = quatAxisAngle(float4(1, 0, 0, 0), float(twist));
    local.x[hand].q = normalize(float4(0.1f, 0.2f, -0.1f, 1));
    // Has to be saved here, because the split rewrites the local pose in place.
    SkeletonPoseComputeGlobal(&h.skeleton, local.get(), before.get());
    const float4 factor(0.25f);
    HumanTwistSplit(&h.human, local.get(), scratch.get(), kLeftLowerArm, kLeftHand, &factor);
    // A quarter stays in the arm, -11.11 degrees. Both parts turn about x, so -11.11 followed by
    // -33.33 is again -44.44, and the hand keeps its global rotation if the rest goes on the left
    // of its local one.
    EXPECT_TRUE(NearQ(local.x[arm].q, DAxisAngleX(twist * 0.25)));
    // The hand took the rest: its local rotation gained -33.33 degrees first.
    EXPECT_TRUE(NearQ(local.x[hand].q, QMul(DAxisAngleX(twist * 0.75), ToD(normalize(float4(0.1f, 0.2f, -0.1f, 1))))));
    std::vector<DX> after = Globals(h, local.x);
    EXPECT_TRUE(NearQ(before.x[hand].q, after[hand].q));

    // The eight segments in turn keep every end's global rotation.
    HumanPose pose;
    RandomMuscles(pose, 12);
    SkeletonPoseCopy(&h.referencePose, local.get());
    HumanMusclesToSkeleton(&h.human, &pose, local.get());
    SkeletonPoseComputeGlobal(&h.skeleton, local.get(), before.get());
    HumanApplyTwistFactors(&h.human, local.get(), scratch.get());
    after = Globals(h, local.x);
    for (int b : {kLeftHand, kRightHand, kLeftFoot, kRightFoot})
        EXPECT_TRUE(NearQ(before.x[h.Node(b)].q, after[h.Node(b)].q, 2e-4)) << b;
    float4 v;
    SkeletonGetDoF(v, &h.skeleton, local.get(), h.Node(kRightUpperLeg));
    // Only the twist about x is shared out: the upper leg keeps 0.6 of it, so a muscle of 0.5
    // reads back as 0.3. The y and z values must come back whole. The muscle slots run z, y, x,
    // hence 26 for z.
    EXPECT_NEAR(v.x, 0.6 * pose.m_DoFArray[28], 1e-3);
    EXPECT_NEAR(v.y, pose.m_DoFArray[27], 1e-3);
    EXPECT_NEAR(v.z, pose.m_DoFArray[26], 1e-3);
}

TEST(HumanRetarget, SecondPoseDrivesTheLimbsNotTheHips)
{
    SyntheticHuman h({}, kRootNode);
    const size_t n = h.nodes.size();
    PoseBuffer both(n), fromSource(n), fromSecond(n), global(n);
    HumanPose source, second, d;
    RandomMuscles(source, 1);
    RandomMuscles(second, 2);
    HumanPoseToSkeleton(&h.human, &source, &second, xformIdentity(), &d, both.get(), global.get());
    HumanPoseToSkeleton(&h.human, &source, nullptr, xformIdentity(), &d, fromSource.get(), global.get());
    HumanPoseToSkeleton(&h.human, &second, nullptr, xformIdentity(), &d, fromSecond.get(), global.get());
    const int hips = h.Node(kHips);
    EXPECT_TRUE(NearX(both.x[hips], ToD(fromSource.x[hips]), 1e-6));
    // Gives the check above its meaning: if both poses put the hips in the same place, it could
    // not tell which of them was used.
    EXPECT_FALSE(NearX(both.x[hips], ToD(fromSecond.x[hips]), 1e-3));
    for (size_t i = 0; i < n; ++i)
    {
        // Every node but the hips must follow the second pose, the spine as much as the arms and
        // legs.
        if (int(i) != hips)
        {
            EXPECT_TRUE(NearX(both.x[i], ToD(fromSecond.x[i]), 1e-6)) << "node " << i;
        }
    }
}
} // namespace
