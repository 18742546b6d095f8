// Styles drawn on the real ES 2.0 device and read back: the chosen state,
// text placement, clipping and culling, against colours blended by the
// test's own formula (source alpha over the cleared black).
#include <algorithm>
#include <cmath>
#include <string>
#include "Platform/ScreenManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Filters/Tests/TextLayoutTestSupport.h"
#include "Runtime/GfxDevice/Tests/GlesTargetTestSupport.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIControls.h"
#include "Runtime/IMGUI/Tests/HiddenClipTexture.h"
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Tests/BuiltinResourceTestSupport.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// The target and the reported screen share this size, so one GUI unit is one pixel and the tests
// can state expected edges as pixel numbers.
const int kWidth = 96;
const int kHeight = 64;

struct Pixel
{
    int r, g, b, a;
};

// Repaint draws one frame and stores the target's bytes in m_Pixels; At, LitBox and the checks
// built on them read that copy. They therefore describe the latest Repaint and must be called
// after one.
class GUIStylePixelTest : public GlesTargetTest
{
protected:
    void SetUp() override
    {
        EnsureCameraEngineStarted();
        ShaderScript::InitGlobals();
        GlesTargetTest::SetUp();
        // Without a context nothing below is created; TearDown tests the same pointer and then
        // skips the matching cleanup.
        if (m_Context == nullptr)
            return;
        glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
        // New storage replaces what the renderbuffer had, so the viewport and the screen size are
        // set to the same dimensions right after.
        glRenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* GL_RGBA8_OES */, kWidth, kHeight);
        glViewport(0, 0, kWidth, kHeight);
        CreateScreenManager();
        SetNativeScreenSize(kWidth, kHeight);
        m_Builtins.reset(new BuiltinResourceInstaller);
        // The shaders are installed before the manager is created and before anything is drawn; a
        // missing one ends SetUp here.
        for (const char* name : {"Internal-GUITextureClip.shader", "Internal-GUITextureClipText.shader",
                                 "Internal-GUITexture.shader"})
            ASSERT_NE(m_Builtins->InstallShader(name), nullptr) << name;
        m_Manager = &IMGUIManager::Create();
        // Selections are drawn with the built-in white texture: into this test's context.
        BuiltinTextures::Create();
        BuiltinTextures::White()->UploadKeepingMips();
        // The test font's glyphs sample an opaque texture: each glyph is a solid quad.
        m_Font = MakeTestStaticFont();
        // Alpha8 has one byte per texel, so writing *p fills the whole texel.
        m_FontTexture = BuiltinTextures::CreateFromFunction(
            4, 4, kTexFormatAlpha8, [](Texture2D*, uint8_t* p, int, int, int, int) { *p = 255; }, 0);
        m_Font->GetTextureRef() = PPtr<Texture>(m_FontTexture);
        m_Style.m_Font = m_Font->GetInstanceID();
        m_Style.m_States[GUIStyle::kNormal].textColor = ColorRGBAf(1, 0, 0, 1);
        m_Content.text = UTF16String("aa");
        m_Device->LoadModelMatrix(Matrix4x4f::Identity());
    }
    void TearDown() override
    {
        if (m_Context != nullptr)
        {
            // The cached layouts are dropped before the font and its texture are destroyed. The
            // GL-backed objects go before the base's TearDown, while the context still exists.
            TextMeshLayout::PurgeAll();
            IMGUIManager::Destroy();
            DestroyObjectNow(m_Font);
            DestroyObjectNow(m_FontTexture);
            IMGUI::CleanupClipTexture();
            m_Builtins.reset();
            ShutdownShaderAssets();
            DestroyScreenManager();
        }
        GlesTargetTest::TearDown();
    }

    // Runs the code as one behaviour's repaint call, on a black target.
    template <class Code>
    void Repaint(Code code, Vector2f mouse = Vector2f(-100, -100))
    {
        // Each frame starts from opaque black, which is what lets LitBox and IsBlack treat a pixel
        // with any colour as drawn.
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        IMGUIState& state = *IMGUIState::Get();
        NativeEvent event;
        event.type = kNativeEventRepaintPass;
        // The default pointer of (-100, -100) lies off the 96 by 64 target, so a test that passes
        // no position has nothing under the mouse.
        event.mousePosition[0] = mouse.x;
        event.mousePosition[1] = mouse.y;
        // The master event is set first because the clip stack works on currentEvent. The
        // behaviour opens inside the clip stack's frame, so the two are closed in reverse order.
        state.SetMasterEvent(event);
        state.clipStack.BeginOnGUI(*state.currentEvent);
        state.BeginBehaviour(m_IDs);
        code(state);
        state.EndBehaviour();
        state.clipStack.EndOnGUI(*state.currentEvent);
        m_Pixels = ReadTarget(kWidth, kHeight);
    }
    Pixel At(int x, int y) const // GUI coordinates, y from the top
    {
        // The read-back has its bottom row first while GUI rows count from the top: y = 0 is row
        // 63, and the pixel starts at byte (63 x 96 + x) x 4. There is no range check, so x and y
        // must lie on the target.
        const uint8_t* p = &m_Pixels[(size_t(kHeight - 1 - y) * kWidth + x) * 4];
        return Pixel{p[0], p[1], p[2], p[3]};
    }
    // The box of pixels whose colour is not black: x0, y0, x1, y1 (exclusive).
    Rectf LitBox() const
    {
        // The box starts inside out, so the first lit pixel sets all four edges. Any lit pixel
        // makes x1 at least 1, which is why x1 == 0 can stand for an empty frame below.
        int x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const Pixel p = At(x, y);
                // Alpha is left out of the test because the clear already sets it to 255.
                if (p.r + p.g + p.b == 0)
                    continue;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
        return x1 == 0 ? Rectf(0, 0, 0, 0) : Rectf(float(x0), float(y0), float(x1 - x0), float(y1 - y0));
    }
    // The rows the test font's glyphs cover, relative to the text origin.
    void GlyphRows(float& top, float& bottom)
    {
        // The rows come from a real layout of a single 'a' and not from constants, so the pixel
        // expectations follow the font's own glyph quad. The code below reads four vertices, the
        // corners of that quad.
        TextMeshLayout* layout = TextMeshLayout::Get(UTF16String("a"), m_Font, 0, 0, 0, 16, 1, false, true,
                                                     ColorRGBA32(255, 255, 255, 255), 0, 0);
        dynamic_array<Vector3f> v(layout->GetMesh()->GetVertexCount(), Vector3f(0, 0, 0), kMemGeometryTemp);
        layout->GetMesh()->CopyVertices(v.data());
        // The minimum and maximum over all four corners make the result independent of the order
        // in which the quad's vertices are stored.
        top = std::min(std::min(v[0].y, v[1].y), std::min(v[2].y, v[3].y));
        bottom = std::max(std::max(v[0].y, v[1].y), std::max(v[2].y, v[3].y));
    }
    static void ExpectColor(const Pixel& p, int r, int g, int b, const char* what)
    {
        // One step of tolerance per channel allows for rounding in the blend.
        EXPECT_NEAR(p.r, r, 1) << what;
        EXPECT_NEAR(p.g, g, 1) << what;
        EXPECT_NEAR(p.b, b, 1) << what;
    }
    void ExpectBox(const Rectf& box, float x0, float y0, float x1, float y1, const char* what)
    {
        // Edges are compared exactly, and as edges rather than sizes, so a failure tells which
        // side is off.
        EXPECT_EQ(box.x, x0) << what;
        EXPECT_EQ(box.y, y0) << what;
        EXPECT_EQ(box.x + box.width, x1) << what;
        EXPECT_EQ(box.y + box.height, y1) << what;
    }

    std::unique_ptr<BuiltinResourceInstaller> m_Builtins;
    IMGUIManager* m_Manager = nullptr;
    Font* m_Font = nullptr;
    Texture2D* m_FontTexture = nullptr;
    GUIStyle m_Style;
    GUIContent m_Content;
    BehaviourGUIState m_IDs;
    std::vector<uint8_t> m_Pixels;
};
} // namespace

