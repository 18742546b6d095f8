// The game's GUI as the player draws it, read back from the frames: the
// outlined label, the too-far hint by device class, the launcher's mode
// button under taps from an input script, the full-screen texture at its
// GUI texture's opacity and the debug panel's buttons. A probe's grey backdrop lies behind every GUI pass,
// so each pixel has a known ground.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>
#include "Game/Presentation/Tests/GameRunSupport.h"
#include "Runtime/Testing/FrameImage.h"
#include "Tools/DataAuthoring/AuthorBuiltinSkin.h"

namespace
{
using namespace gamerun;

const int kGround = 100; // the backdrop's grey
// The play level opens on the main menu, which loads its styles.
const std::vector<std::string> kMenuLines = {"GuiStyleCatalog: "};
const int kFrames = 60;

// The mode button (0, 73.5, 75, 75) tapped three times at its middle.
const char* const kModeTaps = "f40 touch 0 began 37 111\nf42 touch 0 ended 37 111\n"
                              "f45 touch 0 began 37 111\nf47 touch 0 ended 37 111\n"
                              "f50 touch 0 began 37 111\nf52 touch 0 ended 37 111\n";

// A run's output and frames; its work folder goes with it.
struct PlayerRun
{
    PlayerRun() = default;
    PlayerRun(const PlayerRun&) = delete;
    PlayerRun& operator=(const PlayerRun&) = delete;
    ~PlayerRun()
    {
        if (!work.empty())
            fs::remove_all(work);
    }

    std::string out;
    fs::path work, frames;
    bool ok = false;
};

// Authors a bundle with the probes (on the first level's "Probe" object) and
// plays it headless for kFrames ticks, writing every frame.
void Play(PlayerRun& run, const char* name, bool game, const std::string& probes, const char* model, const char* size,
          const char* input = nullptr, const char* moreScripts = "")
{
    const fs::path work = run.work = WorkFolder(name);
    const fs::path data = DataFolderWithAssemblies(work);
    std::string command = std::string("'") + RAROD_AUTHOR_EXECUTABLE + "' '" + data.string() + "'" + (game ? " --game" : "");
    for (size_t start = 0, end; start < probes.size(); start = end + 1)
    {
        end = probes.find(' ', start);
        if (end == std::string::npos)
            end = probes.size();
        command += " --script GameDataProbes.dll:" + probes.substr(start, end - start);
    }
    command += std::string(" ") + moreScripts;
    if (!RunCommand(command, run.out))
        return;
    std::string inputFlag;
    if (input != nullptr)
    {
        std::ofstream(work / "input.txt") << input;
        inputFlag = " --input '" + (work / "input.txt").string() + "'";
    }
    run.frames = work / "Output" / "Frames";
    run.ok = RunCommand(std::string("RAROD_DEVICE_MODEL=") + model + " " + PlayerCommand() + " --data '" +
                            data.string() + "'" + inputFlag + " --size " + size + " --frames " +
                            std::to_string(kFrames) + " --frame-every 1 --output '" + (work / "Output").string() + "'",
                        run.out);
}

bool LoadFrame(const PlayerRun& run, int index, Frame& frame)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06d.png", index);
    return ReadFrame((run.frames / name).string(), frame);
}

::testing::AssertionResult HasColour(const Frame& frame, int x, int y, int r, int g, int b, int tolerance = 3)
{
    const uint8_t* p = frame.At(x, y);
    if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
                                         << int(p[2]) << ", want " << r << "," << g << "," << b;
}

::testing::AssertionResult IsGrey(const Frame& frame, int x, int y, int v)
{
    return HasColour(frame, x, y, v, v, v);
}

// The too-far picture (a plate of 40 in a frame of 230, alpha 200) over the ground.
int OverGround(int value)
{
    return int(std::lround((value * 200 + kGround * 55) / 255.0));
}

// What a probe printed after "PROBE: ", or after "PROBE: WHAT " when asked.
struct Point
{
    int x, y;
};

// The too-far picture read at points of its frame, of its plate and just outside it.
void ExpectTooFarHint(const Frame& frame, std::initializer_list<Point> border, std::initializer_list<Point> plate,
                      std::initializer_list<Point> outside)
{
    for (const auto& [points, value] : {std::pair{border, OverGround(230)}, std::pair{plate, OverGround(40)},
                                         std::pair{outside, kGround}})
        for (const Point& p : points)
            EXPECT_TRUE(IsGrey(frame, p.x, p.y, value));
}

// The hint's words, light on its plate, in the box from (x0, y0) to (x1, y1).
int HintWordPixels(const Frame& frame, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            count += frame.At(x, y)[0] > 150;
    return count;
}

std::vector<std::string> ProbeLines(const std::string& out, const char* probe, const char* what = nullptr)
{
    std::vector<std::string> lines;
    const std::regex line(std::string(probe) + ": " + (what ? std::string(what) + " " : "") + "([^\n]*)");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        lines.push_back((*it)[1]);
    return lines;
}

