// The main menu on the game's authored data in the real player, on a
// non-retina phone (320 x 480): the probe of GameMenuProbes.cs builds the
// menu with the game's script, skins and artwork, the input script presses
// its buttons, and the tests read the probe's lines, the analytics log, the
// preferences file and the frames of one shared run.
//
// The run's visits: the first shows the menu on a first run with the music
// key at 0 and plays, which opens the download pages; the second shares,
// drops the download style for a few frames, presses settings and then play
// during the leave; the third (music key 1) presses download; the fourth
// plays and presses download during the leave.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Testing/FrameImage.h"
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorMenu.h"
#include "Game/Presentation/Tests/GameRunSupport.h"

namespace
{
namespace fs = std::filesystem;
using namespace gamerun;

// The button centres in view points, and the input script: a tap is pressed
// at frame f and lifted two frames later.
struct Point
{
    int x, y;
};
constexpr Point kPlay{161, 275}, kSettings{225, 372}, kDownload{98, 372};
// Inside the settings button's top left corner, clear of its icon and caption.
constexpr Point kSettingsFill{192, 349};

std::string Tap(int f, Point p)
{
    return gamerun::Tap(f, p.x, p.y);
}

const int kFrames = 200;

std::string Input()
{
    return Tap(30, kPlay) + Tap(90, kSettings) + Tap(96, kPlay) + Tap(125, kDownload) + Tap(160, kPlay) +
           Tap(164, kDownload);
}

class MenuOnThePlayer : public testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_Work = new fs::path(WorkFolder("menu-player"));
        s_Out = new std::string;
        gamerun::ProbeRun how;
        how.probes = {"GameDataProbes.dll:MenuProbe"};
        how.size = "320x480@1", how.frames = kFrames, how.frameEvery = 1, how.model = "iPhone2,1";
        s_Ok = gamerun::PlayWithProbes(*s_Work, how, Input(), *s_Out);
    }
    static void TearDownTestSuite()
    {
        delete s_Work;
        delete s_Out;
    }

    void SetUp() override { ASSERT_TRUE(s_Ok) << *s_Out; }

    static std::vector<std::string> Lines() { return ProbeLines(*s_Out, "MenuProbe"); }

    // The probe's lines that start with the text, in order.
    static std::vector<std::string> Starting(const std::string& text)
    {
        std::vector<std::string> found;
        for (const std::string& line : Lines())
            if (line.rfind(text, 0) == 0)
                found.push_back(line);
        return found;
    }

    // The number after the text in the line; -1 when absent.
    static double After(const std::string& line, const std::string& text)
    {
        const size_t at = line.find(text);
        return at == std::string::npos ? -1.0 : std::stod(line.substr(at + text.size()));
    }

    static std::string File(const fs::path& path) { return ReadFile(path); }

    static int Count(const std::string& text, const std::string& in)
    {
        int n = 0;
        for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1))
            ++n;
        return n;
    }

    static Frame Image(int index)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "frame_%06d.png", index);
        Frame frame;
        EXPECT_TRUE(ReadFrame((*s_Work / "Output" / "Frames" / name).string(), frame)) << name;
        return frame;
    }

    static bool Is(const Frame& frame, Point p, const ColorRGBAf& c, int slack = 3)
    {
        if (frame.width == 0)
            return false;
        const uint8_t* px = frame.At(p.x, p.y);
        return std::abs(px[0] - Channel(c.r)) <= slack && std::abs(px[1] - Channel(c.g)) <= slack &&
               std::abs(px[2] - Channel(c.b)) <= slack;
    }

    static int FirstMenuFrame();
    // One check of each behaviour, all on the shared run.
    static void RunsWithoutUnexpectedReports();
    static void TheFirstPlayOpensThePagesAndStoresTheKeyTheNextPlayBroadcastsThePlayMessage();
    static void MusicStartsWithTheMusicKeyAtOneOrOnTheFirstRunAndPlayStopsItAsTheFadeBegins();
    static void SettingsKeepTheArtworkAndTheMenuStylesWhilePlayAndDownloadReleaseBoth();
    static void TheButtonsLieByDeviceClassAndThePicturesByGroup();
    static void OnlyTheFirstShowFadesInFromTheFadersPicture();
    static void PressesWhileLeavingAreIgnoredAndTheTargetOpensInTheTwentiethPass();
    static void WithoutTheDownloadStyleNoButtonIsDrawn();

    static fs::path* s_Work;
    static std::string* s_Out;
    static bool s_Ok;
};

