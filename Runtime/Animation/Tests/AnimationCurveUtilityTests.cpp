/*
 * Checks operations on animation keys and curves: cutting out a time range, computing one key
 * between two others, closing a loop, keeping quaternion signs consistent, and merging a scalar
 * curve into a vector curve. Several tests start from the line built by Linear012, so an expected
 * value or slope can be worked out from the time alone. Times reduces a curve to its key times for
 * comparison. Each test builds its own curves, so no state passes from one to the next.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Animation/AnimationCurveUtility.h"

namespace
{
AnimationCurveFloat Linear012()
{
    // Values 0, 1, 2 at times 0, 1, 2 with slope 1: the curve is y = t.
    KeyframeFloat keys[3] = {KeyframeFloat(0, 0), KeyframeFloat(1, 1), KeyframeFloat(2, 2)};
    // Both slopes are needed for the straight line: the cut test predicts values between keys too,
    // such as 0.5 at time 0.5, and other slopes would bend the curve there.
    for (KeyframeFloat& k : keys)
        k.inSlope = k.outSlope = 1.0f;
    AnimationCurveFloat curve;
    curve.SetKeys(keys, 3);
    return curve;
}

std::vector<float> Times(const AnimationCurveFloat& curve)
{
    std::vector<float> out;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        out.push_back(curve.GetKey(i).time);
    return out;
}
} // namespace

TEST(AnimationCurveUtility, CopyKeyRangeCutsAndShifts)
{
    const AnimationCurveFloat source = Linear012();
    // Each row is a range [a, b], the expected result and the expected key times, counted from a.
    // For 0.5 to 1.5, new keys at both ends and the source key at 1 become 0, 0.5 and 1. For -1 to
    // 0.5 no key is made at -1: the source key at 0 moves to 1 and the cut end to 1.5. The third
    // range is only 0.0005 long and is refused, leaving the destination without keys.
    const struct { float a, b; bool ok; std::vector<float> times; } cases[] = {
        {0.5f, 1.5f, true, {0, 0.5f, 1}},
        {-1.0f, 0.5f, true, {1, 1.5f}},
        {0.2f, 0.2005f, false, {}},
        {0.0f, 1.9995f, true, {0, 1, 2}}, // an end 0.0005 from a key copies that key
    };
    for (const auto& c : cases)
    {
        AnimationCurveFloat destination;
        // Set before the copy so the check below can show that the destination keeps its own wrap
        // mode, in the refused case as well.
        destination.SetPostInfinity(kCurveWrapRepeat);
        EXPECT_EQ(c.ok, CopyKeyRange(source, destination, c.a, c.b)) << c.a;
        std::vector<float> times = Times(destination);
        // Must be an ASSERT: the loop below indexes both vectors by the size of one.
        ASSERT_EQ(c.times.size(), times.size()) << c.a;
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(c.times[i], times[i], 1e-6) << c.a;
        EXPECT_EQ(int(kCurveWrapRepeat), destination.GetPostInfinity());
        if (c.ok)
        {
            // Adding c.a turns a shifted time back into a source time, which on y = t is also the
            // value. The clamp is for rounding at the ends of the source's 0 to 2. With a = -1,
            // the key at 1 gives 0 and the key at 1.5 gives 0.5.
            for (int i = 0; i < destination.GetKeyCount(); ++i)
                EXPECT_NEAR(std::clamp(destination.GetKey(i).time + c.a, 0.0f, 2.0f),
                            destination.GetKey(i).value, 1e-5) << c.a;
        }
    }
    // A source with a single key has no segment to cut, so the copy reports failure even though
    // the range covers that key.
    AnimationCurveFloat one;
    const KeyframeFloat k(0, 1);
    one.SetKeys(&k, 1);
    AnimationCurveFloat destination;
    EXPECT_FALSE(CopyKeyRange(one, destination, 0, 1));
}

TEST(AnimationCurveUtility, InterpolateKeyLimitsAndSteps)
{
    KeyframeFloat k0(0, 0), k1(1, 1);
    k0.outSlope = k1.inSlope = 1;
    // Just past the end (1.000005) is still on the curve; 1.0001 copies the end key.
    const KeyframeFloat on = InterpolateKey(k0, k1, 1.000005f);
    EXPECT_NEAR(1.000005f, on.value, 1e-5);
    EXPECT_NEAR(1.0f, on.inSlope, 1e-3);
    // k1.outSlope was never set, so the 0 below shows that the end key itself was copied; a key
    // computed on the curve would carry slope 1, as at 0.5.
    const KeyframeFloat past = InterpolateKey(k0, k1, 1.0001f);
    EXPECT_EQ(1.0f, past.value);
    EXPECT_EQ(0.0f, past.outSlope);
    const KeyframeFloat mid = InterpolateKey(k0, k1, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, mid.value);
    EXPECT_FLOAT_EQ(1.0f, mid.outSlope);

    Keyframe<Quaternionf> q0(0, Quaternionf(0, 0, 0, 1)), q1(1, Quaternionf(1, 0, 0, 0));
    q0.inSlope = q0.outSlope = q1.inSlope = q1.outSlope = Quaternionf(0, 0, 0, 0);
    // One infinite component is enough to hold the whole quaternion at the left key: halfway to q1
    // the value is still that of q0. The infinity stays in y and must not spread to the other
    // components.
    q0.outSlope.y = INFINITY;
    const Keyframe<Quaternionf> q = InterpolateKey(q0, q1, 0.5f);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), q.value);
    EXPECT_EQ(INFINITY, q.outSlope.y);
    EXPECT_NE(INFINITY, q.outSlope.x);
}

TEST(AnimationCurveUtility, LoopKeysAndRotationContinuity)
{
    AnimationCurveFloat curve = Linear012();
    // Appends a key at 3 with the first key's value, then gives the two ends slopes averaged from
    // their neighbours around the loop: (1 + 1) / 2 = 1 for the first and (-2 - 0.5) / 2 = -1.25
    // for the last.
    AddLoopKey(curve, 3.0f);
    ASSERT_EQ(4, curve.GetKeyCount());
    EXPECT_EQ(3.0f, curve.GetKey(3).time);
    EXPECT_EQ(0.0f, curve.GetKey(3).value);
    // First key: previous is key 2 across the wrap ((0 - 2) / (0 - 2) = 1), next (1 - 0) / 1.
    EXPECT_FLOAT_EQ(1.0f, curve.GetKey(0).outSlope);
    // Last key: previous (0 - 2) / 1 = -2, next is key 1: (1 - 0) / (1 - 3) = -0.5.
    EXPECT_FLOAT_EQ(-1.25f, curve.GetKey(3).inSlope);
    AddLoopKey(curve, 3.0f); // a used time: no key, both ends still smoothed
    EXPECT_EQ(4, curve.GetKeyCount());

    // q and -q are the same rotation, but blending their components passes through zero.
    // EnsureContinuity therefore flips the middle key back to q, and with three equal keys its
    // slope is zero.
    const Quaternionf q(0, 0.6f, 0, 0.8f);
    Keyframe<Quaternionf> keys[3] = {Keyframe<Quaternionf>(0, q), Keyframe<Quaternionf>(1, -q), Keyframe<Quaternionf>(2, q)};
    AnimationCurveQuat rot;
    rot.SetKeys(keys, 3);
    EnsureContinuity(rot);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(q, rot.GetKey(i).value) << i;
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), rot.GetKey(1).outSlope);

    Keyframe<Quaternionf> loop[2] = {Keyframe<Quaternionf>(0, q), Keyframe<Quaternionf>(1, -q)};
    AnimationCurveQuat looped;
    looped.SetKeys(loop, 2);
    // The same sign rule applied across the loop: the last key takes the sign that matches the
    // first, so wrapping round does not jump from -q to q.
    AlignLoopKey(looped);
    EXPECT_EQ(q, looped.GetKey(1).value);
}

TEST(AnimationCurveUtility, CombineComponentCurveBuildsVectorCurves)
{
    KeyframeFloat xs[2] = {KeyframeFloat(0, 1), KeyframeFloat(1, 3)};
    xs[0].outSlope = xs[1].inSlope = 2;
    AnimationCurveFloat x;
    x.SetKeys(xs, 2);
    x.SetPostInfinity(kCurveWrapRepeat);

    AnimationCurveVec3 empty;
    // The vector curve has no keys yet, so it takes the key times, slopes and wrap modes of x,
    // with zeros in the two other components.
    CombineComponentCurve(x, 0, empty);
    ASSERT_EQ(2, empty.GetKeyCount());
    EXPECT_EQ(Vector3f(3, 0, 0), empty.GetKey(1).value);
    EXPECT_EQ(Vector3f(2, 0, 0), empty.GetKey(1).inSlope);
    EXPECT_EQ(int(kCurveWrapRepeat), empty.GetPostInfinity());

    // A two-key y curve at other times: the key times join, x is read off the
    // existing curve and y is written at every key.
    KeyframeFloat ys[2] = {KeyframeFloat(0, 5), KeyframeFloat(0.5f, 7)};
    AnimationCurveFloat y;
    y.SetKeys(ys, 2);
    CombineComponentCurve(y, 1, empty);
    // Times 0 and 1 joined with 0 and 0.5 give 0, 0.5 and 1; the shared time 0 makes one key, not
    // two.
    ASSERT_EQ(3, empty.GetKeyCount());
    EXPECT_EQ(0.5f, empty.GetKey(1).time);
    EXPECT_FLOAT_EQ(2.0f, empty.GetKey(1).value.x); // y = 1 + 2t on x
    EXPECT_EQ(7.0f, empty.GetKey(1).value.y);
    EXPECT_EQ(5.0f, empty.GetKey(0).value.y);
    EXPECT_EQ(7.0f, empty.GetKey(2).value.y); // past the y keys: its last value
    EXPECT_EQ(int(kCurveWrapRepeat), empty.GetPostInfinity()); // only x sets the wraps

    // A divisor this close to zero gives a zero vector instead of components in the millions.
    EXPECT_EQ(Vector3f(0, 0, 0), SafeDivide(Vector3f(1, 2, 3), 1e-6f));
    EXPECT_EQ(Vector3f(0.5f, 1, 1.5f), SafeDivide(Vector3f(1, 2, 3), 2.0f));
}
