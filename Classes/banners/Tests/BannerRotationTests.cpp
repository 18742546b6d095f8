/*
 * Checks which banner is chosen and what happens when it is pressed. Rotation state lives in the
 * preferences, so launching one system after another moves it on, and a test that needs a fresh
 * start must clear them. Interstitials are tested with a clock and a random source set by the
 * test, which makes daily limits and weighted picks exact. The link tests go through the shared
 * bridge and look at the store view or at the addresses handed to the system.
 */
#include "Classes/banners/InterstitialBannerSystem.h"
#include "Classes/banners/RarodBannerSystem.h"
#include "Classes/banners/Tests/BannerTestSupport.h"

using namespace bannertest;

namespace
{
// Fixture for the rotation tests; its systems report to one delegate.
class BannerRotation : public BannerTest
{
  protected:
    // The position each of n launches shows.
    std::vector<int> Launches(int n)
    {
        std::vector<int> shown;
        // Each system is gone before the next one starts, so the position and the used launches
        // pass from one to the next through the preferences. currentBannerID is a position in the
        // stored list, not a banner's identifier.
        for (int i = 0; i < n; ++i)
            shown.push_back(Launch(delegate)->currentBannerID());
        return shown;
    }
    RecordingDelegate delegate;
};
} // namespace

TEST_F(BannerRotation, WeightsDecideHowManyLaunchesInARowABannerLeads)
{
    struct Case
    {
        std::vector<std::string> weights;
        std::vector<int> shown;
    };
    // With weights 2, 1, 3 the first banner leads two launches, the second one and the third
    // three, then the walk begins again: 0 0 1 2 2 2 0. With no positive weight at all the
    // position is -1.
    const Case cases[] = {
        {{"2", "1", "3"}, {0, 0, 1, 2, 2, 2, 0}},
        // A weight of 0 right after a used-up banner is taken for one launch.
        {{"2", "0", "1"}, {0, 0, 1, 2, 0}},
        {{"0", "0", "0"}, {-1, -1}},
    };
    for (const Case& c : cases)
    {
        // Clears the preferences in memory and, with the next line, their file. Otherwise a case
        // would go on from the position the last one reached.
        ResetStandardPreferences();
        ::unlink(PreferencesFilePath().c_str());
        StoreBanners(300, 640, 220, {11, 12, 13}, c.weights);
        EXPECT_EQ(Launches(int(c.shown.size())), c.shown) << c.weights[0] << c.weights[1] << c.weights[2];
    }
    // The zero weights of the last case are still stored, so there are three banners but no
    // current one, and navigation is refused as well.
    WLRef<BannerSystem> none = Launch(delegate);
    EXPECT_EQ(none->getCurrentBanner(), nullptr);
    EXPECT_FALSE(none->canShowNextBanner());
    EXPECT_FALSE(none->canShowPrevBanner());
}

// A stored position can outlive the banners it was saved for. The launch must then go back to the
// first banner and not index past the end.
TEST_F(BannerRotation, StoredPositionAtOrPastTheStoredBannersStartsOver)
{
    // The same list length as the stored banners, and a longer list.
    const std::vector<std::vector<std::string>> lists = {{"11", "12", "13"}, {"11", "12", "13", "14"}};
    for (const auto& list : lists)
    {
        std::vector<std::string> weights(list.size(), "2");
        StoreBanners(300, 640, 220, {11, 12, 13}, weights, {}, true, list);
        // Position 3 is one past the three stored banners, whose positions run from 0 to 2. In the
        // second pass it still lies inside the configuration's four entries, so checking against
        // that list alone would let it through.
        Preferences::SetInt(3, "KEY_CURRENT_BANNER_ID_300");
        Preferences::SetInt(1, "KEY_CURRENT_WEIGHT_300");
        WLRef<BannerSystem> system = Launch(delegate);
        EXPECT_EQ(system->currentBannerID(), 0) << list.size();
        // Counts the launches the current banner has led, this one included. The stored 1 belonged
        // to the old position and is not added.
        EXPECT_EQ(system->currentWeight(), 1);
        ASSERT_NE(system->currentBanner(), nullptr);
        EXPECT_EQ(system->currentBanner()->identifier, 11);
        EXPECT_EQ(Preferences::GetIntForKey("KEY_CURRENT_BANNER_ID_300"), 0);
    }
    // A position beyond the count, or negative, is taken as 0 at creation.
    Preferences::SetInt(-4, "KEY_CURRENT_BANNER_ID_300");
    EXPECT_EQ(Launch(delegate)->currentBannerID(), 0);
}