// One run on a non-retina phone serves the label, the hint and the button.
class PhonePlayLevel : public testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_Run = new PlayerRun;
        Play(*s_Run, "gui-phone", true, "BackdropProbe OutlinedLabelProbe PlayLevelGuiProbe", "iPhone2,1", "320x480@1",
             kModeTaps);
    }
    static void TearDownTestSuite()
    {
        delete s_Run;
        s_Run = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_Run->ok) << s_Run->out;
        EXPECT_EQ(UnexpectedReports(s_Run->out, kMenuLines), std::vector<std::string>()) << s_Run->out;
        ASSERT_TRUE(LoadFrame(*s_Run, kFrames - 1, last));
        ASSERT_EQ(320, last.width);
        ASSERT_EQ(480, last.height);
    }

    static PlayerRun* s_Run;
    Frame last;
};
PlayerRun* PhonePlayLevel::s_Run = nullptr;

TEST_F(PhonePlayLevel, AnOutlinedLabelIsBlackTwoPixelsAroundItsWhiteText)
{
    EXPECT_EQ(ProbeLines(s_Run->out, "OutlinedLabelProbe"), std::vector<std::string>{"backgrounds True True text 1 1 1"});
    // The plain label (white over the ground) gives the text's coverage per
    // pixel; the outlined one, 160 to the right, must be the ground darkened
    // by that coverage moved 2 pixels each way, then the text in white.
    const int left = 20 - 3, top = 330 - 3, width = 126, height = 106, shift = 160;
    auto coverage = [&](int x, int y) {
        return std::clamp((last.At(x, y)[0] - kGround) / double(255 - kGround), 0.0, 1.0);
    };
    int white = 0, outline = 0, wrong = 0;
    for (int y = top + 2; y < top + height - 2; ++y)
        for (int x = left + 2; x < left + width - 2; ++x)
        {
            double v = kGround;
            for (const auto& [dx, dy] : {std::pair{-2, 0}, std::pair{2, 0}, std::pair{0, -2}, std::pair{0, 2}})
                v *= 1.0 - coverage(x - dx, y - dy);
            const double c = coverage(x, y);
            v = v * (1.0 - c) + 255.0 * c;
            const int want = int(std::lround(v));
            if (!HasColour(last, x + shift, y, want, want, want, 6) && ++wrong <= 10)
                ADD_FAILURE() << HasColour(last, x + shift, y, want, want, want, 6).message();
            // Full text: white; no text here but full text two pixels away: black.
            if (c > 0.99)
                white += IsGrey(last, x + shift, y, 255);
            const bool nearText = coverage(x - 2, y) > 0.99 || coverage(x + 2, y) > 0.99 ||
                                  coverage(x, y - 2) > 0.99 || coverage(x, y + 2) > 0.99;
            if (c < 0.01 && nearText)
                outline += IsGrey(last, x + shift, y, 0);
        }
    EXPECT_EQ(0, wrong);
    // An "H" of 64 points has a few hundred full pixels and an outline around them.
    EXPECT_GT(white, 100);
    EXPECT_GT(outline, 100);
    // Beyond the outline the ground stays.
    EXPECT_TRUE(IsGrey(last, 160, 380, kGround));
}

TEST_F(PhonePlayLevel, TheTooFarHintShowsCentredAtThePhoneSize)
{
    const std::vector<std::string> hints = ProbeLines(s_Run->out, "PlayLevelGuiProbe", "hint");
    ASSERT_FALSE(hints.empty()) << s_Run->out;
    EXPECT_EQ("True", hints.back());
    // 172 x 104 centred on 320 x 480: (74, 188) to (246, 292); the mode
    // button covers its upper left, so the hint is read elsewhere.
    ExpectTooFarHint(last, {{200, 188}, {245, 230}, {200, 291}, {74, 270}}, {{200, 230}, {120, 270}},
                     {{200, 187}, {246, 230}, {200, 292}, {73, 270}});
    // Its words stand in the plate's left part.
    EXPECT_GT(HintWordPixels(last, 88, 209, 181, 261), 200);
}

TEST_F(PhonePlayLevel, TheModeButtonCyclesUnderTapsAndShowsTheSkinsButton)
{
    const std::vector<std::string> modes = ProbeLines(s_Run->out, "PlayLevelGuiProbe", "mode");
    ASSERT_EQ(4u, modes.size()) << s_Run->out;
    // The play level was up before the first tap.
    std::smatch first;
    ASSERT_TRUE(std::regex_match(modes[0], first, std::regex("2 at tick ([0-9]+)"))) << modes[0];
    EXPECT_LT(std::stoi(first[1]), 40);
    EXPECT_EQ(0u, modes[1].find("0 at tick"));
    EXPECT_EQ(0u, modes[2].find("1 at tick"));
    EXPECT_EQ(0u, modes[3].find("2 at tick"));
    // At the left edge, 75 square (the retina phone's 150 at half size),
    // a tenth of its side below the score panel's left plate (66 down).
    const ColorRGBAf c = BuiltinSkinLook::Colour("GameSkin/button.png");
    const int r = Channel(c.r), g = Channel(c.g), b = Channel(c.b);
    EXPECT_TRUE(HasColour(last, 1, 75, r, g, b));
    EXPECT_TRUE(HasColour(last, 73, 75, r, g, b));
    EXPECT_TRUE(HasColour(last, 1, 147, r, g, b));
    EXPECT_TRUE(IsGrey(last, 1, 72, kGround));
    EXPECT_TRUE(IsGrey(last, 76, 80, kGround));
    EXPECT_TRUE(IsGrey(last, 1, 150, kGround));
}