fs::path* MenuOnThePlayer::s_Work = nullptr;
std::string* MenuOnThePlayer::s_Out = nullptr;
bool MenuOnThePlayer::s_Ok = false;

// The artwork groups of a line: "<group> <on|off> <on|off> <back> <on|off> <front>" each.
std::string Artwork(const std::string& line)
{
    const size_t at = line.find("artwork ");
    return at == std::string::npos ? "?" : line.substr(at + 8);
}

const char* const kReleased = "Tablet off off none off none, Phone off off none off none, Tall off off none off none";
const char* const kPhoneArt = "Tablet off off none off none, Phone on on back_phone on front_phone, Tall off off none off none";
} // namespace

void MenuOnThePlayer::RunsWithoutUnexpectedReports()
{
    EXPECT_EQ(UnexpectedReports(*s_Out, {"MenuProbe: ", "GuiStyleCatalog: "}), std::vector<std::string>()) << *s_Out;
}

void MenuOnThePlayer::TheFirstPlayOpensThePagesAndStoresTheKeyTheNextPlayBroadcastsThePlayMessage()
{
    const std::vector<std::string> first = Starting("first run ");
    ASSERT_EQ(1u, first.size()) << *s_Out;
    EXPECT_EQ(0u, first[0].rfind("first run True key ", 0)) << first[0];
    const std::string key = first[0].substr(std::string("first run True key ").size());
    ASSERT_FALSE(key.empty());

    const std::vector<std::string> leaves = Starting("menu off ");
    ASSERT_EQ(4u, leaves.size()) << *s_Out;
    // First play: the pages, to play afterwards; the key is there from then on.
    EXPECT_NE(std::string::npos, leaves[0].find("settings off download on return False first run False")) << leaves[0];
    // Settings, then the download button: the pages, back to the menu.
    EXPECT_NE(std::string::npos, leaves[1].find("settings on download off")) << leaves[1];
    EXPECT_NE(std::string::npos, leaves[2].find("settings off download on return True")) << leaves[2];
    // Second play: the play message, no pages.
    EXPECT_NE(std::string::npos, leaves[3].find("settings off download off")) << leaves[3];
    const std::vector<std::string> played = Starting("play message ");
    ASSERT_EQ(1u, played.size()) << *s_Out;
    const std::vector<std::string> lines = Lines();
    EXPECT_GT(std::find(lines.begin(), lines.end(), played[0]), std::find(lines.begin(), lines.end(), leaves[2]));

    // Stored with the empty string as its value.
    const std::string prefs = File(*s_Work / "Output" / "Library" / "Preferences" / "com.rarod.player.prefs");
    EXPECT_NE(std::string::npos, prefs.find("\ns\t" + key + "\t\n")) << prefs;
}

