// The pages outside play on the game's authored data in the real player:
// the probes of GamePageProbes.cs build each page with the game's scripts
// and skins, input scripts press its buttons, and the tests read the probes'
// lines, the analytics log, the preferences file and the frames.
#include <gtest/gtest.h>
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "Runtime/Testing/CommandOutput.h"
#include "Runtime/Testing/FrameImage.h"
#include "Tools/DataAuthoring/AuthorPages.h"
#include "Game/Presentation/Tests/GameRunSupport.h"

namespace
{
namespace fs = std::filesystem;
using gamerun::Tap;
using gamerun::UnexpectedReports;

struct PageRun
{
    std::string out;
    fs::path output;

    // The probe's lines, without the probe's name.
    std::vector<std::string> Lines(const std::string& probe) const { return gamerun::ProbeLines(out, probe); }

    // The first number after the text in the probe's lines; -1 when absent.
    double After(const std::string& probe, const std::string& text, size_t from = 0) const
    {
        const std::vector<std::string> lines = Lines(probe);
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].rfind(text, 0) == 0)
                return std::stod(lines[i].substr(text.size()));
        return -1.0;
    }

    std::string File(const std::string& name) const { return gamerun::ReadFile(output / name); }

    // The written frame of that index; empty when it is missing.
    Frame Image(int index) const
    {
        char name[32];
        std::snprintf(name, sizeof(name), "frame_%06d.png", index);
        Frame frame;
        EXPECT_TRUE(ReadFrame((output / "Frames" / name).string(), frame)) << name;
        return frame;
    }

    std::string Preferences() const { return gamerun::PreferencesOf(out); }

    int Count(const std::string& text, const std::string& in) const
    {
        int n = 0;
        for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1))
            ++n;
        return n;
    }
};

// The game's data with one probe, run for the frames at the size with the
// input script's lines (the printable marker in the streaming assets, as
// the build's bundle has it, when asked).
PageRun RunPage(const char* probe, const char* size, int frames, const std::string& input, int frameEvery = 0,
                bool markerPicture = false)
{
    const fs::path work = gamerun::WorkFolder((std::string("pages-") + probe).c_str());
    PageRun run;
    run.output = work / "Output";
    gamerun::ProbeRun how;
    how.probes = {std::string("GameDataProbes.dll:") + probe};
    how.size = size, how.frames = frames, how.frameEvery = frameEvery, how.markerPicture = markerPicture;
    EXPECT_TRUE(gamerun::PlayWithProbes(work, how, input, run.out)) << run.out;
    // The pages' own diagnostic lines and the probe's; nothing else.
    EXPECT_EQ(UnexpectedReports(run.out, {std::string(probe) + ": ", "SettingsScreen: ", "ResetProgressScreen: ",
                                          "GuiStyleCatalog: "}),
              std::vector<std::string>())
        << run.out;
    return run;
}

std::string Touch(int f, const char* phase, int x, int y)
{
    return "f" + std::to_string(f) + " touch 0 " + phase + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

constexpr double kStep = 1.0 / 60.0, kSlack = 1e-4;

// A change seen at cycle time t happened in the first frame at or past the
// bound (a frame at the bound itself may read a hair below it).
::testing::AssertionResult FirstFrameAtOrPast(double t, double bound)
{
    if (t >= bound - kSlack && t < bound + kStep + kSlack)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << t << " is not the first frame at or past " << bound;
}

// The last frame at or before the bound.
::testing::AssertionResult LastFrameAtOrBefore(double t, double bound)
{
    if (t <= bound + kSlack && t > bound - kStep - kSlack)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << t << " is not the last frame at or before " << bound;
}

bool IsRed(const Frame& frame)
{
    if (frame.width == 0)
        return false;
    const uint8_t* p = frame.At(frame.width / 2, frame.height / 2);
    return p[0] > 250 && p[1] < 5 && p[2] < 5;
}
} // namespace

