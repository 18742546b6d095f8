// A behaviour's OnGUI in the real player, driven by an input script: the
// built-in skin from the built-in resources, a button, a repeat button and a
// toggle reacting to taps, their backgrounds read back from the frame PNGs in
// the skin's picture colours, and the same script giving the same frames.
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "Runtime/Testing/CommandOutput.h"
#include "Runtime/Testing/FrameImage.h"
#include "Tools/DataAuthoring/AuthorBuiltinSkin.h"

namespace
{
namespace fs = std::filesystem;

// The probe's button (20, 20, 120, 60), repeat button (20, 100, 120, 60),
// toggle (20, 180, 120, 40) and tinted textures at (200, 20, 50, 50),
// (200, 100, 100, 100) and (200, 220, 50, 50).
const char* const kTaps = "f3 touch 0 began 60 50\n"
                          "f5 touch 0 ended 60 50\n"
                          "f8 touch 0 began 60 130\n"
                          "f14 touch 0 moved 250 130\n"
                          "f16 touch 0 ended 250 130\n"
                          "f19 touch 0 began 60 200\n"
                          "f20 touch 0 ended 60 200\n"
                          // Pressed on no control, then moved over the button: it hovers.
                          "f21 touch 0 began 200 300\n"
                          "f22 touch 0 moved 60 50\n";
const int kFrames = 24;
const char* const kControlsProbe = "--script PlayerLifecycleProbes.dll:GuiControlsProbe";

class PlayerGUI : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Work = fs::temp_directory_path() / ("rarod-gui-" + std::to_string(getpid()));
        fs::remove_all(m_Work);
        fs::create_directories(m_Work / "Bundle" / "Data");
        fs::copy(RAROD_MANAGED_DIR, m_Work / "Bundle" / "Data" / "Managed", fs::copy_options::recursive);
        std::ofstream(m_Work / "taps.txt") << kTaps;
    }
    // The data folder with the scripts ("--script A --script B").
    void Author(const std::string& scripts)
    {
        std::string out;
        const int status = RunCommandCapturingOutput(
            std::string("'") + RAROD_AUTHOR_EXECUTABLE + "' '" + Data() + "' " + scripts + " 2>&1", out);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    }
    void TearDown() override { fs::remove_all(m_Work); }

    std::string Data() const { return (m_Work / "Bundle" / "Data").string(); }

    // The player's output; the frames are in output/Frames.
    std::string Run(const std::string& output)
    {
        std::string out;
        const int status = RunCommandCapturingOutput(
            std::string("'") + RAROD_PLAYER_EXECUTABLE + "' --data '" + Data() + "' --input '" +
                (m_Work / "taps.txt").string() + "' --size 320x480@1 --clock pinned --frames " + std::to_string(kFrames) +
                " --frame-every 1 --output '" + (m_Work / output).string() + "' 2>&1",
            out);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        return out;
    }

    std::string FramePath(const std::string& output, int index) const
    {
        char name[32];
        std::snprintf(name, sizeof(name), "frame_%06d.png", index);
        return (m_Work / output / "Frames" / name).string();
    }

    fs::path m_Work;
};

std::vector<std::string> ProbeLines(const std::string& out, const char* probeName = "GuiControlsProbe")
{
    std::vector<std::string> lines;
    const std::regex probe(std::string(probeName) + ": ([^\n]*)");
    for (std::sregex_iterator it(out.begin(), out.end(), probe), end; it != end; ++it)
        lines.push_back((*it)[1]);
    return lines;
}

int Channel(float value)
{
    return int(std::lround(value * 255.0f));
}

// The pixel at a GUI point (top-left origin, as the frames are stored).
::testing::AssertionResult HasColour(const Frame& frame, int x, int y, int r, int g, int b)
{
    const uint8_t* p = frame.At(x, y);
    if (std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
                                         << int(p[2]) << ", want " << r << "," << g << "," << b;
}

::testing::AssertionResult HasPicture(const Frame& frame, int x, int y, const char* picture)
{
    const ColorRGBAf c = BuiltinSkinLook::Colour(picture);
    return HasColour(frame, x, y, Channel(c.r), Channel(c.g), Channel(c.b)) << " (" << picture << ")";
}
} // namespace