TEST_F(GUIStylePixelTest, TextSitsInThePaddedRectangleAndIsCutByItsClip)
{
    m_Style.m_Padding = RectOffset{4, 4, 2, 2};
    float top = 0, bottom = 0;
    GlyphRows(top, bottom);
    Repaint([&](IMGUIState& s) { IMGUI::DoLabel(s, Rectf(10, 10, 60, 30), m_Content, m_Style); });
    // Two glyphs of 6 from the padded corner (14, 12).
    ExpectBox(LitBox(), 14, 12 + top, 26, 12 + bottom, "label");
    ExpectColor(At(15, int(12 + top)), 255, 0, 0, "text colour");

    // A clip whose right edge cuts the second glyph.
    Repaint(
        [&](IMGUIState& s)
        {
            // The second glyph covers 20 to 26; the clip ends at 23, so its right half is lost and
            // the first glyph is untouched.
            s.clipStack.Push(*s.currentEvent, Rectf(0, 0, 23, 64), Vector2f(0, 0), Vector2f(0, 0), false);
            IMGUI::DoLabel(s, Rectf(10, 10, 60, 30), m_Content, m_Style);
            s.clipStack.Pop(*s.currentEvent);
        });
    ExpectBox(LitBox(), 14, 12 + top, 23, 12 + bottom, "clipped");
}

