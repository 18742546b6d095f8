/*
 * Checks two hazards of growth: adding an element that lives in the array being grown, and asking
 * for sizes whose byte count or capacity word would overflow.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

TEST(DynamicArrayGrowth, AppendingAnElementOfTheArrayItselfSurvivesGrowth)
{
    dynamic_array<int> ints;
    ints.push_back(11);
    for (int i = 0; i < 6; ++i)
        ints.push_back(ints[0]); // the growth may move the storage under the reference
    EXPECT_EQ(std::vector<int>(ints.begin(), ints.end()), std::vector<int>(7, 11));
    ints.emplace_back(ints.back());
    EXPECT_EQ(ints.back(), 11);

    dynamic_array<EngineString> strings;
    strings.push_back(EngineString("a fairly long string that is not stored inline"));
    for (int i = 0; i < 6; ++i)
        strings.push_back(strings[0]);
    // Fills 13 new slots, 7 to 19, from an element of the array itself, whose storage may move
    // first.
    strings.resize_initialized(20, strings[1]);
    for (const EngineString& s : strings)
        EXPECT_EQ(std::string(s.c_str()), "a fairly long string that is not stored inline");
}

TEST(DynamicArrayGrowth, ReserveRefusesSizesItCannotStore)
{
    dynamic_array<uint64_t> a;
    a.push_back(3);
    const size_t capacity = a.capacity();
    // The top bit of the capacity word marks borrowed storage; n x 8 must not wrap.
    for (size_t n : {size_t(0x80000000u), size_t(0xFFFFFFFFu), SIZE_MAX / 4})
    {
        // SIZE_MAX / 4 elements of 8 bytes pass the largest size_t. A refused reserve leaves
        // capacity and ownership as they were.
        EXPECT_FALSE(a.reserve(n)) << n;
        EXPECT_EQ(a.capacity(), capacity);
        EXPECT_TRUE(a.owns_data());
    }
    // A resize that cannot get its storage leaves size and contents unchanged.
    a.resize_uninitialized(size_t(0x80000000u));
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], 3u);
}