TEST(GamePages, TheFadeRisesAndFallsInTwentyPassesEachAndTheOverlayPlaysForwardHoldsAndReverses)
{
    const PageRun run = RunPage("FaderProbe", "320x480@1", 120, "", 1);
    const std::vector<std::string> lines = run.Lines("FaderProbe");
    // From rest the level steps 0.06 a pass up to 1.2, turns there and falls
    // back to 0 in 20 more passes. The probe sees it between the fader's
    // passes (layout passes go in order, repaints by depth), so every value
    // it sees is a whole number of steps.
    std::vector<double> alphas;
    for (const std::string& line : lines)
        if (line.find(" alpha ") != std::string::npos)
            alphas.push_back(std::stod(line.substr(line.find(" alpha ") + 7)));
    ASSERT_GE(alphas.size(), 40u) << run.out;
    const size_t peak = size_t(std::max_element(alphas.begin(), alphas.end()) - alphas.begin());
    EXPECT_NEAR(1.2, alphas[peak], 1e-4);
    EXPECT_NEAR(0.0, alphas.front(), 1e-4);
    EXPECT_NEAR(0.0, alphas.back(), 1e-4);
    for (size_t i = 0; i < alphas.size(); ++i)
    {
        const double steps = alphas[i] / 0.06;
        EXPECT_NEAR(std::round(steps), steps, 1e-3) << i;
        if (i > 0)
        {
            EXPECT_TRUE(i <= peak ? alphas[i] >= alphas[i - 1] : alphas[i] <= alphas[i - 1]) << i;
        }
    }
    const double begun = run.After("FaderProbe", "begin at pass ");
    const double turned = run.After("FaderProbe", "turned at pass ");
    const double ended = run.After("FaderProbe", "ended at pass ");
    ASSERT_GT(begun, 0) << run.out;
    EXPECT_EQ(20, turned - begun) << run.out;
    EXPECT_EQ(20, ended - turned) << run.out;

    // The cover before the fade, and nothing once it is over.
    bool covered = false;
    for (int i = 0; i < 100 && !covered; ++i)
        covered = IsRed(run.Image(i));
    EXPECT_TRUE(covered);
    EXPECT_FALSE(IsRed(run.Image(119)));

    // Five pictures of 0.02 s forward, the fifth held 0.2 s, back, hidden:
    // each picture first shows in the first frame at or past its time.
    struct OverlayFrame
    {
        int picture;
        bool holding;
        double elapsed, start, at;
    };
    std::vector<OverlayFrame> overlay;
    double hidden = -1;
    for (const std::string& line : lines)
    {
        OverlayFrame f{};
        char holding[8] = {};
        if (std::sscanf(line.c_str(), "overlay %d holding %7s elapsed %lf start %lf at %lf", &f.picture, holding,
                        &f.elapsed, &f.start, &f.at) == 5)
        {
            f.holding = std::string(holding) == "True";
            overlay.push_back(f);
        }
        std::sscanf(line.c_str(), "hidden at %lf", &hidden);
    }
    ASSERT_FALSE(overlay.empty()) << run.out;
    const double backStart = overlay.back().start;
    std::vector<int> order;
    for (const OverlayFrame& f : overlay)
        if (order.empty() || order.back() != f.picture)
        {
            order.push_back(f.picture);
            const bool back = f.start == backStart;
            const double due = 0.02 * (back ? 4 - f.picture : f.picture);
            if (order.size() > 1)
            {
                EXPECT_TRUE(FirstFrameAtOrPast(f.elapsed, due)) << f.picture << " at " << f.at;
            }
        }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 3, 2, 1, 0}), order) << run.out;
    // The hold begins in the first frame at or past 0.1 s and lasts 0.2 s;
    // the sequence hides in the first frame at or past 0.1 s backward.
    const auto held = std::find_if(overlay.begin(), overlay.end(), [](const OverlayFrame& f) { return f.holding; });
    ASSERT_NE(overlay.end(), held) << run.out;
    EXPECT_TRUE(FirstFrameAtOrPast(held->elapsed, 0.1));
    EXPECT_TRUE(FirstFrameAtOrPast(backStart - held->at, 0.2));
    EXPECT_TRUE(FirstFrameAtOrPast(hidden - backStart, 0.1)) << run.out;
}