void MenuOnThePlayer::MusicStartsWithTheMusicKeyAtOneOrOnTheFirstRunAndPlayStopsItAsTheFadeBegins()
{
    const std::vector<std::string> shown = Starting("shown ");
    ASSERT_EQ(4u, shown.size()) << *s_Out;
    // Key 0: only the first run starts it; key 1 (third visit) starts it,
    // and download leaves it playing into the fourth.
    const bool want[] = {true, false, true, true};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NE(std::string::npos, shown[i].find(std::string(" music ") + (want[i] ? "True" : "False")))
            << shown[i];
    const std::vector<std::string> presses = Starting("press at pass ");
    ASSERT_EQ(4u, presses.size()) << *s_Out;
    // Play, settings, download, play: the fade has begun with each press.
    const char* const music[] = {"False", "False", "True", "False"};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NE(std::string::npos, presses[i].find(std::string(" music ") + music[i] + " fading True rising True"))
            << presses[i];
    }
    // The foreground's clip plays on every show.
    for (const std::string& line : shown)
        EXPECT_NE(std::string::npos, line.find(" clip True ")) << line;
}

void MenuOnThePlayer::SettingsKeepTheArtworkAndTheMenuStylesWhilePlayAndDownloadReleaseBoth()
{
    const std::vector<std::string> shown = Starting("shown ");
    ASSERT_EQ(4u, shown.size()) << *s_Out;
    for (const std::string& line : shown)
        EXPECT_EQ(kPhoneArt, Artwork(line)) << line;
    const std::vector<std::string> leaves = Starting("menu off ");
    ASSERT_EQ(4u, leaves.size()) << *s_Out;
    const bool kept[] = {false, true, false, false};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(kept[i] ? kPhoneArt : kReleased, Artwork(leaves[i])) << leaves[i];
        EXPECT_NE(std::string::npos, leaves[i].find(kept[i] ? "menu styles yes game styles no"
                                                            : "menu styles no game styles yes"))
            << leaves[i];
    }
    // Only settings pause the AR session's work (the first press comes
    // before any pause).
    const std::vector<std::string> presses = Starting("press at pass ");
    ASSERT_EQ(4u, presses.size());
    EXPECT_NE(std::string::npos, presses[0].find(" ar True")) << presses[0];
    EXPECT_NE(std::string::npos, presses[1].find(" ar False")) << presses[1];
}