TEST_F(PlayerGUI, TapsDriveTheControlsAndTheFramesShowTheBuiltinSkin)
{
    Author(kControlsProbe);
    const std::string out = Run("First");
    const std::vector<std::string> lines = ProbeLines(out);
    ASSERT_FALSE(lines.empty()) << out;
    EXPECT_EQ("skin GameSkin font Arial styles 20 button GameSkin/button.png/GameSkin/button hover.png/"
              "GameSkin/button active.png slots null null null null",
              lines[0]);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ("set null gives GameSkin", lines[1]);
    std::string reactions;
    for (size_t i = 2; i < lines.size(); ++i)
        reactions += lines[i] + "\n";
    // The button clicks once, on the release; the repeat button is true on
    // every repaint while held inside, false after the finger left it, and
    // its release outside gives false; the toggle flips once.
    const std::regex clicked("[0-9]+ clicked on MouseRelease\n");
    EXPECT_EQ(1, std::distance(std::sregex_iterator(reactions.begin(), reactions.end(), clicked), std::sregex_iterator()))
        << reactions;
    const std::regex heldRepaint("[0-9]+ repeat True on RepaintPass\n");
    const long held =
        std::distance(std::sregex_iterator(reactions.begin(), reactions.end(), heldRepaint), std::sregex_iterator());
    EXPECT_GE(held, 4) << reactions;
    EXPECT_LE(held, 7) << reactions;
    EXPECT_NE(std::string::npos, reactions.find(" repeat False on MouseRelease\n")) << reactions;
    EXPECT_EQ(std::string::npos, reactions.find(" repeat True on MouseRelease\n")) << reactions;
    const std::regex toggled("[0-9]+ toggled True on MouseRelease\n");
    EXPECT_EQ(1, std::distance(std::sregex_iterator(reactions.begin(), reactions.end(), toggled), std::sregex_iterator()))
        << reactions;
    EXPECT_EQ(std::string::npos, reactions.find("toggled False")) << reactions;

    // Before any touch the button shows its normal picture, pressed its active
    // one, after the release (no finger left) its normal one again, under a
    // finger pressed elsewhere its hover one.
    Frame idle, pressed, released, hovered;
    ASSERT_TRUE(ReadFrame(FramePath("First", 1), idle));
    ASSERT_TRUE(ReadFrame(FramePath("First", 4), pressed));
    ASSERT_TRUE(ReadFrame(FramePath("First", 6), released));
    ASSERT_TRUE(ReadFrame(FramePath("First", kFrames - 1), hovered));
    ASSERT_EQ(320, idle.width);
    ASSERT_EQ(480, idle.height);
    for (const int x : {24, 136})
        for (const int y : {24, 76})
        {
            EXPECT_TRUE(HasPicture(idle, x, y, "GameSkin/button.png"));
            EXPECT_TRUE(HasPicture(pressed, x, y, "GameSkin/button active.png"));
            EXPECT_TRUE(HasPicture(released, x, y, "GameSkin/button.png"));
            EXPECT_TRUE(HasPicture(hovered, x, y, "GameSkin/button hover.png"));
        }
    // The toggle's normal picture until it is on, then its on picture.
    for (const int x : {24, 136})
        for (const int y : {184, 216})
        {
            EXPECT_TRUE(HasPicture(idle, x, y, "GameSkin/toggle.png"));
            EXPECT_TRUE(HasPicture(hovered, x, y, "GameSkin/toggle on.png"));
        }
    // Outside the button the camera's background stays.
    EXPECT_FALSE(HasPicture(idle, 18, 50, "GameSkin/button.png"));
    EXPECT_FALSE(HasPicture(idle, 142, 50, "GameSkin/button.png"));
    // The white texture under a red GUI colour and a green content colour.
    EXPECT_TRUE(HasColour(idle, 225, 45, 255, 0, 0));
    // Fitted at the given aspect 2 into (200, 100, 100, 100): (200, 125, 100, 50).
    EXPECT_TRUE(HasColour(idle, 250, 127, 255, 0, 0));
    EXPECT_TRUE(HasColour(idle, 250, 172, 255, 0, 0));
    EXPECT_FALSE(HasColour(idle, 250, 122, 255, 0, 0));
    EXPECT_FALSE(HasColour(idle, 250, 177, 255, 0, 0));
    // Scale mode 3 draws nothing.
    EXPECT_FALSE(HasColour(idle, 225, 245, 255, 0, 0));
}