TEST(GamePages, ThePopupShowsAResultSentBeforeItsStylesAndClosesOnlyWhenLiftedOnItsButton)
{
    // 4-inch button: x 131.5 to 508.5, y 586.5 to 673.5.
    const std::string input = Tap(60, 100, 100) + Touch(70, "began", 320, 630) + Touch(72, "moved", 320, 900) +
                              Touch(74, "ended", 320, 900) + Tap(80, 320, 630);
    const PageRun run = RunPage("PopupProbe", "640x1136@1", 100, input, 1);
    const std::vector<std::string> lines = run.Lines("PopupProbe");
    auto has = [&](const char* line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    ASSERT_FALSE(lines.empty()) << run.out;
    EXPECT_TRUE(has("on PopupObject")) << run.out;
    EXPECT_TRUE(has("shown True text The marker picture has been saved to your album.")) << run.out;
    EXPECT_TRUE(has("3.5-inch panel 286 button 580")) << run.out;
    EXPECT_TRUE(has("4-inch panel 336 button 630")) << run.out;
    int hides = 0;
    double hiddenAt = -1;
    for (const std::string& line : lines)
        if (std::sscanf(line.c_str(), "visible False at frame %lf", &hiddenAt) == 1)
            ++hides;
    EXPECT_EQ(1, hides) << run.out;
    // Shown on the frames before the last tap: the panel's blue over the screen.
    Frame frame;
    ASSERT_TRUE(ReadFrame((run.output / "Frames" / "frame_000070.png").string(), frame));
    const uint8_t* panel = frame.At(320, 350);
    EXPECT_TRUE(panel[2] > 250 && panel[0] < 5 && panel[1] < 5)
        << int(panel[0]) << "," << int(panel[1]) << "," << int(panel[2]);
    ASSERT_TRUE(ReadFrame((run.output / "Frames" / "frame_000099.png").string(), frame));
    panel = frame.At(320, 350);
    EXPECT_FALSE(panel[2] > 250 && panel[0] < 5 && panel[1] < 5);
}

TEST(GamePages, SettingsCycleElevenLanguagesSwitchMusicAndKeepTheBackgroundForTheLegalPageOnly)
{
    std::string input;
    for (int k = 0; k < 11; ++k)
        input += Tap(60 + 4 * k, 160, 180);
    input += Tap(110, 220, 119) + Tap(120, 160, 240) + Tap(160, 37, 442);
    const PageRun run = RunPage("SettingsProbe", "320x480@1", 220, input);
    const std::vector<std::string> lines = run.Lines("SettingsProbe");
    const char* const flags[] = {"en", "ru", "zh", "nl", "fr", "de", "it", "ja", "ko", "pt", "es"};
    std::vector<std::string> languages;
    for (const std::string& line : lines)
        if (line.rfind("language ", 0) == 0)
            languages.push_back(line);
    ASSERT_EQ(12u, languages.size()) << run.out;
    // The caption size 60 at half on this non-retina phone; Russian, Chinese,
    // Japanese and Korean captions are 0.63 of that.
    const int base = 60 / 2;
    EXPECT_EQ("language 0 flag en size " + std::to_string(base) + " background yes", languages[0]);
    for (int k = 1; k <= 11; ++k)
    {
        const int index = k % 11;
        const int size = (index == 1 || index == 2 || index == 7 || index == 8) ? int(base * double(0.63f)) : base;
        EXPECT_EQ("language " + std::to_string(index) + " flag " + flags[index] + " size " + std::to_string(size) +
                      " stored " + std::to_string(index),
                  languages[size_t(k)]);
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "music False playing False stored 0"), lines.end()) << run.out;
    std::vector<std::string> changes;
    for (const std::string& line : lines)
        if (line.rfind("settings ", 0) == 0)
            changes.push_back(std::regex_replace(line, std::regex(" at pass [0-9]+"), ""));
    const std::vector<std::string> want = {"settings False menu False legal True background yes",
                                           "settings True menu False legal False background yes",
                                           "settings False menu True legal False background no",
                                           "settings True menu False legal False background yes"};
    EXPECT_EQ(want, changes) << run.out;
    const std::string analytics = run.File("analytics.log");
    EXPECT_EQ(11, run.Count("SETSCR_LANGBT_PRESSED", analytics)) << analytics;
}

