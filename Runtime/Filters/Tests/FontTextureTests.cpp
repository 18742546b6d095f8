// The dynamic font texture on a real ES 2.0 device: what GL samples is what
// FreeType rendered, at the place each character's uv names.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GfxDevice/Tests/GlesTargetTestSupport.h"
#include "Runtime/Images/Tests/ImageFileFixtures.h"
#include "Runtime/Testing/BuiltFonts.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Read by MakeFont when a test passes no font data of its own.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// At namespace scope so that the purge callback can count without capturing anything. It outlives
// a single test, so SetUp resets it.
int g_Purges = 0;

// Fixture that owns the fonts and textures its tests make. It turns font requests into texels read
// back through GL and compares them with freshly rendered glyphs.
class FontTextureTest : public GlesTargetTest
{
  protected:
    void SetUp() override
    {
        GlesTargetTest::SetUp();
        // Without a context the GL calls below have nothing to act on. TearDown still runs and
        // finds m_Objects empty.
        if (m_Context == nullptr)
            return;
        EnsureEngineClassesRegistered();
        InitializeDynamicFonts();
        // Room to read back the largest texture these tests make.
        glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
        // The largest texture read back is 256 x 512, from the growth test, so 512 on each side is
        // enough.
        glRenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* GL_RGBA8_OES */, 512, 512);
        g_Purges = 0;
        SetTextLayoutPurgeFunction([] { ++g_Purges; });
    }
    void TearDown() override
    {
        // Cleared before the objects go, so their destruction cannot reach the counter.
        SetTextLayoutPurgeFunction(nullptr);
        // Done while the base fixture is still up, since the textures have GL objects behind them.
        for (Object* object : m_Objects)
            DestroyObjectFully(object);
        GlesTargetTest::TearDown();
    }

    // Fills in a font as if it had been loaded: settings, font data and texture reference first,
    // then the awake call that acts on them. Passing data replaces the system font and leaves the
    // name list alone.
    Font* MakeFont(int size, int padding = 0, int spacing = 1, const std::vector<char>* data = nullptr)
    {
        Texture2D* texture = CreateTexture2DObject(kDefaultAwakeFromLoad);
        Font* font = dynamic_cast<Font*>(CreateObjectOfClass(CLASS_Font, 0, kMemBaseObject, kCreateObjectDefault));
        font->SetDefaults();
        font->SetConvertCase(kDynamicFontConvertCase);
        font->SetFontSize(size);
        font->SetCharacterPadding(padding);
        font->SetCharacterSpacing(spacing);
        if (data != nullptr)
            font->GetFontData().assign(data->begin(), data->end());
        else
        {
            std::ifstream in(kDejaVu, std::ios::binary);
            font->GetFontData().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            font->GetFontNamesRef().push_back("DejaVu Sans");
        }
        font->GetTextureRef() = PPtr<Texture>(texture);
        // Must come last, because the awake step works from the fields set above.
        font->AwakeAfterLoad(kDidLoadFromDisk);
        m_Objects.push_back(font);
        m_Objects.push_back(texture);
        return font;
    }

    static bool Request(Font& font, const std::u16string& text, int size = 0, int style = 0)
    {
        // Both types are 16 bits wide, and the length counts UTF-16 units, which equals characters
        // for the texts used here. Size 0 stands for the font's own size.
        return font.RequestCharacters(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), size, style,
                                      nullptr);
    }

    // The texture's alpha as GL samples it, rows bottom first.
    std::vector<uint8_t> Texels(Font& font)
    {
        Texture* texture = font.GetTextureRef();
        const int w = font.GetTexWidth(), h = font.GetTexHeight();
        const std::vector<uint8_t> rgba = Sample2D(TextureIdMap::QueryNativeTexture(texture->GetTextureID()), w, h);
        std::vector<uint8_t> alpha(size_t(w) * h);
        // Four bytes per sampled texel, with alpha the last of them.
        for (size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = rgba[i * 4 + 3];
        return alpha;
    }

    // Every character's image sits at its uv, transposed when flipped.
    void ExpectGlyphsAtTheirPlaces(Font& font, const std::vector<uint8_t>& texels)
    {
        const int W = font.GetTexWidth(), H = font.GetTexHeight(), p = font.GetCharacterPadding();
        for (const CharacterInfo& info : font.GetCharacterInfos())
        {
            RenderedGlyph glyph;
            // Rendered again from the entry's own character, size and style, so the expected
            // pixels do not come from the texture under test.
            font.RenderGlyph(int(info.index), info.size, info.style, glyph);
            // A character without an image has no texels to compare.
            if (glyph.bitmap == nullptr)
                continue;
            const int texX = int(std::lround(info.uv.x * W));
            // uv.height is negative, so y + height is the cell's lowest row. A cell 18 rows high
            // at the bottom of a 256-row texture has y = 18/256 and height = -18/256, which gives
            // row 0.
            const int texY = int(std::lround((info.uv.y + info.uv.height) * H));
            // The uv rectangle includes the padding on both sides, and a flipped glyph's width
            // runs along the texture's height.
            EXPECT_EQ(int(std::lround(info.uv.width * W)) - 2 * p, info.flipped ? glyph.rows : glyph.width);
            EXPECT_EQ(int(std::lround(-info.uv.height * H)) - 2 * p, info.flipped ? glyph.width : glyph.rows);
            int wrong = 0;
            for (int j = 0; j < glyph.rows; ++j)
                for (int i = 0; i < glyph.width; ++i)
                {
                    // Flipping swaps the axes and also reverses both. In a glyph 16 wide and 2
                    // rows high, pixel i = 0, j = 0 lands at sx = 1, sy = 15.
                    const int sx = info.flipped ? glyph.rows - 1 - j : i;
                    const int sy = info.flipped ? glyph.width - 1 - i : j;
                    // The two buffers step differently: texture rows are W apart, bitmap rows are
                    // pitch apart, which need not equal the glyph's width.
                    wrong += texels[size_t(texY + p + sy) * W + size_t(texX + p + sx)] !=
                             glyph.bitmap[size_t(j) * glyph.pitch + i];
                }
            // Mismatches are counted and checked once, so a misplaced glyph gives one failure
            // instead of one per pixel.
            EXPECT_EQ(wrong, 0) << "character " << info.index;
        }
    }

    std::vector<Object*> m_Objects;
};