// Text wholly inside its clip is drawn without the clip texture: with one
// that hides everything, such a label still shows and one cut by the clip does not.
TEST_F(GUIStylePixelTest, OnlyTextOverTheClipsEdgeReadsTheClipTexture)
{
    const HiddenClipTexture hidden;
    float top = 0, bottom = 0;
    GlyphRows(top, bottom);
    // The text covers 10 to 22. A clip of 64 holds it all; one of 16 cuts it, and the part from 10
    // to 16 would show if the clip texture were not sampled.
    for (float clipRight : {64.0f, 16.0f})
    {
        Repaint(
            [&](IMGUIState& s)
            {
                s.clipStack.Push(*s.currentEvent, Rectf(0, 0, clipRight, 64), Vector2f(0, 0), Vector2f(0, 0), false);
                IMGUI::DoLabel(s, Rectf(10, 10, 40, 30), m_Content, m_Style);
                s.clipStack.Pop(*s.currentEvent);
            });
        if (clipRight > 40)
            ExpectBox(LitBox(), 10, 10 + top, 22, 10 + bottom, "inside");
        else
            ExpectBox(LitBox(), 0, 0, 0, 0, "over the edge");
    }
}

TEST_F(GUIStylePixelTest, StatesWithoutBackgroundsFallBackToNormalTextColourIncluded)
{
    // Each state gets a colour in a channel of its own and no background, so drawing with the
    // wrong state would show as green or blue where red is expected.
    m_Style.m_States[GUIStyle::kHover].textColor = ColorRGBAf(0, 1, 0, 1);
    m_Style.m_States[GUIStyle::kOnNormal].textColor = ColorRGBAf(0, 0, 1, 1);
    float top = 0, bottom = 0;
    GlyphRows(top, bottom);
    // One row below the glyph's top edge, together with x = 1, lies well inside the first glyph.
    const int row = int(top) + 1;
    struct Case
    {
        bool hover, on;
        const char* what;
    };
    for (const Case& c : {Case{true, false, "hovered"}, Case{false, true, "on"}, Case{true, true, "on, hovered"}})
    {
        Repaint([&](IMGUIState& s) { m_Style.Draw(s, Rectf(0, 0, 60, 20), m_Content, c.hover, false, c.on, false); },
                Vector2f(2, 2));
        ExpectColor(At(1, row), 255, 0, 0, c.what);
    }
}