// The search for a positive weight must end even when the one it could find belongs to no stored
// banner. Both the launch and skipBanner have to give up with position -1.
TEST_F(BannerRotation, PositiveWeightsOutOfReachEndTheWalkWithNoBanner)
{
    // Two stored banners; the only positive weight is at the third position.
    StoreBanners(300, 640, 220, {11, 12}, {"0", "0", "5"}, {}, true, {"11", "12", "13"});
    WLRef<BannerSystem> system = Launch(delegate);
    EXPECT_EQ(system->currentBannerID(), -1);
    // Without a banner no position is saved, so the key stays missing instead of holding -1.
    EXPECT_FALSE(Preferences::GetObjectForKey("KEY_CURRENT_BANNER_ID_300").has_value());
    system->skipBanner();
    EXPECT_EQ(system->currentBannerID(), -1);
    EXPECT_EQ(system->currentBanner(), nullptr);

    // Within reach, skipping passes over weights below 1.
    StoreBanners(300, 640, 220, {21, 22, 23}, {"1", "0", "1"});
    WLRef<BannerSystem> other = Launch(delegate);
    ASSERT_EQ(other->currentBannerID(), 0);
    // Skipping goes from 0 past the weight of 0 at position 1 to position 2. A launch differs
    // here: after a used-up banner it takes the next one even if its weight is 0.
    other->skipBanner();
    EXPECT_EQ(other->currentBannerID(), 2);
    EXPECT_EQ(other->currentBanner()->identifier, 23);
    // No launch has been spent on the banner skipped to, so its count starts at 0.
    EXPECT_EQ(other->currentWeight(), 0);
}

// Moving by hand needs at least two banners; with one, both directions are refused and the current
// banner stays.
TEST_F(BannerRotation, NavigationWrapsWithMoreThanOneBanner)
{
    StoreBanners(300, 640, 220, {11}, {"1"});
    WLRef<BannerSystem> one = Launch(delegate);
    EXPECT_FALSE(one->canShowNextBanner());
    EXPECT_FALSE(one->gotoNextBanner());
    EXPECT_FALSE(one->gotoPrevBanner());
    EXPECT_EQ(one->getCurrentBanner()->identifier, 11);

    StoreBanners(300, 640, 220, {11, 12, 13}, {"1", "1", "1"});
    // The launch above has used up the single launch of position 0, so without clearing the next
    // one would start at position 1.
    ResetStandardPreferences();
    ::unlink(PreferencesFilePath().c_str());
    WLRef<BannerSystem> three = Launch(delegate);
    ASSERT_EQ(three->currentBannerID(), 0);
    // From position 0 the step back wraps to the last banner, 13, and the step forward wraps to 11
    // again.
    EXPECT_TRUE(three->gotoPrevBanner());
    EXPECT_EQ(three->getCurrentBanner()->identifier, 13);
    EXPECT_TRUE(three->gotoNextBanner());
    EXPECT_EQ(three->getCurrentBanner()->identifier, 11);
    EXPECT_EQ(three->currentWeight(), 1); // navigation leaves the rotation alone
    EXPECT_EQ(three->getBannerWithID(12)->identifier, 12);
    EXPECT_EQ(three->getBannerWithID(99), nullptr);
}