std::u16string Range(int from, int count)
{
    std::u16string text;
    for (int c = from; c < from + count; ++c)
        text.push_back(char16_t(c));
    return text;
}

// Printable Latin characters DejaVu has (no C1 controls), then Cyrillic.
std::u16string Latin()
{
    // The ranges are 0x21 to 0x7E and 0xC0 to 0x17F, 286 characters in all.
    return Range(0x21, 94) + Range(0xC0, 192);
}
std::u16string Cyrillic()
{
    // 0x400 to 0x4F9.
    return Range(0x400, 250);
}
} // namespace

TEST_F(FontTextureTest, TexelsAreTheGlyphsOnBothUploadPaths)
{
    PlayerLoopFrameCounter = 10;
    Font* font = MakeFont(16, 1);
    ASSERT_TRUE(Request(*font, u"Hg=W\u2014"));
    ASSERT_EQ(font->GetCharacterInfos().size(), 5u);
    const CharacterInfo& first = font->GetCharacterInfos()[0];
    EXPECT_EQ(first.uv.x, 0.0f); // the first cell is the area's corner
    // The height is negative, so this sum is the lower edge of the cell.
    EXPECT_EQ(first.uv.y + first.uv.height, 0.0f);
    const auto dash = std::find_if(font->GetCharacterInfos().begin(), font->GetCharacterInfos().end(),
                                   [](const CharacterInfo& c) { return c.index == 0x2014; });
    ASSERT_NE(dash, font->GetCharacterInfos().end());
    EXPECT_TRUE(dash->flipped); // wider than tall: stored transposed
    const std::vector<uint8_t> device = Texels(*font);
    ExpectGlyphsAtTheirPlaces(*font, device);

    // The CPU-copy path fills the same texture.
    GetGfxDeviceCaps().fontFlag = true;
    // Made with the flag already set and with the first font's size and padding, so the two
    // textures can be compared byte for byte.
    Font* copied = MakeFont(16, 1);
    ASSERT_TRUE(Request(*copied, u"Hg=W\u2014"));
    Texture2D* texture = dynamic_cast<Texture2D*>(static_cast<Texture*>(copied->GetTextureRef()));
    ASSERT_TRUE(texture->IsReadable());
    EXPECT_EQ(Texels(*copied), device);
    // One byte per texel: the readable copy must hold the same alpha, in the same row order, as GL
    // samples.
    EXPECT_EQ(std::vector<uint8_t>(texture->GetImageData(), texture->GetImageData() + 256 * 256), device);
    // The caps object is shared, so the flag is put back for later tests.
    GetGfxDeviceCaps().fontFlag = false;
}