// The settings page (area from y 91.6: the audio row, language from 152.05,
// about from 212.5, reset from 272.95, the Game Center row from 333.4).
TEST(GamePages, SettingsDrawOutlinedCaptionsTheMusicOffPictureAndChangePagesUnderFullCover)
{
    const PageRun run = RunPage("SettingsLookProbe", "320x480@1", 110,
                                Tap(50, 220, 119) + Tap(56, 95, 360) + Tap(62, 224, 360) + Tap(70, 160, 240), 1);
    auto frame = [&](int index) { return run.Image(index); };
    auto is = [](const Frame& f, int x, int y, int r, int g, int b) {
        if (x < 0 || y < 0 || x >= f.width || y >= f.height)
            return false;
        const uint8_t* p = f.At(x, y);
        return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3;
    };
    // The music switch: its on picture, then its off one once pressed.
    EXPECT_TRUE(is(frame(45), 250, 140, 0, 255, 0));
    EXPECT_TRUE(is(frame(60), 250, 140, 255, 0, 255));
    // The about caption over its grey button: white text in a black outline,
    // black only next to the text (right of the launcher's mode button,
    // which the play scene draws over the page).
    const Frame page = frame(45);
    ASSERT_EQ(320, page.width);
    int white = 0, black = 0, loose = 0;
    for (int y = 213; y < 268; ++y)
        for (int x = 152; x < 276; ++x)
        {
            if (is(page, x, y, 255, 255, 255))
                ++white;
            else if (is(page, x, y, 0, 0, 0))
            {
                ++black;
                bool nearText = false;
                for (int dy = -3; dy <= 3 && !nearText; ++dy)
                    for (int dx = -3; dx <= 3 && !nearText; ++dx)
                        nearText = page.At(x + dx, y + dy)[0] > 200;
                loose += !nearText;
            }
            else
                EXPECT_TRUE(page.At(x, y)[0] == page.At(x, y)[1] && page.At(x, y)[1] == page.At(x, y)[2])
                    << x << "," << y; // greys between
        }
    EXPECT_GT(white, 50);
    EXPECT_GT(black, 50);
    EXPECT_EQ(0, loose);
    // The Game Center buttons report their events.
    const std::string analytics = run.File("analytics.log");
    EXPECT_LT(analytics.find("SETSCR_ACHIEVMENTS_PRESSED"), analytics.find("SETSCR_LEADERBOARDBT_PRESSED")) << analytics;
    EXPECT_NE(std::string::npos, analytics.find("SETSCR_LEADERBOARDBT_PRESSED")) << analytics;
    // About: the page changes in the 20th pass after the press (the probe
    // notes the press in the pass after it), at the top of the fade, and
    // the frames around it are the full red cover (1.08, 1.2, 1.08); once
    // the fade is gone the settings page is no more.
    const std::vector<std::string> lines = run.Lines("SettingsLookProbe");
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "changed 19 passes after the press at alpha 1.20"))
        << run.out;
    auto covered = [&](const Frame& f) {
        for (const auto& [x, y] : {std::pair{5, 5}, std::pair{160, 240}, std::pair{250, 140}, std::pair{37, 442}})
            if (!is(f, x, y, 255, 0, 0))
                return false;
        return true;
    };
    int first = -1, count = 0;
    for (int i = 70; i < 110; ++i)
        if (covered(frame(i)))
        {
            first = first < 0 ? i : first;
            ++count;
        }
    EXPECT_EQ(3, count) << first;
    EXPECT_FALSE(covered(frame(first - 1)));
    EXPECT_TRUE(is(frame(first - 20), 268, 222, 102, 102, 102)); // the about button before
    EXPECT_FALSE(is(frame(109), 268, 222, 102, 102, 102));
}

