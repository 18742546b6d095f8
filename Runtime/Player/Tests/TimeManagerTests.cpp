/*
 * Drives a TimeManager on a fake clock and checks the frame clock, the fixed clock and the stored
 * settings against worked numbers. The fixture builds a new manager for each test once the fake
 * clock is in place; a test moves time by adding to g_Now and then calling AdvanceFrameTime. Tests
 * that measure a real delta first run the two special frames that follow a restart. The
 * serialization tests change the floats at the end of a written manager and read them back into a
 * second one.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/EngineClassTable.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/SystemClock.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace
{
// Starting at 100 and not at 0 shows that the manager measures from its own start time.
double g_Now = 100.0;
double FakeClock()
{
    return g_Now;
}

void RegisterTimeManager()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterEngineClassCallbacks();
    RunClassRegistrations();
    RunClassInitializers();
}

class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTimeManager();
        g_Now = 100.0;
        // The clock must be in place before the object is made, because the constructor ends in
        // RestartClock, which reads it for the zero time.
        SetSecondsSinceStartupFunction(&FakeClock);
        time = static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(time, nullptr);
    }
    void TearDown() override
    {
        DestroyObjectNowLocked(time);
        SetSecondsSinceStartupFunction(nullptr);
    }
    // Past the first-frame and skip frames that follow a restart.
    void Settle()
    {
        // g_Now stands still here. The first call uses up the held frame and the second applies
        // the 0.02 step, so at scale 1 the frame time ends at 0.02.
        time->AdvanceFrameTime();
        time->AdvanceFrameTime();
    }
    int FixedSteps()
    {
        // The limit keeps a clock that fails to catch up from hanging the test. The final false
        // also returns the active view to the frame clock.
        int steps = 0;
        while (time->NextFixedStep() && steps < 10000)
            ++steps;
        return steps;
    }
    void Frame(double realDelta)
    {
        g_Now += realDelta;
        time->AdvanceFrameTime();
    }
    TimeManager* time = nullptr;
};
} // namespace

TEST_F(TimeManagerTest, DefaultsAndRestart)
{
    EXPECT_FLOAT_EQ(time->GetTimeScale(), 1.0f);
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 0.02f);
    EXPECT_FLOAT_EQ(time->GetMaximumTimestep(), 0.33333334f);
    EXPECT_EQ(time->GetFrameTime(), 0.0);
    EXPECT_EQ(time->GetFrameCount(), 0);
    g_Now = 103.5;
    EXPECT_DOUBLE_EQ(time->RealSecondsSinceStart(), 3.5);
}

TEST_F(TimeManagerTest, FirstFrameHoldsThenSkipTakesFixedStep)
{
    g_Now += 7.0;
    time->AdvanceFrameTime();
    EXPECT_EQ(time->GetFrameTime(), 0.0);
    // This stall falls on the skip frame, so 0.02 replaces its 7 seconds and the zero time becomes
    // 114 - 0.02 = 113.98. The next frame, at 114.05, then reads 0.07.
    g_Now += 7.0;
    time->AdvanceFrameTime();
    EXPECT_NEAR(time->GetFrameTime(), 0.02, 1e-7);
    EXPECT_EQ(time->GetFrameCount(), 2);
    EXPECT_EQ(time->GetRenderFrameCount(), 2);
    // Real time continues from the applied time, not from the stall.
    Frame(0.05);
    EXPECT_NEAR(time->GetFrameTime(), 0.07, 1e-7);
}

TEST_F(TimeManagerTest, StallIsCappedAndFixedStepsFollow)
{
    Settle();
    FixedSteps();
    const double before = time->GetFrameTime();
    // The frame clock goes from 0.02 to about 0.3533. The fixed clock is at 0.02 too, so 16 steps
    // bring it to 0.34 and another would reach 0.36; the range below leaves room for rounding.
    Frame(5.0);
    EXPECT_FLOAT_EQ(float(time->GetFrameTime() - before), 0.33333334f);
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.33333334f);
    const int steps = FixedSteps();
    EXPECT_GE(steps, 16);
    EXPECT_LE(steps, 17);
    EXPECT_LE(time->GetFixedTime(), time->GetFrameTime());
    EXPECT_GT(time->GetFixedTime() + 0.02, time->GetFrameTime());
}

TEST_F(TimeManagerTest, FixedStepsFirstRunsAtUnchangedTimeAndSwitchActiveHolder)
{
    Settle();
    ASSERT_TRUE(time->NextFixedStep());
    EXPECT_EQ(time->GetFixedTime(), 0.0);
    EXPECT_TRUE(time->IsInFixedStep());
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.02f);
    // Frame time is 0.02: a tie steps.
    ASSERT_TRUE(time->NextFixedStep());
    EXPECT_NEAR(time->GetFixedTime(), 0.02, 1e-7);
    EXPECT_FALSE(time->NextFixedStep());
    EXPECT_FALSE(time->IsInFixedStep());
    EXPECT_EQ(time->GetCurrentTime(), time->GetFrameTime());
}

TEST_F(TimeManagerTest, TimeScaleCases)
{
    struct Case
    {
        float scale;
        double realDelta;
        double expected;
    };
    const Case cases[] = {
        {2.0f, 0.01, 0.02},      // scaled
        {1.0f, 0.05, 0.05},      // real time taken directly
        {1.0f, 5e-6, 1e-5},      // below the minimum step
        {3.0f, 5e-6, 3e-5},      // minimum step scaled
        {0.0f, 0.05, 0.0},       // frozen
        {0.5f, 1.0, 0.33333334 * 0.5}, // capped then scaled
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale);
        // RestartClock keeps the time scale, so Settle runs with the previous case's scale and
        // ends at a different time. The check therefore compares with the time read just before
        // the frame.
        time->RestartClock();
        Settle();
        time->SetTimeScale(c.scale);
        const double before = time->GetFrameTime();
        Frame(c.realDelta);
        EXPECT_NEAR(time->GetFrameTime() - before, c.expected, 1e-7);
    }
}

TEST_F(TimeManagerTest, FrozenClockRunsNoFixedStepOnceCaughtUp)
{
    Settle();
    FixedSteps();
    time->SetTimeScale(0.0f);
    for (int i = 0; i < 5; ++i)
    {
        // At scale 0 the frame clock stays at 0.02, where the fixed clock already is, so the step
        // to 0.04 is not due.
        Frame(0.1);
        EXPECT_EQ(FixedSteps(), 0);
    }
}

TEST_F(TimeManagerTest, PauseAndLevelLoad)
{
    Settle();
    Frame(0.1);
    const double t = time->GetFrameTime();
    time->SkipNextRealDelta();
    Frame(3.0);
    EXPECT_NEAR(time->GetFrameTime() - t, 0.02, 1e-7);
    EXPECT_EQ(time->GetFrameHolder().smoothingWeight, 0.0f);

    time->MarkLevelLoaded();
    const double loadedAt = time->GetFrameTime();
    EXPECT_EQ(time->GetTimeSinceLevelLoad(), 0.0);
    // The first frame after a load is held and the second takes the 0.02 step; both real seconds
    // are dropped.
    Frame(1.0);
    EXPECT_EQ(time->GetFrameTime(), loadedAt);
    Frame(1.0);
    EXPECT_NEAR(time->GetTimeSinceLevelLoad(), 0.02, 1e-7);
}

TEST_F(TimeManagerTest, FeedsTheDelayedCallClock)
{
    Settle();
    Frame(0.25);
    EXPECT_EQ(GetDelayedCallClock().currentTime, time->GetFrameTime());
    EXPECT_EQ(GetDelayedCallClock().frameCount, 3);
}

TEST_F(TimeManagerTest, ConsistencyClamps)
{
    struct Case
    {
        float fixed, maximum, expectedFixed, expectedMaximum;
    };
    const Case cases[] = {
        {0.0f, 0.5f, 0.0001f, 0.5f},
        {20.0f, 30.0f, 10.0f, 30.0f},
        {0.02f, 0.01f, 0.02f, 0.02f},
    };
    for (const Case& c : cases)
    {
        // Values carry over between cases: the step of 20 is cut to 10 and at once lifts the
        // maximum left at 0.5 to 10, before 30 is set. In the last case the maximum of 0.01 rises
        // to the step.
        time->SetFixedDeltaTime(c.fixed);
        time->SetMaximumTimestep(c.maximum);
        EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), c.expectedFixed);
        EXPECT_FLOAT_EQ(time->GetMaximumTimestep(), c.expectedMaximum);
    }
}

TEST_F(TimeManagerTest, SettingsRoundTripAndLoadedValuesAreClamped)
{
    time->SetFixedDeltaTime(0.05f);
    time->SetMaximumTimestep(0.25f);
    time->SetTimeScale(0.5f);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*time, bytes, 0));
    ASSERT_GE(bytes.size(), 12u);
    // The three floats end the record in their stored order.
    float stored[3];
    memcpy(stored, bytes.data() + bytes.size() - 12, 12);
    EXPECT_EQ(stored[0], 0.05f);
    EXPECT_EQ(stored[1], 0.25f);
    EXPECT_EQ(stored[2], 0.5f);

    TimeManager* other = static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*other, bytes, 0));
    EXPECT_FLOAT_EQ(other->GetFixedDeltaTime(), 0.05f);
    EXPECT_FLOAT_EQ(other->GetMaximumTimestep(), 0.25f);
    EXPECT_FLOAT_EQ(other->GetTimeScale(), 0.5f);

    const float zero = 0.0f, small = 0.01f;
    // The fixed step starts 12 bytes from the end, the maximum 8 and the scale 4. The maximum of
    // 0.01 survives because the zero step only rises to 0.0001.
    memcpy(bytes.data() + bytes.size() - 12, &zero, 4);
    memcpy(bytes.data() + bytes.size() - 8, &small, 4);
    ASSERT_TRUE(ReadObjectFromMemory(*other, bytes, 0));
    // The check has to come first: AwakeAfterLoad divides by the step, and the stored 0 would give
    // infinity instead of 10000.
    other->CheckConsistency();
    other->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_FLOAT_EQ(other->GetFixedDeltaTime(), 0.0001f);
    EXPECT_FLOAT_EQ(other->GetMaximumTimestep(), 0.01f);
    EXPECT_FLOAT_EQ(other->GetFixedHolder().invDeltaTime, 10000.0f);
    DestroyObjectNowLocked(other);
}

TEST_F(TimeManagerTest, StoredTimeScaleOutOfRangeIsReportedAndEveryFrameEndsItsFixedSteps)
{
    time->SetTimeScale(1.0f);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*time, bytes, 0));
    static std::vector<std::string> reports;
    reports.clear();
    SetLogMessageCallback([](const std::string& message, const std::string&, int) { reports.push_back(message); },
                          false);
    const struct
    {
        float stored, loaded;
        bool reported;
    } cases[] = {{std::nanf(""), 1.0f, true}, {1e30f, 1.0f, true}, {INFINITY, 1.0f, true}, {-2.0f, 1.0f, true},
                 {100.0f, 100.0f, false}, {0.0f, 0.0f, false}, {0.5f, 0.5f, false}};
    for (const auto& c : cases)
    {
        reports.clear();
        memcpy(bytes.data() + bytes.size() - 4, &c.stored, 4);
        TimeManager* other =
            static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(ReadObjectFromMemory(*other, bytes, 0));
        other->CheckConsistency();
        EXPECT_EQ(other->GetTimeScale(), c.loaded) << c.stored;
        ASSERT_EQ(reports.size(), c.reported ? 1u : 0u) << c.stored;
        if (c.reported)
        {
            EXPECT_NE(reports[0].find("time scale"), std::string::npos) << reports[0];
        }
        DestroyObjectNowLocked(other);
    }
    SetLogMessageCallback(nullptr, false);

    // A scale set at run time is not checked: the fixed-step loop still ends.
    time->SetTimeScale(1e30f);
    // The skip frame puts the frame clock near 2e28, where adding 0.02 no longer changes a double.
    // The loop cannot end by catching up, so it has to stop at the bound.
    Settle();
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame(0.05);
        int steps = 0;
        // Counting may go one past the bound, so a manager that does not stop there fails the
        // check below.
        while (time->NextFixedStep() && steps <= TimeManager::kMaximumFixedStepsPerFrame)
            ++steps;
        EXPECT_LE(steps, TimeManager::kMaximumFixedStepsPerFrame);
    }
    time->SetTimeScale(1.0f);
}

TEST(SafeReciprocal, Cases)
{
    EXPECT_EQ(SafeReciprocal(1e-6f), 1.0f);
    EXPECT_EQ(SafeReciprocal(0.0f), 1.0f);
    EXPECT_EQ(SafeReciprocal(-2.0f), 1.0f);
    EXPECT_FLOAT_EQ(SafeReciprocal(0.02f), 50.0f);
}
