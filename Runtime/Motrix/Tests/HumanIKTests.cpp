#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Motrix/HumanIK.h"
#include "Runtime/Motrix/JointAxes.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"
#include "Runtime/Motrix/Tests/SyntheticHuman.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
// The synthetic human's reference pose with its globals, and a scratch pose.
struct IKScene
{
    SyntheticHuman h;
    PoseBuffer local, global, scratch;
    HumanPose pose;

    explicit IKScene(std::vector<int> missing = {})
        : h(std::move(missing)), local(h.reference.size()), global(h.reference.size()), scratch(h.reference.size())
    {
        local.x = h.reference;
        // A bent, turned body so that no solve starts from a degenerate pose.
        Turn(kSpine, float4(0.1f, 0.0f, 0.05f, 1.0f));
        Turn(kLeftLowerArm, float4(0.0f, 0.0f, 0.35f, 1.0f));
        Turn(kRightLowerArm, float4(0.0f, 0.0f, -0.35f, 1.0f));
        Turn(kLeftLowerLeg, float4(0.3f, 0.0f, 0.0f, 1.0f));
        Update();
    }
    void Turn(int bone, const float4& q)
    {
        if (h.Node(bone) != -1)
            local.x[uint32_t(h.Node(bone))].q = scalar::normalize(q);
    }
    void Update() { SkeletonPoseComputeGlobal(&h.skeleton, local.get(), global.get()); }
    void Solve() { HumanSolveIK(&h.human, &pose, local.get(), global.get(), scratch.get()); }
    const xform& G(int bone) const { return global.x[uint32_t(h.Node(bone))]; }
};

float4 Frame(const IKScene& s, int bone)
{
    return quatMul(s.G(bone).q, s.h.axes[uint32_t(s.h.nodes[uint32_t(s.h.Node(bone))].m_AxesId)].m_PostQ);
}

double Angle(const float4& a, const float4& b)
{
    double d = (double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z) /
               (std::sqrt(double(dot(a, a))) * std::sqrt(double(dot(b, b))));
    return std::acos(std::clamp(d, -1.0, 1.0));
}

// The look-at sequence spelled out bone by bone, as reference.
void ReferenceLookAt(IKScene& s, const float4& target, const float4& w)
{
    const Skeleton* sk = &s.h.skeleton;
    const int32_t spine = s.h.Node(kSpine);
    auto step = [&](int bone, const float4& origin, const float4& frame, const float4& axis, float weight,
                    int chainBone) {
        const int32_t node = s.h.Node(bone);
        float4 out;
        LookAtRotation(out, s.global.x[uint32_t(node)], origin, frame, axis, target, float4(weight));
        s.global.x[uint32_t(node)].q = quatMul(out, s.global.x[uint32_t(node)].q);
        SkeletonPoseComputeLocalQ(sk, s.global.get(), s.local.get(), node, node);
        SkeletonPoseComputeGlobal(sk, s.local.get(), s.global.get(), s.h.Node(chainBone), spine);
    };
    auto head = [&](int bone, float weight) {
        step(bone, s.G(kHead).t, Frame(s, kHead), float4(0, 1, 0, 0), weight, kHead);
    };
    const bool chest = s.h.Node(kChest) != -1, neck = s.h.Node(kNeck) != -1;
    head(kSpine, chest ? 0.5f * w.y : w.y);
    if (chest)
        head(kChest, w.y);
    if (neck)
        head(kNeck, 0.5f * w.z);
    for (int i = 0; i < 3; ++i)
        head(kHead, w.z * w.z);
    for (int eye : {kLeftEye, kRightEye})
    {
        SkeletonPoseComputeGlobal(sk, s.local.get(), s.global.get(), s.h.Node(eye), spine);
        step(eye, s.G(eye).t, Frame(s, eye), float4(-1, 0, 0, 0), w.w, eye);
    }
}
} // namespace

TEST(HumanIK, NoWeightsChangeNothing)
{
    IKScene s;
    s.pose.m_LookAtPosition = float4(1, 2, 3, 0);
    s.pose.m_LookAtWeight = float4(0.0f, 1.0f, 1.0f, 1.0f); // weight x 0 disables the look-at
    for (HumanGoal& g : s.pose.m_GoalArray)
        g.m_X.t = float4(0.3f, 0.2f, 0.1f, 0.0f);
    const std::vector<xform> local = s.local.x, global = s.global.x;
    s.Solve();
    EXPECT_EQ(0, memcmp(local.data(), s.local.x.data(), local.size() * sizeof(xform)));
    EXPECT_EQ(0, memcmp(global.data(), s.global.x.data(), global.size() * sizeof(xform)));
}