TEST(GamePages, SettingsWithoutTheSoundStyleDrawOnlyTheBackgroundAndNoButtonActs)
{
    const PageRun run =
        RunPage("NoSoundStyleSettingsProbe", "320x480@1", 100, Tap(60, 160, 180) + Tap(66, 220, 119) + Tap(72, 37, 442), 1);
    const std::vector<std::string> lines = run.Lines("NoSoundStyleSettingsProbe");
    EXPECT_EQ(1u, lines.size()) << run.out; // the first language line only
    EXPECT_EQ(std::string::npos, run.File("analytics.log").find("SETSCR_")) << run.File("analytics.log");
    // The about button's place shows the phones' background.
    Frame frame;
    ASSERT_TRUE(ReadFrame((run.output / "Frames" / "frame_000090.png").string(), frame));
    const ColorRGBAf want = PagePictureLook::Colour(1);
    const uint8_t* p = frame.At(160, 240);
    EXPECT_NEAR(want.r * 255, p[0], 2);
    EXPECT_NEAR(want.g * 255, p[1], 2);
    EXPECT_NEAR(want.b * 255, p[2], 2);
}

TEST(GamePages, ADeviceOfNoClassGetsTheSmallestSizesWithItsOwnMusicSwitch)
{
    const PageRun run = RunPage("UnnamedSettingsProbe", "320x480@1", 30, "");
    const std::vector<std::string> lines = run.Lines("UnnamedSettingsProbe");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "music 0 0 104 51 sound 0 0 110 56 wide 233 56 back 6.3 410.7 63 63"),
              lines.end())
        << run.out;
}

TEST(GamePages, TheLegalPageSizesItsFrenchCaptionsOpensItsTwoPagesAndGoesBackOnce)
{
    // 640 x 960: privacy from y 480, terms below it, back (13.2, 814.8, 132, 132).
    const PageRun run =
        RunPage("LegalProbe", "640x960@1", 130, Tap(60, 320, 535) + Tap(70, 320, 650) + Tap(80, 79, 880) + Tap(84, 79, 880));
    const std::vector<std::string> lines = run.Lines("LegalProbe");
    ASSERT_FALSE(lines.empty()) << run.out;
    EXPECT_EQ("caption size 54 of 60", lines[0]);
    double title = -1, body = -1;
    for (const std::string& line : lines)
        std::sscanf(line.c_str(), "title %lf body %lf", &title, &body);
    EXPECT_GT(body, 0) << run.out;
    EXPECT_FLOAT_EQ(float(body / 2), float(title));
    EXPECT_EQ(1, run.Count("LegalProbe: legal False settings True", run.out)) << run.out;
    // The change comes 20 passes after the first press, which the probe
    // notes in the pass after it; the second press restarted only the fade.
    EXPECT_EQ(19, run.After("LegalProbe", "legal False settings True at pass ") - run.After("LegalProbe", "change began at pass "))
        << run.out;
    const std::string analytics = run.File("analytics.log");
    const size_t privacy = analytics.find("SETSCR_PRIVACYBT_PRESSED"), terms = analytics.find("SETSCR_TERMSBT_PRESSED");
    EXPECT_NE(std::string::npos, privacy) << analytics;
    EXPECT_NE(std::string::npos, terms) << analytics;
    EXPECT_LT(privacy, terms) << analytics;
    const size_t privacyPage = run.out.find("Opened URL: http://www.torvenic.com/privacy.htm\n");
    EXPECT_NE(std::string::npos, privacyPage) << run.out;
    EXPECT_LT(privacyPage, run.out.find("Opened URL: http://www.torvenic.com/tc.htm\n")) << run.out;
    EXPECT_EQ(2, run.Count("Opened URL: ", run.out)) << run.out;
}