TEST_F(BannerRotation, ForcedBannersAndClicks)
{
    StoreBanners(300, 640, 220, {11, 12}, {"1", "1"});
    // Both keys hold the value plus one, so 8 and 13 stand for force-show 7 and banner 12.
    Preferences::SetInt(8, "LAST_FORCESHOW_300");
    Preferences::SetInt(13, "LAST_FORCEBANNER_300");
    WLRef<BannerSystem> system = Launch(delegate);
    EXPECT_EQ(system->forceshow(), 7);
    EXPECT_EQ(system->forcebanner(), 12);
    ASSERT_TRUE(system->shouldForce());
    // The forced banner is looked up by its identifier and marked as forced. It is independent of
    // the rotation, which still stands at banner 11.
    Banner* forced = system->findForcedBanner();
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->identifier, 12);
    EXPECT_TRUE(forced->forced);
    // Remembers the show under a key made of the force-show number and the set, "forceshow_7_300".
    // From then on the same number forces nothing; a new one would use a new key.
    system->setForceShowed();
    EXPECT_TRUE(Preferences::GetBooleanForKey("forceshow_7_300"));
    EXPECT_FALSE(system->shouldForce());
    EXPECT_EQ(system->findForcedBanner(), nullptr);

    // A web link opens in the system, a store link goes to the delegate.
    system->onButtonPressed(0);
    ASSERT_EQ(OpenedURLs().size(), 1u);
    EXPECT_EQ(OpenedURLs()[0], "http://example.test/11");
    // Changes the link of the banner in place, so the second press takes the other route with the
    // same banner.
    system->currentBanner()->url = "lk:app:555";
    system->onButtonPressed(0);
    EXPECT_EQ(delegate.links, std::vector<std::string>{"lk:app:555"});
    // The delegate is asked once per press, for the web link as well as for the store link.
    EXPECT_EQ(delegate.contexts, 2);
}

// ---------------------------------------------------------------------------

namespace
{
// Fixture for interstitials. Time is the member "now", which a test moves by assigning to it.
class Interstitials : public BannerTest
{
  protected:
    void SetUp() override
    {
        BannerTest::SetUp();
        // The clock captures the fixture and reads the member at each call, so a change takes
        // effect in systems that already exist.
        SetBannerClock([this]() { return now; });
    }
    WLRef<InterstitialBannerSystem> Make()
    {
        WLRef<InterstitialBannerSystem> system = WLRef<InterstitialBannerSystem>::adopt(new InterstitialBannerSystem());
        system->init();
        return system;
    }
    // Writes the preference under the name a feed's ptq_game_parameter_ element would use, so no
    // reply is needed. The tests call it before Make(); a running system gets changed locations
    // through parseBanners.
    void Parameter(const char* name, const std::string& value)
    {
        Preferences::SetString(&value, std::string("ptq_game_parameter_interstitials_") + name);
    }
    double now = 1000.0;
};
} // namespace

// Two limits work together. A new session clears the session count, but the day's count goes on
// until its window has passed.
TEST_F(Interstitials, LimitsPerSessionAndPerRollingDay)
{
    StoreBanners(301, 640, 1136, {31, 32}, {"1", "1"});
    Parameter("max_per_session", "2");
    Parameter("max_per_day", "3");
    Preferences::SetInt(1, "GAME_SESSIONS_COUNT");
    WLRef<InterstitialBannerSystem> system = Make();
    EXPECT_TRUE(system->getBannerToShow());
    EXPECT_TRUE(system->getBannerToShow());
    EXPECT_FALSE(system->getBannerToShow());
    EXPECT_EQ(Preferences::GetIntForKey("KEY_INTERSTITIALS_SHOWS_SESSION"), 2);

    Preferences::SetInt(2, "GAME_SESSIONS_COUNT");
    // The window opened with the first show at 1000. The new session has room for two shows, but
    // the day has room for one, so the second request is refused by the day's limit.
    now += 3600;
    EXPECT_TRUE(system->getBannerToShow()); // the third of the window
    EXPECT_FALSE(system->getBannerToShow());
    Preferences::SetInt(3, "GAME_SESSIONS_COUNT");
    // Exactly 86,400 seconds after the window opened still counts as inside it. One second later a
    // new window opens, with a count of 1 and its start at the current time.
    now = 1000.0 + 86400.0;
    EXPECT_FALSE(system->getBannerToShow()); // not yet past the window
    now += 1;
    EXPECT_TRUE(system->getBannerToShow());
    EXPECT_EQ(Preferences::GetIntForKey("KEY_INTERSTITIALS_SHOWS_DAY"), 1);
    EXPECT_DOUBLE_EQ(Preferences::GetDoubleForKey("KEY_INTERSTITIALS_LAST_DAY"), now);
}

