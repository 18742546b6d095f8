#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

namespace
{
dynamic_array<uint8_t> Write(AnimationCurveFloat& curve)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    StreamWriteTransfer transfer(0);
    transfer.SetWriter(writer);
    curve.Transfer(transfer);
    EXPECT_TRUE(transfer.Finish());
    return bytes;
}

bool Read(dynamic_array<uint8_t>& bytes, AnimationCurveFloat& curve)
{
    MemoryCacheReader reader(bytes);
    StreamReadTransfer transfer(0);
    transfer.SetReader(reader, 0, bytes.size());
    curve.Transfer(transfer);
    const bool outOfRange = transfer.IsOutOfRange();
    transfer.Finish();
    return !outOfRange;
}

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
    EXPECT_TRUE(std::isinf(curve.GetEvaluationCache().time));
    EXPECT_TRUE(std::isinf(curve.GetClampedEvaluationCache().time));
}

TEST(AnimationCurve, SetKeysSortsByTime)
{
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
    keys[1].outSlope = INFINITY;
    AnimationCurveFloat curve;
    curve.SetKeys(keys, 2);
    curve.SetPreInfinity(kCurveWrapPingPong);
    curve.SetPostInfinity(kCurveWrapRepeat);
    dynamic_array<uint8_t> bytes = Write(curve);
    ASSERT_EQ(4u + 2 * 16 + 8, bytes.size());
    int32_t words[11];
    memcpy(words, bytes.data(), sizeof(words));
    EXPECT_EQ(2, words[0]);
    EXPECT_EQ(0, words[9]);
    EXPECT_EQ(1, words[10]);
    std::vector<float> f = Floats(bytes);
    EXPECT_EQ((std::vector<float>{0, 1, 0, 0, 2, 3, 0.5f, INFINITY}), std::vector<float>(f.begin() + 1, f.begin() + 9));

    // Reading replaces keys and wraps.
    AnimationCurveFloat back;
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
    ASSERT_EQ(3u, node.m_Children.size());
    EXPECT_STREQ("AnimationCurve", node.m_Type.c_str());
    EXPECT_EQ(2, node.m_Version);
    const TypeTree* curveNode = TypeTree::FindNodeByPath(tree, "m_Curve");
    ASSERT_NE(nullptr, curveNode);
    EXPECT_STREQ("vector", curveNode->m_Type.c_str());
    EXPECT_EQ(1u, curveNode->m_MetaFlag & 1u);
    const TypeTree* key = TypeTree::FindNodeByPath(tree, "m_Curve.Array.data");
    ASSERT_NE(nullptr, key);
    EXPECT_STREQ("Keyframe", key->m_Type.c_str());
    EXPECT_EQ(16, key->m_ByteSize);
    std::vector<std::string> names;
    for (const TypeTree& child : key->m_Children)
        names.push_back(std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str());
    EXPECT_EQ((std::vector<std::string>{"time:float", "value:float", "inSlope:float", "outSlope:float"}), names);
    EXPECT_STREQ("int", TypeTree::FindNodeByPath(tree, "m_PreInfinity")->m_Type.c_str());
    EXPECT_STREQ("int", TypeTree::FindNodeByPath(tree, "m_PostInfinity")->m_Type.c_str());
}