TEST(HumanIK, LookAtTurnsEachBoneByItsWeight)
{
    // Spine 0.4, chest 0.8, neck 0.3, the head three times 0.36, eyes 0.4;
    // without a chest the spine takes the body weight, without a neck the
    // head still turns.
    const std::vector<std::vector<int>> characters = {{}, {kChest}, {kNeck}};
    for (const std::vector<int>& missing : characters)
    {
        IKScene s(missing), reference(missing);
        const float4 weights(0.5f, 0.8f, 0.6f, 0.4f);
        // Within the 90-degree limit about the head's forward (down) direction.
        const float4 target = s.G(kHead).t + float4(0.3f, -1.0f, 0.5f, 0.0f);
        s.pose.m_LookAtPosition = target;
        s.pose.m_LookAtWeight = weights;
        s.Solve();
        ReferenceLookAt(reference, target, weights);
        for (uint32_t i = 0; i < s.local.x.size(); ++i)
            EXPECT_TRUE(NearQ(s.local.x[i].q, ToD(reference.local.x[i].q), 2e-5)) << i << " missing " << missing.size();
        const uint32_t head = uint32_t(s.h.Node(kHead));
        EXPECT_FALSE(NearQ(s.local.x[head].q, ToD(s.h.reference[head].q), 1e-3)); // the head did turn
    }
}

TEST(HumanIK, LookAtLimitAndTargetsBehind)
{
    // Without a right eye the look-at origin is the head; the left eye then
    // gazes (its +x) straight at the limited target D.
    struct Case
    {
        double offAxisDegrees;
        float weightX;
        double expectedDegrees, expectedDistance; // of D from the origin
    } cases[] = {{77.6, 0.5f, 77.6, 1.07}, {77.6, 0.9f, 45.5, 1.47}, {180.0, 0.3f, 0.0, 1.07}};
    for (const Case& c : cases)
    {
        IKScene s({kRightEye});
        const float4 origin = s.G(kHead).t;
        const float4 forward = quatMulVec(Frame(s, kHead), float4(0, -1, 0, 0));
        const float4 side = scalar::normalize(scalar::cross(forward, float4(1, 0, 0, 0)));
        const double a = c.offAxisDegrees * M_PI / 180.0;
        const float4 target = origin + (forward * float(std::cos(a)) + side * float(std::sin(a))) * 1.07f;
        s.pose.m_LookAtPosition = target;
        s.pose.m_LookAtWeight = float4(c.weightX, 0.0f, 0.0f, 1.0f);

        // D in double precision from the limit rule.
        const double qw = std::cos(a / 2), qx = std::sin(a / 2); // about forward x side
        const double limit = std::cos((1.0 - c.weightX) * M_PI / 2);
        double w = qw, v = qx;
        if (limit > qw)
        {
            const double r = (limit - qw) / limit;
            v = qx * (1 - r);
            w = limit + r * (1 - limit);
        }
        // R(q, L f) with f down and q about -x: components along f and along +z.
        const double along = 2 * (w * w - 0.5) * 1.07, across = 2 * w * v * 1.07;
        EXPECT_NEAR(c.expectedDistance, std::hypot(along, across), 0.01);
        EXPECT_NEAR(c.expectedDegrees, std::atan2(across, along) * 180.0 / M_PI, 0.1);
        const float4 d = origin + forward * float(along) + side * float(across);

        s.Solve();
        const float4 gaze = quatMulVec(Frame(s, kLeftEye), float4(1, 0, 0, 0));
        EXPECT_LT(Angle(gaze, d - s.G(kLeftEye).t), 1e-3) << c.offAxisDegrees << " " << c.weightX;
    }
}

