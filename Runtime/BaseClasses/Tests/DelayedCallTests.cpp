/*
 * Drives a delayed-call queue with a clock set by hand and checks which callbacks run, in what
 * order, and when their user data is cleaned up. Add queues Record with a name as its user data;
 * Frame sets the time, advances the frame count and runs Update; Record then appends the name to
 * the list behind Calls, which the tests compare with the expected order. That list, the cleanup
 * counter and the clock outlive a single test, so SetUp resets them, while the manager and its
 * target are made anew for each test.
 */
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"

namespace
{
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}
int g_Cleanups;

void Record(Object*, void* userData)
{
    Calls().push_back(static_cast<const char*>(userData));
}
void CountCleanup(void*)
{
    ++g_Cleanups;
}
void Other(Object*, void*) {}

class DelayedCallTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesRegistered();
        m_Manager = static_cast<DelayedCallManager*>(
            CreateObjectOfClass(CLASS_DelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Manager, nullptr);
        SetManagerSlot(kDelayedCallManager, m_Manager);
        m_Target = MakeLiveFake(CLASS_MeshFilter);
        Clock() = DelayedCallClock();
        Calls().clear();
        g_Cleanups = 0;
    }
    void TearDown() override
    {
        DestroyObjectNow(m_Manager);
        DestroyObjectNow(m_Target);
    }
    static DelayedCallClock& Clock() { return GetDelayedCallClock(); }
    // Mode 3 shares bit 2 with Frame's default mask, so a call added with the defaults runs in a
    // default frame.
    void Add(const char* name, float delay, float rate = 0.0f, int mode = 3, CleanupUserData* cleanup = nullptr)
    {
        m_Manager->AddDelayedCall(&Record, PPtr<Object>(m_Target), delay, const_cast<char*>(name), rate, cleanup, mode);
    }
    void Frame(double time, int mask = 2)
    {
        Clock().currentTime = time;
        // The count has to move before Update, because a call with kWaitForNextFrame is held for
        // as long as the frame is the one it was added in.
        ++Clock().frameCount;
        m_Manager->Update(mask);
    }

    DelayedCallManager* m_Manager = nullptr;
    FakeObject* m_Target = nullptr;
};
} // namespace

TEST_F(DelayedCallTest, ManagerSitsInItsSlot)
{
    EXPECT_EQ(GetDelayedCallManagerPtr(), m_Manager);
    EXPECT_STREQ(m_Manager->GetName(), "DelayedCallManager");
}

TEST_F(DelayedCallTest, ZeroDelayIsOneSecondInThePast)
{
    Clock().currentTime = 5.0;
    Add("now", 0.0f);
    Add("soon", 0.5f);
    ASSERT_EQ(m_Manager->GetCallQueue().size(), 2u);
    // Zero delay is stored as 5.0 - 1 = 4.0, while 0.5 gives 5.0 + 0.5 = 5.5, so the frame at 5.0
    // runs the first and leaves the second.
    EXPECT_EQ(m_Manager->GetCallQueue().begin()->time, 4.0f);
    EXPECT_EQ(m_Manager->GetCallQueue().rbegin()->time, 5.5f);
    Frame(5.0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"now"}));
}

TEST_F(DelayedCallTest, EqualTimesRunInInsertionOrder)
{
    Add("a", 1.0f);
    Add("b", 0.5f);
    Add("c", 1.0f);
    Add("d", 1.0f);
    Frame(2.0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_TRUE(m_Manager->GetCallQueue().empty());
}

TEST_F(DelayedCallTest, CallAddedDuringUpdateWaitsForTheNextOne)
{
    static DelayedCallManager* s_Manager;
    static Object* s_Target;
    s_Manager = m_Manager;
    s_Target = m_Target;
    m_Manager->AddDelayedCall(
        [](Object*, void*) {
            Calls().push_back("outer");
            s_Manager->AddDelayedCall(&Record, PPtr<Object>(s_Target), 0.0f, const_cast<char*>("inner"));
        },
        PPtr<Object>(m_Target), 0.0f);
    // inner has a zero delay and so is already due when outer adds it, yet this update passes it
    // by. Otherwise a callback that keeps adding itself with no delay would never let Update
    // return.
    Frame(0.0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"outer"}));
    Frame(0.0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(DelayedCallTest, ModeMaskAndNextFrameWait)
{
    Add("fixed", 0.0f, 0.0f, kRunFixedFrameRate);
    Add("nextFrame", 0.0f, 0.0f, kRunDynamicFrameRate | kWaitForNextFrame);
    m_Manager->Update(kRunDynamicFrameRate); // same frame: the wait holds
    EXPECT_TRUE(Calls().empty());
    Frame(0.0, kRunDynamicFrameRate);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"nextFrame"}));
    Frame(0.0, kRunFixedFrameRate);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"nextFrame", "fixed"}));
}

TEST_F(DelayedCallTest, RepeatingCallCatchesUpOncePerUpdate)
{
    Clock().currentTime = 10.0;
    Add("tick", 0.1f, 0.1f);
    Clock().currentTime = 10.45; // 0.35 seconds overdue
    std::vector<float> times;
    for (int i = 0; i < 6; ++i)
    {
        // The tick is first due at 10.1. Each frame runs it once and moves it on by 0.1: to 10.2,
        // 10.3, 10.4, then 10.5, which lies past 10.45, so the last two frames run nothing and the
        // count stays at 4.
        Frame(10.45);
        times.push_back(m_Manager->GetCallQueue().begin()->time);
    }
    EXPECT_EQ(Calls().size(), 4u);
    EXPECT_NEAR(times[0], 10.2f, 1e-4f);
    EXPECT_NEAR(times[2], 10.4f, 1e-4f);
    EXPECT_NEAR(times[3], 10.5f, 1e-4f);
    EXPECT_EQ(times[5], times[3]);

    // A copy that lands behind the next position runs again in the same update.
    Calls().clear();
    Add("between", 0.1f); // due at 10.55, between the tick at 10.5 and its copy at 10.6
    // tick runs from 10.5 and its copy goes in at 10.6, behind between, so the walk still meets
    // it. The copy made then, at 10.7, is overdue at 11.0 as well, but no record follows it and it
    // waits for a later update.
    Frame(11.0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"tick", "between", "tick"}));
}

