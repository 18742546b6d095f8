// The motrix array makers and the avatar data that animation reads.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/MotrixArrays.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"

using motrix_test::RecordingAllocator;

TEST(MotrixArrays, XformArraysStartAtTheIdentity)
{
    RecordingAllocator allocator;
    EXPECT_EQ(motrix::CreateXformArray(allocator, 0, 16), nullptr);
    EXPECT_TRUE(allocator.calls.empty()) << "count 0 never reaches the allocator";

    motrix::xform* xs = motrix::CreateXformArray(allocator, 3, 16);
    ASSERT_NE(xs, nullptr);
    // One announcement and one allocation. The announcement carries the size and element count
    // that are checked here.
    ASSERT_EQ(allocator.calls.size(), 2u);
    EXPECT_EQ(allocator.calls[0].op, "bookkeeping");
    EXPECT_EQ(allocator.calls[0].size, 3 * sizeof(motrix::xform));
    EXPECT_EQ(allocator.calls[0].count, 3u);
    EXPECT_TRUE(allocator.EachAllocateAnnounced());
    for (int i = 0; i < 3; ++i)
    {
        // Twelve floats: translation, rotation with w = 1 at index 7, and scale. memcmp also
        // covers the fourth floats of translation and scale, and would reject a -0.
        const float expected[12] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
        EXPECT_EQ(memcmp(&xs[i], expected, sizeof(expected)), 0) << i;
    }
    allocator.Deallocate(xs);

    // A failed allocation must give null before anything is written to the array.
    allocator.FailFromNowOn();
    EXPECT_EQ(motrix::CreateXformArray(allocator, 2, 16), nullptr);
}

TEST(MotrixArrays, TheValueArrayHeaderIsOneZeroedSkeletonPoseHeader)
{
    RecordingAllocator allocator;
    motrix::SkeletonPose* header = motrix::CreateValueArrayHeader(allocator, 16);
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(allocator.calls.size(), 2u);
    EXPECT_EQ(allocator.calls[0].count, 1u);
    EXPECT_EQ(allocator.calls[0].size, sizeof(motrix::SkeletonPose));
    EXPECT_TRUE(allocator.EachAllocateAnnounced());
    EXPECT_EQ(header->m_Count, 0u);
    EXPECT_TRUE(header->m_X.IsNull());
    allocator.Deallocate(header);
    allocator.FailFromNowOn();
    EXPECT_EQ(motrix::CreateValueArrayHeader(allocator, 16), nullptr);
}

TEST(AvatarData, PathNamesAreLookedUpWithoutInserting)
{
    Avatar avatar;
    avatar.GetPathHashNames()[20] = "Hips";
    avatar.GetPathHashNames()[40] = "Hips/Spine";
    // The lookup gets a const map, so it cannot use an operator that inserts missing keys.
    const Avatar& view = avatar;
    EXPECT_EQ(PathHashLookupName(view.GetPathHashNames(), 40), EngineString("Hips/Spine"));
    // Hashes below, between and above the two stored keys, so a search that stops at the nearest
    // entry would show.
    for (uint32_t absent : {0u, 5u, 30u, 41u})
        EXPECT_EQ(PathHashLookupName(view.GetPathHashNames(), absent), EngineString("")) << absent;
    EXPECT_EQ(view.GetPathHashNames().size(), 2u);
}

TEST(AvatarData, TheConstantIsReachedThroughItsBlock)
{
    // Block and constant sit in one struct so that their distance stays the same when the whole is
    // copied.
    struct alignas(16) Storage
    {
        Avatar::ConstantBlock block;
        uint32_t constant[8];
    } storage = {};
    Avatar avatar;
    EXPECT_EQ(avatar.GetConstant(), nullptr) << "no block";
    avatar.SetConstantBlock(&storage.block);
    EXPECT_EQ(avatar.GetConstant(), nullptr) << "offset 0";
    storage.block = reinterpret_cast<motrix::AvatarConstant*>(storage.constant);
    EXPECT_EQ(avatar.GetConstant(), nullptr) << "empty constant";
    // A first word other than zero is what makes the constant count as filled.
    storage.constant[0] = 12;
    EXPECT_EQ(static_cast<const void*>(avatar.GetConstant()), static_cast<const void*>(storage.constant));
    // The block works wherever its bytes are copied with the constant.
    Storage moved;
    // The block holds an offset, not an address, so after the copy it must lead to the constant in
    // moved and not to the one in storage.
    memcpy(static_cast<void*>(&moved), static_cast<const void*>(&storage), sizeof(storage));
    avatar.SetConstantBlock(&moved.block);
    EXPECT_EQ(static_cast<const void*>(avatar.GetConstant()), static_cast<const void*>(moved.constant));
}
