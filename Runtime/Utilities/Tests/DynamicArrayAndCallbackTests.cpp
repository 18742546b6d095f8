/*
 * Checks dynamic_array's growth, borrowed storage and elements with destructors, and the table of
 * start-up and shutdown callbacks. The callback tests run tables of their own and record calls in
 * file-level variables, because the callbacks take no arguments; those variables are reset before
 * each table runs.
 */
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
    // Capacity after each of the nine appends: it grows to 4 at the third, 8 at the fifth and 16
    // at the ninth.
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
        // The three borrowed slots are full, so this append moves the elements to storage the
        // array owns; the write to a[0] below lands in that copy.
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
    // Removes the 'c' string, so 'd' moves to index 2 and 't', the twentieth, to index 18.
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
    // A table of the test's own: the process's table holds the engine's callbacks.
    RuntimeCallbackTable table = {};
    ASSERT_TRUE(table.Register(InitA, CleanA));
    ASSERT_TRUE(table.Register(nullptr, CleanB));
    ASSERT_TRUE(table.Register(InitB, nullptr));
    g_Order.clear();
    table.RunStartup();
    table.RunShutdown();
    // Start-up runs InitA and InitB in registration order and skips the null between them;
    // shutdown runs CleanB before CleanA.
    EXPECT_EQ(g_Order, (std::vector<int>{1, 2, -2, -1}));

    // Entries with two null callbacks still take a slot, so this fills the table to its limit.
    while (table.count < kMaxRuntimeCallbacks)
        ASSERT_TRUE(table.Register(nullptr, nullptr));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(table.Register(InitA, CleanA));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Too many start-up and shutdown callbacks registered"), std::string::npos);
    EXPECT_EQ(table.count, int(kMaxRuntimeCallbacks));
}

namespace
{
int g_Registered;
RuntimeCallbackTable* g_TestTable;
void CountingInit()
{
    ++g_Registered;
    // A start-up callback may register more; they run in the same pass.
    if (g_Registered == 1)
        g_TestTable->Register(CountingInit, nullptr);
}
} // namespace

TEST(RuntimeCallbacks, CallbacksRegisteredDuringStartUpRunInTheSamePass)
{
    RuntimeCallbackTable table = {};
    // CountingInit takes no arguments, so it reaches the table through this pointer.
    g_TestTable = &table;
    g_Registered = 0;
    table.Register(CountingInit, nullptr);
    table.RunStartup();
    // Only the first call registers again, so the pass ends after the second.
    EXPECT_EQ(g_Registered, 2);
}
