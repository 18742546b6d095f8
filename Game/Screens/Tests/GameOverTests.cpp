// The game-over screen on the play scene, drawn by the ES 2.0 device on the
// fake clock: the clips, the times-played count, the results card, the
// fallback banner, refresh and home, the stored banners with their arrows
// and presses, the interstitial and the banner pictures' decoding.
#include <cstdio>
#include <regex>
#include "Classes/Rarod/OpenURL.h"
#include "Classes/banners/Device.h"
#include "Platform/ScreenManager.h"
#include "Classes/banners/RarodBannerSystem.h"
#include "Classes/banners/Tests/BannerTestSupport.h"
#include "Game/Screens/Tests/ScreenTestSupport.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataAuthoring/AuthorPlayScreens.h"

using namespace screentest;

namespace
{
const std::string kNinePerfectAndTheLast = "50,50,50,50,50,50,50,50,50,";
const std::string kNoCombos = "0,0,0,0,0,0,0,0,0,0";
// Points and combos of a game with a miss, hits and combos.
const std::string kMixedPoints = "20,0,15,15,20,40,30,0,0,0";
const std::string kMixedCombos = "0,0,0,0,0,0,5,0,0,0";

// Places on 320 x 480.
const float kRefresh[2] = {160, 260};
const float kHome[2] = {247, 324};
// Inside the refresh button's top edge, clear of its icon.
const int kRefreshFill[2] = {160, 224};
// The home button's picture clear of its icon, inside its top left corner.
const int kHomeFill[2] = {211, 304};
const float kBanner[2] = {160, 430};
const float kNext[2] = {300, 455};
const float kInterstitialClose[2] = {286, 30};
// Inside the close button's top left corner, clear of its icon.
const int kInterstitialCloseFill[2] = {261, 8};

Rgb Look(PlayScreensLook::Picture p)
{
    return Channels(PlayScreensLook::Colour(p));
}

class GameOverTest : public ScreenTest
{
  protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        Prepare(0);
    }

    void Show(const std::string& points, const std::string& combos, int best = 300, int streak = 0, int carried = 0)
    {
        Call("ShowResults", {mono_string_new(mono_domain_get(), points.c_str()),
                             mono_string_new(mono_domain_get(), combos.c_str()), &best, &streak, &carried},
             "ScreenProbe");
    }

    std::string State() { return Probe("OverState"); }
    bool Has(const std::string& text) { return State().find(text) != std::string::npos; }

    Texture2D* Picture(bool interstitial)
    {
        MonoBoolean which = interstitial;
        MonoObject* id = Call("Picture", {&which}, "ScreenProbe");
        return id ? dynamic_cast<Texture2D*>(ResolveInstanceID(*static_cast<int*>(mono_object_unbox(id)))) : nullptr;
    }

    // The banner system over stored banners of the promotional set (and the
    // interstitial set), with its feed pointed at a server here that has
    // nothing new.
    void StoreAndStartBanners(const std::vector<int>& ids, const std::vector<int>& interstitials = {})
    {
        const std::vector<uint8_t> png = bannertest::PngBytes(DocumentsDirectoryPath() + "/scratch.png");
        MakeDirectoryTree(DocumentsDirectoryPath());
        bannertest::StoreBannerSet(png, 300, 640, 220, ids, std::vector<std::string>(ids.size(), "1"));
        if (!interstitials.empty())
        {
            bannertest::StoreBannerSet(png, 301, 640, 1136, interstitials,
                                       std::vector<std::string>(interstitials.size(), "1"));
            const std::string locations = "1,2";
            Preferences::SetString(&locations, "ptq_game_parameter_interstitials_locations");
        }
        m_Feed = std::make_unique<nettest::TestHttpServer>(
            [](const nettest::Request&, nettest::Connection& c) { c.Send(nettest::Response("404 Not Found", "", "")); });
        BannerSystemSettings().feedBaseAddress = m_Feed->Url("/feeder/csp?z");
        // The play level started the banner system before anything was stored.
        RarodBannerSystem::destroyShared();
        Call("InitBanners", {}, "ScreenProbe");
    }

