// The engine scene's GUI and 3D text in the player's frames, with the input
// script the scene is played with: the window, its scroll view and its text
// field in the built-in skin's pictures, the word the keyboard types shown in
// the field in the built-in font (its ink measured with FreeType here), the
// 3D text where the camera projects it, and the camera's own sky behind it;
// on ES 2.0 and, with targetGlesGraphics 0, through the fixed pipeline of ES 1.1.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Testing/CommandOutput.h"
#include "Runtime/Testing/FrameImage.h"
#include "Tools/DataAuthoring/AuthorBuiltinResources.h"
#include "Tools/DataAuthoring/AuthorBuiltinSkin.h"
#include "Tools/DataAuthoring/AuthorShowcase.h"
#include "Tools/DataAuthoring/AuthorShowcaseGui.h"

namespace
{
namespace fs = std::filesystem;
typedef ShowcaseGuiLook Look;

const int kWidth = ShowcaseLook::kWidth, kHeight = ShowcaseLook::kHeight;
// Before the tap, while the keyboard is open with the word, after it is done.
const int kBeforeTap = 15, kTyped = 35, kDone = 45;

// The ink box of a word in the built-in font at `size` pixels, from the pen
// at 0 on the baseline: left, right (exclusive), top and bottom (exclusive),
// y down.
struct Ink
{
    int left = 1 << 20, right = -(1 << 20), top = 1 << 20, bottom = -(1 << 20);
};
Ink MeasureInk(const char* word, int size)
{
    Ink ink;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kBuiltinFontFile, 0, &face) != 0)
        return ink;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    int pen = 0;
    for (const char* c = word; *c != '\0'; ++c)
    {
        if (FT_Load_Char(face, FT_ULong(*c), FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot g = face->glyph;
        if (g->bitmap.width > 0)
        {
            ink.left = std::min(ink.left, pen + g->bitmap_left);
            ink.right = std::max(ink.right, pen + g->bitmap_left + int(g->bitmap.width));
            ink.top = std::min(ink.top, -g->bitmap_top);
            ink.bottom = std::max(ink.bottom, -g->bitmap_top + int(g->bitmap.rows));
        }
        pen += int(g->advance.x >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ink;
}

// One run of the engine scene a device class shares between its checks.
struct SceneRun
{
    std::string output;
    bool ok = false;
    std::map<int, Frame> frames;
};

std::string FramePath(const fs::path& output, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06d.png", index);
    return (output / "Frames" / name).string();
}

const SceneRun& RunOn(int apiLevel)
{
    static std::map<int, SceneRun> runs;
    auto found = runs.find(apiLevel);
    if (found != runs.end())
        return found->second;
    SceneRun& run = runs[apiLevel];
    const fs::path work = fs::temp_directory_path() / ("rarod-showcase-gui-" + std::to_string(apiLevel) + "-" +
                                                       std::to_string(getpid()));
    fs::remove_all(work);
    std::string data = RAROD_TEST_DATA_DIR;
    if (apiLevel == 1)
    {
        fs::create_directories(work / "Bundle" / "Data");
        fs::copy(RAROD_MANAGED_DIR, work / "Bundle" / "Data" / "Managed", fs::copy_options::recursive);
        data = (work / "Bundle" / "Data").string();
        const int status = RunCommandCapturingOutput(
            std::string("'") + RAROD_AUTHOR_EXECUTABLE + "' '" + data + "' --target-gles-graphics 0 2>&1", run.output);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return run;
    }
    const int status = RunCommandCapturingOutput(
        std::string("'") + RAROD_PLAYER_EXECUTABLE + "' --data '" + data + "' --input '" + RAROD_ENGINE_SCENE_INPUT +
            "' --size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " --frames " +
            std::to_string(kDone + 1) + " --frame-every 5 --output '" + (work / "Output").string() + "' 2>&1",
        run.output);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    for (int index : {kBeforeTap, kTyped, kDone})
        run.ok = run.ok && ReadFrame(FramePath(work / "Output", index), run.frames[index]);
    fs::remove_all(work);
    return run;
}

int Byte(float value)
{
    return int(std::lround(value * 255.0f));
}

bool Near(const uint8_t* p, int r, int g, int b, int tolerance)
{
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

::testing::AssertionResult HasPicture(const Frame& frame, float x, float y, const char* picture)
{
    const ColorRGBAf c = BuiltinSkinLook::Colour(picture);
    const uint8_t* p = frame.At(int(x), int(y));
    if (Near(p, Byte(c.r), Byte(c.g), Byte(c.b), 2))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
                                         << int(p[2]) << ", not " << picture;
}

// The box of the pixels inside [x0, x1) x [y0, y1) that the test accepts.
template <class Accept>
Ink InkIn(const Frame& frame, int x0, int y0, int x1, int y1, Accept accept, int& count)
{
    Ink ink;
    count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (accept(frame.At(x, y)))
            {
                ++count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x + 1);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
    return ink;
}

class PlayerShowcaseGui : public testing::TestWithParam<int>
{
};
} // namespace

TEST_P(PlayerShowcaseGui, TheWindowItsScrollViewAndTheTypedWordAreDrawn)
{
    const SceneRun& run = RunOn(GetParam());
    ASSERT_TRUE(run.ok) << run.output;
    // A run of the scene's own data reports nothing (the driver's extension
    // list, which names "GL_KHR_no_error", aside).
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (line.find("GL_KHR_") == std::string::npos && line.find("GL_OES_") == std::string::npos)
        {
            EXPECT_TRUE(line.find("rror") == std::string::npos && line.find("arning") == std::string::npos) << line;
        }

    const float wx = Look::kWindow[0], wy = Look::kWindow[1];
    for (int index : {kBeforeTap, kDone})
    {
        const Frame& frame = run.frames.at(index);
        ASSERT_EQ(kWidth, frame.width);
        // The window's frame in its title band and along its sides; once the
        // tap has focused the window, its on picture.
        const char* window = index == kBeforeTap ? "GameSkin/window.png" : "GameSkin/window on.png";
        EXPECT_TRUE(HasPicture(frame, wx + 3, wy + 10, window)) << index;
        EXPECT_TRUE(HasPicture(frame, wx + Look::kWindow[2] - 3, wy + Look::kWindow[3] - 3, window)) << index;
        EXPECT_FALSE(HasPicture(frame, wx - 3, wy + 10, window)) << index;
        // The scroll view: content taller than the view gives the vertical
        // bar (15 wide, left margin 1) at the right edge, its thumb at the
        // top and its track at the bottom; no horizontal bar; the first
        // button at the view's top-left corner.
        const float sx = wx + Look::kScroll[0], sy = wy + Look::kScroll[1];
        const float barX = sx + Look::kScroll[2] - 15 + 7;
        EXPECT_TRUE(HasPicture(frame, barX, sy + 4, "GameSkin/vertical scrollbar thumb.png")) << index;
        EXPECT_TRUE(HasPicture(frame, barX, sy + Look::kScroll[3] - 4, "GameSkin/vertical scrollbar.png")) << index;
        EXPECT_TRUE(HasPicture(frame, sx + 4, sy + 4, "GameSkin/button.png")) << index;
        EXPECT_FALSE(HasPicture(frame, sx + 4, sy + Look::kScroll[3] - 4, "GameSkin/horizontal scrollbar.png"));
        // Buttons of 30 with 4 between them: the gap shows the window.
        EXPECT_FALSE(HasPicture(frame, sx + 4, sy + Look::kButtonHeight - 2, "GameSkin/button.png")) << index;
    }

    // The field's text area (inside its padding of 3): before the tap the
    // field's own picture only, afterwards the typed word in white.
    const int fx = int(wx + Look::kField[0]) + 3, fy = int(wy + Look::kField[1]) + 3;
    const int fw = int(Look::kField[2]) - 6, fh = int(Look::kField[3]) - 6;
    const auto white = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    int count = 0;
    InkIn(run.frames.at(kBeforeTap), fx, fy, fx + fw, fy + fh, white, count);
    EXPECT_EQ(0, count) << "an empty field";
    EXPECT_TRUE(HasPicture(run.frames.at(kBeforeTap), fx, fy, "GameSkin/textfield.png"));
    const Ink expected = MeasureInk("Typed", 16);
    for (int index : {kTyped, kDone})
    {
        const Frame& frame = run.frames.at(index);
        // Text pixels are the white text over the field's picture, blended.
        const uint8_t* back = frame.At(fx + fw - 1, fy);
        const auto text = [back](const uint8_t* p) {
            return std::abs(p[0] - back[0]) + std::abs(p[1] - back[1]) + std::abs(p[2] - back[2]) > 90;
        };
        const Ink got = InkIn(frame, fx, fy, fx + fw, fy + fh, text, count);
        ASSERT_GT(count, 20) << "frame " << index;
        InkIn(frame, fx, fy, fx + fw, fy + fh, white, count);
        EXPECT_GT(count, 5) << "the stems are white, frame " << index;
        // The word starts at the padding and is as wide and high as its ink.
        EXPECT_NEAR(got.left - fx, expected.left, 2) << index;
        EXPECT_NEAR(got.right - got.left, expected.right - expected.left, 2) << index;
        EXPECT_NEAR(got.bottom - got.top, expected.bottom - expected.top, 2) << index;
    }
}

TEST_P(PlayerShowcaseGui, TheThreeDTextStandsWhereTheCameraProjectsItOverTheBackground)
{
    const SceneRun& run = RunOn(GetParam());
    ASSERT_TRUE(run.ok) << run.output;
    const Frame& frame = run.frames.at(kBeforeTap);
    // The text is a child of the camera (field of view 60): its centre at
    // (x / z, y / z) over tan 30 degrees, its ink as wide as the font's at
    // 16 pixels times the character size and the font's pixel scale (0.1).
    const float t = std::tan(30.0f * float(M_PI) / 180.0f), aspect = float(kWidth) / float(kHeight);
    const float* p = Look::kTextPosition;
    const float cx = kWidth * 0.5f * (1.0f + p[0] / p[2] / (t * aspect));
    const float cy = kHeight * 0.5f * (1.0f - p[1] / p[2] / t);
    const float pixelsPerUnit = kHeight * 0.5f / (p[2] * t);
    const float k = Look::kCharacterSize * 0.1f * pixelsPerUnit;
    const Ink word = MeasureInk(Look::kText, 16);
    // Behind the text there is only the camera's background, so every pixel
    // around the point that differs from it is the text over it: a blend of
    // the background and the text's colour by the glyphs' coverage. The box
    // reaches past the ink by half a line up and down and by a few pixels
    // either side, short of the quad, the trail and the corner view.
    const int background[3] = {49, 77, 121};
    const unsigned char* c = Look::kTextColor;
    const float line = 16 * 1.2f * k, halfWidth = (word.right - word.left) * k / 2 + 6;
    const int x0 = int(cx - halfWidth), x1 = int(cx + halfWidth);
    const int y0 = int(cy - 0.75f * line), y1 = int(cy + 0.75f * line);
    ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= kWidth && y1 <= kHeight);
    // The coverage of a pixel by its red, which the text changes most; -1
    // where the pixel is no such blend.
    const auto coverage = [&background, c](const uint8_t* q) {
        const float a = float(q[0] - background[0]) / float(c[0] - background[0]);
        for (int ch = 1; ch < 3; ++ch)
            if (std::fabs(q[ch] - (background[ch] + a * (c[ch] - background[ch]))) > 3)
                return -1.0f;
        return a;
    };
    int count = 0;
    InkIn(frame, x0, y0, x1, y1,
          [&background](const uint8_t* q) { return q[0] != background[0] || q[1] != background[1] || q[2] != background[2]; },
          count);
    int blends = 0;
    InkIn(frame, x0, y0, x1, y1, [&coverage](const uint8_t* q) { return coverage(q) > 0; }, blends);
    ASSERT_GT(count, 50) << "text pixels";
    EXPECT_EQ(blends, count) << "pixels that are not the text over the background";
    // The ink, where the glyphs cover at least half the pixel.
    const Ink got = InkIn(frame, x0, y0, x1, y1, [&coverage](const uint8_t* q) { return coverage(q) >= 0.5f; }, count);
    EXPECT_NEAR((got.left + got.right) * 0.5f, cx, 3);
    EXPECT_NEAR(got.right - got.left, (word.right - word.left) * k, 4);
    EXPECT_NEAR(got.bottom - got.top, (word.bottom - word.top) * k, 4);
    // The line is centred on the point: its ink lies within a line of it.
    EXPECT_LT(got.top, cy);
    EXPECT_GT(got.bottom, cy - line);
    // The glyphs' stems cover pixels whole.
    InkIn(frame, x0, y0, x1, y1, [&coverage](const uint8_t* q) { return coverage(q) >= 0.9f; }, count);
    EXPECT_GT(count, 20) << "pixels of the text's colour";
}

INSTANTIATE_TEST_SUITE_P(EsLevels, PlayerShowcaseGui, testing::Values(2, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 2 ? "ES20" : "ES11"; });