TEST_F(FontTextureTest, PaddingAndSpacingShapeTheCellsAndQuads)
{
    Font* font = MakeFont(16, 1, 1);
    ASSERT_TRUE(Request(*font, u"HH"));
    ASSERT_EQ(font->GetCharacterInfos().size(), 1u); // found the second time
    ASSERT_TRUE(Request(*font, u"I"));
    RenderedGlyph h;
    font->RenderGlyph('H', 0, 0, h);
    const CharacterInfo& ih = font->GetCharacterInfos()[0];
    // One pixel of padding is added on every side. The height is negative, so y + 1 with height -
    // 2 moves the top and bottom edges outwards by one each.
    EXPECT_EQ(ih.vert, Rectf(h.vert.x - 1, h.vert.y + 1, h.vert.width + 2, h.vert.height - 2));
    // Padding enlarges the quad but must not change the advance, or padded text would be spaced
    // wider.
    EXPECT_EQ(ih.width, h.advance);
    // The next cell starts one spacing and two paddings after the first.
    const CharacterInfo& ii = font->GetCharacterInfos()[1];
    const int W = font->GetTexWidth(), H = font->GetTexHeight();
    const int cellW = h.width + 1 + 2, cellH = h.rows + 1 + 2;
    const int x = int(std::lround(ii.uv.x * W)), y = int(std::lround((ii.uv.y + ii.uv.height) * H));
    // The packer may place the second cell beside the first or above it; either is accepted.
    EXPECT_TRUE((x == cellW && y == 0) || (x == 0 && y == cellH)) << x << "," << y;
    ExpectGlyphsAtTheirPlaces(*font, Texels(*font));
}

TEST_F(FontTextureTest, ControlCharactersAreNeverAdded)
{
    Font* font = MakeFont(16);
    // The literal is split because a hex escape takes every hex digit after it: unsplit, \x01 and
    // A would become the single character 0x1A. The request succeeds even though four of its five
    // characters are skipped.
    ASSERT_TRUE(Request(*font, u"\t\n\x01" u"A\x1f"));
    ASSERT_EQ(font->GetCharacterInfos().size(), 1u);
    EXPECT_EQ(font->GetCharacterInfos()[0].index, uint32_t('A'));
}

TEST_F(FontTextureTest, FullAreasRebuildWithThisFramesCharactersThenGrow)
{
    Font* font = MakeFont(16);
    EXPECT_EQ(font->GetPackingAreaSize(), 128); // 8 x 16: four areas on 256 x 256
    // The frame counter decides which characters count as in use when the areas run out, so it is
    // set before each request.
    PlayerLoopFrameCounter = 100;
    ASSERT_TRUE(Request(*font, Latin()));
    EXPECT_EQ(font->GetTexHeight(), 256);
    EXPECT_EQ(g_Purges, 0);
    // The area index starts at 0, hence the + 1.
    const int usedAreas = font->GetPackingAreaIndex() + 1;
    EXPECT_GT(usedAreas, 1);

    // The next frame asks for a few of those and many new ones: the texture
    // is cleared and holds only this frame's characters.
    PlayerLoopFrameCounter = 101;
    // The ten repeated characters are already in the texture. Asking for them again ties them to
    // frame 101, so they must survive the rebuild.
    ASSERT_TRUE(Request(*font, Range(0x21, 10) + Cyrillic()));
    // A rebuild moves characters, so text laid out with the old uvs has to be purged, once for
    // this rebuild.
    EXPECT_EQ(g_Purges, 1);
    EXPECT_EQ(font->GetTexHeight(), 256);
    // 0xF2 was only in the first frame's request, while 0x26 below is in both.
    EXPECT_FALSE(font->HasCharacterInTexture(0xC0 + 50, 0, 0));
    EXPECT_TRUE(font->HasCharacterInTexture(0x21 + 5, 0, 0));
    ExpectGlyphsAtTheirPlaces(*font, Texels(*font));

    // More than the whole texture holds: the height doubles.
    PlayerLoopFrameCounter = 102;
    // All 536 characters belong to this frame, so a rebuild has nothing to drop and only growth
    // can make room.
    ASSERT_TRUE(Request(*font, Latin() + Cyrillic()));
    EXPECT_EQ(font->GetTexWidth(), 256);
    EXPECT_EQ(font->GetTexHeight(), 512);
    EXPECT_EQ(font->GetTextureRef()->GetImageHeight(), 512);
    for (char16_t c : Latin() + Cyrillic())
        ASSERT_TRUE(font->HasCharacterInTexture(c, 0, 0)) << int(c);
    ExpectGlyphsAtTheirPlaces(*font, Texels(*font));
}