    // The banner system after its feed, a server here, sent the banners of
    // the promotional set; they rotate from the next launch on.
    void FeedAndStartBanners(const std::vector<int>& ids)
    {
        const std::vector<uint8_t> png = bannertest::PngBytes(DocumentsDirectoryPath() + "/scratch.png");
        std::string list, weights, banners;
        for (int id : ids)
        {
            list += (list.empty() ? "" : ",") + std::to_string(id);
            weights += (weights.empty() ? "" : ",") + std::string("1");
            banners += "<banner id='" + std::to_string(id) + "'><url>http://example.test/" + std::to_string(id) +
                       "</url><data>" + Base64EncodeData(png.data(), png.size()) + "</data></banner>";
        }
        const std::string reply = "<feed><response>change</response><promowidth value='640'>640</promowidth>"
                                  "<promoheight value='220'>220</promoheight><promolist>" + list +
                                  "</promolist><promoweights>" + weights + "</promoweights>" + banners + "</feed>";
        m_Feed = std::make_unique<nettest::TestHttpServer>([reply](const nettest::Request& r, nettest::Connection& c) {
            const bool promotional = r.target.find("&set=300&") != std::string::npos;
            c.Send(promotional ? nettest::Response("200 OK", "", reply) : nettest::Response("404 Not Found", "", ""));
        });
        BannerSystemSettings().feedBaseAddress = m_Feed->Url("/feeder/csp?z");
        MakeDirectoryTree(DocumentsDirectoryPath());
        RarodBannerSystem::destroyShared();
        Call("InitBanners", {}, "ScreenProbe");
        ASSERT_TRUE(nettest::PumpUntil([] {
            RarodBannerSystem* bridge = RarodBannerSystem::existing();
            return bridge != nullptr && !bridge->bannerSystem()->requestInFlight();
        }));
        ASSERT_FALSE(m_Feed->Requests().empty());
        RarodBannerSystem::destroyShared();
        Call("InitBanners", {}, "ScreenProbe");
    }

    int TimesPlayed() { return Int("TimesPlayed", {}, "ScreenProbe"); }

    std::unique_ptr<nettest::TestHttpServer> m_Feed;
};

} // namespace

TEST_F(GameOverTest, ThePerfectClipPlaysForFiveHundredFiftyWithoutCombosAndEachShowingCountsOnce)
{
    const std::string clips = Probe("ClipNames");
    const std::string perfect = clips.substr(0, clips.find(' ')), ordinary = clips.substr(clips.find(' ') + 1);
    ASSERT_NE(perfect, ordinary);
    const std::string player = Text("LocalPlayer");
    EXPECT_EQ(player + "_timesPlayed", Probe("TimesPlayedKey"));
    EXPECT_EQ(std::string::npos, Probe("TimesPlayedKey").find("_BestScore"));
    struct Case
    {
        const char* name;
        std::string points, combos;
        int final;
        bool perfect;
    };
    const Case cases[] = {
        {"550", kNinePerfectAndTheLast + "100", kNoCombos, 550, true},
        {"549", kNinePerfectAndTheLast + "99", kNoCombos, 549, false},
        {"551", kNinePerfectAndTheLast + "101", kNoCombos, 551, false},
        {"550 with combos", kNinePerfectAndTheLast + "100", "5,5,5,5,5,5,5,5,5,10", 605, true},
    };
    int times = TimesPlayed();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogLines().clear();
        MarkAnalytics();
        Show(c.points, c.combos, 640);
        Frames(1);
        EXPECT_TRUE(LogHas("GameOverScreen: shown, playing " + (c.perfect ? perfect : ordinary)));
        // The counters and the report come a second later.
        Seconds(0.95);
        EXPECT_EQ(times, TimesPlayed());
        Seconds(0.1);
        EXPECT_EQ(++times, TimesPlayed());
        EXPECT_NE(std::string::npos,
                  Analytics().find("\"name\":\"LEVELWONSCR_SCREEN_SHOWN\",\"parameters\":{\"points\":\"" +
                                   std::to_string(c.final) + "\",\"best\":\"640\"}"))
            << Analytics();
        Call("HideOver", {}, "ScreenProbe");
        Frames(1);
    }
}