TEST_F(DelayedCallTest, RepeatRateTooSmallToMoveTheTimeEndsTheUpdate)
{
    Clock().currentTime = 100000.0;
    // Floats near 100000 are 1/128 apart, so adding 1e-6 to 100001 gives 100001 again and the copy
    // is due at once. The update must still end, with x and y run one time each.
    Add("x", 1.0f, 1e-6f);
    Add("y", 1.0f, 1e-6f);
    Add("z", 2.0f);
    Frame(100003.0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"x", "y", "z"}));
    Frame(100003.0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"x", "y", "z", "x", "y"}));
    EXPECT_EQ(m_Manager->GetCallQueue().size(), 2u);
}

TEST_F(DelayedCallTest, CallOfADestroyedObjectIsDroppedWithItsCleanUp)
{
    FakeObject* doomed = MakeLiveFake(CLASS_MeshFilter);
    m_Manager->AddDelayedCall(&Record, PPtr<Object>(doomed), 1.0f, const_cast<char*>("doomed"), 0.0f, &CountCleanup);
    Add("kept", 1.0f, 0.0f, 3, &CountCleanup);
    DestroyObjectNow(doomed);
    // Nothing is due at 0.5, so the destroyed target has no effect yet. At 1.5 both records leave
    // the queue: the callback is skipped for the dead target, but both cleanups run.
    Frame(0.5);
    EXPECT_EQ(g_Cleanups, 0);
    Frame(1.5);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(g_Cleanups, 2);
    EXPECT_TRUE(m_Manager->GetCallQueue().empty());
}

TEST_F(DelayedCallTest, RemovalMatchesObjectCallbackAndFilter)
{
    static int s_Matched;
    s_Matched = 0;
    Add("a", 1.0f, 0.0f, 3, &CountCleanup);
    Add("b", 1.0f, 0.0f, 3, &CountCleanup);
    Add("c", 1.0f, 0.0f, 3, &CountCleanup);
    // Only an answer of exactly 1 removes.
    m_Manager->RemoveDelayedCalls(
        PPtr<Object>(m_Target), &Record,
        [](void* userData, void*) {
            ++s_Matched;
            const std::string name = static_cast<const char*>(userData);
            return name == "a" ? 1 : (name == "b" ? 2 : 0);
        },
        nullptr);
    EXPECT_EQ(s_Matched, 3);
    EXPECT_EQ(g_Cleanups, 1);
    EXPECT_TRUE(m_Manager->HasDelayedCall(PPtr<Object>(m_Target), &Record));
    m_Manager->RemoveCallsWithEither(PPtr<Object>(m_Target), &Other, &Record);
    EXPECT_EQ(g_Cleanups, 3);
    EXPECT_TRUE(m_Manager->GetCallQueue().empty());

    // The manager's destruction cleans up what is left.
    Add("d", 1.0f, 0.0f, 3, &CountCleanup);
    m_Manager->ClearAll();
    EXPECT_EQ(g_Cleanups, 4);
}

TEST_F(DelayedCallTest, CallbackMayRemoveTheRecordsAfterIt)
{
    static DelayedCallManager* s_Manager;
    static Object* s_Target;
    s_Manager = m_Manager;
    s_Target = m_Target;
    m_Manager->AddDelayedCall(
        [](Object*, void*) {
            Calls().push_back("remover");
            // Both Record calls are due at 3.0 and vanish while Update is walking the queue, so
            // the walk must not hold on to a position that this can erase. The remover itself has
            // another callback and does not match.
            s_Manager->RemoveDelayedCalls(PPtr<Object>(s_Target), &Record);
        },
        PPtr<Object>(m_Target), 1.0f);
    Add("removed", 1.0f, 0.0f, 3, &CountCleanup);
    Add("removed too", 1.5f, 0.5f, 3, &CountCleanup);
    Frame(3.0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"remover"}));
    EXPECT_EQ(g_Cleanups, 2);
    EXPECT_TRUE(m_Manager->GetCallQueue().empty());
}

TEST_F(DelayedCallTest, DelaysAndRatesThatAreNotFiniteAreRefusedAndCleanedUp)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A refused call still has its cleanup run, so the caller hands over the user data whether or
    // not the call is queued.
    Add("nan", nan, 0.0f, 3, &CountCleanup);
    Add("inf", inf, 0.0f, 3, &CountCleanup);
    Add("-inf", -inf, 0.0f, 3, &CountCleanup);
    Add("rate", 0.0f, nan, 3, &CountCleanup);
    EXPECT_TRUE(m_Manager->GetCallQueue().empty());
    EXPECT_EQ(g_Cleanups, 4);
    Add("huge", 3e38f);
    Add("now", 0.0f);
    Add("past", -3e38f);
    Frame(1.0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"past", "now"}));
    EXPECT_EQ(m_Manager->GetCallQueue().size(), 1u);
}
