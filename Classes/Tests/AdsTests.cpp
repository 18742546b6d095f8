// Ad banners and interstitials: the delegates' error records and pausing,
// the content sizes, the banner layout after a rotation and the observer.
#include <gtest/gtest.h>
#include "Classes/Ads/AdBanners.h"
#include "Classes/Platform/Screens.h"
#include "Classes/Rarod/DisplayManager.h"
#include "Classes/Rarod/RarodView.h"
#include "Classes/Rarod/ShellHost.h"
#include "Classes/UI/SystemUI.h"
#include "Platform/ScreenManager.h"

namespace
{
class AdsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // PauseState reads the default host, so a fresh one is put in place and a pause left by an
        // earlier test cannot leak in.
        ShellDefaultHost() = DefaultShellHost();
        SetShellHost(nullptr);
        CreateScreenManager();
        StatusBar() = ShellStatusBar();
        SetAdFrameworkPresent(true);
        ShellSetOSVersion(7, 0);
        record.view = std::make_unique<ADBannerView>();
        record.delegate = std::make_unique<iPhoneADBannerViewDelegate>();
        record.view->delegate = record.delegate.get();
    }
    void TearDown() override
    {
        // Drops the banner and its delegate first, while the Rarod view the banner may sit in
        // still exists; the display manager goes after it.
        record = iPhoneADBannerView();
        DisplayManager::Destroy();
        DestroyScreenManager();
        SetMainScreenSize(320, 480, 1);
        StatusBar() = ShellStatusBar();
        SetAdFrameworkPresent(true);
        ShellSetOSVersion(7, 0);
    }
    // The screen manager's size in pixels and orientation, and the main
    // screen's scale, as the shell would have set them.
    static void SetScreen(int width, int height, float scale, int orientation)
    {
        ScreenManagerIPhone& screen = ScreenManagerInstance();
        // The qualified name calls the base class's version directly, without virtual dispatch.
        screen.ScreenManager::SetScreenOrientation(orientation);
        screen.SetScreenSize(width, height);
        // Width and height come in as seen in the given orientation, but the main screen is kept
        // upright and in points: 1136 x 640 at scale 2 in orientation 3 becomes 320 x 568.
        SetMainScreenSize(orientation >= 3 ? height / scale : width / scale,
                          orientation >= 3 ? width / scale : height / scale, scale);
    }
    // 0 means running and 2 paused, as the delegate tests below use it.
    static int PauseState() { return ShellDefaultHost().pauseState; }

    iPhoneADBannerView record;
};