TEST_F(GameOverTest, TheCardAndTheFallbackBannerShowAndRefreshWithoutAnInterstitialFadesIntoANewGame)
{
    Show(kMixedPoints, kMixedCombos, 300, 20, 20);
    Frames(70);
    EXPECT_TRUE(Has("banner FallbackBanner_en fallback 1 prev 0 next 0")) << State();
    EXPECT_NE(std::string::npos, Probe("CardState").find("totals 20,0,15,15,20,40,35,0,0,0")) << Probe("CardState");
    // Each slot's picture by its result, inside the panel's frame; the
    // panel's back between the slots. (The card stands at half its retina
    // size on this non-retina phone: slots of 44.5 around (60.5, 69),
    // (109.5, 69), ... and (60.5, 116), ...; the launcher's mode button covers
    // the second row's first two, so their pictures are read by name.)
    EXPECT_NE(std::string::npos, Probe("CardState").find("pictures SlotHit,SlotMiss,SlotHit,SlotHit,SlotHit,SlotHit,"
                                                         "SlotCombo,SlotMiss,SlotMiss,SlotMiss"))
        << Probe("CardState");
    // (The panel's front is a thin frame round the card.)
    EXPECT_TRUE(At(100, 86).Near(Look(PlayScreensLook::kSlotMiss))) << At(100, 86);
    EXPECT_TRUE(At(78, 86).Near(Look(PlayScreensLook::kSlotHit))) << At(78, 86);
    EXPECT_TRUE(At(135, 86).Near(Look(PlayScreensLook::kPanelBack))) << At(135, 86);
    EXPECT_TRUE(At(18, 100).Near(Look(PlayScreensLook::kPanelFront))) << At(18, 100);
    EXPECT_TRUE(At(230, 164).Near(Look(PlayScreensLook::kScorePlate))) << At(230, 164);
    // A miss has no number; the hit slot's points are drawn over it.
    const Rgb hit = Look(PlayScreensLook::kSlotHit);
    bool missPlain = true;
    int numbered = 0;
    for (int x = 95; x < 125; ++x)
        missPlain = missPlain && At(x, 86).Near(Look(PlayScreensLook::kSlotMiss));
    for (int y = 60; y < 80; ++y)
        for (int x = 150; x < 174; ++x)
        {
            const Rgb p = At(x, y);
            numbered += std::max({std::abs(p.r - hit.r), std::abs(p.g - hit.g), std::abs(p.b - hit.b)}) > 40;
        }
    const bool hitNumbered = numbered > 10;
    EXPECT_TRUE(missPlain);
    EXPECT_TRUE(hitNumbered);
    // The fallback banner without arrows.
    EXPECT_TRUE(At(160, 470).Near(Look(PlayScreensLook::kFallbackBanner))) << At(160, 470);
    EXPECT_TRUE(At(20, 470).Near(Look(PlayScreensLook::kFallbackBanner))) << At(20, 470);
    EXPECT_TRUE(At(kRefreshFill[0], kRefreshFill[1]).Near(StyleColour("GameOverRefresh"))) << At(kRefreshFill[0], kRefreshFill[1]);
    EXPECT_TRUE(At(kHomeFill[0], kHomeFill[1]).Near(StyleColour("GameOverHome"))) << At(kHomeFill[0], kHomeFill[1]);

    Texture2D* fallback = Picture(false);
    ASSERT_NE(nullptr, fallback);
    const int fallbackID = fallback->GetInstanceID();
    Probe("Heard");
    MarkAnalytics();
    LogLines().clear();
    Play(6, Tap(0, kRefresh[0], kRefresh[1]));
    EXPECT_TRUE(Has("closing 1")) << State();
    EXPECT_EQ("", Probe("Heard"));
    Frames(10);
    EXPECT_TRUE(Has("active 0 shown 0 closing 0 interstitial 0 scale 0.000 banner none")) << State();
    EXPECT_EQ("restart", Probe("Heard"));
    // Twenty GUI passes of fading, one step each.
    EXPECT_EQ(20, LogCount("GameOverScreen: alpha "));
    EXPECT_EQ(1, Count("LEVELWONSCR_REFRESH_PRESSED", Analytics()));
    // The fallback is the resources' own picture: never destroyed.
    EXPECT_NE(nullptr, ResolveInstanceID(fallbackID));
}