// A limit of 0 means no shows at all, not that there is no limit. The refusal comes before any
// counting, so the session count stays 0 too.
TEST_F(Interstitials, ALimitOfZeroBlocksAndCountsNothing)
{
    StoreBanners(301, 640, 1136, {31}, {"1"});
    Parameter("max_per_day", "0");
    WLRef<InterstitialBannerSystem> system = Make();
    EXPECT_FALSE(system->getBannerToShow());
    EXPECT_EQ(Preferences::GetIntForKey("KEY_INTERSTITIALS_SHOWS_SESSION"), 0);
    EXPECT_EQ(Preferences::GetIntForKey("KEY_INTERSTITIALS_SHOWS_DAY"), 0);
    EXPECT_EQ(system->bannersProvidedCount(), 0);
}

TEST_F(Interstitials, FirstPickIsTheLargestWeightThenWeightedByChance)
{
    StoreBanners(301, 640, 1136, {31, 32, 33}, {"1", "3", "3"});
    // The source returns this variable by reference, so each pick below is decided by the value
    // set just before it.
    uint32_t draw = 0;
    SetBannerRandom([&draw]() { return draw; });
    WLRef<InterstitialBannerSystem> system = Make();
    WLRef<InterstitialBanner> first = system->getBannerToShow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->identifier(), 32); // ties go to the earlier position
    draw = 0; // r = 0: the first weight is subtracted and r drops below 0
    EXPECT_EQ(system->getBannerToShow()->identifier(), 31);
    // The weights add up to 7 and the draw is scaled to that range. 3.5 - 1 leaves 2.5, and 2.5 -
    // 3 is below 0, which selects the second position.
    draw = 0x7FFFFFFF; // r = 3.5: past the first weight, inside the second
    EXPECT_EQ(system->getBannerToShow()->identifier(), 32);
    // Here r is 7, and 7 - 1 - 3 - 3 ends at 0 and not below it, so the choice falls back to the
    // last position.
    draw = 0xFFFFFFFF; // r never drops below 0: the last position
    EXPECT_EQ(system->getBannerToShow()->identifier(), 33);
    EXPECT_EQ(system->bannersProvidedCount(), 4);

    // Nothing stored: the show is counted and nothing is given.
    ::unlink(Documents("storedBanners_301_640_1136").c_str());
    WLRef<InterstitialBannerSystem> empty = Make();
    // The four picks above have already been counted, so the check uses the difference.
    const int before = Preferences::GetIntForKey("KEY_INTERSTITIALS_SHOWS_SESSION");
    EXPECT_FALSE(empty->getBannerToShow());
    EXPECT_EQ(Preferences::GetIntForKey("KEY_INTERSTITIALS_SHOWS_SESSION"), before + 1);
}

TEST_F(Interstitials, LocationsChooseTheMoments)
{
    StoreBanners(301, 640, 1136, {31}, {"1"});
    // A number stands for the replay with that count, "afterload" for the main menu. The blank
    // before the 3 must not spoil the match.
    Parameter("locations", "1, 3,afterload");
    WLRef<InterstitialBannerSystem> system = Make();
    std::vector<bool> shown;
    for (int replay = 1; replay <= 4; ++replay)
        shown.push_back(bool(system->getBannerToShowOnReplay()));
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
    // The counter goes up on each replay, also when no banner is given; otherwise the third replay
    // would not be reached.
    EXPECT_EQ(system->gamesCounter(), 4);
    EXPECT_TRUE(system->getBannerToShowAfterMainMenuLoaded());
    EXPECT_FALSE(system->getBannerToShowAfterPackLevel(0, 0));
    // "1-2" means the second level of the first pack, counted from 1, while the call takes
    // positions counted from 0, hence (0, 1).
    Parameter("locations", "1-2");
    // The "same" reply brings no banners; it makes the running system read the changed locations.
    system->parseBanners(Parse("<feed><response>same</response></feed>"));
    EXPECT_TRUE(system->getBannerToShowAfterPackLevel(0, 1));
    EXPECT_FALSE(system->getBannerToShowAfterMainMenuLoaded());
}

