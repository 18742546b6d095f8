#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/dynamic_array.h"

TEST(DynamicArray, GrowthDoublesCapacityStartingAtOne)
{
    dynamic_array<int> a;
    std::vector<size_t> capacities;
    for (int i = 0; i < 9; ++i)
    {
        a.push_back(i);
        capacities.push_back(a.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a[i], i);
    a.resize_uninitialized(3);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a.capacity(), 16u); // shrinking keeps the storage
    EXPECT_EQ(a.label(), kMemDynamicArray);
}

TEST(DynamicArray, ForeignStorageIsCopiedOnGrowthAndNeverFreed)
{
    int foreign[3] = {7, 8, 9};
    {
        dynamic_array<int> a(foreign, 3, kMemDefault);
        EXPECT_FALSE(a.owns_data());
        EXPECT_EQ(a.capacity(), 3u);
        a.push_back(10);
        EXPECT_TRUE(a.owns_data());
        EXPECT_NE(a.data(), foreign);
        EXPECT_EQ(a.size(), 4u);
        EXPECT_EQ(a[0], 7);
        EXPECT_EQ(a[3], 10);
        a[0] = 1;
    }
    EXPECT_EQ(foreign[0], 7); // untouched, and destruction did not free it
    dynamic_array<int> view(foreign, 3, kMemDefault);
    view.clear(); // not owned: never freed
    EXPECT_EQ(view.size(), 0u);
}

TEST(DynamicArray, HoldsNonTrivialElements)
{
    dynamic_array<std::string> a;
    for (int i = 0; i < 20; ++i)
        a.push_back(std::string(40, char('a' + i)));
    a.erase(a.begin() + 2);
    EXPECT_EQ(a.size(), 19u);
    EXPECT_EQ(a[2], std::string(40, 'd'));
    dynamic_array<std::string> b = a;
    EXPECT_EQ(b[18], std::string(40, 't'));
}

namespace
{
std::vector<int> g_Order;
void InitA() { g_Order.push_back(1); }
void InitB() { g_Order.push_back(2); }
void CleanA() { g_Order.push_back(-1); }
void CleanB() { g_Order.push_back(-2); }
} // namespace

TEST(RuntimeCallbacks, RunInOrderAndReverseAndRefuseEntriesPastTheTable)
{
    int before = GetRuntimeCallbackCount();
    ASSERT_TRUE(RegisterStartupAndShutdownCallbacks(InitA, CleanA));
    ASSERT_TRUE(RegisterStartupAndShutdownCallbacks(nullptr, CleanB));
    ASSERT_TRUE(RegisterStartupAndShutdownCallbacks(InitB, nullptr));
    g_Order.clear();
    RunStartupCallbacks();
    RunShutdownCallbacks();
    // Other units may have registered entries too; only ours are recorded here.
    EXPECT_EQ(g_Order, (std::vector<int>{1, 2, -2, -1}));

    int free = kMaxRuntimeCallbacks - GetRuntimeCallbackCount();
    for (int i = 0; i < free; ++i)
        ASSERT_TRUE(RegisterStartupAndShutdownCallbacks(nullptr, nullptr));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(RegisterStartupAndShutdownCallbacks(InitA, CleanA));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Too many start-up and shutdown callbacks registered"), std::string::npos);
    EXPECT_EQ(GetRuntimeCallbackCount(), kMaxRuntimeCallbacks);
    EXPECT_GE(GetRuntimeCallbackCount(), before);
}