TEST_F(GUIStylePixelTest, DisabledDrawsAtHalfAlpha)
{
    float top = 0, bottom = 0;
    GlyphRows(top, bottom);
    // The alpha is 0.8 x 0.5 = 0.4, or 102 of 255. White over black then reads 102, and green,
    // halved by the content colour to 128, reads 51.
    m_Style.m_States[GUIStyle::kNormal].textColor = ColorRGBAf(1, 1, 1, 0.8f);
    Repaint(
        [&](IMGUIState& s)
        {
            s.enabled = 0;
            s.contentColor = ColorRGBAf(1, 0.5f, 1, 1);
            m_Style.Draw(s, Rectf(0, 0, 60, 20), m_Content, false, false, false, false);
        });
    // Colour: text colour x content colour, alpha halved; blended over black.
    const float alpha = std::floor(0.8f * 0.5f * 255 + 0.5f) / 255.0f;
    // The colour is rounded to a byte before the blend and the blended value is rounded again, so
    // the expected value goes through the same two steps.
    const int byte = int(std::floor(1.0f * 255 + 0.5f) * alpha + 0.5f);
    const int halfByte = int(std::floor(0.5f * 255 + 0.5f) * alpha + 0.5f);
    ExpectColor(At(1, int(top) + 1), byte, halfByte, byte, "disabled");
}

TEST_F(GUIStylePixelTest, TextClippingCutsToThePaddedAreaMovedByTheOffsets)
{
    // The padded area runs from 10 + 2 = 12 to 40 - 2 = 38, while the text would reach 72 without
    // clipping.
    m_Content.text = UTF16String("aaaaaaaaaa"); // 60 wide
    m_Style.m_Padding = RectOffset{2, 2, 0, 0};
    m_Style.m_TextClipping = 1;
    float top = 0, bottom = 0;
    GlyphRows(top, bottom);
    Repaint([&](IMGUIState& s) { m_Style.Draw(s, Rectf(10, 10, 30, 20), m_Content, false, false, false, false); });
    ExpectBox(LitBox(), 12, 10 + top, 38, 10 + bottom, "clipped to the padded area");

    // An offset of 5 moves the visible span from 12..38 to 17..43; its width stays 26.
    m_Style.clipOffset = Vector2f(5, 0);
    Repaint([&](IMGUIState& s) { m_Style.Draw(s, Rectf(10, 10, 30, 20), m_Content, false, false, false, false); });
    ExpectBox(LitBox(), 17, 10 + top, 43, 10 + bottom, "moved by the clip offset");

    // An area wholly outside the visible clip draws nothing.
    Repaint(
        [&](IMGUIState& s)
        {
            s.clipStack.Push(*s.currentEvent, Rectf(60, 0, 30, 64), Vector2f(0, 0), Vector2f(0, 0), false);
            // Coordinates inside a pushed clip count from its corner, so -50 is 10 on the target.
            // Padding and clip offset put the area at 17 to 43, on the target but left of the
            // clip's edge at 60, so it is the clip that hides it.
            m_Style.Draw(s, Rectf(-50, 10, 30, 20), m_Content, false, false, false, false);
            s.clipStack.Pop(*s.currentEvent);
        });
    EXPECT_EQ(LitBox().width, 0.0f);
}

TEST_F(GUIStylePixelTest, ControlsWhollyAboveTheClipAreCulled)
{
    float top = 0, bottom = 0;
    GlyphRows(top, bottom);
    m_Style.m_States[GUIStyle::kNormal].textColor = ColorRGBAf(1, 1, 1, 1);
    // Partly above: drawn (and cut); wholly above: skipped before anything is laid out.
    Repaint(
        [&](IMGUIState& s)
        {
            s.clipStack.Push(*s.currentEvent, Rectf(0, 20, 96, 44), Vector2f(0, 0), Vector2f(0, 0), false);
            // Relative to the clip the control spans -5 to 5, that is rows 15 to 25 of the target,
            // with the clip starting at 20.
            m_Style.Draw(s, Rectf(0, -5, 60, 10), m_Content, false, false, false, false);
            s.clipStack.Pop(*s.currentEvent);
        });
    EXPECT_GT(LitBox().width, 0.0f);
    // Counted after the first frame, so that frame's layouts are already included.
    const size_t layoutsBefore = TextMeshLayout::GetCacheSize();
    // A new string would need a new layout, so an unchanged cache size shows that the control was
    // skipped before its text was measured.
    m_Content.text = UTF16String("never laid out");
    Repaint(
        [&](IMGUIState& s)
        {
            s.clipStack.Push(*s.currentEvent, Rectf(0, 20, 96, 44), Vector2f(0, 0), Vector2f(0, 0), false);
            // This control spans -30 to -20 in the clip, which is rows -10 to 0, off the target as
            // well. The black frame alone would not prove culling; the cache size does.
            m_Style.Draw(s, Rectf(0, -30, 60, 10), m_Content, false, false, false, false);
            s.clipStack.Pop(*s.currentEvent);
        });
    EXPECT_EQ(LitBox().width, 0.0f);
    EXPECT_EQ(TextMeshLayout::GetCacheSize(), layoutsBefore);
}