TEST(HumanIK, LimbReachWithStretch)
{
    // m_WeightT 0.5: the stretch aims at the midpoint with half the arm stretch.
    IKScene s, reference;
    const float4 goal = s.G(kLeftHand).t + float4(-0.6f, 0.2f, 0.1f, 0.0f); // beyond reach
    s.pose.m_GoalArray[kLeftHandGoal].m_X.t = goal;
    s.pose.m_GoalArray[kLeftHandGoal].m_WeightT = 0.5f;
    s.Solve();
    {
        const Skeleton* sk = &reference.h.skeleton;
        const int32_t upper = reference.h.Node(kLeftUpperArm), middle = reference.h.Node(kLeftLowerArm),
                      end = reference.h.Node(kLeftHand);
        SkeletonPoseComputeGlobal(sk, reference.local.get(), reference.global.get(), end, reference.h.Node(kHips));
        const float4 hand = reference.global.x[uint32_t(end)].t;
        SkeletonStretchLimb(sk, upper, middle, end, hand + (goal - hand) * 0.5f, float4(0.5f * 0.05f),
                            reference.local.get(), reference.global.get());
        SkeletonPoseComputeGlobal(sk, reference.local.get(), reference.global.get(), end, upper);
        SkeletonSolveLimbIK(sk, upper, middle, end, goal, 0.5f, reference.local.get(), reference.global.get());
    }
    EXPECT_EQ(0, memcmp(reference.local.x.data(), s.local.x.data(), s.local.x.size() * sizeof(xform)));
    // The limb was lengthened.
    const float4 hand = s.local.x[uint32_t(s.h.Node(kLeftHand))].t;
    EXPECT_GT(std::sqrt(dot(hand, hand)), 0.2501f);
}

TEST(HumanIK, GoalsReachAndRotate)
{
    IKScene s;
    // A reachable point near the bent arm's hand.
    const float4 goal = s.G(kRightHand).t + float4(-0.05f, -0.08f, 0.06f, 0.0f);
    const float4 rotation = scalar::normalize(float4(0.3f, -0.2f, 0.4f, 0.8f));
    HumanGoal& hand = s.pose.m_GoalArray[kRightHandGoal];
    hand.m_X = xform(goal, rotation, float4(1));
    hand.m_WeightT = 1.0f;
    hand.m_WeightR = 1.5f; // acts as 1
    s.Solve();
    s.Update();
    EXPECT_TRUE(Near4(s.G(kRightHand).t, ToD(goal)));
    EXPECT_TRUE(NearQ(Frame(s, kRightHand), ToD(rotation), 1e-5));
    // The middle bone carries the twist: none is left on the hand.
    float4 dof;
    SkeletonGetDoF(dof, &s.h.skeleton, s.local.get(), s.h.Node(kRightHand));
    EXPECT_NEAR(0.0f, dof.x, 1e-5);

    // Half the rotation weight: the normalised midway blend of the frames.
    IKScene half;
    const float4 before = Frame(half, kLeftFoot);
    HumanGoal& foot = half.pose.m_GoalArray[kLeftFootGoal];
    foot.m_X.q = rotation;
    foot.m_WeightR = 0.5f;
    half.Solve();
    half.Update();
    const float4 aligned = dot(before, rotation) < 0.0f ? -before : before;
    EXPECT_TRUE(NearQ(Frame(half, kLeftFoot), ToD(scalar::normalize((aligned + rotation) * 0.5f)), 1e-5));
}

TEST(HumanIK, MovingTheTwistKeepsTheEndBone)
{
    IKScene s;
    const int32_t middle = s.h.Node(kLeftLowerArm), end = s.h.Node(kLeftHand);
    s.local.x[uint32_t(end)].q = scalar::normalize(float4(0.4f, 0.1f, -0.2f, 1.0f));
    s.Update();
    const float4 endGlobal = s.G(kLeftHand).q;
    float4 before, after, middleBefore, middleAfter;
    SkeletonGetDoF(before, &s.h.skeleton, s.local.get(), end);
    SkeletonGetDoF(middleBefore, &s.h.skeleton, s.local.get(), middle);
    HumanMoveTwistToParent(&s.h.human, s.local.get(), s.scratch.get(), kLeftLowerArm, kLeftHand);
    s.Update();
    SkeletonGetDoF(after, &s.h.skeleton, s.local.get(), end);
    SkeletonGetDoF(middleAfter, &s.h.skeleton, s.local.get(), middle);
    EXPECT_TRUE(NearQ(s.G(kLeftHand).q, ToD(endGlobal), 1e-5));
    EXPECT_NEAR(0.0f, after.x, 1e-5);
    EXPECT_NEAR(middleBefore.x + before.x, middleAfter.x, 1e-4); // identity frames: the angles add
}