TEST_F(FontTextureTest, TextureBeyondTheDeviceLimitFailsTheRequest)
{
    // The growth test shows that these same characters need a height of 512, so a limit of 256
    // rules out the one step that would fit them.
    GetGfxDeviceCaps().maxTextureSize = 256;
    Font* font = MakeFont(16);
    // In place before the request, so that its message is captured.
    LogCapture log;
    EXPECT_FALSE(Request(*font, Latin() + Cyrillic()));
    EXPECT_EQ(log.Count("Failed to generate dynamic font texture, because all the needed characters do not fit onto "
                        "a single texture. Try using less text or a smaller font size."),
              1);
    EXPECT_EQ(font->GetTexWidth(), 256);
    EXPECT_EQ(font->GetTexHeight(), 256);

    // 4096 high, growth to 8192: the sides stop at the cap.
    GetGfxDeviceCaps().maxTextureSize = 16384;
    // Sets the sides directly to reach the cap without filling a texture that large. The device
    // limit is now 16384, so the refusal below comes from the font's own 4096 limit.
    font->SetTexSize(4096, 4096);
    font->GrowDynamicTexture(16);
    EXPECT_FALSE(font->RebuildDynamicTexture());
    EXPECT_EQ(font->GetTexWidth(), 4096);
    EXPECT_EQ(font->GetTexHeight(), 4096);
}

TEST_F(FontTextureTest, HugeRequestedSizesCountAsTheFontsOwn)
{
    Font* font = MakeFont(16);
    ASSERT_TRUE(Request(*font, u"A", 99999999));
    ASSERT_EQ(font->GetCharacterInfos().size(), 1u);
    // The entry is stored under size 0, the same key as a request for the font's own size.
    EXPECT_EQ(font->GetCharacterInfos()[0].size, 0);
    EXPECT_EQ(font->GetTexHeight(), 256);
}

// One glyph of a few hundred bytes of font that would cover 32767 pixels a
// side is never rendered: it stands empty, said once, and the characters
// around it draw in the texture they fit.
TEST_F(FontTextureTest, AGlyphBeyondTheLargestTextureStandsEmptyAndTheRestDraws)
{
    const std::vector<char> squares = SquaresFont(32767);
    EXPECT_LT(squares.size(), 700u);
    Font* font = MakeFont(16, 0, 1, &squares);
    LogCapture log;
    const char* const said = "is larger than the largest font texture (4096 pixels); it is drawn empty";
    const size_t growth = imagefixture::PeakResidentGrowth([&] {
        // The second frame asks for the same text, so a message repeated per frame would be
        // counted twice below.
        for (int frame = 0; frame < 2; ++frame)
        {
            PlayerLoopFrameCounter = 200 + frame;
            // Inside the lambda a failed ASSERT leaves only the lambda, and the checks after it
            // still run.
            ASSERT_TRUE(Request(*font, u"ABC"));
            for (char16_t c : std::u16string(u"ABC"))
                EXPECT_TRUE(font->HasCharacterInTexture(c, 0, 0)) << int(c);
        }
    });
    RecordProperty("peak_growth", std::to_string(growth));
    EXPECT_EQ(log.Count(said), 1);
    EXPECT_EQ(font->GetTexWidth(), 256);
    EXPECT_EQ(font->GetTexHeight(), 256);
    // The limit is 10 MiB. B's full bitmap, at one byte per pixel, would take 32767 x 32767 bytes,
    // about 1 GiB, so even a temporary one would break it.
    EXPECT_LT(growth, size_t(10) << 20);
    // A and C are their 10-pixel squares; B covers nothing.
    const std::vector<uint8_t> texels = Texels(*font);
    ExpectGlyphsAtTheirPlaces(*font, texels);
    // Two squares of 10 x 10 fully covered pixels make 200; anything drawn for B would raise the
    // count.
    EXPECT_EQ(std::count(texels.begin(), texels.end(), uint8_t(255)), 2 * 100);
    RenderedGlyph bomb;
    font->RenderGlyph('B', 0, 0, bomb);
    EXPECT_EQ(bomb.bitmap, nullptr);
    // The product is zero if either side is, so an empty glyph may still report one of them.
    EXPECT_EQ(bomb.width * bomb.rows, 0);
}