void MenuOnThePlayer::TheButtonsLieByDeviceClassAndThePicturesByGroup()
{
    // Size and centre by class (no class, then the five), moved a fifth of
    // their width: settings left, download right.
    struct Button
    {
        double w, h, cx, cy;
    };
    struct Row
    {
        Button play, settings, download;
    };
    const double W = 320, H = 480;
    const Row rows[] = {
        {{131, 131, 0.54 * W, 0.56 * H}, {76, 76, 0.58 * W, 0.75 * H}, {76, 76, 0.58 * W, 0.75 * H}},
        {{131, 131, 161, 275}, {76, 76, 240, 381}, {76, 76, 83, 381}},
        {{264, 263, 323, 550}, {152, 152, 480, 760}, {152, 152, 167, 760}},
        {{264, 263, 323, 638}, {152, 152, 480, 848}, {152, 152, 167, 848}},
        {{264, 263, 382, 555}, {152, 152, 539, 766}, {152, 152, 227, 766}},
        {{528, 526, 764, 1110}, {304, 304, 1078, 1530}, {304, 304, 454, 1530}},
    };
    const std::vector<std::string> layouts = Starting("class ");
    ASSERT_EQ(12u, layouts.size()) << *s_Out;
    for (int k = -1; k < 5; ++k)
    {
        const Row& r = rows[k + 1];
        double v[12];
        ASSERT_EQ(12, std::sscanf(layouts[size_t(k + 1)].c_str(),
                                  "class %*d play %lf %lf %lf %lf settings %lf %lf %lf %lf download %lf %lf %lf %lf",
                                  &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                                  &v[11]))
            << layouts[size_t(k + 1)];
        const Button* b[] = {&r.play, &r.settings, &r.download};
        const double shift[] = {0, -0.2, 0.2};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(b[i]->cx - b[i]->w / 2 + shift[i] * b[i]->w, v[4 * i], 1e-3) << k << " " << i;
            EXPECT_NEAR(b[i]->cy - b[i]->h / 2, v[4 * i + 1], 1e-3) << k << " " << i;
            EXPECT_EQ(b[i]->w, v[4 * i + 2]) << k << " " << i;
            EXPECT_EQ(b[i]->h, v[4 * i + 3]) << k << " " << i;
        }
    }
    // The phone's own: settings (186.8, 343), download (60.2, 343), play
    // (95.5, 209.5, 131, 131).
    EXPECT_EQ("class 0 play 95.5 209.5 131 131 settings 186.8 343 76 76 download 60.2 343 76 76", layouts[1]);

    // 4-inch phones take the tall group, tablets the tablet group, the rest
    // the phone group, each with its own pair of pictures.
    const char* const picks[] = {"Phone back back_phone front front_phone", "Phone back back_phone front front_phone",
                                 "Phone back back_phone front front_phone", "Tall back back_phone4 front front_phone4",
                                 "Tablet back back_tablet front front_tablet",
                                 "Tablet back back_tablet front front_tablet"};
    for (int k = -1; k < 5; ++k)
        EXPECT_EQ("class " + std::to_string(k) + " group " + picks[k + 1], layouts[size_t(k + 7)]);

    // On the screen once the menu is idle: the background picture with the
    // foreground band across the top, the buttons in their skin's colours
    // just inside their rectangles and the background just outside, five frames
    // into the second visit.
    const std::vector<std::string> shown = Starting("shown ");
    const int first = FirstMenuFrame();
    ASSERT_TRUE(shown.size() == 4u && first >= 0) << *s_Out;
    const Frame idle = Image(first + int(After(shown[1], "at frame ")) + 5);
    const ColorRGBAf back = MenuPictureLook::Colour(1), front = MenuPictureLook::Colour(2);
    EXPECT_TRUE(Is(idle, {160, 20}, front));
    EXPECT_TRUE(Is(idle, {300, 120}, back));
    // The game's name on the band (down to the point above): its letters'
    // pixels, those furthest from the band, stand out from it at least 4.5
    // to 1.
    {
        const auto luminance = [](const uint8_t* px) {
            const auto linear = [](int v) {
                const double c = v / 255.0;
                return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(px[0]) + 0.7152 * linear(px[1]) + 0.0722 * linear(px[2]);
        };
        const uint8_t* band = idle.At(160, 20);
        double ink = luminance(band);
        for (int y = 0; y <= 20; ++y)
            for (int x = 40; x < 280; ++x)
                if (std::abs(luminance(idle.At(x, y)) - luminance(band)) > std::abs(ink - luminance(band)))
                    ink = luminance(idle.At(x, y));
        const double lighter = std::max(ink, luminance(band)), darker = std::min(ink, luminance(band));
        EXPECT_GE((lighter + 0.05) / (darker + 0.05), 4.5);
    }
    struct Edge
    {
        const char* style;
        Point inside[2], outside[2];
    };
    const Edge edges[] = {{"MenuPlay", {{200, 212}, {150, 338}}, {{93, 275}, {161, 343}}},
                          {"MenuSettings", {{230, 345}, {260, 417}}, {{184, 389}, {225, 421}}},
                          {"MenuDownload", {{62, 345}, {134, 417}}, {{58, 381}, {98, 421}}}};
    for (const Edge& e : edges)
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_TRUE(Is(idle, e.inside[i], GameStyleLook::Colour(e.style))) << e.style << " " << i;
            EXPECT_TRUE(Is(idle, e.outside[i], back)) << e.style << " " << i;
        }
}