TEST_F(GUIStylePixelTest, LabelTooltipIsTakenOnlyOnTheRepaint)
{
    m_Content.tooltip = UTF16String("tip");
    UTF16String seen;
    Repaint(
        [&](IMGUIState& s)
        {
            IMGUI::DoLabel(s, Rectf(0, 0, 40, 20), m_Content, m_Style);
            // A failed ASSERT leaves just this lambda. The string then stays empty and the
            // comparison after the frame fails as well.
            ASSERT_NE(s.mouseTooltip, nullptr);
            seen = *s.mouseTooltip;
        },
        Vector2f(5, 5));
    EXPECT_EQ(seen, UTF16String("tip"));
    // The press is sent by hand because Repaint sends nothing but repaints; the begin and end
    // calls follow the same order.
    IMGUIState& state = *IMGUIState::Get();
    NativeEvent press;
    press.type = kNativeEventMouseDown;
    press.mousePosition[0] = press.mousePosition[1] = 5;
    state.SetMasterEvent(press);
    state.clipStack.BeginOnGUI(*state.currentEvent);
    state.BeginBehaviour(m_IDs);
    IMGUI::DoLabel(state, Rectf(0, 0, 40, 20), m_Content, m_Style);
    // The repaint before this did set a tooltip, so null also shows that the old one does not
    // linger into the next event.
    EXPECT_EQ(state.mouseTooltip, nullptr);
    EXPECT_EQ(state.currentEvent->type, kNativeEventMouseDown); // never consumes
    state.EndBehaviour();
    state.clipStack.EndOnGUI(*state.currentEvent);
}

namespace
{
// An opaque texture of the size: a two-texel red border round a green middle.
Texture2D* BorderedTexture(int width, int height)
{
    // A lambda without captures cannot see the parameters, so the size reaches it through statics,
    // set anew on every call. The caller destroys the returned texture.
    static int s_Width, s_Height;
    s_Width = width;
    s_Height = height;
    Texture2D* texture = BuiltinTextures::CreateFromFunction(
        width, height, kTexFormatRGBA32,
        [](Texture2D*, uint8_t* p, int x, int y, int, int)
        {
            // For a size of 8 the green middle is texels 2 to 5 in each direction.
            const bool border = x < 2 || y < 2 || x >= s_Width - 2 || y >= s_Height - 2;
            p[0] = border ? 255 : 0;
            p[1] = border ? 0 : 255;
            p[2] = 0;
            p[3] = 255;
        },
        0);
    // Nearest sampling keeps red and green from mixing where the texture is scaled; a mixed pixel
    // would pass neither IsRed nor IsGreen.
    texture->SetFilterMode(0);
    return texture;
}

// The gaps between the limits tolerate rounding but reject blends: an even mix of red and green,
// about 128 each, is neither.
bool IsRed(const Pixel& p) { return p.r > 200 && p.g < 50 && p.b < 50; }
bool IsGreen(const Pixel& p) { return p.g > 200 && p.r < 50 && p.b < 50; }
bool IsBlack(const Pixel& p) { return p.r + p.g + p.b == 0; }
} // namespace