// The pinned clock gives every frame 1/60 s, so the holds are exact: the
// hold grows in each frame the finger rests on yes after the one it began
// in. Summed in single precision, 180 steps end a hair below 3.0, so a
// hold reaches 3.0 s in its 181st frame.
TEST(GamePages, ResetErasesOnlyAfterAThreeSecondHoldLiftedOnYes)
{
    // Yes (43.5, 240, 233, 56), outside at (160, 100).
    const int yx = 160, yy = 268;
    // Began in frame b, it has held n steps in frame b + n + 1.
    auto lift = [](int began, int steps) { return began + steps + 1; };
    std::string input = Tap(60, yx, yy); // a tap
    input += Touch(70, "began", yx, yy) + Touch(lift(70, 174), "ended", yx, yy); // 2.9 s
    input += Touch(260, "began", yx, yy) + Touch(lift(260, 210), "moved", 160, 100) +
             Touch(lift(260, 212), "ended", 160, 100); // 3.5 s, off, lifted outside
    input += Touch(490, "began", yx, yy) + Touch(lift(490, 210), "cancelled", yx, yy) + Tap(710, yx, yy); // cancelled, tap
    input += Touch(720, "began", yx, yy) + Touch(lift(720, 270), "moved", 160, 100) +
             Touch(lift(720, 274), "moved", yx, yy) + Touch(lift(720, 278), "ended", yx, yy); // armed, off and on
    input += Touch(1040, "began", yx, yy) + Touch(lift(1040, 181), "ended", yx, yy); // 3.0 s
    const PageRun run = RunPage("ResetProbe", "320x480@1", 1270, input);
    const std::vector<std::string> lines = run.Lines("ResetProbe");
    std::vector<std::string> events;
    for (const std::string& line : lines)
        if (line.rfind("armed", 0) == 0 || line.rfind("erased", 0) == 0 || line.rfind("page", 0) == 0)
            events.push_back(std::regex_replace(line, std::regex(" at pass [0-9]+"), ""));
    // Armed at 3.017 s, the first step at or past 3.0; the slides off and
    // the cancel end the arming at whatever the hold was.
    const std::vector<std::string> want = {
        "armed True at hold 3.017", "armed False at hold 0.000", "armed True at hold 3.017", "armed False at hold 0.000",
        "armed True at hold 3.017", "armed False at hold 0.000", "erased", "page False settings True key False",
        "armed True at hold 3.017", "armed False at hold 0.000", "erased", "page False settings True key False"};
    EXPECT_EQ(want, events) << run.out;
    // The probe sees the press's erasure in the next pass (it draws before
    // the page in event passes) and the change in the 20th pass after the
    // press, which makes it.
    EXPECT_EQ(19, run.After("ResetProbe", "page False settings True at pass ") - run.After("ResetProbe", "erased at pass "))
        << run.out;
    // While armed the button shows its normal look from 3.0 to 3.4 s and from
    // 4.0 to 4.4 s of the hold, its pressed look otherwise: normal at 3.2 s,
    // pressed at 3.6 s, normal at 4.2 s.
    std::map<int, std::string> looks; // by hold step
    for (const std::string& line : lines)
    {
        char look[16] = {}, armed[8] = {};
        double hold = 0;
        if (std::sscanf(line.c_str(), "%15s look at hold %lf armed %7s", look, &hold, armed) != 3 ||
            std::string(armed) != "True")
            continue;
        const int step = int(std::lround(hold * 60));
        looks[step] = look;
        const bool bound = step == 180 || step == 204 || step == 240 || step == 264;
        const bool flash = (step >= 180 && step <= 204) || (step >= 240 && step <= 264);
        if (!bound)
        {
            EXPECT_EQ(flash ? "normal" : "pressed", std::string(look)) << line;
        }
    }
    EXPECT_EQ("normal", looks[192]) << run.out;
    EXPECT_EQ("pressed", looks[216]) << run.out;
    EXPECT_EQ("normal", looks[252]) << run.out;
    EXPECT_EQ("pressed", looks[270]) << run.out;
    const std::string analytics = run.File("analytics.log");
    EXPECT_EQ(2, run.Count("RESETSCR_YES_PRESSED", analytics)) << analytics;
    // Every key is gone from the file, the game's own with the probe's.
    const std::string prefs = run.Preferences();
    EXPECT_EQ(std::string::npos, prefs.find("ProbeKey")) << prefs;
    EXPECT_EQ(std::string::npos, prefs.find("MusicOn")) << prefs;
    EXPECT_EQ(std::string::npos, prefs.find("SoundEffectsOn")) << prefs;
}

