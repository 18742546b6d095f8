/*
 * Checks screen sizes, orientation, delayed resolution requests and rotation settings on a manager
 * that records each SetResolution call before passing it on. The recorder and the hooks share one
 * global record, which SetUp clears, so each fixture test starts with counts of zero and a native
 * screen of 320 by 480. The last test works without the fixture and drives the global manager
 * through the quality hooks.
 */
#include <gtest/gtest.h>
#include "Platform/SystemInfo.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Platform/ScreenManager.h"

namespace
{
struct Calls
{
    int resolutionCalls = 0, width = 0, height = 0, refresh = 0, autorotationChanges = 0;
    bool fullScreen = false;
    bool npot = true;
};
// A global because the hook lambdas capture nothing.
Calls g_Calls;

// Records what reaches SetResolution.
class RecordingScreen : public ScreenManagerIPhone
{
public:
    // Calls are counted before the base class can refuse them, so a refused size counts too. The
    // base still runs, so the manager's real state changes.
    bool SetResolution(int width, int height, bool fullScreen, int refreshRate) override
    {
        ++g_Calls.resolutionCalls;
        g_Calls.width = width;
        g_Calls.height = height;
        g_Calls.fullScreen = fullScreen;
        g_Calls.refresh = refreshRate;
        return ScreenManagerIPhone::SetResolution(width, height, fullScreen, refreshRate);
    }
};

class ScreenManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Calls = Calls();
        ScreenManagerHooks hooks;
        hooks.supportsNPOTRenderTextures = [] { return g_Calls.npot; };
        hooks.markAutorotationMaskChanged = [] { ++g_Calls.autorotationChanges; };
        SetScreenManagerHooks(hooks);
        screen.SetNativeSize(320, 480);
    }
    void TearDown() override { SetScreenManagerHooks(ScreenManagerHooks()); }
    RecordingScreen screen;
};
} // namespace

TEST_F(ScreenManagerTest, SizeFollowsOrientation)
{
    // The sides are swapped to suit the portrait orientation: 480 by 320 is accepted and becomes
    // 320 by 480.
    EXPECT_TRUE(screen.SetResolution(480, 320, false, 0));
    EXPECT_EQ(screen.GetWidth(), 320);
    EXPECT_EQ(screen.GetHeight(), 480);
    screen.SetScreenOrientation(kLandscapeLeft);
    EXPECT_EQ(screen.GetWidth(), 480);
    EXPECT_EQ(screen.GetHeight(), 320);
    // The first call passed false and 0, so full screen and 60 can only come from the orientation
    // change, which goes through SetResolution itself.
    EXPECT_TRUE(g_Calls.fullScreen);
    EXPECT_EQ(g_Calls.refresh, 60);

    const int calls = g_Calls.resolutionCalls;
    // A value that is not accepted changes nothing: the orientation stays and no resolution call
    // is made.
    screen.SetScreenOrientation(6);
    EXPECT_EQ(screen.GetScreenOrientation(), kLandscapeLeft);
    EXPECT_EQ(g_Calls.resolutionCalls, calls);
    // Autorotation makes one more resolution call but keeps the landscape size already in use.
    screen.SetScreenOrientation(kAutoRotation);
    EXPECT_EQ(screen.GetScreenOrientation(), kAutoRotation);
    EXPECT_EQ(g_Calls.resolutionCalls, calls + 1);
    EXPECT_EQ(screen.GetWidth(), 480);
    EXPECT_EQ(screen.GetHeight(), 320);
}

TEST_F(ScreenManagerTest, PendingRequestAppliedOnceAtEndOfFrame)
{
    screen.SetPendingResolution(640, 960, true, 30);
    EXPECT_EQ(g_Calls.resolutionCalls, 0);
    screen.ApplyPendingRequests();
    EXPECT_EQ(g_Calls.resolutionCalls, 1);
    EXPECT_EQ(g_Calls.width, 640);
    EXPECT_EQ(g_Calls.height, 960);
    EXPECT_TRUE(g_Calls.fullScreen);
    EXPECT_EQ(g_Calls.refresh, 30);
    // Applying sets the requested width back to -1, which marks that nothing is pending, so the
    // second ApplyPendingRequests makes no call.
    EXPECT_EQ(screen.GetRequestedWidth(), -1);
    screen.ApplyPendingRequests();
    EXPECT_EQ(g_Calls.resolutionCalls, 1);
}

TEST_F(ScreenManagerTest, NonNativeSizeRefusedWithoutNPOT)
{
    // Without such textures 200 by 100 is refused and the old size stays. The native 320 by 480 is
    // still allowed, although neither side is a power of two.
    g_Calls.npot = false;
    EXPECT_FALSE(screen.SetResolution(200, 100, false, 0));
    EXPECT_EQ(screen.GetWidth(), 320);
    EXPECT_TRUE(screen.SetResolution(320, 480, false, 0));
}

TEST_F(ScreenManagerTest, AutorotationSleepAndCursor)
{
    screen.SetAutorotationBit(kAutorotateToLandscapeLeft, true);
    screen.SetAutorotationBit(kAutorotateToPortrait, true);
    screen.SetAutorotationBit(kAutorotateToPortrait, false);
    EXPECT_EQ(screen.GetAutorotationMask(), kAutorotateToLandscapeLeft);
    // Clearing a bit marks a change just as setting one does, so the three calls count three.
    EXPECT_EQ(g_Calls.autorotationChanges, 3);

    // Both 0 and 42 end up as 15, while -1 is kept as given.
    screen.SetSleepTimeout(0);
    EXPECT_EQ(screen.GetSleepTimeout(), 15);
    screen.SetSleepTimeout(-1);
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    screen.SetSleepTimeout(42);
    EXPECT_EQ(screen.GetSleepTimeout(), 15);

    screen.SetCursorInsideWindow(false);
    EXPECT_TRUE(screen.GetShowCursor());
    screen.SetAllowCursorLock(false);
    EXPECT_FALSE(screen.GetAllowCursorLock());
    EXPECT_EQ(screen.GetCurrentResolution().refreshRate, 60);
}

TEST(ScreenManagerSingleton, QualityHooksReachTheManager)
{
    QualitySettingsHooks hooks;
    FillScreenQualityHooks(hooks);
    int rw, rh, w, h, rate;
    bool full;
    // With no manager yet the hook returns false, and the variables above, which have no initial
    // values, must not be read.
    EXPECT_FALSE(hooks.getScreenState(rw, rh, w, h, full, rate));
    CreateScreenManager();
    SetNativeScreenSize(640, 1136);
    // The request shows at once as the requested size, while the current size stays at the native
    // 640 by 1136 until ApplyPendingRequests runs.
    hooks.setPendingResolution(320, 568, false, 60);
    ASSERT_TRUE(hooks.getScreenState(rw, rh, w, h, full, rate));
    EXPECT_EQ(rw, 320);
    EXPECT_EQ(rh, 568);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 1136);
    ScreenManagerInstance().ApplyPendingRequests();
    EXPECT_EQ(ScreenManagerInstance().GetWidth(), 320);
    DestroyScreenManager();
    EXPECT_EQ(ScreenManagerExists(), nullptr);
}
