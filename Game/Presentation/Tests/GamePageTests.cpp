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
using gamerun::UnexpectedReports;

struct PageRun
{
    std::string out;
    fs::path output;

    // The probe's lines, without the probe's name.
    std::vector<std::string> Lines(const std::string& probe) const
    {
        std::vector<std::string> lines;
        const std::regex line(probe + ": ([^\n]*)");
        for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
            lines.push_back((*it)[1]);
        return lines;
    }

    // The first number after the text in the probe's lines; -1 when absent.
    double After(const std::string& probe, const std::string& text, size_t from = 0) const
    {
        const std::vector<std::string> lines = Lines(probe);
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].rfind(text, 0) == 0)
                return std::stod(lines[i].substr(text.size()));
        return -1.0;
    }

    std::string File(const std::string& name) const
    {
        std::ifstream in(output / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string Preferences() const
    {
        std::smatch m;
        if (!std::regex_search(out, m, std::regex("preferences in ([^,]+),")))
            return "?";
        std::ifstream in(m[1].str());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    int Count(const std::string& text, const std::string& in) const
    {
        int n = 0;
        for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1))
            ++n;
        return n;
    }
};

// The game's data with one probe, run for the frames at the size with the
// input script's lines.
PageRun RunPage(const char* probe, const char* size, int frames, const std::string& input, int frameEvery = 0)
{
    const fs::path work = gamerun::WorkFolder((std::string("pages-") + probe).c_str());
    const fs::path data = gamerun::DataFolderWithAssemblies(work);
    std::ofstream(work / "input.txt") << input;
    PageRun run;
    run.output = work / "Output";
    std::string out;
    int status = RunCommandCapturingOutput(std::string("'") + RAROD_AUTHOR_EXECUTABLE + "' '" + data.string() +
                                               "' --game --script GameDataProbes.dll:" + probe + " 2>&1",
                                           out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    status = RunCommandCapturingOutput(gamerun::PlayerCommand() + " --data '" + data.string() +
                                           "' --size " + size + " --frames " + std::to_string(frames) +
                                           " --frame-every " + std::to_string(frameEvery) + " --input '" +
                                           (work / "input.txt").string() + "' --output '" + run.output.string() +
                                           "' 2>&1",
                                       run.out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.out;
    // The pages' own diagnostic lines and the probe's; nothing else.
    EXPECT_EQ(UnexpectedReports(run.out, {std::string(probe) + ": ", "SettingsScreen: ", "ResetProgressScreen: ",
                                          "GuiStyleCatalog: "}),
              std::vector<std::string>())
        << run.out;
    return run;
}

// A tap: pressed at frame f, lifted two frames later.
std::string Tap(int f, int x, int y)
{
    return "f" + std::to_string(f) + " touch 0 began " + std::to_string(x) + " " + std::to_string(y) + "\nf" +
           std::to_string(f + 2) + " touch 0 ended " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

std::string Touch(int f, const char* phase, int x, int y)
{
    return "f" + std::to_string(f) + " touch 0 " + phase + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

bool IsRed(const Frame& frame)
{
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
            EXPECT_TRUE(i <= peak ? alphas[i] >= alphas[i - 1] : alphas[i] <= alphas[i - 1]) << i;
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
    {
        char name[32];
        std::snprintf(name, sizeof(name), "frame_%06d.png", i);
        Frame frame;
        covered = ReadFrame((run.output / "Frames" / name).string(), frame) && IsRed(frame);
    }
    EXPECT_TRUE(covered);
    Frame last;
    ASSERT_TRUE(ReadFrame((run.output / "Frames" / "frame_000119.png").string(), last));
    EXPECT_FALSE(IsRed(last));

    // Five pictures of 0.02 s forward, the fifth held 0.2 s, back, hidden.
    std::vector<int> order;
    std::vector<double> times;
    double hidden = -1;
    for (const std::string& line : lines)
    {
        int picture = 0;
        double at = 0;
        char holding[8] = {};
        if (std::sscanf(line.c_str(), "picture %d at %lf holding %7s", &picture, &at, holding) == 3)
        {
            order.push_back(picture);
            times.push_back(at);
        }
        std::sscanf(line.c_str(), "hidden at %lf", &hidden);
    }
    ASSERT_FALSE(order.empty()) << run.out;
    EXPECT_EQ(0, order.front());
    EXPECT_EQ(0, order.back());
    const size_t top = size_t(std::max_element(order.begin(), order.end()) - order.begin());
    EXPECT_EQ(4, order[top]);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.begin() + long(top) + 1));
    EXPECT_TRUE(std::is_sorted(order.rbegin(), order.rend() - long(top)));
    // The player's clock is the machine's: a slow frame only lengthens the
    // steps. The fifth shows its 0.02 s, is held 0.2 s and shows again.
    ASSERT_LT(top + 1, times.size());
    EXPECT_GE(times[top + 1] - times[top], 0.24 - 1e-3);
    EXPECT_GE(hidden - times.front(), 0.4 - 1e-3);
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
    EXPECT_EQ("language 0 flag en size 60 background yes", languages[0]);
    for (int k = 1; k <= 11; ++k)
    {
        const int index = k % 11;
        // Russian, Chinese, Japanese and Korean captions are 0.63 of the size.
        const int size = (index == 1 || index == 2 || index == 7 || index == 8) ? 37 : 60;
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
    EXPECT_NEAR(20, run.After("LegalProbe", "legal False settings True at pass ") - run.After("LegalProbe", "change began at pass "), 1)
        << run.out;
    const std::string analytics = run.File("analytics.log");
    const size_t privacy = analytics.find("SETSCR_PRIVACYBT_PRESSED"), terms = analytics.find("SETSCR_TERMSBT_PRESSED");
    EXPECT_NE(std::string::npos, privacy) << analytics;
    EXPECT_NE(std::string::npos, terms) << analytics;
    EXPECT_LT(privacy, terms) << analytics;
}

// The player's clock is the machine's, so the holds here are far from 3 s
// (a loaded machine only makes them longer) and the flashes are checked
// against the rule at whatever hold times the frames had.
TEST(GamePages, ResetErasesOnlyAfterAThreeSecondHoldLiftedOnYes)
{
    // Yes (43.5, 240, 233, 56), outside at (160, 100).
    const int yx = 160, yy = 268;
    std::string input = Tap(60, yx, yy);                                                     // a tap
    input += Touch(70, "began", yx, yy) + Touch(370, "moved", 160, 100) + Touch(372, "ended", 160, 100); // 5 s, off
    input += Touch(390, "began", yx, yy) + Touch(690, "cancelled", yx, yy) + Tap(700, yx, yy); // cancelled, tap
    input += Touch(720, "began", yx, yy) + Touch(1020, "moved", 160, 100) + Touch(1024, "moved", yx, yy) +
             Touch(1028, "ended", yx, yy); // armed, off and on, lifted
    const PageRun run = RunPage("ResetProbe", "320x480@1", 1070, input);
    const std::vector<std::string> lines = run.Lines("ResetProbe");
    // Only the last hold erases; each earlier arming ended without it.
    std::vector<std::string> events;
    for (const std::string& line : lines)
        if (line.rfind("armed", 0) == 0 || line.rfind("erased", 0) == 0 || line.rfind("page", 0) == 0)
            events.push_back(std::regex_replace(line, std::regex(" at (hold|pass) [0-9.]+"), ""));
    const std::vector<std::string> want = {"armed True", "armed False", "armed True", "armed False", "armed True",
                                           "erased", "armed False", "page False settings True key False"};
    EXPECT_EQ(want, events) << run.out;
    // The probe sees the erasure and the change in the page's pass or the
    // next one (event passes go in order, repaints by depth).
    EXPECT_NEAR(20, run.After("ResetProbe", "page False settings True at pass ") - run.After("ResetProbe", "erased at pass "), 1)
        << run.out;
    // While armed the button shows its normal look from 3.0 to 3.4 s and from
    // 4.0 to 4.4 s of the hold, its pressed look otherwise.
    int armedFrames = 0, normalFrames = 0;
    for (const std::string& line : lines)
    {
        char look[16] = {}, armed[8] = {};
        double hold = 0;
        if (std::sscanf(line.c_str(), "%15s look at hold %lf armed %7s", look, &hold, armed) != 3 ||
            std::string(armed) != "True")
            continue;
        ++armedFrames;
        const double bounds[] = {3.0, 3.4, 4.0, 4.4};
        if (std::any_of(std::begin(bounds), std::end(bounds), [&](double b) { return std::fabs(hold - b) < 1e-4; }))
            continue;
        const bool flash = (hold >= 3.0 && hold <= 3.4) || (hold >= 4.0 && hold <= 4.4);
        normalFrames += flash;
        EXPECT_EQ(flash ? "normal" : "pressed", std::string(look)) << line;
    }
    EXPECT_GT(armedFrames, 0) << run.out;
    EXPECT_GT(normalFrames, 0) << run.out;
    const std::string analytics = run.File("analytics.log");
    EXPECT_EQ(1, run.Count("RESETSCR_YES_PRESSED", analytics)) << analytics;
    const std::string prefs = run.Preferences();
    EXPECT_EQ(std::string::npos, prefs.find("ProbeKey")) << prefs;
    EXPECT_EQ(std::string::npos, prefs.find("MusicOn")) << prefs;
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

TEST(GamePages, GetImagePlaysOnceForTwoTapsAndItsFirstButtonOpensTheNextScreen)
{
    // Play (616, 1733.76, 304, 304); the first column button from y 875.
    const PageRun run = RunPage("GetImageProbe", "1536x2048@1", 150,
                                Tap(80, 768, 1885) + Tap(86, 768, 1885) + Tap(120, 768, 980));
    const std::vector<std::string> lines = run.Lines("GetImageProbe");
    ASSERT_FALSE(lines.empty()) << run.out;
    EXPECT_EQ("play button 616 1733.76 304 304 background yes", lines[0]);
    EXPECT_EQ(1, run.Count("GetImageProbe: play message", run.out)) << run.out;
    // The press's own pass counts first; the probe sees the change begin in
    // that pass or the next.
    EXPECT_NEAR(19, run.After("GetImageProbe", "play message at pass ") - run.After("GetImageProbe", "change began at pass "), 1)
        << run.out;
    EXPECT_EQ(1, run.Count("GetImageProbe: page False next True", run.out)) << run.out;
    EXPECT_EQ(1, run.Count("PHOTOSCR_GETIMAGE_SHOWN", run.File("analytics.log")));
}

namespace
{
// The children a cycle shows at a time into it, and the blink rule.
std::string ShownAt(double t)
{
    std::string shown = "0";
    if (t >= 9.0)
        return shown; // the frame that starts the next cycle
    if (t >= 4.0)
        shown += "1";
    if (t >= 4.9)
        shown += "2";
    if (t >= 1.1)
        shown += "3";
    if (t >= 4.0)
        shown += "4";
    if (t >= 3.1)
        shown += "5";
    return shown;
}

bool BlinksAt(double t, double start)
{
    const double d = t - start;
    return (d >= 0.2 && d <= 0.4 && t <= 1.0) || (d >= 0.6 && d <= 0.8);
}

bool NearABound(double t, std::initializer_list<double> bounds)
{
    return std::any_of(bounds.begin(), bounds.end(), [&](double b) { return std::fabs(t - b) < 1e-4; });
}

// Every frame's children and every pass's style against the rules, at
// whatever times the machine's clock gave; the number of cycles seen.
int CheckSequence(const PageRun& run, const char* probe, double blinkStart)
{
    int restarts = 0, blinks = 0;
    double last = 0;
    for (const std::string& line : run.Lines(probe))
    {
        char what[16] = {};
        double at = 0;
        if (std::sscanf(line.c_str(), "shown %15s at %lf", what, &at) == 2)
        {
            restarts += at < last;
            last = at;
            if (!NearABound(at, {1.1, 3.1, 4.0, 4.9, 9.0}))
                EXPECT_EQ(ShownAt(at), std::string(what)) << line;
        }
        if (std::sscanf(line.c_str(), "highlight %15s at %lf", what, &at) == 2 &&
            !NearABound(at - blinkStart, {0.2, 0.4, 0.6, 0.8}) && !NearABound(at, {1.0}))
        {
            blinks += std::string(what) == "True";
            EXPECT_EQ(BlinksAt(at, blinkStart) ? "True" : "False", std::string(what)) << line;
        }
    }
    EXPECT_GT(blinks, 0) << run.out;
    return restarts;
}
} // namespace

TEST(GamePages, TheTimedSequenceShowsItsChildrenOnTimeAndBlinksTwice)
{
    const PageRun run = RunPage("SequenceProbe", "1536x2048@1", 620, "");
    const std::vector<std::string> lines = run.Lines("SequenceProbe");
    ASSERT_FALSE(lines.empty()) << run.out;
    EXPECT_EQ("next button 76.8 1665.04 908 342 picture picture1", lines[0]);
    // 620 frames last at least 10.3 s: the cycle has started over once.
    EXPECT_GE(CheckSequence(run, "SequenceProbe", 0.0), 1);

    const PageRun late = RunPage("LateBlinkSequenceProbe", "320x480@1", 120, "");
    CheckSequence(late, "LateBlinkSequenceProbe", 0.5);
}