TEST_F(GUIStylePixelTest, NineSliceBackgroundGrowsByTheOverflow)
{
    Texture2D* background = BorderedTexture(8, 8);
    m_Style.m_States[GUIStyle::kNormal].background = background->GetInstanceID();
    m_Style.m_Border = RectOffset{2, 2, 2, 2};
    m_Style.m_Overflow = RectOffset{1, 1, 1, 1};
    // The content is empty, so every lit pixel comes from the background.
    Repaint([&](IMGUIState& s) { m_Style.Draw(s, Rectf(20, 10, 30, 20), GUIContent(), false, false, false, false); });
    // Drawn over (19, 9) .. (51, 31): unscaled two-pixel borders, the middle stretched.
    EXPECT_TRUE(IsBlack(At(18, 8)));
    EXPECT_TRUE(IsRed(At(19, 9)));
    EXPECT_TRUE(IsRed(At(20, 10)));
    EXPECT_TRUE(IsGreen(At(35, 20)));
    EXPECT_TRUE(IsRed(At(50, 30)));
    EXPECT_TRUE(IsRed(At(49, 29)));
    // The right and bottom edges are exclusive: (50, 30) is the last red corner and (51, 31) is
    // already outside.
    EXPECT_TRUE(IsBlack(At(51, 31)));
    // This column tells a sliced border from a stretched one. Scaled with the texture, 22 rows
    // over 8 texels, the two-texel border would be 5.5 rows high and row 12 still red.
    EXPECT_TRUE(IsRed(At(35, 9)));
    EXPECT_TRUE(IsRed(At(35, 10)));
    EXPECT_TRUE(IsGreen(At(35, 12)));
    DestroyObjectNow(background);
}

TEST_F(GUIStylePixelTest, ImageBeforeTextShrinksToTheRoomAndTextFollowsOnePixelOn)
{
    m_Style.m_ImagePosition = kImageBeforeText;
    // A side of 40 must shrink: the scale is the smaller of 28 / 40 and 20 / 40, so it is drawn 20
    // wide. A side of 10 would fit larger but keeps its size.
    for (int side : {40, 10})
    {
        Texture2D* image = BorderedTexture(side, side);
        m_Content.image = image->GetInstanceID();
        Repaint([&](IMGUIState& s) { m_Style.Draw(s, Rectf(10, 10, 40, 20), m_Content, false, false, false, false); });
        // Room for the image: 40 - 12 wide, 20 high; scaled by at most 1.
        const int drawn = side == 40 ? 20 : 10;
        // Top aligned: the image centred on the taller of image and text (12).
        const int top = 10 + (std::max(drawn, 12) - drawn) / 2;
        // The two opposite corners pin down the drawn size. At half scale the two-texel border is
        // one pixel thick, still enough to turn both corner pixels red.
        EXPECT_TRUE(IsRed(At(10, top))) << side;
        EXPECT_TRUE(IsRed(At(10 + drawn - 1, top + drawn - 1))) << side;
        // The column right after the image must be empty; it is the one pixel gap before the text.
        EXPECT_TRUE(IsBlack(At(10 + drawn, top + drawn / 2))) << side;
        // The text starts one pixel after the image.
        int firstText = -1;
        // The scan goes column by column and stops at the first lit one. If no text was drawn
        // firstText stays -1 and the check fails.
        for (int x = 10 + drawn; x < kWidth && firstText < 0; ++x)
            for (int y = 10; y < 30; ++y)
                if (!IsBlack(At(x, y)))
                {
                    firstText = x;
                    break;
                }
        EXPECT_EQ(firstText, 10 + drawn + 1) << side;
        DestroyObjectNow(image);
    }
}

namespace
{
const float kLine = 12.0f; // the test font's line spacing
const int kAdvance = 6;

// Pixels lit exactly where the rectangles (GUI coordinates) cover pixel centres.
void ExpectLitExactly(const std::function<Pixel(int, int)>& at, const std::vector<Rectf>& rects, const char* what)
{
    // Every pixel of the target is compared, so stray drawing outside the rectangles counts as
    // wrong just as a gap inside them does.
    int wrong = 0;
    std::string picture;
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            bool expected = false;
            // Testing the centre decides fractional edges: a strip from 20.4 to 21.4 contains 20.5
            // and so claims row 20 alone.
            for (const Rectf& r : rects)
                expected = expected || r.Contains(x + 0.5f, y + 0.5f);
            const bool lit = !IsBlack(at(x, y));
            wrong += lit != expected;
            // In the printed map '#' is lit as expected, '+' lit but not expected, '-' expected
            // but dark and '.' dark as expected.
            picture += lit ? (expected ? '#' : '+') : (expected ? '-' : '.');
        }
        picture += '\n';
    }
    EXPECT_EQ(wrong, 0) << what << "\n" << picture;
}
} // namespace

