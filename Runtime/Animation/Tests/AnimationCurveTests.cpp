/*
 * Checks keyframe curves from storage to evaluation: sorting and editing of keys, the byte layout
 * and type tree, and the values read at times inside, outside and far from the keys. Small
 * builders make curves with known keys, and a Hermite formula in double precision gives the
 * expected values independently of the curve's cached cubic. Evaluation keeps its last segment in
 * a cache, so several tests depend on the order of their Evaluate calls. Streams are checked word
 * by word first, then read back into a second curve.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

namespace
{
template <class T>
dynamic_array<uint8_t> Write(AnimationCurve<T>& curve)
{
    return WriteToStream(curve);
}

template <class T>
bool Read(dynamic_array<uint8_t>& bytes, AnimationCurve<T>& curve)
{
    return ReadFromStream(bytes, curve);
}

// Views the whole stream as 4-byte words, copied so that alignment does not matter. The count and
// the two wraps are integers, so only the words between them make sense as floats.
std::vector<float> Floats(const dynamic_array<uint8_t>& bytes)
{
    std::vector<float> out(bytes.size() / 4);
    memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}
} // namespace

TEST(AnimationCurve, NewCurveHasNoKeysClampWrapsAndInvalidCaches)
{
    AnimationCurveFloat curve;
    EXPECT_EQ(0, curve.GetKeyCount());
    EXPECT_EQ(int(kCurveWrapClamp), curve.GetPreInfinity());
    EXPECT_EQ(int(kCurveWrapClamp), curve.GetPostInfinity());
    // An infinite start time marks the cache as empty: no finite time can fall into a segment that
    // starts there, so the first evaluation has to look for its keys.
    EXPECT_TRUE(std::isinf(curve.GetEvaluationCache().time));
    EXPECT_TRUE(std::isinf(curve.GetClampedEvaluationCache().time));
}

TEST(AnimationCurve, SetKeysSortsByTime)
{
    // Each value is ten times its time, so the checks below also show that a key moves as a whole
    // when sorted.
    const KeyframeFloat keys[3] = {KeyframeFloat(2, 20), KeyframeFloat(0, 0), KeyframeFloat(1, 10)};
    AnimationCurveFloat curve;
    curve.SetKeys(keys, 3);
    ASSERT_EQ(3, curve.GetKeyCount());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(float(i), curve.GetKey(i).time);
        EXPECT_EQ(float(i * 10), curve.GetKey(i).value);
    }
}

TEST(AnimationCurve, WrapModesConvertBothWays)
{
    // mode written -> curve wrap -> mode read back
    const int table[][3] = {{kWrapModeLoop, kCurveWrapRepeat, kWrapModeLoop},
                            {kWrapModePingPong, kCurveWrapPingPong, kWrapModePingPong},
                            {kWrapModeOnce, kCurveWrapClamp, kWrapModeClampForever},
                            {kWrapModeDefault, kCurveWrapClamp, kWrapModeClampForever},
                            {kWrapModeClampForever, kCurveWrapClamp, kWrapModeClampForever},
                            {3, kCurveWrapClamp, kWrapModeClampForever}};
    for (const auto& row : table)
    {
        AnimationCurveFloat curve;
        // The conversion loses detail: only loop and ping-pong have a curve wrap of their own. The
        // other modes, the bare 3 included, become clamp and so read back as clamp forever.
        curve.SetPreWrapFromWrapMode(row[0]);
        curve.SetPostWrapFromWrapMode(row[0]);
        EXPECT_EQ(row[1], curve.GetPreInfinity()) << row[0];
        EXPECT_EQ(row[2], curve.GetPreWrapAsWrapMode()) << row[0];
        EXPECT_EQ(row[2], curve.GetPostWrapAsWrapMode()) << row[0];
    }
}

TEST(AnimationCurve, StreamIsCountPackedKeysThenWraps)
{
    KeyframeFloat keys[2] = {KeyframeFloat(0, 1), KeyframeFloat(2, 3)};
    keys[1].inSlope = 0.5f;
    // An infinite slope marks a step, so it has to come through the stream unchanged.
    keys[1].outSlope = INFINITY;
    AnimationCurveFloat curve;
    curve.SetKeys(keys, 2);
    curve.SetPreInfinity(kCurveWrapPingPong);
    curve.SetPostInfinity(kCurveWrapRepeat);
    dynamic_array<uint8_t> bytes = Write(curve);
    // Four bytes of count, two keys of four floats each, then two 4-byte wraps: 44 bytes, or the
    // 11 words copied below.
    ASSERT_EQ(4u + 2 * 16 + 8, bytes.size());
    int32_t words[11];
    memcpy(words, bytes.data(), sizeof(words));
    EXPECT_EQ(2, words[0]);
    // Words 1 to 8 hold the keys, so word 9 is the wrap before the first key and word 10 the wrap
    // after the last. Ping-pong is stored as 0 and repeat as 1.
    EXPECT_EQ(0, words[9]);
    EXPECT_EQ(1, words[10]);
    std::vector<float> f = Floats(bytes);
    EXPECT_EQ((std::vector<float>{0, 1, 0, 0, 2, 3, 0.5f, INFINITY}), std::vector<float>(f.begin() + 1, f.begin() + 9));

    // Reading replaces keys and wraps.
    AnimationCurveFloat back;
    // Three old keys against two in the stream, so a key left over from before would show in the
    // count.
    const KeyframeFloat old[3] = {KeyframeFloat(5, 5), KeyframeFloat(6, 6), KeyframeFloat(7, 7)};
    back.SetKeys(old, 3);
    ASSERT_TRUE(Read(bytes, back));
    ASSERT_EQ(2, back.GetKeyCount());
    EXPECT_EQ(2.0f, back.GetKey(1).time);
    EXPECT_EQ(INFINITY, back.GetKey(1).outSlope);
    EXPECT_EQ(int(kCurveWrapPingPong), back.GetPreInfinity());
    EXPECT_EQ(int(kCurveWrapRepeat), back.GetPostInfinity());
    EXPECT_TRUE(std::isinf(back.GetEvaluationCache().time));

    // A key count larger than the bytes left is an error, not a huge allocation.
    int32_t huge = 0x10000000;
    // The count becomes 268,435,456; at 16 bytes a key that would ask for 4 GiB, while only 40
    // bytes follow it.
    memcpy(bytes.data(), &huge, 4);
    AnimationCurveFloat corrupt;
    EXPECT_FALSE(Read(bytes, corrupt));
    EXPECT_EQ(0, corrupt.GetKeyCount());
}

TEST(AnimationCurve, TypeTreeNamesKeyframeFields)
{
    TypeTree tree;
    TypeTreeBuildTransfer transfer(tree, 0, nullptr, 0);
    AnimationCurveFloat curve;
    transfer.Transfer(curve, "curve", 0);
    const TypeTree& node = tree;
    // The three children are the key array and the two wraps, in the order in which the stream
    // holds them.
    ASSERT_EQ(3u, node.m_Children.size());
    EXPECT_STREQ("AnimationCurve", node.m_Type.c_str());
    EXPECT_EQ(2, node.m_Version);
    const TypeTree* curveNode = TypeTree::FindNodeByPath(tree, "m_Curve");
    ASSERT_NE(nullptr, curveNode);
    EXPECT_STREQ("vector", curveNode->m_Type.c_str());
    EXPECT_EQ(1u, curveNode->m_MetaFlag & 1u);
    // The path goes through the array node to the description of a single element, whose 16 bytes
    // are the four floats listed below.
    const TypeTree* key = TypeTree::FindNodeByPath(tree, "m_Curve.Array.data");
    ASSERT_NE(nullptr, key);
    EXPECT_STREQ("Keyframe", key->m_Type.c_str());
    EXPECT_EQ(16, key->m_ByteSize);
    std::vector<std::string> names;
    for (const TypeTree& child : key->m_Children)
        names.push_back(std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str());
    // Order counts here as well as names, because it is the order in which a key's floats lie in
    // the stream.
    EXPECT_EQ((std::vector<std::string>{"time:float", "value:float", "inSlope:float", "outSlope:float"}), names);
    EXPECT_STREQ("int", TypeTree::FindNodeByPath(tree, "m_PreInfinity")->m_Type.c_str());
    EXPECT_STREQ("int", TypeTree::FindNodeByPath(tree, "m_PostInfinity")->m_Type.c_str());
}

namespace
{
// The Hermite form in double precision, for checking the cached cubic.
double Hermite(double t0, double v0, double out0, double t1, double v1, double in1, double x)
{
    const double dx = t1 - t0, t = (x - t0) / dx;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * v0 + (t3 - 2 * t2 + t) * out0 * dx + (t3 - t2) * in1 * dx + (-2 * t3 + 3 * t2) * v1;
}

// Keys made from a time and a value have zero slopes, so between 0 and 1 this curve is 3t^2 - 2t^3
// and not a straight line.
AnimationCurveFloat UnitCurve(int postWrap)
{
    const KeyframeFloat keys[2] = {KeyframeFloat(0, 0), KeyframeFloat(1, 1)};
    AnimationCurveFloat curve;
    curve.SetKeys(keys, 2);
    curve.SetPostInfinity(postWrap);
    return curve;
}

AnimationCurveFloat ThreeKeys()
{
    const KeyframeFloat keys[3] = {KeyframeFloat(0, 0), KeyframeFloat(1, 10), KeyframeFloat(2, 20)};
    AnimationCurveFloat curve;
    curve.SetKeys(keys, 3);
    return curve;
}
} // namespace

TEST(AnimationCurve, EvaluateMatchesHermiteAndWraps)
{
    AnimationCurveFloat clamp = UnitCurve(kCurveWrapClamp);
    EXPECT_FLOAT_EQ(0.5f, clamp.Evaluate(0.5f));
    EXPECT_FLOAT_EQ(0.15625f, clamp.Evaluate(0.25f));
    for (float x : {0.1f, 0.37f, 0.8f, 0.99f})
        EXPECT_NEAR(Hermite(0, 0, 0, 1, 1, 0, x), clamp.Evaluate(x), 1e-6) << x;
    // Outside the keys clamp holds the nearest end value: 1 after the last key, 0 before the
    // first.
    EXPECT_EQ(1.0f, clamp.Evaluate(1.0f));
    EXPECT_EQ(1.0f, clamp.Evaluate(5.0f));
    EXPECT_EQ(0.0f, clamp.Evaluate(-3.0f));

    AnimationCurveFloat repeat = UnitCurve(kCurveWrapRepeat);
    // 1.25 lies a quarter into the second repetition, so it gives the same value as 0.25.
    EXPECT_FLOAT_EQ(0.15625f, repeat.Evaluate(1.25f));
    EXPECT_EQ(0.0f, repeat.Evaluate(1.0f)); // the last key's time wraps to the first
    // The looping channel's cache covers the shifted segment.
    repeat.Evaluate(3.25f);
    // 3.25 falls into the fourth repetition. The cache holds the segment moved to 3..4, not 0..1,
    // so later times in the same repetition can be tested against it without wrapping them first.
    EXPECT_FLOAT_EQ(3.0f, repeat.GetEvaluationCache().time);
    EXPECT_FLOAT_EQ(4.0f, repeat.GetEvaluationCache().timeEnd);

    AnimationCurveFloat pingPong = UnitCurve(kCurveWrapPingPong);
    // On the way back 1.25 mirrors to 2 - 1.25 = 0.75, where 3t^2 - 2t^3 is 1.6875 - 0.84375.
    EXPECT_FLOAT_EQ(0.84375f, pingPong.Evaluate(1.25f)); // = value at 0.75
    EXPECT_FLOAT_EQ(clamp.Evaluate(0.75f), pingPong.Evaluate(1.25f));

    // Two keys at one time under repeat: the end value, not NaN.
    const KeyframeFloat twins[2] = {KeyframeFloat(1, 4), KeyframeFloat(1, 6)};
    AnimationCurveFloat flat;
    flat.SetKeys(twins, 2);
    flat.SetPostInfinity(kCurveWrapRepeat);
    // The keys span no time, so there is no period to wrap by.
    EXPECT_EQ(6.0f, flat.Evaluate(2.0f));

    AnimationCurveFloat empty;
    EXPECT_EQ(0.0f, empty.Evaluate(1.0f));
    // An empty range runs from plus to minus infinity, so taking the minimum and maximum with
    // another range leaves that one as it is.
    EXPECT_EQ(INFINITY, empty.GetRange().first);
    EXPECT_EQ(-INFINITY, empty.GetRange().second);
    const KeyframeFloat one(2, 7);
    empty.SetKeys(&one, 1);
    // A single key gives its value at each time, even before its own.
    EXPECT_EQ(7.0f, empty.Evaluate(-1.0f));
}

TEST(AnimationCurve, ForwardEvaluationStaysOnTheCache)
{
    // Eight keys at whole seconds, so the index of a segment equals the whole part of the time.
    KeyframeFloat keys[8];
    for (int i = 0; i < 8; ++i)
        keys[i] = KeyframeFloat(float(i), float(i * i));
    AnimationCurveFloat curve;
    curve.SetKeys(keys, 8);
    for (int i = 0; i < 8; ++i)
        curve.SmoothKeyTangents(i, 0);
    curve.Evaluate(2.1f);
    EXPECT_EQ(2, curve.GetEvaluationCache().index);
    curve.Evaluate(2.9f); // a hit: the cache is unchanged
    EXPECT_EQ(2, curve.GetEvaluationCache().index);
    curve.Evaluate(4.5f); // two keys on: found by probing from the hint
    EXPECT_EQ(4, curve.GetEvaluationCache().index);
    EXPECT_FLOAT_EQ(4.0f, curve.GetEvaluationCache().time);
    // A step back must not trust the hint from the later segment; the search has to come down from
    // 4 to 1.
    curve.Evaluate(1.5f);
    EXPECT_EQ(1, curve.GetEvaluationCache().index);
    // The first argument is only a hint. From too low, too high or -1 the right segment is found,
    // and a time before the first key gives segment 0.
    EXPECT_EQ(3, curve.FindSegmentIndex(0, 3.5f));
    EXPECT_EQ(5, curve.FindSegmentIndex(6, 5.5f));
    EXPECT_EQ(0, curve.FindSegmentIndex(-1, -4.0f));
    // FindIndex takes only times strictly between the end keys: the first key's time 0 and the
    // last key's time 7 both give -1.
    EXPECT_EQ(-1, curve.FindIndex(0.0f));
    EXPECT_EQ(-1, curve.FindIndex(7.0f));
    EXPECT_EQ(3, curve.FindIndex(3.5f));
}

TEST(AnimationCurve, InfiniteSlopesStepAndCloseKeysUseTheMinimumGap)
{
    KeyframeFloat keys[2] = {KeyframeFloat(0, 3), KeyframeFloat(1, 9)};
    // An infinite slope on either side of a segment holds the left key's value until the next key,
    // so 0.999 still gives 3 and not something near 9.
    keys[0].outSlope = INFINITY;
    AnimationCurveFloat stepped;
    stepped.SetKeys(keys, 2);
    EXPECT_EQ(3.0f, stepped.Evaluate(0.999f));
    EXPECT_EQ(3.0f, stepped.EvaluateClamped(0.5f));

    // Vectors step per component.
    Keyframe<Vector3f> v[2] = {Keyframe<Vector3f>(0, Vector3f(0, 0, 0)), Keyframe<Vector3f>(1, Vector3f(1, 1, 1))};
    // Only y steps. x and z keep their zero slopes and pass through 0.5 at the middle, while y
    // stays at the left key's 0.
    v[0].outSlope = Vector3f(0, INFINITY, 0);
    AnimationCurveVec3 vec;
    vec.SetKeys(v, 2);
    const Vector3f mid = vec.EvaluateClamped(0.5f);
    EXPECT_FLOAT_EQ(0.5f, mid.x);
    EXPECT_EQ(0.0f, mid.y);
    EXPECT_FLOAT_EQ(0.5f, mid.z);
    EXPECT_EQ(1.0f, vec.EvaluateClamped(3.0f).x);

    // Rotations step as a whole.
    Keyframe<Quaternionf> q[2] = {Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, 1)),
                                  Keyframe<Quaternionf>(1, Quaternionf(1, 1, 1, 0))};
    // One infinite component, here on the right key's side, is enough to hold the whole rotation,
    // since mixing held and moving components would give a turn that belongs to neither key.
    q[1].inSlope = Quaternionf(0, 0, INFINITY, 0);
    AnimationCurveQuat rot;
    rot.SetKeys(q, 2);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), rot.EvaluateClamped(0.5f));
    // With no keys a rotation curve returns the identity, not four zeros, which would be no
    // rotation.
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), AnimationCurveQuat().EvaluateClamped(1.0f));

    // Keys 0.00005 apart: coefficients as if 0.0001 apart.
    const KeyframeFloat close[2] = {KeyframeFloat(0, 0), KeyframeFloat(0.00005f, 1)};
    AnimationCurveFloat tight;
    tight.SetKeys(close, 2);
    const float x = 0.00003f;
    // With the gap taken as 0.0001, x is 0.3 of the way and the value is about 0.216; the true gap
    // would put it at 0.6 and give about 0.648.
    EXPECT_NEAR(Hermite(0, 0, 0, 0.0001, 1, 0, x), tight.Evaluate(x), 1e-4);
}

TEST(AnimationCurve, KeyEditing)
{
    AnimationCurveFloat curve = ThreeKeys();
    // A key is refused with -1 when its time is taken, and the key already there keeps its value.
    EXPECT_EQ(-1, curve.InsertKey(KeyframeFloat(1, 5)));
    EXPECT_EQ(10.0f, curve.GetKey(1).value);
    EXPECT_EQ(3, curve.InsertKey(KeyframeFloat(3, 30)));
    // The end index is exclusive, so this removes just the key added above.
    curve.RemoveKeys(3, 4);

    // (new time, result, time of key 1 after the move)
    const struct { float to; int result; float key1; } moves[] = {
        {1.999995f, 1, 1.0f}, {1.5f, 1, 1.5f}, {2.0f, -1, 1.0f}};
    // 1.999995 is too close to the key at 2: the call returns the index but the key keeps its time
    // of 1. 1.5 is free and is taken. 2.0 is occupied, so the move is refused and the key must be
    // back in place.
    for (const auto& m : moves)
    {
        AnimationCurveFloat c = ThreeKeys();
        EXPECT_EQ(m.result, c.MoveKey(1, KeyframeFloat(m.to, 10))) << m.to;
        ASSERT_EQ(3, c.GetKeyCount()) << m.to; // a refused move loses nothing
        EXPECT_EQ(m.key1, c.GetKey(1).time) << m.to;
        EXPECT_EQ(2.0f, c.GetKey(2).time) << m.to;
        EXPECT_EQ(20.0f, c.GetKey(2).value) << m.to;
    }

    AnimationCurveFloat slopes;
    const KeyframeFloat k[3] = {KeyframeFloat(0, 0), KeyframeFloat(1, 2), KeyframeFloat(2, 8)};
    slopes.SetKeys(k, 3);
    // The second argument picks the side: 1 takes the slope from the key before, (2 - 0) / 1 = 2;
    // -1 the slope to the key after, (8 - 2) / 1 = 6; and 0 the middle of the two, 4.
    slopes.SmoothKeyTangents(1, 1);
    EXPECT_EQ(2.0f, slopes.GetKey(1).inSlope);
    slopes.SmoothKeyTangents(1, -1);
    EXPECT_EQ(6.0f, slopes.GetKey(1).outSlope);
    slopes.SmoothKeyTangents(1, 0);
    EXPECT_EQ(4.0f, slopes.GetKey(1).inSlope);
    slopes.SmoothKeyTangents(2, 0);
    // An end key has one neighbour, so its slope is the only one there is: 6.
    EXPECT_EQ(6.0f, slopes.GetKey(2).inSlope);

    // End keys sharing their neighbour's time get a flat slope.
    const KeyframeFloat same[3] = {KeyframeFloat(0, 0), KeyframeFloat(0, 5), KeyframeFloat(1, 1)};
    AnimationCurveFloat twin;
    twin.SetKeys(same, 3);
    twin.SmoothKeyTangents(0, 0);
    EXPECT_EQ(0.0f, twin.GetKey(0).inSlope);
    EXPECT_EQ(0.0f, twin.GetKey(0).outSlope);

    AnimationCurveFloat added = ThreeKeys();
    EXPECT_EQ(-1, added.AddKeySmoothed(2, 1));
    EXPECT_EQ(1, added.AddKeySmoothed(0.5f, 5));
    EXPECT_EQ(10.0f, added.GetKey(1).inSlope); // (10 - 0) / 1 around it
    // Key 0 began with a flat slope. Adding a key smooths its neighbours too, so this one becomes
    // (5 - 0) / 0.5 = 10.
    EXPECT_EQ(10.0f, added.GetKey(0).outSlope);

    AnimationCurveFloat wraps;
    wraps.SetPreWrapFromWrapMode(kWrapModeOnce);
    EXPECT_EQ(8, wraps.GetPreWrapAsWrapMode());

    // Rotation smoothing per component.
    Keyframe<Quaternionf> q[2] = {Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, 1)),
                                  Keyframe<Quaternionf>(2, Quaternionf(1, 0, 0, 0))};
    AnimationCurveQuat rot;
    rot.SetKeys(q, 2);
    rot.SmoothKeyTangents(0, 0);
    // The keys are two seconds apart: x changes by 1 and w by -1, so each slope is half of that.
    EXPECT_EQ(Quaternionf(0.5f, 0, 0, -0.5f), rot.GetKey(0).outSlope);
}

TEST(AnimationCurve, VectorAndRotationCurvesRoundTripWithTheirTypeTrees)
{
    Keyframe<Vector3f> v[2] = {Keyframe<Vector3f>(0, Vector3f(1, 2, 3)), Keyframe<Vector3f>(1, Vector3f(4, 5, 6))};
    v[1].outSlope = Vector3f(INFINITY, 0, -1);
    AnimationCurveVec3 vec;
    vec.SetKeys(v, 2);
    vec.SetPostInfinity(kCurveWrapRepeat);
    dynamic_array<uint8_t> vb = Write(vec);
    // A vector key is one float of time and three vectors of 12 bytes, which makes 40.
    EXPECT_EQ(4u + 2 * 40 + 8, vb.size());
    AnimationCurveVec3 vecBack;
    ASSERT_TRUE(Read(vb, vecBack));
    ASSERT_EQ(2, vecBack.GetKeyCount());
    EXPECT_EQ(Vector3f(4, 5, 6), vecBack.GetKey(1).value);
    EXPECT_EQ(INFINITY, vecBack.GetKey(1).outSlope.x);
    EXPECT_EQ(int(kCurveWrapRepeat), vecBack.GetPostInfinity());

    Keyframe<Quaternionf> q[1] = {Keyframe<Quaternionf>(0.5f, Quaternionf(0.1f, 0.2f, 0.3f, 0.9f))};
    q[0].inSlope = Quaternionf(1, 2, 3, 4);
    AnimationCurveQuat rot;
    rot.SetKeys(q, 1);
    dynamic_array<uint8_t> qb = Write(rot);
    // A rotation key is one float of time and three quaternions of 16 bytes, which makes 52.
    EXPECT_EQ(4u + 52 + 8, qb.size());
    AnimationCurveQuat rotBack;
    ASSERT_TRUE(Read(qb, rotBack));
    ASSERT_EQ(1, rotBack.GetKeyCount());
    EXPECT_EQ(0.5f, rotBack.GetKey(0).time);
    EXPECT_EQ(Quaternionf(1, 2, 3, 4), rotBack.GetKey(0).inSlope);

    // The sizes match the stream sizes checked above, so the type tree describes the bytes that
    // are really written.
    const struct { const char* type; int size; } trees[] = {{"Vector3f", 40}, {"Quaternionf", 52}};
    for (int i = 0; i < 2; ++i)
    {
        TypeTree tree;
        TypeTreeBuildTransfer transfer(tree, 0, nullptr, 0);
        if (i == 0)
            transfer.Transfer(vec, "curve", 0);
        else
            transfer.Transfer(rot, "curve", 0);
        EXPECT_STREQ("AnimationCurve", tree.m_Type.c_str());
        const TypeTree* key = TypeTree::FindNodeByPath(tree, "m_Curve.Array.data");
        ASSERT_NE(nullptr, key);
        EXPECT_EQ(trees[i].size, key->m_ByteSize);
        for (const char* field : {"value", "inSlope", "outSlope"})
        {
            const TypeTree* node = TypeTree::FindNodeByPath(*key, field);
            ASSERT_NE(nullptr, node) << field;
            EXPECT_STREQ(trees[i].type, node->m_Type.c_str()) << field;
        }
    }
}

TEST(AnimationCurve, WrappedTimesStayInsideTheKeys)
{
    // In single precision 0.4 - (0.4 - 0.1) lands just below 0.1.
    const KeyframeFloat keys[2] = {KeyframeFloat(0.1f, 0), KeyframeFloat(0.4f, 1)};
    AnimationCurveFloat repeat;
    repeat.SetKeys(keys, 2);
    repeat.SetPreInfinity(kCurveWrapRepeat);
    repeat.SetPostInfinity(kCurveWrapRepeat);
    EXPECT_EQ(0.0f, repeat.Evaluate(0.4f)) << "the first key's value at the wrap";
    // Copied after an evaluation, so the copy may start with a filled cache; the wraps set next
    // must still take effect.
    AnimationCurveFloat pingPong = repeat;
    pingPong.SetPreInfinity(kCurveWrapPingPong);
    pingPong.SetPostInfinity(kCurveWrapPingPong);
    // Every repetition's edges, far ones too, before and after the keys.
    for (int k = -2000; k <= 2000; ++k)
        for (float at : {0.1f + 0.3f * float(k), 0.4f + 0.3f * float(k), std::nextafter(0.1f + 0.3f * float(k), 0.0f)})
        {
            // The period is 0.3, so the edges reach about 600 seconds either way. There rounding
            // moves a time by more than it does near the keys, and the neighbouring float lands on
            // the other side of an edge.
            for (AnimationCurveFloat* curve : {&repeat, &pingPong})
            {
                const float v = curve->Evaluate(at);
                // With flat slopes the curve stays between 0 and 1 inside its keys. A value
                // clearly beyond that means that a wrapped time fell outside them and the cubic
                // was carried on past its segment.
                EXPECT_TRUE(v >= -1e-4f && v <= 1.0001f) << at << " gives " << v;
            }
        }
}

// Times at and near the float's ends, under every wrap and after an infinite
// time left its segment in the cache: a curve of sound keys stays finite.
TEST(AnimationCurve, TimesFarFromTheKeysGiveFiniteValuesUnderEveryWrap)
{
    // The large values make a missed wrap visible: a cubic with coefficients near 1e15 carried on
    // to 1e9 passes the largest float, about 3.4e38. The two segments differ in length, so their
    // cubics differ too.
    KeyframeFloat keys[3] = {KeyframeFloat(-0.5f, 1e15f), KeyframeFloat(0.0f, -1e15f), KeyframeFloat(0.25f, 2.0f)};
    keys[0].outSlope = keys[1].inSlope = 1e15f;
    keys[1].outSlope = keys[2].inSlope = -1e15f;
    const float inf = std::numeric_limits<float>::infinity();
    for (int pre : {kCurveWrapPingPong, kCurveWrapRepeat, kCurveWrapClamp})
        for (int post : {kCurveWrapPingPong, kCurveWrapRepeat, kCurveWrapClamp})
        {
            // A new curve for each pair of wraps, so no cache is carried over from the pair
            // before.
            AnimationCurveFloat curve;
            curve.SetKeys(keys, 3);
            curve.SetPreInfinity(pre);
            curve.SetPostInfinity(post);
            for (float t : {-inf, -3.4e38f, -3e38f, -1e9f, -0.25f, 0.1f, inf, 1e9f, 3e38f, 3.4e38f})
            {
                // Infinite times are evaluated but their result is not judged; they are here for
                // the cache they leave to the next finite time, such as -3.4e38 after minus
                // infinity and 1e9 after plus infinity.
                const float value = curve.Evaluate(t);
                if (std::isfinite(t))
                {
                    EXPECT_TRUE(std::isfinite(value)) << pre << " " << post << " at " << t;
                    EXPECT_TRUE(std::isfinite(curve.EvaluateClamped(t))) << pre << " " << post << " at " << t;
                }
            }
        }
}
