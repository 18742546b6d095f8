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
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Tests/BuiltinResourceTestSupport.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
const int kWidth = 96;
const int kHeight = 64;

struct Pixel
{
    int r, g, b, a;
};

class GUIStylePixelTest : public GlesTargetTest
{
protected:
    void SetUp() override
    {
        EnsureCameraEngineStarted();
        ShaderScript::InitGlobals();
        GlesTargetTest::SetUp();
        if (m_Context == nullptr)
            return;
        glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
        glRenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* GL_RGBA8_OES */, kWidth, kHeight);
        glViewport(0, 0, kWidth, kHeight);
        CreateScreenManager();
        SetNativeScreenSize(kWidth, kHeight);
        m_Builtins.reset(new BuiltinResourceInstaller);
        for (const char* name : {"Internal-GUITextureClip.shader", "Internal-GUITextureClipText.shader",
                                 "Internal-GUITexture.shader"})
            ASSERT_NE(m_Builtins->InstallShader(name), nullptr) << name;
        m_Manager = &IMGUIManager::Create();
        // The test font's glyphs sample an opaque texture: each glyph is a solid quad.
        m_Font = MakeTestStaticFont();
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
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        IMGUIState& state = *IMGUIState::Get();
        NativeEvent event;
        event.type = kNativeEventRepaintPass;
        event.mousePosition[0] = mouse.x;
        event.mousePosition[1] = mouse.y;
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
        const uint8_t* p = &m_Pixels[(size_t(kHeight - 1 - y) * kWidth + x) * 4];
        return Pixel{p[0], p[1], p[2], p[3]};
    }
    // The box of pixels whose colour is not black: x0, y0, x1, y1 (exclusive).
    Rectf LitBox() const
    {
        int x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const Pixel p = At(x, y);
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
        TextMeshLayout* layout = TextMeshLayout::Get(UTF16String("a"), m_Font, 0, 0, 0, 16, 1, false, true,
                                                     ColorRGBA32(255, 255, 255, 255), 0, 0);
        dynamic_array<Vector3f> v(layout->GetMesh()->GetVertexCount(), Vector3f(0, 0, 0), kMemGeometryTemp);
        layout->GetMesh()->CopyVertices(v.data());
        top = std::min(std::min(v[0].y, v[1].y), std::min(v[2].y, v[3].y));
        bottom = std::max(std::max(v[0].y, v[1].y), std::max(v[2].y, v[3].y));
    }
    static void ExpectColor(const Pixel& p, int r, int g, int b, const char* what)
    {
        EXPECT_NEAR(p.r, r, 1) << what;
        EXPECT_NEAR(p.g, g, 1) << what;
        EXPECT_NEAR(p.b, b, 1) << what;
    }
    void ExpectBox(const Rectf& box, float x0, float y0, float x1, float y1, const char* what)
    {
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
            s.clipStack.Push(*s.currentEvent, Rectf(0, 0, 23, 64), Vector2f(0, 0), Vector2f(0, 0), false);
            IMGUI::DoLabel(s, Rectf(10, 10, 60, 30), m_Content, m_Style);
            s.clipStack.Pop(*s.currentEvent);
        });
    ExpectBox(LitBox(), 14, 12 + top, 23, 12 + bottom, "clipped");
}

TEST_F(GUIStylePixelTest, StatesWithoutBackgroundsFallBackToNormalTextColourIncluded)
{
    m_Style.m_States[GUIStyle::kHover].textColor = ColorRGBAf(0, 1, 0, 1);
    m_Style.m_States[GUIStyle::kOnNormal].textColor = ColorRGBAf(0, 0, 1, 1);
    float top = 0, bottom = 0;
    GlyphRows(top, bottom);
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
    const int byte = int(std::floor(1.0f * 255 + 0.5f) * alpha + 0.5f);
    const int halfByte = int(std::floor(0.5f * 255 + 0.5f) * alpha + 0.5f);
    ExpectColor(At(1, int(top) + 1), byte, halfByte, byte, "disabled");
}

TEST_F(GUIStylePixelTest, TextClippingCutsToThePaddedAreaMovedByTheOffsets)
{
    m_Content.text = UTF16String("aaaaaaaaaa"); // 60 wide
    m_Style.m_Padding = RectOffset{2, 2, 0, 0};
    m_Style.m_TextClipping = 1;
    float top = 0, bottom = 0;
    GlyphRows(top, bottom);
    Repaint([&](IMGUIState& s) { m_Style.Draw(s, Rectf(10, 10, 30, 20), m_Content, false, false, false, false); });
    ExpectBox(LitBox(), 12, 10 + top, 38, 10 + bottom, "clipped to the padded area");

    m_Style.clipOffset = Vector2f(5, 0);
    Repaint([&](IMGUIState& s) { m_Style.Draw(s, Rectf(10, 10, 30, 20), m_Content, false, false, false, false); });
    ExpectBox(LitBox(), 17, 10 + top, 43, 10 + bottom, "moved by the clip offset");

    // An area wholly outside the visible clip draws nothing.
    Repaint(
        [&](IMGUIState& s)
        {
            s.clipStack.Push(*s.currentEvent, Rectf(60, 0, 30, 64), Vector2f(0, 0), Vector2f(0, 0), false);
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
            m_Style.Draw(s, Rectf(0, -5, 60, 10), m_Content, false, false, false, false);
            s.clipStack.Pop(*s.currentEvent);
        });
    EXPECT_GT(LitBox().width, 0.0f);
    const size_t layoutsBefore = TextMeshLayout::GetCacheSize();
    m_Content.text = UTF16String("never laid out");
    Repaint(
        [&](IMGUIState& s)
        {
            s.clipStack.Push(*s.currentEvent, Rectf(0, 20, 96, 44), Vector2f(0, 0), Vector2f(0, 0), false);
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
            ASSERT_NE(s.mouseTooltip, nullptr);
            seen = *s.mouseTooltip;
        },
        Vector2f(5, 5));
    EXPECT_EQ(seen, UTF16String("tip"));
    IMGUIState& state = *IMGUIState::Get();
    NativeEvent press;
    press.type = kNativeEventMouseDown;
    press.mousePosition[0] = press.mousePosition[1] = 5;
    state.SetMasterEvent(press);
    state.clipStack.BeginOnGUI(*state.currentEvent);
    state.BeginBehaviour(m_IDs);
    IMGUI::DoLabel(state, Rectf(0, 0, 40, 20), m_Content, m_Style);
    EXPECT_EQ(state.mouseTooltip, nullptr);
    EXPECT_EQ(state.currentEvent->type, kNativeEventMouseDown); // never consumes
    state.EndBehaviour();
    state.clipStack.EndOnGUI(*state.currentEvent);
}