// Bottom layouts are the screen height in points less the banner's height: 1136 / 2 - 50 = 518
// upright and 640 / 2 - 32 = 288 in landscape. Without auto size the portrait banner is kept in
// landscape, so 320 - 50 = 270. Top layouts start at 0, or at 20 below a visible status bar.
TEST_F(AdsTest, BannerLayoutAfterARotation)
{
    struct Case
    {
        const char* name;
        int width, height;
        float scale;
        int orientation;
        bool autoSize;
        int layout;
        bool statusBar;
        int kind;
        float x, y, w, h;
    };
    const Case cases[] = {
        {"bottom, tall phone", 640, 1136, 2, 1, true, 2, false, 1, 0, 518, 320, 50},
        {"bottom, landscape", 1136, 640, 2, 3, true, 2, false, 2, 0, 288, 480, 32},
        {"bottom, landscape right", 1136, 640, 2, 4, true, 2, false, 2, 0, 288, 480, 32},
        {"bottom, no auto size", 1136, 640, 2, 3, false, 2, false, 1, 0, 270, 320, 50},
        {"bottom, odd height", 640, 961, 2, 1, true, 2, false, 1, 0, 430, 320, 50}, // 480.5 truncated
        {"bottom, scale 1", 320, 480, 1, 2, true, 2, false, 1, 0, 430, 320, 50},
        {"top, status bar", 640, 1136, 2, 1, true, 1, true, 1, 0, 20, 320, 50},
        {"top, landscape status bar", 1136, 640, 2, 4, true, 5, true, 2, 0, 20, 480, 32},
        {"top, no status bar", 640, 1136, 2, 1, true, 1, false, 1, 0, 0, 320, 50},
        {"no layout keeps the place", 640, 1136, 2, 3, true, 0, true, 2, 7, 9, 480, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetScreen(c.width, c.height, c.scale, c.orientation);
        StatusBar().hidden = !c.statusBar;
        // Every case starts from the portrait size at 7, 9. A change of kind therefore comes from
        // auto size, and a kept place shows that layout 0 moves nothing.
        record.view->SetCurrentContentSizeIdentifier(ADBannerContentSizeIdentifierPortrait);
        record.view->frame.x = 7;
        record.view->frame.y = 9;
        record.autoSize = c.autoSize;
        record.layout = c.layout;
        LayoutBanner(record);
        EXPECT_EQ(BannerContentSizeKindOf(record), c.kind);
        EXPECT_EQ(record.view->frame.x, c.x);
        EXPECT_EQ(record.view->frame.y, c.y);
        EXPECT_EQ(record.view->frame.width, c.w);
        EXPECT_EQ(record.view->frame.height, c.h);
    }

    // A screen scale that was never set counts as 1 instead of dividing by zero.
    SetScreen(640, 1136, 2, 1);
    MainScreen()->scale = 0;
    record.layout = 2;
    LayoutBanner(record);
    // The full 1136 pixels less the portrait banner's 50; auto size is still on from the last case
    // and turns the landscape banner back to portrait.
    EXPECT_EQ(record.view->frame.y, 1086);
}

// The identifiers change between 4.1 and 4.2, so both sides of that step are in the table. Without
// the framework there are no identifiers, and kinds and sizes come out as 0.
TEST_F(AdsTest, ContentSizesFollowTheSystem)
{
    struct Case
    {
        int major, minor;
        bool framework;
        const char* portrait;
        const char* landscape;
    };
    const Case cases[] = {
        {7, 0, true, ADBannerContentSizeIdentifierPortrait, ADBannerContentSizeIdentifierLandscape},
        {4, 2, true, ADBannerContentSizeIdentifierPortrait, ADBannerContentSizeIdentifierLandscape},
        {4, 1, true, ADBannerContentSizeIdentifier320x50, ADBannerContentSizeIdentifier480x32},
        {7, 0, false, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << (c.framework ? "" : " without ads"));
        ShellSetOSVersion(c.major, c.minor);
        SetAdFrameworkPresent(c.framework);
        EXPECT_EQ(BannerContentSizeIdentifiers().portrait, c.portrait);
        EXPECT_EQ(BannerContentSizeIdentifiers().landscape, c.landscape);
        EXPECT_EQ(BannerContentSizeKind(c.portrait), c.framework ? 1 : 0);
        EXPECT_EQ(BannerContentSizeKind(c.landscape), c.framework ? 2 : 0);
        // A name outside the two current identifiers has no kind, and neither has null.
        EXPECT_EQ(BannerContentSizeKind("ADBannerContentSizeIdentifier300x250"), 0);
        EXPECT_EQ(BannerContentSizeKind(nullptr), 0);
        EXPECT_EQ(BannerSizeForKind(1).height, c.framework ? 50 : 0);
        EXPECT_EQ(BannerSizeForKind(2).width, c.framework ? 480 : 0);
        EXPECT_EQ(BannerSizeForKind(0).width, 0);

        SetBannerContentSizeKind(record, 2);
        EXPECT_EQ(BannerContentSizeKindOf(record), c.framework ? 2 : 0);
        // Kind 3 has no identifier, so setting it clears the size that kind 2 set just before
        // instead of keeping it.
        SetBannerContentSizeKind(record, 3);
        EXPECT_EQ(record.view->CurrentContentSizeIdentifier(), nullptr);
    }

    // Without a banner the operations do nothing.
    iPhoneADBannerView empty;
    // The record's view pointer is null here, so each of these calls has to check it before
    // touching the banner.
    EXPECT_EQ(BannerContentSizeKindOf(empty), 0);
    SetBannerContentSizeKind(empty, 1);
    MoveBannerOrigin(empty, 1, 2);
    empty.layout = 2;
    LayoutBanner(empty);
}

// The delegate keeps one error record, null when there is none. A failure replaces it, and a
// successful load or ResetError clears it.
TEST_F(AdsTest, BannerDelegateKeepsTheLastErrorAndPausesForActionsInTheApplication)
{
    iPhoneADBannerViewDelegate& delegate = *record.delegate;
    EXPECT_EQ(delegate.GetError(), nullptr);

    PlatformError error;
    error.code = 3;
    error.localizedDescription = "Ad inventory unavailable";
    error.localizedFailureReason = "No ads to show";
    // Goes through the view's own delegate pointer, which also proves the wiring made in SetUp;
    // the later calls use the delegate directly.
    record.view->delegate->BannerViewDidFailToReceiveAd(record.view.get(), &error);
    ASSERT_NE(delegate.GetError(), nullptr);
    EXPECT_EQ(delegate.GetError()->code, 3);
    EXPECT_EQ(delegate.GetError()->description, "Ad inventory unavailable");
    EXPECT_EQ(delegate.GetError()->failureReason, "No ads to show");

    PlatformError bare;
    bare.code = 1;
    delegate.BannerViewDidFailToReceiveAd(record.view.get(), &bare); // replaces the record
    ASSERT_NE(delegate.GetError(), nullptr);
    EXPECT_EQ(delegate.GetError()->code, 1);
    // The missing texts become empty strings, so nothing of the first error's wording may survive
    // in the new record.
    EXPECT_EQ(delegate.GetError()->description, "");
    EXPECT_EQ(delegate.GetError()->failureReason, "");

    delegate.BannerViewDidLoadAd(record.view.get());
    EXPECT_EQ(delegate.GetError(), nullptr);
    // Sets an error again, since the load above has already cleared it and ResetError would
    // otherwise have nothing to do.
    delegate.BannerViewDidFailToReceiveAd(record.view.get(), &error);
    delegate.ResetError();
    EXPECT_EQ(delegate.GetError(), nullptr);

    // An action that leaves the application does not pause; one inside it
    // pauses until it finishes.
    EXPECT_TRUE(delegate.BannerViewActionShouldBegin(record.view.get(), true));
    EXPECT_EQ(PauseState(), 0);
    // The second argument says whether the action leaves the application. The answer is true
    // either way; just the pause differs.
    EXPECT_TRUE(delegate.BannerViewActionShouldBegin(record.view.get(), false));
    EXPECT_EQ(PauseState(), 2);
    delegate.BannerViewActionDidFinish(record.view.get());
    EXPECT_EQ(PauseState(), 0);
}

// A loaded banner is added to the Rarod view if there is one and the banner has no superview yet.
TEST_F(AdsTest, LoadedBannerGoesIntoTheRarodViewOnce)
{
    // Without a Rarod view there is nowhere to put it.
    record.delegate->BannerViewDidLoadAd(record.view.get());
    EXPECT_EQ(record.view->Superview(), nullptr);

    DisplayManager::Initialize();
    // Creates the view that ShellRarodView returns, so the same load call that did nothing above
    // now has a parent to use.
    DisplayManager::Instance()->MainDisplay()->CreateView(true, true);
    RarodView* rarodView = ShellRarodView();
    ASSERT_NE(rarodView, nullptr);
    record.delegate->BannerViewDidLoadAd(record.view.get());
    EXPECT_EQ(record.view->Superview(), rarodView);
    record.delegate->BannerViewDidLoadAd(record.view.get());
    // The second load must not add the banner again.
    EXPECT_EQ(rarodView->Subviews().size(), 1u);

    // A banner the scripts placed elsewhere stays there.
    ADBannerView other;
    ShellView parent(ShellRect{});
    parent.AddSubview(&other);
    // This banner is not the record's: the delegate works on the view passed in, and the superview
    // it already has decides.
    record.delegate->BannerViewDidLoadAd(&other);
    EXPECT_EQ(other.Superview(), &parent);
}

// Errors are kept as for banners, but pausing differs: beginning an action does not pause, even
// one inside the application.
TEST_F(AdsTest, InterstitialDelegate)
{
    ADInterstitialAd ad;
    iPhoneADInterstitialAdDelegate delegate;
    ad.delegate = &delegate;
    PlatformError error;
    error.code = 2;
    error.localizedDescription = "Server failure";
    ad.delegate->InterstitialAdDidFail(&ad, &error);
    ASSERT_NE(delegate.GetError(), nullptr);
    EXPECT_EQ(delegate.GetError()->description, "Server failure");
    EXPECT_EQ(delegate.GetError()->failureReason, "");
    ad.delegate->InterstitialAdDidLoad(&ad);
    EXPECT_EQ(delegate.GetError(), nullptr);

    // Actions change nothing; an unload always resumes.
    EXPECT_TRUE(ad.delegate->InterstitialAdActionShouldBegin(&ad, false));
    EXPECT_EQ(PauseState(), 0);
    // Pauses by hand, because no delegate call here does it. Finishing the action leaves the pause
    // at 2, and the unload brings it back to 0; a second unload changes nothing.
    ShellService<ShellPlayerLoop>().SetPaused(true);
    ad.delegate->InterstitialAdActionDidFinish(&ad);
    EXPECT_EQ(PauseState(), 2);
    ad.delegate->InterstitialAdDidUnload(&ad);
    EXPECT_EQ(PauseState(), 0);
    ad.delegate->InterstitialAdDidUnload(&ad);
    EXPECT_EQ(PauseState(), 0);
}

// The observer hides the banner when a rotation starts. When it ends, it lays the banner out for
// the new screen and puts back the visibility it had before.
TEST_F(AdsTest, ObserverHidesTheBannerDuringARotation)
{
    SetScreen(640, 1136, 2, 1);
    record.autoSize = true;
    record.layout = 2;
    {
        ADBannerViewObserver observer(&record);
        EXPECT_TRUE(observer.Visible());
        observer.ObserveRotations();

        ShellPostNotification("kRarodViewWillRotate", nullptr);
        EXPECT_TRUE(record.view->hidden);
        // The new size is set between the two notifications, so the layout on the second one sees
        // the landscape screen: 320 - 32 = 288.
        SetScreen(1136, 640, 2, 3);
        ShellPostNotification("kRarodViewDidRotate", nullptr);
        EXPECT_FALSE(record.view->hidden);
        EXPECT_EQ(record.view->frame.y, 288);
        EXPECT_EQ(record.view->frame.width, 480);

        // A banner the scripts hid stays hidden, but is laid out.
        record.view->hidden = true;
        // The banner is already hidden when this rotation starts, so the end of it must not show
        // it, though it still moves to 568 - 50 = 518.
        ShellPostNotification("kRarodViewWillRotate", nullptr);
        SetScreen(640, 1136, 2, 1);
        ShellPostNotification("kRarodViewDidRotate", nullptr);
        EXPECT_TRUE(record.view->hidden);
        EXPECT_EQ(record.view->frame.y, 518);
    }
    // Gone observers hear nothing.
    ShellPostNotification("kRarodViewWillRotate", nullptr);
    EXPECT_TRUE(record.view->hidden);
    // The check above would also pass with the banner left hidden from before. Making it visible
    // first shows that the observer stopped listening when its block ended.
    record.view->hidden = false;
    ShellPostNotification("kRarodViewWillRotate", nullptr);
    EXPECT_FALSE(record.view->hidden);

    // A record without a banner is not visible and survives a rotation.
    iPhoneADBannerView empty;
    // The observer is given a record whose view is null and is called directly, without
    // notifications.
    ADBannerViewObserver observer(&empty);
    EXPECT_FALSE(observer.Visible());
    observer.OrientationWillChange();
    observer.OrientationDidChange();
}
} // namespace