TEST_F(GameOverTest, TheSecondLineAlternatesEachSecondOnlyWithAStreak)
{
    // The card's second line (58.5, 180.5, 203, 55 on this phone), read once
    // the banner is in: the phase is the best score in even seconds after
    // the showing, the streak in odd ones.
    const auto Line = [this] {
        std::vector<Rgb> line;
        for (int x = 60; x < 260; x += 2)
            for (int y = 182; y < 234; y += 3)
                line.push_back(At(x, y));
        return line;
    };
    for (int streak : {0, 20})
    {
        SCOPED_TRACE(streak);
        Show(kMixedPoints, kMixedCombos, 300, streak);
        Frames(132); // 2.2 s
        const std::string even = Probe("CardState");
        const std::vector<Rgb> best = Line();
        Frames(60);
        EXPECT_NE(even, Probe("CardState"));
        EXPECT_EQ(streak == 0, best == Line());
        Frames(60);
        EXPECT_EQ(even, Probe("CardState"));
        EXPECT_TRUE(best == Line());
        Call("HideOver", {}, "ScreenProbe");
        Frames(1);
    }
}

TEST_F(GameOverTest, TheFourInchPhoneSwapsInTheTallPanelPictures)
{
    Prepare(2);
    Show(kMixedPoints, kMixedCombos);
    Frames(1);
    EXPECT_EQ("PanelBackTall PanelFrontTall", Probe("PanelNames"));
}

TEST_F(GameOverTest, HomeSendsRestartBeforeOverlayShownAndNoPlayDisplayReturnsUntilPlay)
{
    Send("OnStartGame");
    Show(kMixedPoints, kMixedCombos);
    Frames(70);
    Probe("Heard");
    MarkAnalytics();
    Play(6, Tap(0, kHome[0], kHome[1]));
    EXPECT_EQ("restart overlay", Probe("Heard"));
    EXPECT_EQ(1, Count("LEVELWONSCR_HOME_PRESSED", Analytics()));
    Frames(10);
    EXPECT_TRUE(Has("active 0")) << State();
    EXPECT_TRUE(Has("home 1")) << State();
    // The banner stays: home does not release it.
    EXPECT_TRUE(Has("banner FallbackBanner_en")) << State();
    Frames(30);
    EXPECT_EQ("hud 0 scan 0 over 0 sessionPaused 1", Probe("Displays"));
    Send("OnPlayPressed");
    Frames(1);
    EXPECT_EQ("hud 0 scan 1 over 0 sessionPaused 0", Probe("Displays"));
}

TEST_F(GameOverTest, BannerPicturesDecodeInto565TexturesOfTheirOwnSizeAndAnUnreadableFileIsNone)
{
    const std::string folder = MakeTestFolder();
    uint8_t rgba[6 * 4 * 4];
    for (size_t i = 0; i < sizeof(rgba); ++i)
        rgba[i] = uint8_t(i * 7);
    ASSERT_TRUE(WriteImageAsPNGFile(ImageView(kTexFormatRGBA32, 6, 4, 24, rgba), folder + "/banner.png"));
    std::ofstream(folder + "/broken.png") << "not a picture";
    const auto Load = [&](const std::string& path) {
        float w = 320, h = 110;
        MonoObject* id = Call("LoadPicture", {mono_string_new(mono_domain_get(), path.c_str()), &w, &h}, "ScreenProbe");
        return id ? dynamic_cast<Texture2D*>(ResolveInstanceID(*static_cast<int*>(mono_object_unbox(id)))) : nullptr;
    };
    Texture2D* picture = Load(folder + "/banner.png");
    ASSERT_NE(nullptr, picture);
    // Made in 5-6-5; the PNG decoder gives the picture its own size and format.
    EXPECT_EQ(kTexFormatARGB32, picture->GetTextureFormat());
    EXPECT_EQ(6, picture->GetImageWidth());
    EXPECT_EQ(4, picture->GetImageHeight());
    EXPECT_FALSE(picture->HasMipLevels());
    EXPECT_FALSE(picture->IsReadable());
    EXPECT_EQ(nullptr, Load(folder + "/gone.png"));
    // Bytes that are no picture leave the 8 by 8 placeholder: LoadImage answers true for it.
    Texture2D* placeholder = Load(folder + "/broken.png");
    ASSERT_NE(nullptr, placeholder);
    EXPECT_EQ(8, placeholder->GetImageWidth());
    EXPECT_EQ(8, placeholder->GetImageHeight());
    EXPECT_EQ(nullptr, Load(""));
}