// The first show fades in: in its p-th GUI pass the buttons are drawn at
// 0.05 (p - 1) and then the fader's red picture at 1 - 0.05 p, while the
// fader itself, set going by the menu, falls from 1.2 by 0.06 a pass. Each
// frame has a layout and a repaint pass, so frame j of the show holds pass
// 2 j + 2. The pictures under the settings button have no green, so its
// green is the button's alone. The fader is made first, so among behaviours
// of one depth it draws over the menu; drawn under it, it would not dim the
// button. The frame index of the show's first frame (the probe's frame 0);
// -1 when no frames match.
int MenuOnThePlayer::FirstMenuFrame()
{
    const double green = Channel(GameStyleLook::Colour("MenuSettings").g);
    auto expected = [&](int p, bool faderOver) {
        const double button = 0.05 * (p - 1);
        const double fade = std::max(0.0, 1.0 - 0.05 * p);
        const double fader = std::clamp(1.2 - 0.06 * (p - 1), 0.0, 1.0);
        return green * std::min(1.0, button) * (1 - fade) * (faderOver ? 1 - fader : 1.0);
    };
    auto matches = [&](int first, bool faderOver) {
        for (int j = 0; j <= 10; ++j)
        {
            const Frame f = Image(first + j);
            if (f.width == 0 || std::abs(f.At(kSettingsFill.x, kSettingsFill.y)[1] - expected(2 * j + 2, faderOver)) > 3)
                return false;
        }
        return true;
    };
    for (int i = 0; i < 5; ++i)
        if (matches(i, true) || matches(i, false))
            return i;
    return -1;
}

void MenuOnThePlayer::OnlyTheFirstShowFadesInFromTheFadersPicture()
{
    const int first = FirstMenuFrame();
    ASSERT_GE(first, 0) << "no frames of the fade-in";
    std::vector<int> seen;
    for (int j = 0; j <= 10; ++j)
        seen.push_back(Image(first + j).At(kSettingsFill.x, kSettingsFill.y)[1]);
    // Rising from next to nothing to the full button.
    EXPECT_LE(seen.front(), 3);
    EXPECT_NEAR(Channel(GameStyleLook::Colour("MenuSettings").g), seen.back(), 3);

    // Later shows draw at full strength from their first frame, when the
    // frame before showed no menu at all.
    const std::vector<std::string> shown = Starting("shown ");
    ASSERT_EQ(4u, shown.size()) << *s_Out;
    for (size_t i = 1; i < shown.size(); ++i)
    {
        const int at = first + int(After(shown[i], "at frame "));
        EXPECT_TRUE(Is(Image(at), kSettingsFill, GameStyleLook::Colour("MenuSettings"))) << shown[i];
        EXPECT_FALSE(Is(Image(at - 1), kSettingsFill, GameStyleLook::Colour("MenuSettings"))) << shown[i];
    }
}

void MenuOnThePlayer::PressesWhileLeavingAreIgnoredAndTheTargetOpensInTheTwentiethPass()
{
    // Four presses for six taps: play during the settings leave and download
    // during the last play's leave did nothing.
    const std::vector<std::string> presses = Starting("press at pass ");
    ASSERT_EQ(4u, presses.size()) << *s_Out;
    std::vector<double> opened;
    for (const std::string& line : Lines())
        if (line.find(" opened at pass ") != std::string::npos)
            opened.push_back(After(line, " opened at pass "));
        else if (line.rfind("play message at pass ", 0) == 0)
            opened.push_back(After(line, "play message at pass "));
    ASSERT_EQ(4u, opened.size()) << *s_Out;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(20, opened[i] - After(presses[i], "press at pass ")) << presses[i];

    const std::string analytics = File(*s_Work / "Output" / "analytics.log");
    // The scene's own menu shows once at start, before the probe retires it.
    EXPECT_EQ(1 + 4, Count("\"MMENU_SCREEN_SHOWN\"", analytics)) << analytics;
    EXPECT_EQ(2, Count("\"MMENU_PLAYBT_PRESSED\"", analytics)) << analytics;
    EXPECT_EQ(1, Count("\"MMENU_SETTINGS_PRESSED\"", analytics)) << analytics;
    EXPECT_EQ(1, Count("\"MMENU_DOWNLOAD_PRESSED\"", analytics)) << analytics;
    // Share, pressed as an operation, acts on a menu at rest only.
    EXPECT_EQ(1, Count("\"MMENU_FACEBOOK_PRESSED\"", analytics)) << analytics;
    EXPECT_EQ(1, Count("Opened URL: ", *s_Out)) << *s_Out;
    EXPECT_EQ(1u, Starting("share pressed while leaving").size()) << *s_Out;
    // The order of one visit's events: shown, share, settings.
    const size_t shownSecond = analytics.find("\"MMENU_SCREEN_SHOWN\"", analytics.find("\"MMENU_PLAYBT_PRESSED\""));
    ASSERT_NE(std::string::npos, shownSecond) << analytics;
    EXPECT_LT(shownSecond, analytics.find("\"MMENU_FACEBOOK_PRESSED\""));
    EXPECT_LT(analytics.find("\"MMENU_FACEBOOK_PRESSED\""), analytics.find("\"MMENU_SETTINGS_PRESSED\""));
}

