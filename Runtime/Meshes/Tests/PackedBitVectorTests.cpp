/*
 * Checks the packing of floats, integers, unit quaternions and key times into streams of
 * fixed-width items, and the way back. Tests pack a few values, read single items straight from
 * the bytes with a bit reader of their own, then unpack and compare, so an error made alike in
 * both directions still shows. Some also cut the stream short or give a bad bit size to see
 * unpacking refuse, and the last one pins the serialized bytes and the type trees.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Meshes/PackedBitVector.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

namespace
{
// Item j of a stream of fixed-width items, read bit by bit from the bytes.
uint32_t ItemAt(const dynamic_array<uint8_t>& data, unsigned bits, uint64_t firstBit)
{
    uint32_t value = 0;
    for (unsigned b = 0; b < bits; ++b)
    {
        // Bits count from the lowest of a byte, and an item may run over into the next byte. With
        // 3-bit items, item 2 starts at bit 6: its two low bits are the top of byte 0 and its
        // highest bit comes from byte 1.
        const uint64_t k = firstBit + b;
        value |= uint32_t((data[size_t(k / 8)] >> (k % 8)) & 1) << b;
    }
    return value;
}

struct Key
{
    float time;
};

// Flattens the direct children into name:type pairs in their order, with a | after those that
// carry the align flag, so one string comparison covers order, types and padding.
std::string NodeList(const TypeTree& node)
{
    std::string out;
    for (const TypeTree& child : node.m_Children)
    {
        out += std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str();
        if (child.m_MetaFlag & kMetaAlignAfter)
            out += "|";
        out += " ";
    }
    return out;
}

template <class T>
TypeTree TreeOf(T& value)
{
    TypeTree tree;
    TypeTreeBuildTransfer transfer(tree, 0, nullptr, 0);
    transfer.Transfer(value, "v", 0);
    return tree;
}
} // namespace

TEST(PackedBitVector, FloatPackingQuantisesBetweenStartAndRange)
{
    const float values[] = {0.0f, 0.5f, 1.0f};
    PackedFloatVector v;
    // One float per chunk, chunks 4 bytes apart, 3 chunks, 2 bits an item, bit size not adjusted.
    // The items 0, 1 and 3 sit at bits 0, 2 and 4, so the byte is 0 + 4 + 48 = 52.
    PackedBitVector::PackFloats(v, values, 1, 4, 3, 2, false);
    EXPECT_EQ(3u, v.m_NumItems);
    EXPECT_EQ(2, v.m_BitSize);
    EXPECT_EQ(0.0f, v.m_Start);
    EXPECT_EQ(1.0f, v.m_Range);
    ASSERT_EQ(1u, v.m_Data.size());
    // 0.5 x 3 = 1.5 truncates to 1; the two high bits of the byte stay 0.
    EXPECT_EQ(0u, ItemAt(v.m_Data, 2, 0));
    EXPECT_EQ(1u, ItemAt(v.m_Data, 2, 2));
    EXPECT_EQ(3u, ItemAt(v.m_Data, 2, 4));
    EXPECT_EQ(0, v.m_Data[0] >> 6);
    float out[3];
    ASSERT_TRUE(PackedBitVector::UnpackFloats(v, out, 1, 4, 0, -1));
    EXPECT_FLOAT_EQ(0.0f, out[0]);
    EXPECT_FLOAT_EQ(1.0f / 3.0f, out[1]);
    EXPECT_FLOAT_EQ(1.0f, out[2]);

    // All equal: every item 0, read back exactly as the start.
    std::vector<float> flat(1000, -2.75f);
    PackedBitVector::PackFloats(v, flat.data(), 1, 4, flat.size(), 8, false);
    EXPECT_EQ(0.0f, v.m_Range);
    for (uint8_t byte : v.m_Data)
        EXPECT_EQ(0, byte);
    std::vector<float> back(1000, 0.0f);
    ASSERT_TRUE(PackedBitVector::UnpackFloats(v, back.data(), 1, 4, 0, -1));
    for (float f : back)
        EXPECT_EQ(-2.75f, f);
}

TEST(PackedBitVector, FloatChunksStridesAndBitAdjustment)
{
    // Two floats of each 12-byte record; the third is skipped.
    const float records[] = {0.0f, 4.0f, 99.0f, 2.0f, 1.0f, 99.0f};
    PackedFloatVector v;
    PackedBitVector::PackFloats(v, records, 2, 12, 2, 8, true);
    EXPECT_EQ(4u, v.m_NumItems);
    EXPECT_EQ(4.0f, v.m_Range);
    EXPECT_EQ(10, v.m_BitSize); // a range of 4 adds 2 bits
    float out[6] = {7, 7, 7, 7, 7, 7};
    ASSERT_TRUE(PackedBitVector::UnpackFloats(v, out, 2, 12, 0, -1));
    EXPECT_FLOAT_EQ(0.0f, out[0]);
    EXPECT_FLOAT_EQ(4.0f, out[1]);
    EXPECT_EQ(7.0f, out[2]);
    // With 10 bits a step is 4 / 1023. 2.0 is stored as trunc(0.5 x 1023) = 511 and comes back as
    // about 1.998.
    EXPECT_NEAR(2.0f, out[3], 4.0f / 1023);
    EXPECT_NEAR(1.0f, out[4], 4.0f / 1023);
    // From the third item, one chunk.
    float tail[2];
    ASSERT_TRUE(PackedBitVector::UnpackFloats(v, tail, 2, 8, 2, 1));
    EXPECT_EQ(out[3], tail[0]);
    // Past the items: refused, nothing written.
    tail[0] = 5.0f;
    // A chunk of two from item 3 would need items 3 and 4, and the stream ends with item 3.
    EXPECT_FALSE(PackedBitVector::UnpackFloats(v, tail, 2, 8, 3, 1));
    EXPECT_EQ(5.0f, tail[0]);

    struct Case
    {
        float lo, hi;
        int given;
        int expected;
    } cases[] = {
        {0.0f, 0.5f, 8, 7},   // removes one bit
        {0.0f, 1e-30f, 8, 0}, // far below 0 bits: clamped
        {0.0f, 1e30f, 8, 32}, // far above: clamped
        {3.0f, 3.0f, 8, 8},   // no range: the given size
    };
    for (const Case& c : cases)
    {
        const float pair[] = {c.lo, c.hi};
        // The given size shifts by log2 of the range: 0.5 gives 8 - 1 = 7, while 1e30 would add
        // about 100 bits and stops at 32.
        PackedBitVector::PackFloats(v, pair, 1, 4, 2, c.given, true);
        EXPECT_EQ(c.expected, v.m_BitSize) << c.hi;
        float got[2];
        ASSERT_TRUE(PackedBitVector::UnpackFloats(v, got, 1, 4, 0, -1));
        EXPECT_EQ(c.lo, got[0]);
        // At 0 bits the largest item is 2^0 - 1 = 0, so scaling by it would be 0 / 0.
        EXPECT_FALSE(std::isnan(got[1]));
    }
}

TEST(PackedBitVector, IntegerPackingUsesTheBitsOfTheLargestItem)
{
    struct Case
    {
        std::vector<uint32_t> values;
        int bits;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5}, 3},
        {{0}, 0},
        {{}, 0},
        {{16777216u, 3}, 25}, // beyond a float's 24 bits of mantissa
        {{0xFFFFFFFFu, 0, 7}, 32},
        {{255, 256}, 9},
    };
    for (const Case& c : cases)
    {
        PackedIntVector v;
        PackedBitVector::PackInts(v, c.values.data(), c.values.size());
        EXPECT_EQ(c.bits, v.m_BitSize);
        // Whole bytes, rounded up: six items of 3 bits are 18 bits and take 3 bytes.
        EXPECT_EQ((c.values.size() * c.bits + 7) / 8, v.m_Data.size());
        for (size_t j = 0; j < c.values.size(); ++j)
            EXPECT_EQ(c.values[j], ItemAt(v.m_Data, c.bits, j * c.bits));
        // The extra element gives the empty case a real buffer too; it is dropped before the
        // comparison.
        std::vector<uint32_t> back(c.values.size() + 1, 0xAAAAAAAAu);
        ASSERT_TRUE(PackedBitVector::UnpackInts(v, back.data()));
        back.pop_back();
        EXPECT_EQ(c.values, back);
    }

    // 16-bit in and out; a 17-bit stream reads into 16 bits masked.
    const uint16_t indices[] = {0, 65535, 12};
    PackedIntVector v;
    PackedBitVector::PackInts(v, indices, 3);
    EXPECT_EQ(16, v.m_BitSize);
    uint16_t out[3];
    ASSERT_TRUE(PackedBitVector::UnpackInts(v, out));
    EXPECT_EQ(65535, out[1]);
    const uint32_t wide[] = {0x1FFFFu, 0x10001u};
    PackedBitVector::PackInts(v, wide, 2);
    ASSERT_TRUE(PackedBitVector::UnpackInts(v, out));
    EXPECT_EQ(0xFFFF, out[0]);
    EXPECT_EQ(1, out[1]);

    // Data shorter than the count needs, or an impossible bit size: refused.
    v.m_NumItems = 3;
    // Two items of 17 bits fill 5 bytes; three would need 51 bits, so 7 bytes.
    EXPECT_FALSE(v.HoldsItsItems());
    EXPECT_FALSE(PackedBitVector::UnpackInts(v, out));
    v.m_NumItems = 0;
    // With no items the data cannot be too short, so the refusal rests on the bit size alone.
    v.m_BitSize = 33;
    EXPECT_FALSE(PackedBitVector::UnpackInts(v, out));
}

TEST(PackedBitVector, QuaternionsDropTheirLargestComponent)
{
    const Quaternionf quats[] = {Quaternionf(0, 0, 0, 1), Quaternionf(0.1f, -0.9f, 0.3f, 0.3f),
                                 Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), Quaternionf(1, 0, 0, 0)};
    PackedQuatVector v;
    PackedQuatVector::Pack(v, quats, 4);
    // 32 bits for a quaternion: 3 of header and 10 + 10 + 9 for the three components kept.
    ASSERT_EQ(16u, v.m_Data.size());
    // The identity: header 3, then x (9 bits: right after w), y and z (10 bits).
    EXPECT_EQ(3u, ItemAt(v.m_Data, 3, 0));
    EXPECT_EQ(255u, ItemAt(v.m_Data, 9, 3));  // trunc(0.5 x 511)
    EXPECT_EQ(511u, ItemAt(v.m_Data, 10, 12)); // trunc(0.5 x 1023)
    EXPECT_EQ(511u, ItemAt(v.m_Data, 10, 22));
    // y is the largest and negative: header 1 + 4; z right after it has 9 bits.
    EXPECT_EQ(5u, ItemAt(v.m_Data, 3, 32));
    // The range -1 to 1 is mapped to the item's whole span: (0.1 + 1) x 0.5 x 1023 = 562.65,
    // stored as 562.
    EXPECT_EQ(uint32_t((0.1f + 1) * 0.5f * 1023), ItemAt(v.m_Data, 10, 35));
    EXPECT_EQ(uint32_t((0.3f + 1) * 0.5f * 511), ItemAt(v.m_Data, 9, 45));
    EXPECT_EQ(uint32_t((0.3f + 1) * 0.5f * 1023), ItemAt(v.m_Data, 10, 54));
    // Equal magnitudes keep the earliest.
    EXPECT_EQ(0u, ItemAt(v.m_Data, 3, 64));

    Quaternionf back[4];
    // A step of the 9-bit component is 2 / 511, about 0.0039, just inside the tolerance below.
    ASSERT_TRUE(PackedQuatVector::Unpack(v, back));
    for (int n = 0; n < 4; ++n)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(quats[n][i], back[n][i], 0.004f) << n << " " << i;
    // The sign comes from the header: rebuilding y from the other three gives a square root, which
    // is not negative.
    EXPECT_LT(back[1].y, 0.0f);
    // The unit quaternion along x: the others quantise a little above 0, and
    // the sum of squares never gives a NaN.
    EXPECT_FALSE(std::isnan(back[3].x));

    v.m_NumItems = 5;
    EXPECT_FALSE(PackedQuatVector::Unpack(v, back));
}

TEST(PackedBitVector, KeyTimesAreHundredthsAboveTheEarliestNegativeTime)
{
    Key keys[] = {{-0.5f}, {0.0f}, {1.0f}};
    PackedIntVector v;
    PackKeyTimes(v, keys, 3);
    uint32_t items[3];
    ASSERT_TRUE(PackedBitVector::UnpackInts(v, items));
    // The items are steps from the key before: -0.5 to 0 is 50 hundredths, 0 to 1 is 100.
    // Unpacking adds them up to 0, 50 and 150, so the times come back shifted by the 0.5 that made
    // the first one 0.
    EXPECT_EQ(0u, items[0]);
    EXPECT_EQ(50u, items[1]);
    EXPECT_EQ(100u, items[2]);
    Key back[3];
    ASSERT_TRUE(UnpackKeyTimes(v, back, 3));
    EXPECT_FLOAT_EQ(0.0f, back[0].time);
    EXPECT_FLOAT_EQ(0.5f, back[1].time);
    EXPECT_FLOAT_EQ(1.5f, back[2].time);

    Key positive[] = {{0.0f}, {0.5f}, {1.333f}};
    PackKeyTimes(v, positive, 3);
    ASSERT_TRUE(UnpackKeyTimes(v, back, 3));
    EXPECT_FLOAT_EQ(1.33f, back[2].time);
    EXPECT_FALSE(UnpackKeyTimes(v, back, 4));

    // Converting a NaN or a too large float to uint32_t is undefined in C++, so these inputs have
    // fixed results: 0 and the largest value.
    EXPECT_EQ(0u, PackedBitVector::KeyTimeInHundredths(NAN, 0.0f));
    EXPECT_EQ(0xFFFFFFFFu, PackedBitVector::KeyTimeInHundredths(1e30f, 0.0f));
}

TEST(PackedBitVector, SerializedLayoutsAndTypeTrees)
{
    const float values[] = {1.0f, 2.0f};
    PackedFloatVector f;
    PackedBitVector::PackFloats(f, values, 1, 4, 2, 3, false);
    // Count, range, start, the byte array padded to 4, the bit size padded.
    dynamic_array<uint8_t> bytes = WriteToBytes(f);
    // Two 3-bit items need one byte. The six 4-byte slots put the array length at byte 12, the
    // data at 16 and the bit size at 20.
    ASSERT_EQ(4u + 4 + 4 + 4 + 4 + 4, bytes.size());
    EXPECT_EQ(2, bytes[0]);
    EXPECT_EQ(1, bytes[12]); // one data byte
    EXPECT_EQ(f.m_Data[0], bytes[16]);
    EXPECT_EQ(3, bytes[20]);
    PackedFloatVector fb;
    EXPECT_EQ(bytes.size(), ReadFromBytes(fb, bytes));
    EXPECT_EQ(f.m_Range, fb.m_Range);
    EXPECT_EQ(f.m_Start, fb.m_Start);
    EXPECT_EQ(3, fb.m_BitSize);
    EXPECT_EQ(ToVector(f.m_Data), ToVector(fb.m_Data));

    PackedIntVector i;
    const uint32_t ints[] = {1, 2, 3, 4, 5};
    PackedBitVector::PackInts(i, ints, 5);
    bytes = WriteToBytes(i);
    ASSERT_EQ(4u + 4 + 4 + 4, bytes.size()); // 15 bits in two bytes
    EXPECT_EQ(2, bytes[4]);
    EXPECT_EQ(3, bytes[12]);
    PackedIntVector ib;
    EXPECT_EQ(bytes.size(), ReadFromBytes(ib, bytes));
    EXPECT_EQ(5u, ib.m_NumItems);
    EXPECT_EQ(ToVector(i.m_Data), ToVector(ib.m_Data));

    PackedQuatVector q;
    const Quaternionf identity(0, 0, 0, 1);
    PackedQuatVector::Pack(q, &identity, 1);
    bytes = WriteToBytes(q);
    // Quaternion items have a fixed width, so no bit size follows the data.
    ASSERT_EQ(4u + 4 + 4, bytes.size());
    PackedQuatVector qb;
    EXPECT_EQ(bytes.size(), ReadFromBytes(qb, bytes));
    EXPECT_EQ(ToVector(q.m_Data), ToVector(qb.m_Data));

    TypeTree tree = TreeOf(f);
    EXPECT_STREQ("PackedBitVector", tree.m_Type.c_str());
    // The nodes come in the order of the bytes above, and a | stands where padding was written.
    EXPECT_EQ("m_NumItems:UInt32 m_Range:float m_Start:float m_Data:vector| m_BitSize:UInt8| ", NodeList(tree));
    const TypeTree* data = TypeTree::FindNodeByPath(tree, "m_Data.Array.data");
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ("UInt8", data->m_Type.c_str());
    tree = TreeOf(i);
    EXPECT_EQ("m_NumItems:UInt32 m_Data:vector| m_BitSize:UInt8| ", NodeList(tree));
    tree = TreeOf(q);
    EXPECT_EQ("m_NumItems:UInt32 m_Data:vector| ", NodeList(tree));
}
