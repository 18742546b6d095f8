/*
 * Pins down the data model of HumanPose: its default state, the table from bones to muscles, what
 * each kind of copy writes, and which part of a pose each mask bit controls. Fill makes poses that
 * differ, ExpectUntouched covers the fields a copy must leave alone, and Same compares a whole
 * result with an expected pose built step by step. The byte comparisons depend on the order and
 * size of the struct fields, so a layout change can break them even when behaviour stays the same.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Motrix/Human.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
// Compares bits, so a value merely close to the identity, or -0 in place of 0, does not pass.
bool IsIdentity(const xform& x)
{
    xform id = xformIdentity();
    return memcmp(&x, &id, sizeof(xform)) == 0;
}

// Every field distinct and non-default.
void Fill(HumanPose& p, float base)
{
    // The base also sets the seed, 1 giving 100 and 2 giving 200, so the two poses of a test get
    // different random transforms.
    Random random(uint32_t(base * 100));
    p.m_RootX = random.Xform();
    p.m_LookAtPosition = float4(base, 1, 2, 0);
    p.m_LookAtWeight = float4(0.1f, 0.2f, 0.3f, base);
    for (int g = 0; g < 4; ++g)
    {
        p.m_GoalArray[g].m_X = random.Xform();
        p.m_GoalArray[g].m_WeightT = base + g;
        p.m_GoalArray[g].m_WeightR = base - g;
    }
    for (HandPose* h : {&p.m_LeftHandPose, &p.m_RightHandPose})
    {
        h->m_GrabX = random.Xform();
        // The left hand runs from base to base + 0.19 and the right from base + 0.5 to base +
        // 0.69, so a copy that swapped the hands would show.
        for (int i = 0; i < 20; ++i)
            h->m_DoFArray[i] = base + 0.01f * float(i) + (h == &p.m_LeftHandPose ? 0.0f : 0.5f);
        h->m_Override = h->m_CloseOpen = h->m_InOut = h->m_Grab = base * 3;
    }
    for (int i = 0; i < 52; ++i)
        p.m_DoFArray[i] = base + 0.001f * float(i);
}

// The fields no copy writes.
void ExpectUntouched(const HumanPose& after, const HumanPose& before)
{
    EXPECT_EQ(0, memcmp(&after.m_LookAtPosition, &before.m_LookAtPosition, 32));
    for (int g = 0; g < 4; ++g)
    {
        EXPECT_EQ(after.m_GoalArray[g].m_WeightT, before.m_GoalArray[g].m_WeightT);
        EXPECT_EQ(after.m_GoalArray[g].m_WeightR, before.m_GoalArray[g].m_WeightR);
    }
    for (int h = 0; h < 2; ++h)
    {
        const HandPose& a = h ? after.m_RightHandPose : after.m_LeftHandPose;
        const HandPose& b = h ? before.m_RightHandPose : before.m_LeftHandPose;
        EXPECT_EQ(0, memcmp(&a.m_GrabX, &b.m_GrabX, sizeof(xform)));
        // The 16 bytes are four floats beginning at m_Override.
        EXPECT_EQ(0, memcmp(&a.m_Override, &b.m_Override, 16));
    }
}

// Field by field: the goals carry padding.
bool Same(const HumanPose& a, const HumanPose& b)
{
    // The 80 bytes are the 48 of the root transform and the 32 of the look-at values. The second
    // comparison runs to the end of the struct, so that stretch must hold no padding.
    bool same = memcmp(&a.m_RootX, &b.m_RootX, 80) == 0 &&
                memcmp(&a.m_LeftHandPose, &b.m_LeftHandPose, sizeof(HumanPose) - offsetof(HumanPose, m_LeftHandPose)) == 0;
    // Stops right after the 4 bytes of m_WeightR, because padding behind it may hold different
    // bytes in equal poses.
    for (int g = 0; g < 4; ++g)
        same = same && memcmp(&a.m_GoalArray[g], &b.m_GoalArray[g], offsetof(HumanGoal, m_WeightR) + 4) == 0;
    return same;
}

TEST(HumanModel, TablesAgreeWithTheAxisBits)
{
    uint32_t hasX = 0, hasY = 0, seen[52] = {};
    for (int b = 0; b < kHumanBoneCount; ++b)
    {
        const int32_t* muscles = kHumanBoneMuscle[b];
        // The three columns are axes, and a negative entry means no muscle. Column 0 is filled for
        // every bone except the hips; columns 1 and 2 must agree with the Y and X bit sets.
        EXPECT_EQ(b != kHips, muscles[0] >= 0) << b;
        hasY |= (muscles[1] >= 0 ? 1u : 0u) << b;
        hasX |= (muscles[2] >= 0 ? 1u : 0u) << b;
        for (int a = 0; a < 3; ++a)
        {
            // An assertion that ends the test is needed, since a larger index would write past the
            // end of seen.
            ASSERT_LT(muscles[a], 52) << b;
            if (muscles[a] >= 0)
                ++seen[muscles[a]];
        }
    }
    EXPECT_EQ(kHumanBoneHasX, hasX);
    EXPECT_EQ(kHumanBoneHasY, hasY);
    // Exactly one use means that no muscle is shared between axes and none is left out.
    for (int m = 0; m < 52; ++m)
        EXPECT_EQ(1u, seen[m]) << "muscle " << m;
}

TEST(HumanModel, ConstructedPose)
{
    alignas(16) unsigned char memory[sizeof(HumanPose)];
    // Filling the memory with a non-zero pattern first shows that construction writes the zeros
    // and identities rather than finding them there.
    memset(memory, 0xCD, sizeof(memory));
    HumanPose* p = HumanPose::HumanPoseWrapper(memory);
    EXPECT_TRUE(IsIdentity(p->m_RootX));
    EXPECT_TRUE(Near4(p->m_LookAtPosition, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(Near4(p->m_LookAtWeight, {0, 0, 0, 0}, 0));
    for (const HumanGoal& g : p->m_GoalArray)
    {
        EXPECT_TRUE(IsIdentity(g.m_X));
        EXPECT_EQ(0.0f, g.m_WeightT);
        EXPECT_EQ(0.0f, g.m_WeightR);
    }
    EXPECT_TRUE(IsIdentity(p->m_LeftHandPose.m_GrabX));
    EXPECT_TRUE(IsIdentity(p->m_RightHandPose.m_GrabX));
    for (float m : p->m_DoFArray)
        EXPECT_EQ(0.0f, m);
    for (float m : p->m_RightHandPose.m_DoFArray)
        EXPECT_EQ(0.0f, m);
}

TEST(HumanModel, ClearAndCopy)
{
    HumanPose source, destination, before;
    Fill(source, 1.0f);
    Fill(destination, 2.0f);
    before = destination;

    HumanPose cleared = source;
    HumanPoseClearMuscles(&cleared);
    for (float m : cleared.m_DoFArray)
        EXPECT_EQ(0.0f, m);
    for (float m : cleared.m_LeftHandPose.m_DoFArray)
        EXPECT_EQ(0.0f, m);
    EXPECT_EQ(0, memcmp(&cleared.m_RootX, &source.m_RootX, sizeof(xform)));
    ExpectUntouched(cleared, source);

    // With true only the muscles are written. This must run before the full copy below, which
    // overwrites the root and goals that are compared with before.
    HumanPoseCopy(&destination, &source, true);
    EXPECT_EQ(0, memcmp(destination.m_DoFArray, source.m_DoFArray, sizeof(source.m_DoFArray)));
    EXPECT_EQ(0, memcmp(destination.m_RightHandPose.m_DoFArray, source.m_RightHandPose.m_DoFArray, 80));
    EXPECT_EQ(0, memcmp(&destination.m_RootX, &before.m_RootX, sizeof(xform)));
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(0, memcmp(&destination.m_GoalArray[g].m_X, &before.m_GoalArray[g].m_X, sizeof(xform)));
    ExpectUntouched(destination, before);

    HumanPoseCopy(&destination, &source, false);
    EXPECT_EQ(0, memcmp(&destination.m_RootX, &source.m_RootX, sizeof(xform)));
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(0, memcmp(&destination.m_GoalArray[g].m_X, &source.m_GoalArray[g].m_X, sizeof(xform)));
    ExpectUntouched(destination, before);
}

TEST(HumanModel, MaskedCopy)
{
    HumanPose source, before;
    Fill(source, 1.0f);
    Fill(before, 2.0f);

    // Root only.
    {
        HumanPose d = before;
        // A part whose bit is clear does not keep the destination's value: muscles go to zero and
        // goal transforms to the identity.
        HumanPoseCopyMasked(&d, &source, HumanPoseMask{{1u, 0u}});
        EXPECT_EQ(0, memcmp(&d.m_RootX, &source.m_RootX, sizeof(xform)));
        for (float m : d.m_DoFArray)
            EXPECT_EQ(0.0f, m);
        for (float m : d.m_LeftHandPose.m_DoFArray)
            EXPECT_EQ(0.0f, m);
        for (float m : d.m_RightHandPose.m_DoFArray)
            EXPECT_EQ(0.0f, m);
        for (const HumanGoal& g : d.m_GoalArray)
            EXPECT_TRUE(IsIdentity(g.m_X));
        ExpectUntouched(d, before);
    }
    // The full mask copies everything; each single cleared bit zeroes or
    // resets just its own part.
    {
        HumanPose d = before;
        HumanPoseCopyMasked(&d, &source, HumanPoseMask::Full());
        HumanPose expected = before;
        HumanPoseCopy(&expected, &source, false);
        EXPECT_TRUE(Same(d, expected));
    }
    for (uint32_t bit = 0; bit < 59; ++bit)
    {
        HumanPoseMask mask = HumanPoseMask::Full();
        mask.Set(bit, false);
        HumanPose d = before;
        HumanPoseCopyMasked(&d, &source, mask);
        HumanPose expected = before;
        HumanPoseCopy(&expected, &source, false);
        // Bit 0 is the root, bits 1 to 52 are muscles 0 to 51, bits 53 to 56 are goals 0 to 3, and
        // bits 57 and 58 are the left and right hand muscles. So bit 52 zeroes muscle 51, and bit
        // 53 resets goal 0.
        if (bit == 0)
            expected.m_RootX = xformIdentity();
        else if (bit <= 52)
            expected.m_DoFArray[bit - 1] = 0.0f;
        else if (bit <= 56)
            expected.m_GoalArray[bit - 53].m_X = xformIdentity();
        else
            for (float& m : (bit == 57 ? expected.m_LeftHandPose : expected.m_RightHandPose).m_DoFArray)
                m = 0.0f;
        EXPECT_TRUE(Same(d, expected)) << "bit " << bit;
    }
}

TEST(HumanModel, LegMask)
{
    EXPECT_TRUE(HumanPoseMaskHasLegs(HumanPoseMask::Full()));
    HumanPoseMask legsOnly{{0, 0}};
    // Bits 19 to 34 are muscles 18 to 33. All sixteen must be set for the mask to count as having
    // legs, so the loop below expects one cleared bit to be enough to fail.
    for (uint32_t bit = 19; bit <= 34; ++bit)
        legsOnly.Set(bit, true);
    EXPECT_TRUE(HumanPoseMaskHasLegs(legsOnly));
    for (uint32_t bit = 19; bit <= 34; ++bit)
    {
        HumanPoseMask mask = HumanPoseMask::Full();
        mask.Set(bit, false);
        EXPECT_FALSE(HumanPoseMaskHasLegs(mask)) << bit;
    }
    HumanPoseMask neighbours = legsOnly;
    // Bits 18 and 35 lie just outside the leg range, so the answer must stay true with both of
    // them clear.
    neighbours.Set(18, false);
    neighbours.Set(35, false);
    EXPECT_TRUE(HumanPoseMaskHasLegs(neighbours));
}
} // namespace
