// The shell's own words are set through the engine's font faces: the
// machine's fonts as the engine's face map lists them, and nothing where the
// map has no face, read back from the pixels of the error page's words.
#include "Classes/Rarod/ShellText.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Runtime/Filters/Misc/FontFaces.h"
#include "Runtime/Filters/Misc/GetFonts.h"
#include <filesystem>

namespace
{
const char kLiberation[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char kErrorWords[] = "An error occurred:\nThe web engine is not installed.";

struct Drawn
{
    bool drawn = false;
    std::vector<uint8_t> rgba;
    int red = 0, white = 0;
};

// The error page's words as the web view draws them: red at 48 pixels on white.
Drawn DrawErrorWords()
{
    ShellTextStyle style;
    style.pixelSize = 48;
    style.colour[0] = 255, style.colour[1] = 0, style.colour[2] = 0;
    Drawn out;
    out.drawn = RenderShellText(kErrorWords, 320, 432, style, out.rgba);
    for (size_t i = 0; i + 3 < out.rgba.size(); i += 4)
    {
        out.red += out.rgba[i] > 200 && out.rgba[i + 1] < 60 && out.rgba[i + 2] < 60;
        out.white += out.rgba[i] == 255 && out.rgba[i + 1] == 255 && out.rgba[i + 2] == 255;
    }
    return out;
}

class ShellTextFaces : public testing::Test
{
protected:
    void TearDown() override
    {
        SetOSFontFoldersForTests({});
        RescanOSFonts();
    }
    static void UseFolder(const std::string& folder)
    {
        SetOSFontFoldersForTests({folder});
        RescanOSFonts();
    }
};
} // namespace

TEST_F(ShellTextFaces, TheWordsFollowTheEnginesFaceMap)
{
    const Drawn machine = DrawErrorWords();
    ASSERT_TRUE(machine.drawn);
    EXPECT_GT(machine.red, 1000);

    // Only Liberation Sans: the words are there, in its shapes.
    const std::string liberation = ShellTestFolder("liberation-only");
    std::filesystem::copy_file(kLiberation, liberation + "/LiberationSans-Regular.ttf");
    UseFolder(liberation);
    const Drawn fallback = DrawErrorWords();
    EXPECT_TRUE(fallback.drawn);
    EXPECT_GT(fallback.red, 1000);
    EXPECT_NE(fallback.rgba, machine.rgba);

    // No font at all: the box is its background, and says it drew nothing.
    UseFolder(ShellTestFolder("no-fonts"));
    const Drawn none = DrawErrorWords();
    EXPECT_FALSE(none.drawn);
    EXPECT_EQ(none.red, 0);
    EXPECT_EQ(none.white, 320 * 432);

    // The machine's fonts again: the same pixels as at first.
    SetOSFontFoldersForTests({});
    RescanOSFonts();
    EXPECT_EQ(DrawErrorWords().rgba, machine.rgba);
}