TEST_F(GUIStylePixelTest, SelectionAndCursorShapes)
{
    // The lambda reads m_Pixels when it is called, so it sees the latest frame.
    auto at = [this](int x, int y) { return At(x, y); };
    const ColorRGBAf cursor(0, 1, 0, 1), selection(0, 0, 1, 1);
    const Rectf rect(10, 10, 80, 40);
    // The text set here stays in m_Content, so the later calls that draw without this helper still
    // use the last string.
    auto select = [&](const char* text, int first, int last, Rectf r = Rectf(10, 10, 80, 40))
    {
        m_Content.text = UTF16String(text);
        Repaint([&](IMGUIState& s) { m_Style.DrawSelectionOrCursor(s, r, m_Content, first, last, cursor, selection); });
    };
    // One line: one pixel wider than the distance between its ends.
    select("aaaa", 1, 3);
    // Index 1 is at 16 and index 3 at 28; with the extra pixel the strip covers 16 to 29.
    ExpectLitExactly(at, {Rectf(10 + kAdvance, 10, 2 * kAdvance + 1, kLine)}, "one line");
    // Three lines: the rest of the first, the full middle, the start of the last.
    select("aaaa\naaaa\naaaa", 1, 12);
    // The lines start at indices 0, 5 and 10, so 12 is two characters into the third. The first
    // two rectangles run to the right edge at 90 without the extra pixel, which just the last one
    // has.
    ExpectLitExactly(at,
                     {Rectf(16, 10, 90 - 16, kLine), Rectf(10, 10 + kLine, 80, kLine),
                      Rectf(10, 10 + 2 * kLine, 2 * kAdvance + 1, kLine)},
                     "three lines");
    // Ending at a line's start: two rectangles.
    select("aaaa\naaaa\naaaa", 1, 10);
    // Index 10 is where the third line starts. Nothing of that line is selected, and the extra
    // pixel is not drawn there either.
    ExpectLitExactly(at, {Rectf(16, 10, 90 - 16, kLine), Rectf(10, 10 + kLine, 80, kLine)}, "ends at a line start");

    // The cursor after the last character on the right edge moves one pixel left ...
    select("aaaa", 4, 4, Rectf(10, 10, 4 * kAdvance, 40));
    // With both ends equal a cursor is drawn instead of a selection. Its place would be 34, the
    // rectangle's exclusive right edge, so it is drawn at 33 to stay inside.
    ExpectLitExactly(at, {Rectf(10 + 4 * kAdvance - 1, 10, 1, kLine)}, "end cursor");
    // ... but not when drawn alone.
    Repaint([&](IMGUIState& s) { m_Style.DrawCursor(s, Rectf(10, 10, 4 * kAdvance, 40), m_Content, 4, cursor); });
    // DrawCursor does not adjust the position and draws at 34, just outside the rectangle.
    ExpectLitExactly(at, {Rectf(10 + 4 * kAdvance, 10, 1, kLine)}, "cursor alone");
    // Disabled: nothing.
    Repaint(
        [&](IMGUIState& s)
        {
            s.enabled = 0;
            m_Style.DrawSelectionOrCursor(s, rect, m_Content, 1, 3, cursor, selection);
        });
    ExpectLitExactly(at, {}, "disabled");
}

TEST_F(GUIStylePixelTest, UnderlineOverTwoLinesIsTwoThinStrips)
{
    auto at = [this](int x, int y) { return At(x, y); };
    m_Content.text = UTF16String("aaaa\naaaa");
    Repaint(
        [&](IMGUIState& s)
        {
            // The second line starts at index 5, so 7 is two characters into it and its strip
            // covers 10 to 23.
            m_Style.DrawTextUnderline(s, Rectf(10, 10, 80, 40), m_Content, 1, 7,
                                      m_Style.m_States[GUIStyle::kNormal]);
        });
    // Thickness max(1, 0.03 x 12) = 1, at 0.95 x 12 - 1 below each line's top.
    const float below = 0.95f * kLine - 1.0f;
    // The strips begin at 20.4 and 32.4 and light rows 20 and 32. Here the first line has the
    // extra pixel too and ends at 91, unlike a selection.
    ExpectLitExactly(at, {Rectf(16, 10 + below, 90 - 16 + 1, 1), Rectf(10, 10 + kLine + below, 2 * kAdvance + 1, 1)},
                     "underline");
    // The underline takes the text colour of the state passed in, which SetUp made red.
    EXPECT_TRUE(IsRed(At(20, int(10 + below))));
}

