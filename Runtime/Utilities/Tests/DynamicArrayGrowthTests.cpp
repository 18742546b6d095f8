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
    strings.resize_initialized(20, strings[1]);
    for (const EngineString& s : strings)
        EXPECT_EQ(std::string(s.c_str()), "a fairly long string that is not stored inline");
}