TEST(TabletPlayLevel, TheTooFarHintShowsCentredAtTheRetinaTabletSize)
{
    PlayerRun run;
    Play(run, "gui-tablet", true, "BackdropProbe PlayLevelGuiProbe", "iPad3,4", "768x1024@1");
    ASSERT_TRUE(run.ok) << run.out;
    EXPECT_EQ(UnexpectedReports(run.out, kMenuLines), std::vector<std::string>()) << run.out;
    Frame last;
    ASSERT_TRUE(LoadFrame(run, kFrames - 1, last));
    // 688 x 414 centred on 768 x 1024: (40, 305) to (728, 719); the picture
    // stretched about four times, its frame some 16 pixels wide. Read right
    // of the mode button.
    ExpectTooFarHint(last, {{600, 307}, {725, 500}, {600, 716}}, {{600, 500}, {400, 340}},
                     {{600, 303}, {730, 500}, {600, 721}});
    EXPECT_GT(HintWordPixels(last, 95, 388, 467, 595), 2000);
}

TEST(FullScreenTexture, CoversTheScreenAtItsGuiTexturesOpacity)
{
    PlayerRun run;
    Play(run, "gui-fullscreen", false, "BackdropProbe FullScreenTextureProbe", "iPhone2,1", "320x480@1");
    ASSERT_TRUE(run.ok) << run.out;
    EXPECT_EQ(UnexpectedReports(run.out, kMenuLines), std::vector<std::string>()) << run.out;
    // Blue over the ground at the element's opacity of 0.5, not the GUI
    // colour's 1, from the first frames on.
    for (const int index : {5, kFrames - 1})
    {
        Frame frame;
        ASSERT_TRUE(LoadFrame(run, index, frame));
        const int ground = int(std::lround(kGround * 0.5));
        const int blue = int(std::lround(255.0 * 0.5 + kGround * 0.5));
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{319, 0}, std::pair{160, 240}, std::pair{0, 479},
                                   std::pair{319, 479}})
            EXPECT_TRUE(HasColour(frame, x, y, ground, ground, blue)) << "frame " << index;
    }
}
} // namespace

namespace
{
// The debug panel's seven buttons in the automatic layout, one below the
// other at the top left; a tap on the last lists the game objects, on the
// first unloads the unused assets.
TEST(DebugPanel, StacksSevenButtonsAndRunsTheirActionsOnATap)
{
    const char* const taps = "f3 touch 0 began 80 180\nf5 touch 0 ended 80 180\n"
                             "f8 touch 0 began 80 12\nf10 touch 0 ended 80 12\n";
    PlayerRun run;
    Play(run, "gui-panel", false, "BackdropProbe", "iPhone2,1", "320x480@1", taps,
         "--script Assembly-CSharp.dll:ResourceInspector");
    ASSERT_TRUE(run.ok) << run.out;
    // The list is a plain log line: the run reports nothing.
    EXPECT_TRUE(UnexpectedReports(run.out, kMenuLines).empty()) << run.out;
    Frame last;
    ASSERT_TRUE(LoadFrame(run, kFrames - 1, last));
    // Down the left edge: seven runs of the skin's button over the ground.
    const ColorRGBAf c = BuiltinSkinLook::Colour("GameSkin/button.png");
    std::vector<std::pair<int, int>> runs;
    bool inside = false;
    for (int y = 0; y < 300; ++y)
    {
        const bool button = HasColour(last, 2, y, Channel(c.r), Channel(c.g), Channel(c.b));
        if (button && !inside)
            runs.push_back({y, y});
        if (button)
            runs.back().second = y;
        inside = button;
    }
    ASSERT_EQ(7u, runs.size());
    EXPECT_TRUE(runs.front().first <= 12 && 12 <= runs.front().second);
    EXPECT_TRUE(runs.back().first <= 180 && 180 <= runs.back().second);
    EXPECT_TRUE(IsGrey(last, 2, runs.back().second + 4, kGround));
    // Listed by index and name, then the unloading's own report.
    const size_t listed = run.out.find(": Probe\n");
    ASSERT_NE(listed, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("unused Assets to reduce memory usage", listed), std::string::npos) << run.out;
}
} // namespace
