/*
 * Checks that a new HandPose is neutral, that HandPoseCopyDoF carries over the finger values
 * alone, and that HandPoseToSkeleton turns 20 muscle values into local rotations of the phalanges.
 * The last test builds a bare hand skeleton in which one JointAxes record serves each node, so the
 * expected quaternions can be computed directly from the muscle values.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Motrix/Hand.h"
#include "Runtime/Motrix/JointAxes.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
TEST(HandPose, ConstructedAndCopied)
{
    HandPose pose;
    EXPECT_TRUE(NearX(pose.m_GrabX, ToD(xformIdentity()), 0));
    for (float v : pose.m_DoFArray)
        EXPECT_EQ(0.0f, v);
    EXPECT_EQ(0.0f, pose.m_Override);
    EXPECT_EQ(0.0f, pose.m_CloseOpen);
    EXPECT_EQ(0.0f, pose.m_InOut);
    EXPECT_EQ(0.0f, pose.m_Grab);

    HandPose source, destination;
    for (int i = 0; i < HandPose::kFingerDoFCount; ++i)
        source.m_DoFArray[i] = 0.05f * float(i + 1);
    // Differs from the destination's 0.125, so copying more than the finger array would be
    // noticed.
    source.m_Grab = 9.0f;
    destination.m_GrabX.t = float4(1, 2, 3, 0);
    destination.m_Override = 0.5f;
    destination.m_CloseOpen = 0.25f;
    destination.m_InOut = -0.75f;
    destination.m_Grab = 0.125f;
    HandPoseCopyDoF(&source, &destination);
    EXPECT_EQ(0, memcmp(source.m_DoFArray, destination.m_DoFArray, sizeof(source.m_DoFArray)));
    EXPECT_TRUE(Near4(destination.m_GrabX.t, {1, 2, 3, 0}, 0));
    EXPECT_EQ(0.5f, destination.m_Override);
    EXPECT_EQ(0.25f, destination.m_CloseOpen);
    EXPECT_EQ(-0.75f, destination.m_InOut);
    EXPECT_EQ(0.125f, destination.m_Grab);
}

TEST(HandPose, FingerMusclesTurnThePhalanges)
{
    // Node 0 the hand, nodes 1..15 the phalanges; each with limits +-1, kind 1.
    std::vector<SkeletonNode> nodes = {{-1, -1}};
    // The size is read before the push, so size - 1 is the previous phalange. Finger f, phalange k
    // ends up at node 1 + 3f + k, and a finger's first phalange hangs on the hand.
    for (int f = 0; f < 5; ++f)
        for (int k = 0; k < 3; ++k)
            nodes.push_back({k == 0 ? 0 : int32_t(nodes.size()) - 1, 0});
    // With identity frames, sign 1 and limits of one radian, a muscle value equals its angle in
    // radians.
    JointAxes axes{};
    axes.m_PreQ = axes.m_PostQ = quatIdentity();
    axes.m_Sgn = float4(1);
    axes.m_Min = float4(-1, -1, -1, 0);
    axes.m_Max = float4(1, 1, 1, 0);
    axes.m_Type = kJointSwingAfterTwist;
    Skeleton skeleton{};
    skeleton.m_Count = uint32_t(nodes.size());
    skeleton.m_Node = nodes.data();
    skeleton.m_AxesCount = 1;
    skeleton.m_AxesArray = &axes;

    HandConstant hand;
    for (int i = 0; i < 15; ++i)
        hand.m_HandBoneIndex[i] = 1 + i;
    hand.m_HandBoneIndex[2 * 3 + 2] = -1; // finger 2 has no third phalange

    const xform sentinel(float4(5, 6, 7, 0), float4(0, 0, 0, 1), float4(2, 2, 2, 1));
    std::vector<xform> x(nodes.size(), sentinel);
    SkeletonPose local{};
    local.m_Count = uint32_t(x.size());
    local.m_X = x.data();

    HandPose pose;
    // Runs from -0.26 to 0.5, so both signs occur and no value reaches a limit.
    for (int i = 0; i < 20; ++i)
        pose.m_DoFArray[i] = 0.04f * float(i + 1) - 0.3f;
    HandPoseToSkeleton(&hand, &skeleton, &pose, &local);

    // Node 9 belongs to the absent phalange and must keep every byte.
    EXPECT_EQ(0, memcmp(&x[1 + 2 * 3 + 2], &sentinel, sizeof(xform)));
    for (int f = 0; f < 5; ++f)
        for (int k = 0; k < 3; ++k)
        {
            if (f == 2 && k == 2)
                continue;
            // Four values per finger: bend and spread of the first phalange, then the bends of the
            // other two. Finger 4, phalange 2 reads slot 19, a bend of 0.5, which gives z =
            // tan(0.25), about 0.255, before normalising.
            const float* m = pose.m_DoFArray + 4 * f;
            double spread = k == 0 ? m[1] : 0.0, bend = k == 0 ? m[0] : m[1 + k];
            // Swing only: normalise(0, tan(spread/2), tan(bend/2), 1).
            double ty = std::tan(spread / 2), tz = std::tan(bend / 2), n = std::sqrt(1 + ty * ty + tz * tz);
            const xform& got = x[1 + f * 3 + k];
            EXPECT_TRUE(NearQ(got.q, {0, ty / n, tz / n, 1 / n})) << "finger " << f << " phalange " << k;
            EXPECT_TRUE(Near4(got.t, ToD(sentinel.t), 0));
            EXPECT_TRUE(Near4(got.s, ToD(sentinel.s), 0));
        }
}
} // namespace