TEST_F(PlayerGUI, TheSameInputScriptGivesTheSameFrames)
{
    Author(kControlsProbe);
    Run("First");
    Run("Second");
    for (int i = 0; i < kFrames; ++i)
    {
        std::ifstream a(FramePath("First", i), std::ios::binary), b(FramePath("Second", i), std::ios::binary);
        const std::string first((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
        const std::string second((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(first.empty()) << i;
        EXPECT_EQ(std::hash<std::string>()(first), std::hash<std::string>()(second)) << "frame " << i;
    }
}

TEST_F(PlayerGUI, AutomaticLayoutPlacesAMenuScreenByTheLayoutRules)
{
    Author("--script PlayerLifecycleProbes.dll:GuiLayoutProbe --script PlayerLifecycleProbes.dll:GuiLayoutSecondProbe");
    const std::string out = Run("Layout");
    const std::vector<std::string> lines = ProbeLines(out, "GuiLayoutProbe");
    ASSERT_GE(lines.size(), 4u) << out;
    // The layout event only records: every rectangle is the placeholder.
    EXPECT_EQ("1 LayoutPass label (0, 0, 1, 1) flexible (0, 0, 1, 1) play (0, 0, 1, 1) space (0, 0, 1, 1) scores "
              "(0, 0, 1, 1) rowspace (0, 0, 1, 1) inside (0, 0, 1, 1) reserve (0, 0, 1, 1)",
              lines[0]);
    // The screen's column: the skin label (margins 4) and a flexible space
    // that gets nothing, the top group as wide as its widest item needs
    // (31 + 4 + 4 < 320). The area of 300: the buttons of 40 and the space of
    // 10 and scroll area of 60, the larger margin (4) between the controls
    // (spaces take none), the rest split between the flexible spaces:
    // (300 - 150 - 8) / 2 = 71. Items start at the area's (0, 0); the space
    // in the row is 10 wide and 0 high, in the column 0 wide and 10 high; the
    // scroll area's button sits inside its own margin.
    const std::string placed = "label (4, 0, 31, 24) flexible (0, 24, 0, 0) play (4, 71, 120, 40) space (0, 111, 0, "
                               "10) scores (4, 125, 120, 40) rowspace (0, 169, 10, 0) inside (4, 4, 50, 20) reserve "
                               "(0, 28, 39, 20)";
    EXPECT_EQ("1 RepaintPass " + placed + " extra ArgumentException", lines[1]);
    EXPECT_EQ("2 RepaintPass " + placed, lines[3]);
    // The second behaviour's own tree: its space of 70, then its rectangle.
    const std::vector<std::string> second = ProbeLines(out, "GuiLayoutSecondProbe");
    ASSERT_FALSE(second.empty());
    EXPECT_EQ("0 70 40 15", second[0]);

    // The buttons drawn where they were placed: the area at (20, 30), the
    // scroll area at 169 in it.
    Frame frame;
    ASSERT_TRUE(ReadFrame(FramePath("Layout", 2), frame));
    struct Box
    {
        int x, y, w, h;
    };
    for (const Box& b : {Box{24, 101, 120, 40}, Box{24, 155, 120, 40}, Box{24, 203, 50, 20}})
    {
        for (const int x : {b.x + 1, b.x + b.w - 2})
            for (const int y : {b.y + 1, b.y + b.h - 2})
                EXPECT_TRUE(HasPicture(frame, x, y, "GameSkin/button.png"));
        EXPECT_FALSE(HasPicture(frame, b.x - 2, b.y + b.h / 2, "GameSkin/button.png"));
        EXPECT_FALSE(HasPicture(frame, b.x + b.w + 1, b.y + b.h / 2, "GameSkin/button.png"));
    }
    EXPECT_FALSE(HasPicture(frame, 60, 148, "GameSkin/button.png"));
}

TEST_F(PlayerGUI, TheLeaveSignalOneLevelInsideIsQuietTwoLevelsInsideIsReported)
{
    Author("--script PlayerLifecycleProbes.dll:GuiLeaveProbe");
    const std::string out = Run("Leave");
    auto count = [&](const std::string& text) {
        int n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(0, count("one level")) << out;
    EXPECT_EQ(1, count("Rethrow as InvalidOperationException: two levels")) << out;
    // The only signal reported is the one inside the two-level error; the
    // bare leave of the third frame is quiet too.
    EXPECT_EQ(1, count("LeaveGUIException: Exception of type")) << out;
    EXPECT_NE(std::string::npos, out.find("GUILevelProbes.cs Line:")) << out;
}

TEST_F(PlayerGUI, ScrollAreasShowTheBarsTheirViewNeedsAndTakeTheSameIDsOnEveryEvent)
{
    Author("--script PlayerLifecycleProbes.dll:GuiScrollProbe");
    const std::string out = Run("Scroll");
    const std::vector<std::string> lines = ProbeLines(out, "GuiScrollProbe");
    ASSERT_GE(lines.size(), 2u) << out;
    // Seven IDs an area on every event (its own and the two bars' three).
    // A view that fits scrolls nowhere; 10 wider gives the horizontal bar
    // (15 high, margin 1) and the scroll clamped to 10; also taller than the
    // 34 that leaves gives the vertical bar (15 wide, margin 1) as well.
    EXPECT_EQ("LayoutPass ids 21 fits (5, 5) 100x50 wide (20, 0) 100x50 both (0, 0) 100x50", lines[0]);
    EXPECT_EQ("RepaintPass ids 21 fits (0, 0) 100x50 wide (10, 0) 100x34 both (0, 0) 84x34", lines[1]);

    Frame frame;
    ASSERT_TRUE(ReadFrame(FramePath("Scroll", 2), frame));
    // The wide area's bar at y 355..370: its track left of the thumb, which
    // starts at 10 + 10 x 0.8 (88 pixels of track for 110 units).
    EXPECT_TRUE(HasPicture(frame, 13, 362, "GameSkin/horizontal scrollbar.png"));
    EXPECT_TRUE(HasPicture(frame, 60, 362, "GameSkin/horizontal scrollbar thumb.png"));
    EXPECT_FALSE(HasPicture(frame, 13, 352, "GameSkin/horizontal scrollbar.png"));
    // The other area's vertical bar at x 95..110 over the 34 the horizontal
    // bar leaves: the thumb from the top (30.7 high), the track below it.
    EXPECT_TRUE(HasPicture(frame, 102, 400, "GameSkin/vertical scrollbar thumb.png"));
    EXPECT_TRUE(HasPicture(frame, 102, 422, "GameSkin/vertical scrollbar.png"));
    // The fitting area draws no bar.
    EXPECT_FALSE(HasPicture(frame, 60, 292, "GameSkin/horizontal scrollbar.png"));
    EXPECT_FALSE(HasPicture(frame, 60, 292, "GameSkin/horizontal scrollbar thumb.png"));
}

TEST_F(PlayerGUI, WindowsDrawTheirFrameFollowADragAndKeepTheBehavioursSkinAndLayout)
{
    // Pressed on the window away from its button, dragged by (30, 40).
    std::ofstream(m_Work / "taps.txt") << "f3 touch 0 began 180 160\n"
                                          "f5 touch 0 moved 210 200\n"
                                          "f7 touch 0 ended 210 200\n";
    Author("--script PlayerLifecycleProbes.dll:GuiWindowProbe");
    const std::string out = Run("Window");
    const std::vector<std::string> lines = ProbeLines(out, "GuiWindowProbe");
    ASSERT_GE(lines.size(), 3u) << out;
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    EXPECT_EQ(std::string::npos, all.find("skin other")) << all;
    EXPECT_NE(std::string::npos, all.find("window 2 skin behaviour")) << all;
    EXPECT_NE(std::string::npos, all.find("rect (40, 60, 160, 120) B (0, 28, 23, 24)")) << all;
    EXPECT_NE(std::string::npos, all.find("rect (70, 100, 160, 120) B (0, 28, 23, 24)")) << all;

    Frame before, after;
    ASSERT_TRUE(ReadFrame(FramePath("Window", 2), before));
    ASSERT_TRUE(ReadFrame(FramePath("Window", kFrames - 1), after));
    EXPECT_TRUE(HasPicture(before, 44, 175, "GameSkin/window.png"));
    EXPECT_TRUE(HasPicture(before, 195, 175, "GameSkin/window.png"));
    EXPECT_FALSE(HasPicture(before, 36, 175, "GameSkin/window.png"));
    // Moved, and focused by the press: its on picture.
    EXPECT_TRUE(HasPicture(after, 225, 215, "GameSkin/window on.png"));
    EXPECT_FALSE(HasPicture(after, 44, 175, "GameSkin/window.png"));
}

TEST_F(PlayerGUI, AModalWindowMakesATapBehindItIgnored)
{
    Author("--script PlayerLifecycleProbes.dll:GuiModalProbe");
    const std::string out = Run("Modal");
    const std::vector<std::string> lines = ProbeLines(out, "GuiModalProbe");
    ASSERT_FALSE(lines.empty()) << out;
    for (const std::string& line : lines)
        EXPECT_EQ("Ignored", line) << out;
    Frame frame;
    ASSERT_TRUE(ReadFrame(FramePath("Modal", 2), frame));
    EXPECT_TRUE(HasPicture(frame, 104, 395, "GameSkin/window.png"));
}

TEST_F(PlayerGUI, AlwaysShownBarsAppearOverSmallContentOnTheBackgroundsOnState)
{
    Author("--script PlayerLifecycleProbes.dll:GuiScrollAlwaysProbe");
    Run("Always");
    Frame frame;
    ASSERT_TRUE(ReadFrame(FramePath("Always", 2), frame));
    // The horizontal bar at y 285..300 left of x 94, the vertical one at
    // x 95..110 above y 284; the rest of the area the button's on picture.
    EXPECT_TRUE(HasPicture(frame, 30, 260, "GameSkin/button on.png"));
    EXPECT_TRUE(HasPicture(frame, 102, 292, "GameSkin/button on.png"));
    EXPECT_FALSE(HasPicture(frame, 50, 292, "GameSkin/button on.png"));
    EXPECT_FALSE(HasPicture(frame, 102, 265, "GameSkin/button on.png"));
    // Without a background only the bars are drawn.
    EXPECT_FALSE(HasPicture(frame, 30, 330, "GameSkin/button on.png"));
    EXPECT_FALSE(HasPicture(frame, 30, 330, "GameSkin/button.png"));
    // Content smaller than the view: each thumb fills its bar.
    for (const int y : {292, 362})
        EXPECT_TRUE(HasPicture(frame, 50, y, "GameSkin/horizontal scrollbar thumb.png")) << y;
    for (const int y : {265, 335})
        EXPECT_TRUE(HasPicture(frame, 102, y, "GameSkin/vertical scrollbar thumb.png")) << y;
}

TEST_F(PlayerGUI, TextFieldsEditOnTheShellKeyboardTheInputScriptTypesInto)
{
    // Field A (20, 20, 200, 30) of at most 20, area B (20, 80, 200, 60) of at most 6,
    // password P (20, 160, 200, 30).
    std::ofstream(m_Work / "taps.txt") << "f3 touch 0 began 60 35\n"
                                          "f4 touch 0 ended 60 35\n"
                                          "f6 keyboard text abc de\n"
                                          "f8 keyboard done\n"
                                          "f10 touch 0 began 300 450\n"
                                          "f11 touch 0 ended 300 450\n"
                                          "f12 touch 0 began 60 110\n"
                                          "f13 touch 0 ended 60 110\n"
                                          "f14 keyboard text 1234567\n"
                                          "f16 touch 0 began 60 175\n"
                                          "f17 touch 0 ended 60 175\n"
                                          "f18 keyboard text hunter2\n"
                                          "f20 keyboard done\n";
    Author("--script PlayerLifecycleProbes.dll:GuiTextFieldProbe");
    const std::string out = Run("Text");
    std::string all;
    for (const std::string& line : ProbeLines(out, "GuiTextFieldProbe"))
        all += line + "\n";
    const std::string settings = "keyboard 0 autocorrect 1 multiline 0 secure ";
    // The text field's form with a length and a style opens a multiline keyboard.
    const std::string fieldSettings = "keyboard 0 autocorrect 1 multiline 1 secure ";
    EXPECT_EQ("A 'abc' 0 B 'xy' 0 P 'secret' 0 drawn '******' keyboard none\n"
              // A tap inside uses the event and opens the keyboard with the text.
              "press Consumed\n"
              "A 'abc' 0 B 'xy' 0 P 'secret' 0 drawn '******' " + fieldSettings + "0 'abc'\n"
              // Typed: shown at once, not yet a change; done: one change.
              "A 'abc de' 0 B 'xy' 0 P 'secret' 0 drawn '******' " + fieldSettings + "0 'abc de'\n"
              "A 'abc de' 1 B 'xy' 0 P 'secret' 0 drawn '******' keyboard detached\n"
              // A tap outside every field is left alone.
              "press MousePress\n"
              "A 'abc de' 1 B 'xy' 0 P 'secret' 0 drawn '******' keyboard detached\n"
              // The area of at most 6 (its form single-line) cuts what is typed.
              "press Consumed\n"
              "A 'abc de' 1 B 'xy' 0 P 'secret' 0 drawn '******' " + settings + "0 'xy'\n"
              "A 'abc de' 1 B '123456' 0 P 'secret' 0 drawn '******' " + settings + "0 '1234567'\n"
              // The password field takes the keyboard from the area, which
              // keeps its text; it opens secure with the password, draws
              // masks only and keeps the old password until done.
              "press Consumed\n"
              "A 'abc de' 1 B '123456' 0 P 'secret' 0 drawn '******' " + settings + "1 'secret'\n"
              "A 'abc de' 1 B '123456' 0 P 'secret' 0 drawn '*******' " + settings + "1 'hunter2'\n"
              "A 'abc de' 1 B '123456' 0 P 'hunter2' 1 drawn '*******' keyboard detached\n",
              all) << out;
}