namespace
{
struct FrameSpec
{
    int id;
    Rectf rect;
    ColorRGBAf color;
};
} // namespace

TEST_F(GUIStylePixelTest, WindowFramesDrawBackToFrontInTheirDeclarationColours)
{
    Texture2D* white = BuiltinTextures::CreateFromFunction(
        4, 4, kTexFormatRGBA32, [](Texture2D*, uint8_t* p, int, int, int, int) { std::fill(p, p + 4, 255); }, 0);
    int runs = 0;
    // The frames are tinted by the colour set at each declaration, but that tint must not leak
    // into the window's contents.
    TestWindowFunction function([&](IMGUIState& inner, int) {
        ++runs;
        EXPECT_EQ(inner.color.g, 1.0f); // white inside
    });
    GUIStyle* frame = nullptr;
    MonoObject* frameStyle = function.NewStyle(frame);
    ASSERT_NE(frame, nullptr);
    // The background is set through the native pointer while the declarations pass frameStyle, the
    // managed object of the same style. Without it the frames would have nothing to show.
    frame->m_States[GUIStyle::kNormal].background = white->GetInstanceID();
    // The windows overlap from (25, 15) to (45, 35). The probes are (30, 20) in the overlap, (6,
    // 6) in window 1 alone and (60, 40) in window 2 alone.
    const FrameSpec windows[] = {{1, Rectf(5, 5, 40, 30), ColorRGBAf(1, 0, 0, 1)},
                                 {2, Rectf(25, 15, 40, 30), ColorRGBAf(0, 1, 0, 1)}};
    std::vector<std::string> log;
    // Both windows are declared in the same order on every call, so a change in which one covers
    // the other comes from the clicks.
    NativeGUICallee declarer(log, "b", true,
                             [&](IMGUIState& s, NativeGUICallee&)
                             {
                                 for (const FrameSpec& w : windows)
                                 {
                                     // The colour has to be set before each DoWindow, which takes
                                     // the frame's tint from the state at that moment.
                                     s.color = w.color;
                                     GUIWindows::DoWindow(s, w.id, w.rect, function.Declaration(frameStyle),
                                                          GUIContent(), false, false);
                                 }
                             });
    m_Manager->AddGUIBehaviour(declarer.node);
    // Unlike Repaint this goes through the manager's DispatchEvent, which runs the registered
    // behaviour and handles the windows.
    auto pass = [&](int type, float x, float y)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        NativeEvent event;
        event.type = type;
        event.mousePosition[0] = x;
        event.mousePosition[1] = y;
        m_Manager->DispatchEvent(event, type != kNativeEventRepaintPass);
        m_Pixels = ReadTarget(kWidth, kHeight);
    };
    // The press hits window 1 alone. The pixels read after it are replaced by those of the
    // repaint, which is the frame being checked.
    pass(kNativeEventMouseDown, 10, 10); // window 1 to the front
    pass(kNativeEventRepaintPass, 0, 0);
    EXPECT_TRUE(IsRed(At(30, 20))) << "the front window over the overlap";
    EXPECT_TRUE(IsGreen(At(60, 40)));
    EXPECT_TRUE(IsRed(At(6, 6)));
    // This press hits window 2 alone and reverses the order: the overlap turns green while (6, 6),
    // which window 2 does not reach, stays red.
    pass(kNativeEventMouseDown, 60, 40); // window 2 to the front
    pass(kNativeEventRepaintPass, 0, 0);
    EXPECT_TRUE(IsGreen(At(30, 20)));
    EXPECT_TRUE(IsRed(At(6, 6)));
    // The colour check sits inside the windows' function and would pass unnoticed if that function
    // never ran.
    EXPECT_GT(runs, 0) << "the windows' function ran";
    // The node leaves the manager's list while the declarer is still alive; the manager itself
    // lasts until TearDown.
    declarer.node.RemoveFromList();
    DestroyObjectNow(white);
}