TEST_F(Interstitials, WrappedBannerAndButtons)
{
    struct Heard : InterstitialBannerDelegate
    {
        void interstitialActionButtonPressed() override { heard += "action "; }
        void interstitialCancelButtonPressed() override { heard += "cancel "; }
        std::string heard;
    } heard;
    // An object with no banner inside answers 0 or null and still passes button presses to its
    // delegate.
    WLRef<InterstitialBanner> none = WLRef<InterstitialBanner>::adopt(new InterstitialBanner());
    none->delegate = &heard;
    EXPECT_EQ(none->identifier(), 0);
    EXPECT_EQ(none->imagePath(), nullptr);
    EXPECT_EQ(none->caption(), nullptr);
    // Button 1 is the action and 0 the cancel button. Button 2 reaches neither handler, so two
    // words are heard for three presses.
    for (int button : {1, 0, 2})
        none->onButtonPressed(button);
    EXPECT_EQ(heard.heard, "action cancel ");
}

// ---------------------------------------------------------------------------

namespace
{
// Fixture for links, with a root controller on which the store view can be presented.
class BannerLinks : public BannerTest
{
  protected:
    void SetUp() override
    {
        BannerTest::SetUp();
        SetStorePresentingController(&root);
    }
    void TearDown() override
    {
        // The shared bridge goes first, while the controller is still set. The pointer to root is
        // then cleared, because root is a member and ends with the fixture.
        RarodBannerSystem::destroyShared();
        SetStorePresentingController(nullptr);
        BannerTest::TearDown();
    }
    RarodViewControllerBase root;
};
} // namespace

TEST_F(BannerLinks, StoreLinksOpenTheStoreViewOrItsWebPage)
{
    RarodBannerSystem* bridge = RarodBannerSystem::sharedInstance();
    // The version decides the way: on 6.0 the store page opens inside the app, and on 5.1, further
    // down, its web page opens in the browser.
    ShellSetOSVersion(6, 0);
    bridge->openInternalLink("lk:app:123");
    StoreProductViewController* view = PresentedStoreView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->storeItemIdentifier, "123");
    EXPECT_EQ(view->loadedIdentifier, "123");
    EXPECT_TRUE(view->presentedAnimated);
    EXPECT_TRUE(OpenedURLs().empty());
    // Finishing must also take the view off the root controller, or the next store link would find
    // one still presented.
    view->finish();
    EXPECT_EQ(root.PresentedViewController(), nullptr);

    ShellSetOSVersion(5, 1);
    bridge->openInternalLink("lk:app:123");
    EXPECT_EQ(PresentedStoreView(), nullptr);
    ASSERT_EQ(OpenedURLs().size(), 1u);
    EXPECT_EQ(OpenedURLs()[0], "http://itunes.apple.com/app/id123?mt=8");
    // An identifier cannot add to the page's query.
    bridge->openInternalLink("lk:app:9?x=1&y");
    EXPECT_EQ(OpenedURLs().back(), "http://itunes.apple.com/app/id9%3Fx%3D1%26y?mt=8");
}

TEST_F(BannerLinks, OnlyPlainWebLinksGoToTheBrowser)
{
    RarodBannerSystem* bridge = RarodBannerSystem::sharedInstance();
    bridge->openInternalLink("https://example.test/a");
    bridge->openInternalLink("lk:other");
    EXPECT_TRUE(OpenedURLs().empty());
    // "lk:ap:1" misses the store prefix by one letter; the false result tells the caller that the
    // link was not handled.
    EXPECT_FALSE(RarodBannerSystem::openInternalAppLink("lk:ap:1", bridge));
    bridge->openInternalLink("http://example.test/b");
    ASSERT_EQ(OpenedURLs().size(), 1u);
    EXPECT_EQ(OpenedURLs()[0], "http://example.test/b");
    EXPECT_EQ(bridge->getBannerSize().width, 640);
    EXPECT_EQ(bridge->getBannerSize().height, 220);
    // The bridge also owns the interstitial system, whose banners are full-screen, 1136 high
    // instead of 220.
    EXPECT_EQ(bridge->interstitialBannerSystem()->getBannerSize().height, 1136);
}