TEST_F(GameOverTest, FedBannersShowWithTheirArrowsEachShowingIsReportedAndAPressNeedsTheNetwork)
{
    FeedAndStartBanners({11, 12, 13});
    const int first = Int("CurrentBannerId", {}, "ScreenProbe");
    Show(kMixedPoints, kMixedCombos);
    Frames(70);
    EXPECT_TRUE(Has("fallback 0 prev 1 next 1")) << State();
    Texture2D* banner = Picture(false);
    ASSERT_NE(nullptr, banner);
    EXPECT_EQ(kTexFormatARGB32, banner->GetTextureFormat());
    EXPECT_EQ(2, banner->GetImageWidth());
    EXPECT_FALSE(banner->IsReadable());
    // The arrows' pictures clear of their marks, near their outer corners.
    EXPECT_TRUE(At(3, 430).Near(Look(PlayScreensLook::kPrevArrow))) << At(3, 430);
    EXPECT_TRUE(At(317, 430).Near(Look(PlayScreensLook::kNextArrow))) << At(317, 430);
    const std::string shown = "\"name\":\"LEVELWONSCR_BANNER_SHOWN\",\"parameters\":{\"banner_id\":\"";
    EXPECT_EQ(1, Count(shown + std::to_string(first) + "\"}", Analytics())) << Analytics();

    // The next banner replaces the picture and is reported.
    const int bannerID = banner->GetInstanceID();
    MarkAnalytics();
    Play(6, Tap(0, kNext[0], kNext[1]));
    const int second = Int("CurrentBannerId", {}, "ScreenProbe");
    EXPECT_NE(first, second);
    EXPECT_EQ(1, Count(shown + std::to_string(second) + "\"}", Analytics())) << Analytics();
    EXPECT_EQ(nullptr, ResolveInstanceID(bannerID));
    ASSERT_NE(nullptr, Picture(false));

    // Offline a press shows the no-connection message and reports nothing.
    SetReachabilityFlagsReader([](uint32_t&) { return false; });
    ClearOpenedURLs();
    MarkAnalytics();
    Play(6, Tap(0, kBanner[0], kBanner[1]));
    EXPECT_EQ("shown " + Text("Text", {mono_string_new(mono_domain_get(), "NO_CONNECTION")}, "ScreenProbe"),
              Probe("Popup"));
    EXPECT_EQ(0, Count("LEVELWONSCR_BANNER_PRESSED", Analytics()));
    EXPECT_TRUE(OpenedURLs().empty());
    // Online it opens the banner's page and is reported with its id.
    Call("ClosePopup", {}, "ScreenProbe");
    SetReachabilityFlagsReader([](uint32_t& flags) {
        flags = kReachabilityReachable;
        return true;
    });
    Play(6, Tap(0, kBanner[0], kBanner[1]));
    EXPECT_EQ(1, Count("\"name\":\"LEVELWONSCR_BANNER_PRESSED\",\"parameters\":{\"banner_id\":\"" +
                           std::to_string(second) + "\"}",
                       Analytics()))
        << Analytics();
    ASSERT_EQ(1u, OpenedURLs().size());
    EXPECT_EQ("http://example.test/" + std::to_string(second), OpenedURLs()[0]);
    SetReachabilityFlagsReader(nullptr);
}