TEST(GamePages, ResetAfterAPlainLongHoldAndNoAndBackLeaveThePreferences)
{
    const PageRun erase =
        RunPage("ResetProbe", "320x480@1", 300, Touch(60, "began", 160, 268) + Touch(250, "ended", 160, 268));
    EXPECT_NE(erase.After("ResetProbe", "erased at pass "), -1.0) << erase.out;
    EXPECT_EQ(1, erase.Count("RESETSCR_YES_PRESSED", erase.File("analytics.log")));

    const PageRun keep = RunPage("ResetProbe", "320x480@1", 160, Tap(60, 160, 329) + Tap(110, 37, 442));
    EXPECT_EQ(2, keep.Count("page False settings True", keep.out)) << keep.out;
    EXPECT_EQ(-1.0, keep.After("ResetProbe", "erased at pass ")) << keep.out;
    const std::string analytics = keep.File("analytics.log");
    EXPECT_EQ(1, keep.Count("RESETSCR_NO_PRESSED", analytics)) << analytics;
    EXPECT_EQ(1, keep.Count("RESETSCR_BACKBT_PRESSED", analytics)) << analytics;
    EXPECT_EQ(0, keep.Count("RESETSCR_YES_PRESSED", analytics)) << analytics;
    EXPECT_NE(std::string::npos, keep.Preferences().find("ProbeKey"));
}

TEST(GamePages, GetImagePlaysOnceForTwoTapsOpensTheNextScreenThePrintedMarkerAndSavesItToTheAlbum)
{
    // Play (616, 1733.76, 304, 304); the column's buttons from y 875, 1140.5
    // and 1406, 214 high. After each change the probe brings the page back.
    // The print alert's button 1 is "YES".
    const PageRun run = RunPage("GetImageProbe", "1536x2048@1", 280,
                                Tap(80, 768, 1885) + Tap(86, 768, 1885) + Tap(120, 768, 980) + Tap(200, 768, 1247) +
                                    "f210 alert 1\n" + Tap(220, 768, 1513),
                                0, true);
    const std::vector<std::string> lines = run.Lines("GetImageProbe");
    ASSERT_FALSE(lines.empty()) << run.out;
    EXPECT_EQ("play button 616 1733.76 304 304 background yes", lines[0]);
    EXPECT_EQ(1, run.Count("GetImageProbe: play message", run.out)) << run.out;
    // The press's own pass counts first; the probe notes the change in the
    // pass after the press.
    EXPECT_EQ(18, run.After("GetImageProbe", "play message at pass ") - run.After("GetImageProbe", "change began at pass "))
        << run.out;
    EXPECT_EQ(1, run.Count("GetImageProbe: page False next True", run.out)) << run.out;
    EXPECT_EQ(1, run.Count("PHOTOSCR_GETIMAGE_SHOWN", run.File("analytics.log")));
    // "YES" opens the printable marker, and only it.
    EXPECT_EQ(1, run.Count("Opened URL: ", run.out)) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Opened URL: http://www.torvenic.com/data/GlowMarten/GlowMarten_marker.pdf\n"))
        << run.out;
    // The marker picture is the album's first, and the popup says so.
    std::ifstream marker(fs::path(RAROD_TEST_DATA_DIR) / "Raw" / "RarodMarker.png", std::ios::binary);
    std::ifstream saved(run.output / "PhotoAlbum" / "IMG_0001.png", std::ios::binary);
    ASSERT_TRUE(saved.good());
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(marker), std::istreambuf_iterator<char>(),
                           std::istreambuf_iterator<char>(saved)));
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "popup The marker picture has been saved to your album."))
        << run.out;
}

