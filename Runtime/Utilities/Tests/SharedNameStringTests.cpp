/*
 * Checks that a name found in the common string pool is held as a pointer into the pool, while
 * another name gets a private, labelled copy. The pool must exist before a name is assigned.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Utilities/SharedNameString.h"

TEST(SharedNameString, CommonNamesPointIntoThePoolAndOthersAreLabelledCopies)
{
    CreateCommonStringPool(); // another test of this binary runs the shutdown callbacks
    CommonStringPool* pool = GetCommonStringPool();
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->GetCount(), 2u);
    EXPECT_STREQ(pool->GetString(0), "");
    EXPECT_STREQ(pool->GetString(1), "TextMesh");
    EXPECT_EQ(pool->Find("TextMesh"), pool->GetString(1));
    EXPECT_EQ(pool->Find("TextMes"), nullptr);

    SharedNameString name;
    EXPECT_TRUE(name.IsNull());
    name.SetEmpty();
    EXPECT_TRUE(name.IsPooled());
    // Compares addresses, not text: an equal copy would fail.
    EXPECT_EQ(name.c_str(), pool->GetString(0));
    name.Assign("TextMesh", kMemTexture);
    EXPECT_TRUE(name.IsPooled());
    EXPECT_EQ(name.c_str(), pool->GetString(1));

    name.Assign("Rock", kMemTexture);
    EXPECT_TRUE(name.IsPrivateCopy());
    EXPECT_STREQ(name.c_str(), "Rock");
    EXPECT_EQ(name.GetHeader(), 1u | (uint32_t(kMemTexture) << 16)); // count 1, the owner's label
    // A remainder of 4 places the characters right behind the 4-byte header.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(name.c_str()) % 16, 4u);   // block aligned to 16, characters after the header

    name.Release();
    EXPECT_TRUE(name.IsNull());
    EXPECT_STREQ(name.c_str(), "");
}