TEST_F(GameOverTest, OneBannerHasNoArrowsAndARemovedBannerFileGivesTheFallback)
{
    StoreAndStartBanners({21});
    Show(kMixedPoints, kMixedCombos);
    Frames(70);
    EXPECT_TRUE(Has("fallback 0 prev 0 next 0")) << State();
    EXPECT_FALSE(At(3, 430).Near(Look(PlayScreensLook::kPrevArrow))) << At(3, 430);
    Call("HideOver", {}, "ScreenProbe");
    Frames(1);
    // The cache lives outside the data: its file may be gone by the next game.
    const std::string path = Probe("CurrentBannerPath");
    ASSERT_EQ(0, std::remove(path.c_str())) << path;
    LogLines().clear();
    Show(kMixedPoints, kMixedCombos);
    Frames(70);
    EXPECT_TRUE(Has("banner FallbackBanner_en fallback 1")) << State();
    EXPECT_TRUE(At(160, 476).Near(Look(PlayScreensLook::kFallbackBanner))) << At(160, 476);
    EXPECT_TRUE(LogHas("cannot be read")) << path;
}

TEST_F(GameOverTest, TheInterstitialOpensOverHalfASecondIgnoringItsCloseAndHidesTheMainScreen)
{
    StoreAndStartBanners({11}, {31});
    Show(kMixedPoints, kMixedCombos);
    Frames(70);
    const Rgb refresh = StyleColour("GameOverRefresh");
    ASSERT_TRUE(At(kRefreshFill[0], kRefreshFill[1]).Near(refresh));
    MarkAnalytics();
    Probe("Heard");
    Play(4, Tap(0, kRefresh[0], kRefresh[1]));
    EXPECT_TRUE(Has("interstitial 1")) << State();
    EXPECT_EQ(1, Count("\"name\":\"LEVELWONSCR_BANNER_SHOWN\",\"parameters\":{\"banner_id\":\"31\"}", Analytics()))
        << Analytics();
    Texture2D* picture = Picture(true);
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(kTexFormatARGB32, picture->GetTextureFormat());
    // The close button does nothing while the picture grows.
    Play(6, Tap(0, kInterstitialClose[0], kInterstitialClose[1]));
    EXPECT_TRUE(Has("closing 0 interstitial 1")) << State();
    EXPECT_FALSE(At(kRefreshFill[0], kRefreshFill[1]).Near(refresh));
    Frames(24); // past 0.5 s
    EXPECT_TRUE(Has("interstitial 1 scale 1.0")) << State();
    EXPECT_FALSE(At(kRefreshFill[0], kRefreshFill[1]).Near(refresh));
    EXPECT_TRUE(At(kInterstitialCloseFill[0], kInterstitialCloseFill[1]).Near(StyleColour("GameOverInterstitialClose")));
    Play(6, Tap(0, kInterstitialClose[0], kInterstitialClose[1]));
    EXPECT_TRUE(Has("closing 1")) << State();
    Frames(10);
    EXPECT_TRUE(Has("active 0 shown 0 closing 0 interstitial 0 scale 0.000 banner none")) << State();
    EXPECT_EQ("restart", Probe("Heard"));
}

namespace
{
// The four numbers after the label in a probe's layout line.
std::vector<double> RectAfter(const std::string& layout, const std::string& label)
{
    std::vector<double> r(4, -1);
    const size_t at = layout.find(label + " ");
    if (at != std::string::npos)
        std::sscanf(layout.c_str() + at + label.size(), "%lf %lf %lf %lf", &r[0], &r[1], &r[2], &r[3]);
    return r;
}
} // namespace