void MenuOnThePlayer::WithoutTheDownloadStyleNoButtonIsDrawn()
{
    // The second visit drops the download style from its 20th to its 25th
    // frame: those frames show the background where the buttons were.
    const std::vector<std::string> shown = Starting("shown ");
    ASSERT_EQ(4u, shown.size()) << *s_Out;
    ASSERT_EQ(1u, Starting("download style dropped").size()) << *s_Out;
    const int first = FirstMenuFrame();
    ASSERT_GE(first, 0);
    const int at = first + int(After(shown[1], "at frame "));
    const ColorRGBAf back = MenuPictureLook::Colour(1);
    for (int i = at + 17; i < at + 28; ++i)
    {
        const Frame f = Image(i);
        const bool bare = i >= at + 20 && i < at + 25;
        EXPECT_EQ(bare, Is(f, kPlay, back) && Is(f, kSettings, back) && Is(f, kDownload, back)) << i;
        EXPECT_EQ(!bare, Is(f, kSettingsFill, GameStyleLook::Colour("MenuSettings"))) << i;
    }
}

// One player run (each costs seconds) for every check above.
TEST_F(MenuOnThePlayer, FourVisitsOnANonRetinaPhone)
{
    {
        SCOPED_TRACE("RunsWithoutUnexpectedReports");
        RunsWithoutUnexpectedReports();
    }
    {
        SCOPED_TRACE("TheFirstPlayOpensThePagesAndStoresTheKeyTheNextPlayBroadcastsThePlayMessage");
        TheFirstPlayOpensThePagesAndStoresTheKeyTheNextPlayBroadcastsThePlayMessage();
    }
    {
        SCOPED_TRACE("MusicStartsWithTheMusicKeyAtOneOrOnTheFirstRunAndPlayStopsItAsTheFadeBegins");
        MusicStartsWithTheMusicKeyAtOneOrOnTheFirstRunAndPlayStopsItAsTheFadeBegins();
    }
    {
        SCOPED_TRACE("SettingsKeepTheArtworkAndTheMenuStylesWhilePlayAndDownloadReleaseBoth");
        SettingsKeepTheArtworkAndTheMenuStylesWhilePlayAndDownloadReleaseBoth();
    }
    {
        SCOPED_TRACE("TheButtonsLieByDeviceClassAndThePicturesByGroup");
        TheButtonsLieByDeviceClassAndThePicturesByGroup();
    }
    {
        SCOPED_TRACE("OnlyTheFirstShowFadesInFromTheFadersPicture");
        OnlyTheFirstShowFadesInFromTheFadersPicture();
    }
    {
        SCOPED_TRACE("PressesWhileLeavingAreIgnoredAndTheTargetOpensInTheTwentiethPass");
        PressesWhileLeavingAreIgnoredAndTheTargetOpensInTheTwentiethPass();
    }
    {
        SCOPED_TRACE("WithoutTheDownloadStyleNoButtonIsDrawn");
        WithoutTheDownloadStyleNoButtonIsDrawn();
    }
}
