/*
 * Checks packing of rotation curves into bit vectors and unpacking, first on single records and
 * then through the lists of an AnimationClip. RotationCurve builds the input,
 * CompressQuaternionCurve packs it, and the tests read the packed items with Bits and TimeItems
 * before DecompressQuaternionCurve turns them back into keys. Expected values allow for the loss
 * of each stream: hundredths for times, 9 or 10 bits for a quaternion component, 6 bits for a
 * slope. Spoiled records must come back as curves without keys, and the last test pins the byte
 * layout and the type tree. The fixture registers the engine classes before each test and destroys
 * the clips made through MakeClip afterwards.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

namespace
{
// Item of a fixed-width stream, read bit by bit (least significant first).
uint32_t Bits(const dynamic_array<uint8_t>& data, uint64_t first, unsigned count)
{
    // Items may straddle bytes, so each bit is fetched by itself: first 35 and count 10 start at
    // bit 3 of byte 4 and end at bit 4 of byte 5. A count above 32 would not fit the result.
    uint32_t v = 0;
    for (unsigned b = 0; b < count; ++b)
        v |= uint32_t((data[size_t((first + b) / 8)] >> ((first + b) % 8)) & 1) << b;
    return v;
}

std::vector<uint32_t> TimeItems(const CompressedAnimationCurve& c)
{
    std::vector<uint32_t> items;
    // The bit position is computed in 64 bits, as item index times bit size can pass 32 bits.
    for (uint32_t i = 0; i < c.m_Times.m_NumItems; ++i)
        items.push_back(Bits(c.m_Times.m_Data, uint64_t(i) * c.m_Times.m_BitSize, c.m_Times.m_BitSize));
    return items;
}

QuaternionCurve RotationCurve(const char* path, std::initializer_list<float> times)
{
    QuaternionCurve record;
    record.path = path;
    std::vector<Keyframe<Quaternionf>> keys;
    for (float t : times)
    {
        Keyframe<Quaternionf> key(t, Quaternionf(0, 0, 0, 1));
        // The slope components span -0.25 to 0.5, a range of 0.75. The slope tolerances in the
        // tests below are built on that number.
        key.inSlope = Quaternionf(0.5f, -0.25f, 0, 0);
        key.outSlope = key.inSlope;
        keys.push_back(key);
    }
    record.curve.SetKeys(keys.data(), int(keys.size()));
    record.curve.SetPreInfinity(kCurveWrapRepeat);
    record.curve.SetPostInfinity(kCurveWrapPingPong);
    return record;
}

class CompressedCurveTest : public testing::Test
{
protected:
    void SetUp() override { EnsureEngineClassesRegistered(); }
    void TearDown() override
    {
        // Destroying here and not in the test bodies covers tests that an ASSERT leaves early.
        for (AnimationClip* clip : m_Clips)
            DestroyObjectNowLocked(clip);
    }
    AnimationClip* MakeClip(const char* name)
    {
        AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
        AssignNewInstanceID(clip);
        clip->SetName(name);
        m_Clips.push_back(clip);
        return clip;
    }
    std::vector<AnimationClip*> m_Clips;
};
} // namespace

TEST_F(CompressedCurveTest, TimesAreQuantisedDifferencesShiftedToZero)
{
    struct Case
    {
        std::initializer_list<float> times;
        std::vector<uint32_t> items;
        // The items are differences in hundredths, cut to whole numbers. In the first case 1.333 -
        // 0.5 gives 83, and 50 + 83 reads back as 1.33. In the second the start at -0.5 is not
        // kept, so every time comes back 0.5 later.
        std::vector<float> back;
    } cases[] = {
        {{0.0f, 0.5f, 1.333f}, {0, 50, 83}, {0.0f, 0.5f, 1.33f}},
        {{-0.5f, 0.0f, 1.0f}, {0, 50, 100}, {0.0f, 0.5f, 1.5f}},
        {{0.0f}, {0}, {0.0f}},
    };
    for (const Case& c : cases)
    {
        CompressedAnimationCurve packed;
        CompressedAnimationCurve::CompressQuaternionCurve(packed, RotationCurve("root", c.times));
        EXPECT_EQ(c.items, TimeItems(packed));
        QuaternionCurve back;
        ASSERT_TRUE(CompressedAnimationCurve::DecompressQuaternionCurve(packed, back));
        ASSERT_EQ(int(c.back.size()), back.curve.GetKeyCount());
        for (size_t i = 0; i < c.back.size(); ++i)
            EXPECT_FLOAT_EQ(c.back[i], back.curve.GetKey(int(i)).time);
        EXPECT_STREQ("root", back.path.c_str());
        EXPECT_EQ(kCurveWrapRepeat, back.curve.GetPreInfinity());
        EXPECT_EQ(kCurveWrapPingPong, back.curve.GetPostInfinity());
    }
    // One key at 0: no bits, no data.
    CompressedAnimationCurve single;
    CompressedAnimationCurve::CompressQuaternionCurve(single, RotationCurve("a", {0.0f}));
    EXPECT_EQ(0, single.m_Times.m_BitSize);
    EXPECT_TRUE(single.m_Times.m_Data.empty());

    // No keys: three empty vectors; the wraps come back.
    CompressedAnimationCurve empty;
    CompressedAnimationCurve::CompressQuaternionCurve(empty, RotationCurve("e", {}));
    EXPECT_EQ(0u, empty.m_Times.m_NumItems + empty.m_Values.m_NumItems + empty.m_Slopes.m_NumItems);
    EXPECT_TRUE(empty.m_Times.m_Data.empty() && empty.m_Values.m_Data.empty() && empty.m_Slopes.m_Data.empty());
    // The target starts with two keys, another path and another wrap, so the checks below fail if
    // decompression leaves any of them in place.
    QuaternionCurve emptyBack = RotationCurve("old", {1.0f, 2.0f});
    emptyBack.curve.SetPreInfinity(kCurveWrapClamp);
    ASSERT_TRUE(CompressedAnimationCurve::DecompressQuaternionCurve(empty, emptyBack));
    EXPECT_EQ(0, emptyBack.curve.GetKeyCount());
    EXPECT_EQ(kCurveWrapRepeat, emptyBack.curve.GetPreInfinity());
    EXPECT_STREQ("e", emptyBack.path.c_str());
}

TEST_F(CompressedCurveTest, ValuesKeepTheirLargestComponentsSign)
{
    QuaternionCurve record = RotationCurve("q", {0.0f, 1.0f});
    record.curve.GetKey(0).value = Quaternionf(0, 0, 0, 1);
    // Not quite of unit length, on purpose useful for the x check below: the expected item uses
    // 0.2 as it stands and is 613, where a normalised x of about 0.2008 would give 614.
    record.curve.GetKey(1).value = Quaternionf(0.2f, 0.1f, -0.95f, 0.2f);
    CompressedAnimationCurve packed;
    CompressedAnimationCurve::CompressQuaternionCurve(packed, record);
    // Two keys of 32 bits each, which is why the second key starts at bit 32.
    ASSERT_EQ(8u, packed.m_Values.m_Data.size());
    // The first 3 bits hold the index of the largest component (0 to 3) plus 4 if it is negative.
    // That component itself takes no further bits.
    EXPECT_EQ(3u, Bits(packed.m_Values.m_Data, 0, 3));      // w, positive
    EXPECT_EQ(2u + 4u, Bits(packed.m_Values.m_Data, 32, 3)); // z, negative
    // After z comes w in 9 bits: x (10), y (10), w (9).
    EXPECT_EQ(uint32_t((0.2f + 1) * 0.5f * 1023), Bits(packed.m_Values.m_Data, 35, 10));
    // Bit 55 is 32 + 3 + 10 + 10. With these 9 bits the key is full: 3 + 10 + 10 + 9 = 32.
    // Components map from -1..1 to 0..1 and are cut off, so 0.2 becomes 306 of 511.
    EXPECT_EQ(uint32_t((0.2f + 1) * 0.5f * 511), Bits(packed.m_Values.m_Data, 55, 9));
    QuaternionCurve back;
    ASSERT_TRUE(CompressedAnimationCurve::DecompressQuaternionCurve(packed, back));
    const Quaternionf identity = back.curve.GetKey(0).value;
    // Zero has no exact item: 511.5 is cut to 511, which stands for about -0.001.
    EXPECT_NEAR(0.0f, identity.x, 0.002f);
    EXPECT_NEAR(1.0f, identity.w, 1e-5f);
    const Quaternionf q = back.curve.GetKey(1).value;
    // Only the sign and index of z were stored, so its size has to come from the other three
    // components and the bound is loose.
    EXPECT_LT(q.z, -0.9f);
    EXPECT_NEAR(0.2f, q.x, 0.003f);
    EXPECT_NEAR(0.1f, q.y, 0.003f);
}

TEST_F(CompressedCurveTest, SlopesStoreOutSlopesOnlyWhenTheyDiffer)
{
    QuaternionCurve record = RotationCurve("s", {0.0f, 1.0f, 2.0f});
    CompressedAnimationCurve packed;
    CompressedAnimationCurve::CompressQuaternionCurve(packed, record);
    // 3 keys times 4 components, for the in slopes alone.
    EXPECT_EQ(12u, packed.m_Slopes.m_NumItems);
    EXPECT_EQ(6, packed.m_Slopes.m_BitSize);
    QuaternionCurve back;
    ASSERT_TRUE(CompressedAnimationCurve::DecompressQuaternionCurve(packed, back));
    for (int i = 0; i < 3; ++i)
    {
        const auto& key = back.curve.GetKey(i);
        EXPECT_EQ(key.inSlope, key.outSlope);
        // 6 bits give 63 steps over the range of 0.75, so one step, about 0.012, is the largest
        // error allowed.
        EXPECT_NEAR(0.5f, key.inSlope.x, 0.75f / 63);
        EXPECT_NEAR(-0.25f, key.inSlope.y, 0.75f / 63);
    }

    // One differing component in one key is enough to store out slopes for all keys, which doubles
    // the items to 24. The value lies inside the old range, so the step size stays the same.
    record.curve.GetKey(1).outSlope.z = 0.125f;
    CompressedAnimationCurve::CompressQuaternionCurve(packed, record);
    EXPECT_EQ(24u, packed.m_Slopes.m_NumItems);
    ASSERT_TRUE(CompressedAnimationCurve::DecompressQuaternionCurve(packed, back));
    EXPECT_NEAR(0.125f, back.curve.GetKey(1).outSlope.z, 0.75f / 63);
    // The in slope of the same key must keep its own value, which shows that the two halves are
    // not mixed up.
    EXPECT_NEAR(0.0f, back.curve.GetKey(1).inSlope.z, 0.75f / 63);

    // All slopes equal: exact.
    for (int i = 0; i < 3; ++i)
        record.curve.GetKey(i).inSlope = record.curve.GetKey(i).outSlope = Quaternionf(0.3f, 0.3f, 0.3f, 0.3f);
    // With a range of zero there is nothing to quantise, hence the exact comparison below instead
    // of a tolerance.
    CompressedAnimationCurve::CompressQuaternionCurve(packed, record);
    ASSERT_TRUE(CompressedAnimationCurve::DecompressQuaternionCurve(packed, back));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Quaternionf(0.3f, 0.3f, 0.3f, 0.3f), back.curve.GetKey(i).outSlope);
}

TEST_F(CompressedCurveTest, ClipReportsNegativeTimesOnceAndRebuildsItsList)
{
    AnimationClip* clip = MakeClip("Jump");
    clip->GetRotationCurves().push_back(RotationCurve("a", {0.0f, 1.0f}));
    clip->GetRotationCurves().push_back(RotationCurve("b", {-0.5f, 1.0f}));
    clip->GetRotationCurves().push_back(RotationCurve("c", {-1.0f, 1.0f}));
    AnimationClip::CompressedCurves packed;
    {
        LogCapture log;
        clip->CompressRotationCurves(packed);
        // Two of the three curves start below zero, yet the message is expected once for the clip.
        EXPECT_EQ(1, log.Count("Animation Clip Jump contains negative time keys. This may cause your animation to "
                               "look wrong, as negative time keys are not supported in compressed animation clips!"));
    }
    ASSERT_EQ(3u, packed.size());
    AnimationClip* other = MakeClip("Other");
    other->GetRotationCurves().push_back(RotationCurve("x", {0.0f}));
    // A value that decompression has to replace; the default could not show the change.
    other->GetRotationCurves()[0].keyHash = 5;
    other->DecompressRotationCurves(packed);
    ASSERT_EQ(3u, other->GetRotationCurves().size());
    EXPECT_EQ(0, other->GetRotationCurves()[0].keyHash); // the hash of the path it had
    EXPECT_STREQ("c", other->GetRotationCurves()[2].path.c_str());
    // Curve "c" ran from -1 to 1 and was shifted to start at 0, so its second key lands at 2.
    EXPECT_FLOAT_EQ(2.0f, other->GetRotationCurves()[2].curve.GetKey(1).time);
    // A shorter list must shrink the clip's curves, not just overwrite the first ones.
    packed.resize_initialized(1);
    other->DecompressRotationCurves(packed);
    EXPECT_EQ(1u, other->GetRotationCurves().size());
}

TEST_F(CompressedCurveTest, CorruptRecordsReadAsCurvesWithoutKeys)
{
    AnimationClip* clip = MakeClip("Walk");
    CompressedAnimationCurve good;
    CompressedAnimationCurve::CompressQuaternionCurve(good, RotationCurve("hips", {0.0f, 0.5f}));
    // The unspoiled record has to pass, or the cases below would prove nothing about their one
    // change.
    ASSERT_TRUE(good.IsConsistent());
    struct Case
    {
        const char* what;
        void (*spoil)(CompressedAnimationCurve&);
    } cases[] = {
        {"more times than values", [](CompressedAnimationCurve& c) { c.m_Times.m_NumItems = 3; }},
        {"slopes neither 4n nor 8n", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 5; }},
        {"values without their bytes", [](CompressedAnimationCurve& c) { c.m_Values.m_Data.resize_initialized(7); }},
        {"slope bit size above 32", [](CompressedAnimationCurve& c) { c.m_Slopes.m_BitSize = 33; }},
        {"time data short", [](CompressedAnimationCurve& c) { c.m_Times.m_BitSize = 32; }},
        {"2^32 - 1 times of no bits",
         [](CompressedAnimationCurve& c) {
             // No bits need no bytes, so a check of the data length alone would accept this count.
             // It has to be compared with the number of values before keys are made.
             c.m_Times.m_NumItems = 0xFFFFFFFFu;
             c.m_Times.m_BitSize = 0;
             c.m_Times.m_Data.clear();
         }},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case keeps one spoiled field from carrying over into the next.
        AnimationClip::CompressedCurves list;
        list.push_back(good);
        c.spoil(list[0]);
        LogCapture log;
        clip->DecompressRotationCurves(list);
        // A corrupt record keeps its place in the list, with path and wraps, and loses just its
        // keys.
        ASSERT_EQ(1u, clip->GetRotationCurves().size()) << c.what;
        const QuaternionCurve& read = clip->GetRotationCurves()[0];
        EXPECT_EQ(0, read.curve.GetKeyCount()) << c.what;
        EXPECT_STREQ("hips", read.path.c_str());
        EXPECT_EQ(kCurveWrapRepeat, read.curve.GetPreInfinity());
        EXPECT_EQ(1, log.Count("The compressed rotation curve 'hips' of the animation clip 'Walk' is corrupt")) << c.what;
    }
}

TEST_F(CompressedCurveTest, RecordLayoutAndTypeTree)
{
    CompressedAnimationCurve packed;
    CompressedAnimationCurve::CompressQuaternionCurve(packed, RotationCurve("ab", {0.0f, 1.0f}));
    dynamic_array<uint8_t> bytes = WriteToStream(packed);
    // path (4 + 2, aligned), times (count, data 1 byte aligned, bits), values
    // (count, 8 bytes), slopes (count, range, start, data 6 bytes aligned, bits),
    // the two wraps.
    EXPECT_EQ(8u + 16 + 16 + 28 + 8, bytes.size());
    // The low byte of the path length, followed from byte 4 by the characters.
    EXPECT_EQ(2, bytes[0]);
    EXPECT_EQ('a', bytes[4]);
    CompressedAnimationCurve back;
    ASSERT_TRUE(ReadFromStream(bytes, back));
    EXPECT_TRUE(back.IsConsistent());
    EXPECT_EQ(kCurveWrapPingPong, back.m_PostInfinity);

    TypeTree tree;
    TypeTreeBuildTransfer transfer(tree, 0, nullptr, 0);
    transfer.Transfer(packed, "data", 0);
    std::string names;
    for (const TypeTree& child : tree.m_Children)
        names += std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str() + " ";
    EXPECT_EQ("m_Path:string m_Times:PackedBitVector m_Values:PackedBitVector m_Slopes:PackedBitVector "
              "m_PreInfinity:int m_PostInfinity:int ",
              names);
    // Both fields have the type name PackedBitVector but different layouts: the values carry a
    // count and data, the slopes also a range, a start and a bit size. The child counts tell them
    // apart.
    EXPECT_EQ(2u, TypeTree::FindNodeByPath(tree, "m_Values")->m_Children.size());
    EXPECT_EQ(5u, TypeTree::FindNodeByPath(tree, "m_Slopes")->m_Children.size());
}