TEST_F(GameOverTest, LayoutByDeviceClass)
{
    struct Case
    {
        int device, w, h;
        std::vector<std::pair<const char*, std::vector<double>>> screen;
        // The card's slot centres with the slot size, and its three lines.
        const char* slots;
        std::vector<std::pair<const char*, std::vector<double>>> card;
    };
    const Case cases[] = {
        {0, 320, 480,
         {{"panel", {18, 10, 284, 350}}, {"refresh", {120, 220, 80, 81}}, {"row", {18, 300.5, 284, 70}},
          {"banner", {0, 370, 320, 110}}, {"prev", {0, 427, 44, 53}}, {"next", {276, 427, 44, 53}},
          {"inter", {0, -44, 320, 568}}, {"close", {258.4, 5, 56, 50}}, {"itouch", {0, 55, 320, 353.24}}},
         // The 3.5-inch column at half size: slot centres and size, the
         // lines' 406 x 110 at y 327 and 410 (the plate +7) halved.
         "60.5,69,44.5;109.5,69,44.5;161.5,69,44.5;211.5,69,44.5;262,69,44.5;60.5,116,44.5;109.5,116,44.5;"
         "161.5,116,44.5;211.5,116,44.5;262,116,44.5",
         {{"score", {58.5, 136, 203, 55}}, {"second", {58.5, 177.5, 203, 55}}, {"plate", {58.5, 139.5, 203, 55}}}},
        {1, 640, 960,
         {{"panel", {36.5, 21, 567, 698}}, {"refresh", {240.5, 439.8, 159, 160}}, {"inter", {0, -88, 640, 1136}},
          {"close", {516.8, 10, 112, 100}}},
         nullptr,
         {{"score", {117, 280, 406, 110}}}},
        {2, 640, 1136,
         {{"panel", {36.5, 43, 567, 830}}, {"refresh", {240.5, 582.5, 159, 160}}, {"row", {36.5, 748.5, 567, 166}},
          {"banner", {0, 916, 640, 220}}, {"prev", {0, 1031, 88, 105}}, {"inter", {0, 0, 640, 1136}}},
         "152,155,89;263,155,89;382,155,89;496,155,89;152,264,89;263,264,89;382,264,89;496,264,89;263,378,89;382,378,89",
         {{"score", {117, 420, 406, 110}}, {"second", {117, 495, 406, 110}}}},
        {3, 768, 1024,
         {{"panel", {80.5, 19.5, 607, 745}}, {"refresh", {300.5, 466.5, 167, 167}}, {"banner", {0, 784, 768, 240}},
          {"close", {644.8, 10, 112, 100}}},
         "168,144,89;276,144,89;385,144,89;494,144,89;601,144,89;168,247,89;276,247,89;385,247,89;494,247,89;601,247,89",
         {{"score", {166, 288.5, 436, 117}}, {"second", {166, 366.5, 436, 117}}}},
        {4, 1536, 2048,
         {{"panel", {161, 39, 1214, 1490}}, {"refresh", {601, 933, 334, 334}}, {"banner", {0, 1568, 1536, 480}},
          {"prev", {0, 1838, 176, 210}}, {"close", {1290.7, 19.9, 223, 199}}},
         "337,288,178;552,288,178;770,288,178;988,288,178;1202,288,178;337,495,178;552,495,178;770,495,178;988,495,178;"
         "1202,495,178",
         {{"score", {332, 578, 872, 234}}, {"second", {332, 733, 872, 234}}, {"plate", {332, 592, 872, 234}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "device " << c.device);
        Prepare(c.device);
        ScreenManagerInstance().SetNativeSize(c.w, c.h);
        const std::string screen = Probe("OverLayout");
        const std::string card = Probe("CardLayout");
        ScreenManagerInstance().SetNativeSize(kWidth, kHeight);
        for (const auto& [label, expected] : c.screen)
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(expected[size_t(i)], RectAfter(screen, label)[size_t(i)], 1e-3) << label << ": " << screen;
        if (c.slots != nullptr)
        {
            EXPECT_EQ(c.slots, card.substr(0, card.find(' '))) << card;
        }
        for (const auto& [label, expected] : c.card)
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(expected[size_t(i)], RectAfter(card, label)[size_t(i)], 1e-3) << label << ": " << card;
    }
}
