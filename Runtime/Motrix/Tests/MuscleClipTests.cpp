/*
 * Tests how the curves of a muscle clip reach a human pose, with clips built by hand so that each
 * value can be predicted. A channel finds its curve through the clip's index array; sampling fills
 * the result's float values, and MusclePoseFromValues turns those into the pose. The
 * single-transform samplers take the state and a time instead. Tests that edit the constant do so
 * before Bind and sample after it. Record creation runs under allocators that log, count or refuse
 * requests.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Motrix/MuscleClip.h"
#include "Runtime/Motrix/Tests/ClipTestUtility.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
// One dense frame whose curve k holds k, channel c driven by curve 133 - c.
ClipDescription EveryChannelHoldsItsCurve()
{
    // With 134 channels, the reversed pairing gives no channel the curve of its own number, since
    // c = 133 - c has no whole solution. Code that confuses the two indices therefore reads a
    // wrong value.
    ClipDescription d;
    d.denseFrameCount = 1;
    d.denseCurveCount = kMuscleChannelCount;
    d.sampleRate = 1.0f;
    for (int k = 0; k < kMuscleChannelCount; ++k)
    {
        d.denseSamples.push_back(float(k));
        d.channels.push_back({k, kMuscleChannelCount - 1 - k});
    }
    return d;
}

MuscleClipSampleInput Input(float time, float previous = 0.0f)
{
    MuscleClipSampleInput in{};
    in.m_Time = time;
    in.m_PreviousTime = previous;
    in.m_TargetTime = 1.0f;
    return in;
}
} // namespace

TEST(MuscleClip, RecordsAreAnnouncedMadeAndFreedAndRefusalsLeaveNothing)
{
    ClipFixture f(EveryChannelHoldsItsCurve());
    struct
    {
        Skeleton skeleton{};
    } skeleton;
    // Only the count is filled in, so the state's skeleton pose has to take its size from there
    // without needing nodes.
    skeleton.skeleton.m_Count = 3;
    RecordingAllocator recording;
    MuscleClipResult* result = CreateMuscleClipResult(f.constant, recording);
    MuscleClipState* state = CreateMuscleClipState(f.constant, 1, &skeleton.skeleton, recording);
    ASSERT_NE(nullptr, result);
    ASSERT_NE(nullptr, state);
    EXPECT_TRUE(recording.EachAllocateAnnounced());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(result) % 16);
    EXPECT_EQ(0.0f, result->normalizedTime);
    EXPECT_EQ(1.0f, result->targetX.q.w);
    EXPECT_EQ(1.0f, result->pose.m_RootX.s.x);
    EXPECT_EQ(uint32_t(kMuscleChannelCount), result->values->m_Values->m_FloatCount);
    ASSERT_NE(nullptr, state->m_HumanPose);
    ASSERT_NE(nullptr, state->m_SkeletonPose);
    EXPECT_EQ(skeleton.skeleton.m_Count, state->m_SkeletonPose->m_Count);
    DestroyMuscleClipResult(result, recording);
    DestroyMuscleClipState(state, recording);
    DestroyMuscleClipResult(nullptr, recording);
    DestroyMuscleClipState(nullptr, recording);

    // Only the flag 1 asks for a pose.
    for (int32_t human : {0, 2})
    {
        MuscleClipState* s = CreateMuscleClipState(f.constant, human, nullptr, f.heap);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(nullptr, s->m_HumanPose) << human;
        EXPECT_EQ(nullptr, s->m_SkeletonPose);
        DestroyMuscleClipState(s, f.heap);
    }

    // Round n refuses the n-th allocation, so each allocation of the two creators gets its turn to
    // fail. The loop ends in the first round whose number lies beyond the allocations counted, and
    // there both records must exist. In earlier rounds at least one is null, which the destroy
    // calls accept, and no bytes may remain.
    for (size_t refuse = 1;; ++refuse)
    {
        CountingAllocator counting;
        counting.refuse = refuse;
        MuscleClipResult* r = CreateMuscleClipResult(f.constant, counting);
        MuscleClipState* s = CreateMuscleClipState(f.constant, 1, &skeleton.skeleton, counting);
        const bool done = refuse > counting.allocations;
        EXPECT_EQ(done, r != nullptr && s != nullptr) << refuse;
        DestroyMuscleClipResult(r, counting);
        DestroyMuscleClipState(s, counting);
        EXPECT_EQ(0u, counting.bytes) << refuse;
        EXPECT_FALSE(counting.unknownFrees);
        if (done)
            break;
    }
}

// The clip runs from 2 to 4, so a normalized time n maps to 2 + 2n. Looping with u = 1.7 and
// offset 0.5 gives 2.2, whose fraction 0.2 is time 2.4. Looping in reverse takes 2.25 to 0.25 and
// then to 0.75. A negative looping time is not wrapped: -0.25 maps to 1.5, ahead of the start.
TEST(MuscleClip, TimeMappingLoopsClampsAndReverses)
{
    ClipMuscleConstant c;
    c.m_StartTime = 2.0f;
    c.m_StopTime = 4.0f;
    const struct
    {
        bool loop, reverse;
        float cycleOffset, u, n;
    } cases[] = {
        {false, false, 0.5f, 1.7f, 1.0f},   // clamped, offsets ignored
        {true, false, 0.5f, 1.7f, 0.2f},    // fraction of 1.7 + 0.5
        {false, true, 0.0f, 0.25f, 0.75f},  // reversed
        {true, false, 0.0f, -0.25f, -0.25f}, // the fraction keeps its sign
        {false, false, 0.0f, -0.4f, 0.0f},
        {true, true, 0.0f, 2.25f, 0.75f},
    };
    for (const auto& k : cases)
    {
        c.m_LoopBlend = k.loop;
        MuscleClipSampleInput in = Input(k.u);
        in.m_Reverse = k.reverse;
        in.m_CycleOffset = k.cycleOffset;
        const float n = MuscleClipNormalizedTime(c, in, k.u);
        EXPECT_NEAR(k.n, n, 1e-6) << k.u;
        EXPECT_NEAR(2.0f + 2.0f * k.n, MuscleClipTime(c, n), 1e-6);
    }
}

TEST(MuscleClip, SingleXformsTakeTheIdentityForAbsentOrZeroChannels)
{
    // Motion rotation x, y, z curves evaluating to 0, no w curve; root
    // position from a curve, the rest absent.
    ClipDescription d;
    d.denseFrameCount = 2;
    d.denseCurveCount = 4;
    d.sampleRate = 1.0f;
    // Samples are stored frame by frame, four curves each. Time 0.5 lies halfway between the
    // frames, so curve 3 runs from 1 to 3 and yields 2 as the root's y.
    d.denseSamples = {0, 0, 0, 1, 0, 0, 0, 3};
    d.channels = {{kMotionRotationChannel, 0}, {kMotionRotationChannel + 1, 1}, {kMotionRotationChannel + 2, 2},
                  {kRootPositionChannel + 1, 3}};
    ClipFixture f(d, true);
    f.Bind();
    xform x;
    SampleMotionX(x, *f.constant, *f.state, 0.5f);
    EXPECT_TRUE(NearX(x, ToD(xformIdentity())));
    SampleRootX(x, *f.constant, *f.state, 0.5f);
    EXPECT_TRUE(NearX(x, {{0, 2, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}}));
    SampleGoalX(x, *f.constant, *f.state, 0.5f, 3);
    EXPECT_TRUE(NearX(x, ToD(xformIdentity())));

    // A clip without motion curves moves nothing.
    ClipFixture g(EveryChannelHoldsItsCurve());
    // An index of -1 marks a channel without a curve. The root channels keep theirs, so a motion
    // sampler reading past its own range would not return the identity.
    for (int ch = kMotionPositionChannel; ch < kRootPositionChannel; ++ch)
        g.constant->m_IndexArray[ch] = -1;
    g.Bind();
    SampleMotionX(x, *g.constant, *g.state, 0.0f);
    EXPECT_TRUE(NearX(x, ToD(xformIdentity())));
}

TEST(MuscleClip, PoseFromValuesFillsEveryChannelFromItsCurve)
{
    ClipFixture f(EveryChannelHoldsItsCurve(), true);
    f.Bind();
    SampleGenericClip(*f.constant, Input(0.3f), *f.result, *f.state);
    EXPECT_FLOAT_EQ(0.3f, f.result->normalizedTime);
    // Checked first and fatally, so that a later mismatch points at the conversion to a pose and
    // not at the sampling.
    for (int k = 0; k < kMuscleChannelCount; ++k)
        ASSERT_EQ(float(k), f.Values()[k]);
    MusclePoseFromValues(*f.constant, *f.result);
    const HumanPose& p = f.result->pose;
    auto curveOf = [](int channel) { return double(kMuscleChannelCount - 1 - channel); };
    // Rotations are compared after normalising, because the curves hold plain curve numbers and
    // not unit quaternions.
    auto expectXform = [&](const xform& x, int position, int rotation) {
        const D4 t{curveOf(position), curveOf(position + 1), curveOf(position + 2), 0.0};
        D4 q{curveOf(rotation), curveOf(rotation + 1), curveOf(rotation + 2), curveOf(rotation + 3)};
        const double l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        q = {q.x / l, q.y / l, q.z / l, q.w / l};
        EXPECT_TRUE(Near4(x.t, t));
        EXPECT_TRUE(Near4(x.q, q));
    };
    expectXform(p.m_RootX, kRootPositionChannel, kRootRotationChannel);
    // Each goal takes seven consecutive channels, three for position and then four for rotation.
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        expectXform(p.m_GoalArray[g].m_X, kGoalChannel + 7 * g, kGoalChannel + 7 * g + 3);
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        EXPECT_EQ(curveOf(kBodyMuscleChannel + i), p.m_DoFArray[i]);
    for (int i = 0; i < HandPose::kFingerDoFCount; ++i)
    {
        EXPECT_EQ(curveOf(kLeftHandMuscleChannel + i), p.m_LeftHandPose.m_DoFArray[i]);
        EXPECT_EQ(curveOf(kRightHandMuscleChannel + i), p.m_RightHandPose.m_DoFArray[i]);
    }
}

// Stored indices outside the clip count as absent curves.
TEST(MuscleClip, IndicesOutsideTheClipAreAbsentCurves)
{
    ClipFixture f(EveryChannelHoldsItsCurve());
    f.constant->m_IndexArray[kRootPositionChannel] = kMuscleChannelCount;
    f.constant->m_IndexArray[kRootRotationChannel + 3] = 0x7FFFFFFF;
    f.constant->m_IndexArray[kBodyMuscleChannel] = -5;
    // The output holds fewer floats than the clip has curves.
    f.constant->m_Clip->m_Binding->m_Count = 100;
    f.Bind();
    SampleGenericClip(*f.constant, Input(0.0f), *f.result, *f.state);
    MusclePoseFromValues(*f.constant, *f.result);
    const HumanPose& p = f.result->pose;
    EXPECT_EQ(0.0f, p.m_RootX.t.x);     // index 134
    EXPECT_EQ(0.0f, p.m_RootX.t.y);     // curve 125, beyond the 100 floats
    EXPECT_EQ(0.0f, p.m_DoFArray[0]);   // index -5
    EXPECT_EQ(90.0f, p.m_DoFArray[1]);  // curve 90
    // The x, y and z curves also lie beyond the 100 floats and w has an invalid index, so nothing
    // is left to normalise.
    EXPECT_TRUE(Near4(p.m_RootX.q, {0, 0, 0, 1}));
    xform x;
    // This sampler takes the state and not the result, so it has to reject the same indices on its
    // own path.
    SampleRootX(x, *f.constant, *f.state, 0.0f);
    EXPECT_EQ(0.0f, x.t.x);
    EXPECT_EQ(0.0f, x.t.y);
    EXPECT_TRUE(Near4(x.q, {0, 0, 0, 1}));
}