namespace
{
// The frames' children and the passes' highlight against the sequence: in
// each cycle the children show as 0, 03 at 1.1 s, 035 at 3.1 s, 01345 at
// 4.0 s (children 4 and 1 in one frame), 012345 at 4.9 s and only 0 again
// from the restart at 9.0 s; the highlight runs from start + 0.2 to start +
// 0.4 s and start + 0.6 to start + 0.8 s. The number of restarts seen.
int CheckSequence(const PageRun& run, const char* probe, double blinkStart)
{
    const std::vector<std::string> sets = {"0", "03", "035", "01345", "012345"};
    const double bounds[] = {0, 1.1, 3.1, 4.0, 4.9};
    int restarts = 0;
    size_t next = 1;
    std::string last = "0";
    std::vector<std::pair<double, double>> blinks; // first and last pass of each
    bool blinking = false;
    double lastHighlight = -1;
    for (const std::string& line : run.Lines(probe))
    {
        char what[16] = {};
        double at = 0;
        if (std::sscanf(line.c_str(), "shown %15s at %lf", what, &at) == 2 && what != last)
        {
            last = what;
            if (last == "0")
            {
                EXPECT_EQ(sets.size(), next) << line;
                EXPECT_TRUE(FirstFrameAtOrPast(at, 9.0)) << line;
                ++restarts;
                next = 1;
            }
            else if (next < sets.size())
            {
                EXPECT_EQ(sets[next], last) << line;
                EXPECT_TRUE(FirstFrameAtOrPast(at, bounds[next])) << line;
                ++next;
            }
            else
                ADD_FAILURE() << line;
        }
        if (std::sscanf(line.c_str(), "highlight %15s at %lf", what, &at) == 2)
        {
            const bool on = std::string(what) == "True";
            if (on && !blinking)
                blinks.emplace_back(at, at);
            if (on)
                blinks.back().second = at;
            blinking = on;
            lastHighlight = at;
        }
    }
    EXPECT_GT(lastHighlight, blinkStart + 0.8) << run.out;
    // Two blinks a cycle.
    EXPECT_GE(blinks.size(), 2u) << run.out;
    for (size_t i = 0; i < blinks.size(); ++i)
    {
        const double from = blinkStart + (i % 2 == 0 ? 0.2 : 0.6);
        EXPECT_TRUE(FirstFrameAtOrPast(blinks[i].first, from)) << i;
        EXPECT_TRUE(LastFrameAtOrBefore(blinks[i].second, from + 0.2)) << i;
    }
    return restarts;
}
} // namespace

TEST(GamePages, TheTimedSequenceShowsItsChildrenOnTimeAndBlinksTwice)
{
    const PageRun run = RunPage("SequenceProbe", "1536x2048@1", 620, "");
    const std::vector<std::string> lines = run.Lines("SequenceProbe");
    ASSERT_FALSE(lines.empty()) << run.out;
    EXPECT_EQ("next button 76.8 1665.04 908 342 picture picture1_en", lines[0]);
    // 620 frames of 1/60 s: the cycle has started over once.
    EXPECT_EQ(1, CheckSequence(run, "SequenceProbe", 0.0));

    const PageRun late = RunPage("LateBlinkSequenceProbe", "320x480@1", 120, "");
    CheckSequence(late, "LateBlinkSequenceProbe", 0.5);
}
