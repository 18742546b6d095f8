// The clip stack on the real ES 2.0 device: a repaint loads a projection that
// puts clip space on the target's pixels (y downwards), and the GUI materials
// sample the clip texture so that a quad larger than its clip shows only
// inside the visible area.
#include <array>
#include <string>
#include "Platform/ScreenManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/Tests/GlesTargetTestSupport.h"
#include "Runtime/GUIElements/GUIClipArea.h"
#include "Runtime/GUIElements/GUITexture.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/Tests/HiddenClipTexture.h"
#include "Runtime/Input/NativeEvent.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Tests/BuiltinResourceTestSupport.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
const int kWidth = 64;
const int kHeight = 48;

class GUIClipPixelTest : public GlesTargetTest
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
        CreateScreenManager();
        SetNativeScreenSize(kWidth, kHeight);
        m_Builtins.reset(new BuiltinResourceInstaller);
        for (const char* name :
             {"Internal-GUITextureClip.shader", "Internal-GUITextureBlit.shader", "Internal-GUITexture.shader"})
            ASSERT_NE(m_Builtins->InstallShader(name), nullptr) << name;
        // The built-in white texture may belong to an earlier test's context.
        m_White = BuiltinTextures::CreateFromFunction(
            4, 4, kTexFormatRGBA32, [](Texture2D*, uint8_t* p, int, int, int, int) { std::fill(p, p + 4, 255); }, 0);
    }
    void TearDown() override
    {
        if (m_Context != nullptr)
        {
            IMGUI::CleanupClipTexture();
            DestroyObjectNow(m_White);
            m_Builtins.reset();
            ShutdownShaderAssets();
            DestroyScreenManager();
        }
        GlesTargetTest::TearDown();
    }

    // A quad of the texture (white by default) over the rectangle (clip space)
    // in the colour, through the material, its texture's first row at the bottom as the GUI draws it.
    void DrawQuad(Rarod::Material& material, const Rectf& r, const uint8_t color[4], Texture2D* texture = nullptr)
    {
        struct Vertex
        {
            float x, y, z;
            uint8_t c[4];
            float u, v;
        };
        material.SetTexture(FastPropertyName::InternName("_MainTex"), texture != nullptr ? texture : m_White);
        const ChannelBindings* bindings = material.SetPass(0);
        ASSERT_NE(bindings, nullptr);
        DynamicVBO& vbo = m_Device->SharedDynamicBuffer();
        void* vertices = nullptr;
        void* indices = nullptr;
        const uint32_t mask =
            (1u << kVertexChannelVertex) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
        ASSERT_TRUE(vbo.TakeChunk(mask, 4, 6, kChunkIndexedTriangles, &vertices, &indices));
        Vertex* v = static_cast<Vertex*>(vertices);
        const float xs[2] = {r.x, r.x + r.width}, ys[2] = {r.y, r.y + r.height};
        for (int i = 0; i < 4; ++i)
            v[i] =
                Vertex{xs[i & 1], ys[i >> 1], 0, {color[0], color[1], color[2], color[3]}, float(i & 1), float(1 - (i >> 1))};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::copy(quad, quad + 6, static_cast<uint16_t*>(indices));
        vbo.ReleaseChunk(4, 6);
        vbo.DrawChunk(*bindings);
    }

    // Which pixels (GUI coordinates, y from the top) are red.
    std::vector<bool> RedPixels()
    {
        const std::vector<uint8_t> rgba = ReadTarget(kWidth, kHeight);
        std::vector<bool> red(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                red[size_t(y) * kWidth + x] = rgba[(size_t(kHeight - 1 - y) * kWidth + x) * 4] > 128;
        return red;
    }

    // Every red pixel lies in the rectangle and every pixel of it is red.
    static void ExpectRedExactly(const std::vector<bool>& red, int x0, int y0, int x1, int y1, const char* what)
    {
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                wrong += red[size_t(y) * kWidth + x] != (x >= x0 && x < x1 && y >= y0 && y < y1);
        EXPECT_EQ(wrong, 0) << what << "\n" << Picture(red);
    }
    static std::string Picture(const std::vector<bool>& red)
    {
        std::string out;
        for (int y = 0; y < kHeight; ++y)
        {
            for (int x = 0; x < kWidth; ++x)
                out += red[size_t(y) * kWidth + x] ? '#' : '.';
            out += '\n';
        }
        return out;
    }

    // Draws as a repaint does: under the GUI matrix, inside the clip (an
    // empty one: the whole target).
    template <class Draw> void InClip(const Rectf& clip, const Matrix4x4f& matrix, Draw draw)
    {
        m_Device->LoadModelMatrix(Matrix4x4f::Identity());
        GUIClipStack stack;
        NativeEvent repaint;
        repaint.type = kNativeEventRepaintPass;
        stack.BeginOnGUI(repaint);
        stack.SetMatrix(repaint, matrix);
        if (clip.width > 0)
            stack.Push(repaint, clip, Vector2f(0, 0), Vector2f(0, 0), false);
        draw();
        if (clip.width > 0)
            stack.Pop(repaint);
        stack.EndOnGUI(repaint);
    }

    void ClearBlack()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The texture under the tint drawn inside a clip, through the clip
    // texture (0) and by the GUI's texture draw (1); `afterGUIDraw` runs
    // right after the second draw, before the clip is popped.
    template <class After = void (*)()>
    std::array<std::vector<uint8_t>, 2> DrawnBothWays(Rarod::Material& material, const Rectf& quad, ColorRGBA32 tint,
                                                      Texture2D* texture, After afterGUIDraw = [] {})
    {
        const uint8_t tintBytes[4] = {tint.r, tint.g, tint.b, tint.a};
        std::array<std::vector<uint8_t>, 2> pixels;
        for (int drawn = 0; drawn < 2; ++drawn)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
            glClearColor(0.1f, 0.3f, 0.5f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            InClip(Rectf(10, 6, 30, 20), Matrix4x4f::Identity(),
                   [&]
                   {
                       if (drawn == 0)
                           DrawQuad(material, quad, tintBytes, texture);
                       else
                       {
                           DrawGUITextureFullUV(quad, texture, tint, &material);
                           afterGUIDraw();
                       }
                   });
            pixels[drawn] = ReadTarget(kWidth, kHeight);
        }
        return pixels;
    }

    std::unique_ptr<BuiltinResourceInstaller> m_Builtins;
    Texture2D* m_White = nullptr;
};

const uint8_t kRed[4] = {255, 0, 0, 255};

// One texel of a 4 x 4 texture has g_TexelAlpha, the rest are opaque.
uint8_t g_TexelAlpha = 255;
int g_TexelFormat = kTexFormatRGBA32;
void PutTestTexel(Texture2D*, uint8_t* p, int x, int y, int, int)
{
    const uint8_t texel[4] = {200, 90, 30, uint8_t(x == 1 && y == 2 ? g_TexelAlpha : 255)};
    if (g_TexelFormat == kTexFormatARGB32)
        p[0] = texel[3], p[1] = texel[0], p[2] = texel[1], p[3] = texel[2];
    else if (g_TexelFormat == kTexFormatAlpha8)
        p[0] = texel[3];
    else
        std::copy(texel, texel + (g_TexelFormat == kTexFormatRGB24 ? 3 : 4), p);
}
} // namespace

TEST_F(GUIClipPixelTest, AQuadShowsOnlyInsideItsClip)
{
    for (bool blit : {false, true})
    {
        Rarod::Material* material = blit ? IMGUI::GetBlitMaterial() : IMGUI::GetBlendMaterial();
        ASSERT_NE(material, nullptr);
        ClearBlack();
        m_Device->LoadModelMatrix(Matrix4x4f::Identity());
        GUIClipStack stack;
        NativeEvent repaint;
        repaint.type = kNativeEventRepaintPass;
        stack.BeginOnGUI(repaint);
        stack.Push(repaint, Rectf(10, 6, 30, 20), Vector2f(0, 0), Vector2f(0, 0), false);
        // Clip space starts at the clip's corner; the quad spills over every edge.
        DrawQuad(*material, Rectf(-8, -4, 60, 40), kRed);
        ExpectRedExactly(RedPixels(), 10, 6, 40, 26, blit ? "blit" : "blend");

        // A scrolled child: its origin moves, the visible area stays cut.
        ClearBlack();
        stack.Push(repaint, Rectf(20, 4, 40, 40), Vector2f(-5, 0), Vector2f(0, 0), false);
        DrawQuad(*material, Rectf(5, 0, 4, 4), kRed);
        ExpectRedExactly(RedPixels(), 30, 10, 34, 14, "scrolled");
        stack.Pop(repaint);
        stack.Pop(repaint);
        stack.EndOnGUI(repaint);
    }
}

TEST_F(GUIClipPixelTest, TheGUIMatrixScalesWhatIsDrawn)
{
    Rarod::Material* material = IMGUI::GetBlendMaterial();
    ASSERT_NE(material, nullptr);
    ClearBlack();
    m_Device->LoadModelMatrix(Matrix4x4f::Identity());
    GUIClipStack stack;
    NativeEvent repaint;
    repaint.type = kNativeEventRepaintPass;
    stack.BeginOnGUI(repaint);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    stack.SetMatrix(repaint, scale);
    DrawQuad(*material, Rectf(3, 4, 5, 6), kRed);
    ExpectRedExactly(RedPixels(), 6, 8, 16, 20, "doubled");

    // A clip narrower than half a pixel shows nothing.
    ClearBlack();
    stack.SetMatrix(repaint, Matrix4x4f::Identity());
    stack.Push(repaint, Rectf(10, 10, 0.25f, 20), Vector2f(0, 0), Vector2f(0, 0), false);
    DrawQuad(*material, Rectf(-10, -10, 40, 40), kRed);
    ExpectRedExactly(RedPixels(), 0, 0, 0, 0, "nothing");
    stack.EndOnGUIAfterException();
}

TEST_F(GUIClipPixelTest, TheClipTextureIsOpaqueInsideItsBorder)
{
    IMGUI::InitializeClipTexture();
    Texture2D* texture = IMGUI::GetClipTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetImageWidth(), 16);
    EXPECT_EQ(texture->GetHideFlags(), 13u);
    const std::vector<uint8_t> rgba = Sample2D(TextureIdMap::QueryNativeTexture(texture->GetTextureID()), 16, 16);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            wrong += rgba[(size_t(y) * 16 + x) * 4 + 3] != ((x == 0 || y == 0 || x == 15 || y == 15) ? 0 : 255);
    EXPECT_EQ(wrong, 0);
    IMGUI::InitializeClipTexture();
    EXPECT_EQ(IMGUI::GetClipTexture(), texture) << "made once";

    // The visible area maps onto 1/16 .. 15/16.
    IMGUI::SetClipTextureMatrix(Rectf(10, 20, 100, 50));
    int index = -1;
    ASSERT_TRUE(FindBuiltinMatrixParam("_GUIClipTextureMatrix", index));
    const Matrix4x4f& m = m_Device->GetBuiltinParams().Matrix(index);
    const Vector4f low = m.MultiplyVector4(Vector4f(10, 20, 0, 1));
    const Vector4f high = m.MultiplyVector4(Vector4f(110, 70, 0, 1));
    EXPECT_FLOAT_EQ(low.x, 0.0625f);
    EXPECT_FLOAT_EQ(low.y, 0.0625f);
    EXPECT_FLOAT_EQ(high.x, 0.9375f);
    EXPECT_FLOAT_EQ(high.y, 0.9375f);
}

// A texture drawn wholly inside its clip leaves out the clip texture's read:
// the pixels are those the clipped draw gives, also where the GUI matrix
// turns and scales; one whose edge meets the clip's on pixel centres reads it.
TEST_F(GUIClipPixelTest, ADrawWhollyInsideItsClipGivesTheClippedDrawsPixels)
{
    struct Case
    {
        const char* what;
        Rectf clip; // empty: the whole target
        Matrix4x4f matrix;
        Rectf quad; // in the clip's space
        bool inside;
    };
    Matrix4x4f turned;
    turned.SetTRS(Vector3f(30, 2, 0), EulerToQuaternion(Vector3f(0, 0, 0.5f)), Vector3f(1, 1, 1));
    Matrix4x4f oneAndHalf;
    oneAndHalf.SetScale(Vector3f(1.5f, 1.5f, 1));
    Matrix4x4f threeQuarters;
    threeQuarters.SetScale(Vector3f(0.75f, 0.75f, 1));
    const Case cases[] = {
        {"the clip exactly", Rectf(10, 6, 30, 20), Matrix4x4f::Identity(), Rectf(0, 0, 30, 20), true},
        {"the whole target", Rectf(), Matrix4x4f::Identity(), Rectf(0, 0, float(kWidth), float(kHeight)), true},
        // Pixel centres on the clip's edges: the clip texture's border hides them.
        {"edges on pixel centres", Rectf(3, 3, 20, 20), oneAndHalf, Rectf(0, 0, 20, 20), false},
        {"a unit in from such edges", Rectf(3, 3, 20, 20), oneAndHalf, Rectf(1, 1, 18, 18), true},
        {"a smaller scale", Rectf(5, 7, 40, 30), threeQuarters, Rectf(3, 1, 30, 25), true},
        {"turned", Rectf(), turned, Rectf(4, 4, 12, 10), true},
        {"over the right edge", Rectf(10, 6, 30, 20), Matrix4x4f::Identity(), Rectf(20, 4, 11, 10), false},
        {"over the top edge", Rectf(10, 6, 30, 20), oneAndHalf, Rectf(2, -1, 10, 10), false},
    };
    const uint8_t color[4] = {255, 40, 0, 170};
    for (bool blit : {false, true})
        for (const Case& c : cases)
        {
            const std::string what = std::string(c.what) + (blit ? " (blit)" : " (blend)");
            Rarod::Material* material = blit ? IMGUI::GetBlitMaterial() : IMGUI::GetBlendMaterial();
            ASSERT_NE(material, nullptr);
            std::vector<uint8_t> pixels[2];
            for (int drawn = 0; drawn < 2; ++drawn)
            {
                glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
                glClearColor(0.1f, 0.3f, 0.5f, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                InClip(c.clip, c.matrix,
                       [&]
                       {
                           const Rectf snapped(SnapGUIPixel(c.quad.x), SnapGUIPixel(c.quad.y),
                                               SnapGUIPixel(c.quad.x + c.quad.width) - SnapGUIPixel(c.quad.x),
                                               SnapGUIPixel(c.quad.y + c.quad.height) - SnapGUIPixel(c.quad.y));
                           EXPECT_EQ(GUIRectInsideClipArea(snapped.x, snapped.y, snapped.x + snapped.width,
                                                           snapped.y + snapped.height),
                                     c.inside)
                               << what;
                           if (drawn == 0)
                               DrawQuad(*material, snapped, color); // always through the clip texture
                           else
                               DrawGUITextureFullUV(c.quad, m_White,
                                                    ColorRGBA32(color[0], color[1], color[2], color[3]), material);
                       });
                pixels[drawn] = ReadTarget(kWidth, kHeight);
            }
            int lit = 0, differ = 0;
            for (size_t i = 0; i < pixels[0].size(); i += 4)
            {
                lit += pixels[0][i] > 128;
                differ += !std::equal(&pixels[0][i], &pixels[0][i] + 4, &pixels[1][i]);
            }
            EXPECT_GT(lit, 0) << what;
            EXPECT_EQ(differ, 0) << what;
        }
}

// The shaders' own variant is what leaves the read out: with a clip texture
// that hides everything, a draw inside still shows and one over an edge does not.
TEST_F(GUIClipPixelTest, OnlyADrawOverTheClipsEdgeReadsTheClipTexture)
{
    const HiddenClipTexture hidden;
    for (bool blit : {false, true})
    {
        Rarod::Material* material = blit ? IMGUI::GetBlitMaterial() : IMGUI::GetBlendMaterial();
        ASSERT_NE(material, nullptr);
        for (bool inside : {true, false})
        {
            ClearBlack();
            InClip(Rectf(10, 6, 30, 20), Matrix4x4f::Identity(),
                   [&]
                   {
                       DrawGUITextureFullUV(inside ? Rectf(2, 2, 8, 8) : Rectf(25, 2, 8, 8), m_White,
                                            ColorRGBA32(255, 0, 0, 255), material);
                   });
            if (inside)
                ExpectRedExactly(RedPixels(), 12, 8, 20, 16, blit ? "inside (blit)" : "inside (blend)");
            else
                ExpectRedExactly(RedPixels(), 0, 0, 0, 0, blit ? "over the edge (blit)" : "over the edge (blend)");
        }
    }
}

// Blending by the source's alpha where every fragment's alpha is 1 gives the
// source itself: such a draw goes unblended, with the blended draw's pixels.
// A texel with less alpha, a tint with less, or a read of the clip texture
// keeps the blend.
TEST_F(GUIClipPixelTest, AnOpaqueTextureUnderAnOpaqueTintIsDrawnUnblended)
{
    struct Case
    {
        const char* what;
        int format;
        uint8_t alpha; // of one texel (formats with alpha)
        uint8_t tint;  // the tint's alpha
        Rectf quad;    // inside the clip or over its right edge
        bool unblended;
    };
    const Rectf inside(2, 2, 8, 8), overTheEdge(25, 2, 8, 8);
    const Case cases[] = {
        {"opaque texels", kTexFormatRGBA32, 255, 255, inside, true},
        {"opaque texels, ARGB", kTexFormatARGB32, 255, 255, inside, true},
        {"no alpha channel", kTexFormatRGB24, 255, 255, inside, true},
        {"one texel less than opaque", kTexFormatRGBA32, 254, 255, inside, false},
        {"one texel less than opaque, ARGB", kTexFormatARGB32, 254, 255, inside, false},
        {"an alpha texture", kTexFormatAlpha8, 255, 255, inside, false},
        {"a tint less than opaque", kTexFormatRGBA32, 255, 254, inside, false},
        {"over the clip's edge", kTexFormatRGBA32, 255, 255, overTheEdge, false},
    };
    Rarod::Material* material = IMGUI::GetBlendMaterial();
    ASSERT_NE(material, nullptr);
    const BlendStateObject* noBlend = m_Device->MakeBlendState(GfxBlendDesc());
    for (const Case& c : cases)
    {
        g_TexelAlpha = c.alpha;
        g_TexelFormat = c.format;
        Texture2D* texture = BuiltinTextures::CreateFromFunction(4, 4, c.format, &PutTestTexel, 0);
        ASSERT_NE(texture, nullptr) << c.what;
        // The first draw blends, through the clip texture.
        const auto pixels = DrawnBothWays(*material, c.quad, ColorRGBA32(255, 255, 255, c.tint), texture, [&] {
            EXPECT_EQ(m_Device->AppliedBlendState() == noBlend, c.unblended) << c.what;
        });
        EXPECT_EQ(texture->HasOpaqueDevicePixels(), c.format != kTexFormatAlpha8 && c.alpha == 255) << c.what;
        EXPECT_TRUE(pixels[0] == pixels[1]) << c.what;
        DestroyObjectNow(texture);
    }
}

// A texture drawn through a script's own material keeps that material's
// blend: its shader may make the alpha otherwise than from the texel and the
// tint (here a constant quarter), so only the GUI's own shaders, whose alpha
// is the texel's times the tint's, draw an opaque texture unblended: the clip
// material, and the GUI texture material (no material given), which doubles
// the tint.
TEST_F(GUIClipPixelTest, AScriptsMaterialKeepsItsBlend)
{
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    ASSERT_TRUE(shader->SetScriptText("Shader \"Quarter\" { SubShader { Pass { Blend SrcAlpha OneMinusSrcAlpha "
                                      "SetTexture [_MainTex] { constantColor (1,1,1,0.25) combine texture, constant } "
                                      "} } }"));
    Rarod::Material* quarter = Rarod::Material::CreateWithShader(shader, 0);
    g_TexelAlpha = 255;
    g_TexelFormat = kTexFormatRGBA32;
    Texture2D* texture = BuiltinTextures::CreateFromFunction(4, 4, kTexFormatRGBA32, &PutTestTexel, 0);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->HasOpaqueDevicePixels());
    const BlendStateObject* noBlend = m_Device->MakeBlendState(GfxBlendDesc());
    const struct
    {
        const char* what;
        Rarod::Material* material;
        ColorRGBA32 tint;
        bool unblended;
        int red; // of a pixel over the black ground: the texel's 200, or a quarter of it
    } cases[] = {
        {"a script's material", quarter, ColorRGBA32(255, 255, 255, 255), false, 50},
        {"the clip material", IMGUI::GetBlendMaterial(), ColorRGBA32(255, 255, 255, 255), true, 200},
        {"the GUI texture material, the default grey", nullptr, ColorRGBA32(128, 128, 128, 128), true, 200},
    };
    for (const auto& c : cases)
    {
        ClearBlack();
        InClip(Rectf(10, 6, 30, 20), Matrix4x4f::Identity(), [&] {
            DrawGUITextureFullUV(Rectf(2, 2, 8, 8), texture, c.tint, c.material); // at (12, 8) on the target
            EXPECT_EQ(m_Device->AppliedBlendState() == noBlend, c.unblended) << c.what;
        });
        const std::vector<uint8_t> rgba = ReadTarget(kWidth, kHeight);
        EXPECT_NEAR(rgba[(size_t(kHeight - 1 - 12) * kWidth + 16) * 4], c.red, 1) << c.what;
    }
    DestroyObjectNow(texture);
    DestroyObjectNow(quarter);
    DestroyObjectNow(shader);
}

namespace
{
// Every texel of a 4 x 4 texture is g_Uniform (as RGBA), but the texel at
// (g_OddX, 0) is g_Odd where g_OddX is within the texture.
ColorRGBA32 g_Uniform(0, 0, 0, 0), g_Odd(0, 0, 0, 0);
int g_OddX = -1;
void PutUniformTexel(Texture2D*, uint8_t* p, int x, int y, int, int)
{
    const ColorRGBA32 c = x == g_OddX && y == 0 ? g_Odd : g_Uniform;
    if (g_TexelFormat == kTexFormatARGB32)
        p[0] = c.a, p[1] = c.r, p[2] = c.g, p[3] = c.b;
    else if (g_TexelFormat == kTexFormatBGRA32)
        p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a;
    else
    {
        const uint8_t rgba[4] = {c.r, c.g, c.b, c.a};
        std::copy(rgba, rgba + (g_TexelFormat == kTexFormatRGB24 ? 3 : 4), p);
    }
}
} // namespace

// A texture whose every texel is one colour is drawn inside the clip from
// that colour with no texture read: its pixels are those of the texture
// read through the clip texture, for texel and tint values across the
// range, translucent ones blended. A texture with one texel apart, in a
// format not looked at, or changed by SetPixels and Apply is read as before.
TEST_F(GUIClipPixelTest, AOneColourTextureDrawsTheTexturesPixels)
{
    Rarod::Material* material = IMGUI::GetBlendMaterial();
    ASSERT_NE(material, nullptr);
    const Rectf quad(2, 2, 8, 8);
    // Draws the texture through the clip texture and wholly inside the clip,
    // and compares the two pictures.
    auto expectSamePixels = [&](Texture2D* texture, ColorRGBA32 tint, const std::string& what)
    {
        const auto pixels = DrawnBothWays(*material, quad, tint, texture);
        EXPECT_TRUE(pixels[0] == pixels[1]) << what;
    };

    g_TexelFormat = kTexFormatRGBA32;
    g_OddX = -1;
    int values = 0;
    for (int v = 0; v < 256; v += 15, ++values)
    {
        g_Uniform = ColorRGBA32(uint8_t(v), uint8_t(255 - v), uint8_t((v * 7) % 256), uint8_t(values % 2 ? 255 : v));
        Texture2D* texture = BuiltinTextures::CreateFromFunction(4, 4, kTexFormatRGBA32, &PutUniformTexel, 0);
        ASSERT_NE(texture, nullptr);
        ColorRGBA32 texel;
        EXPECT_TRUE(texture->HasUniformDeviceTexel(texel)) << v;
        EXPECT_EQ(texel, g_Uniform) << v;
        for (const ColorRGBA32 tint : {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(77, 200, 33, 180),
                                       ColorRGBA32(uint8_t(255 - v), uint8_t(v), 129, uint8_t(v | 1))})
            expectSamePixels(texture, tint, "texel value " + std::to_string(v));
        DestroyObjectNow(texture);
    }

    struct Case
    {
        const char* what;
        int format;
        int oddX; // the column of a texel apart, -1 for none
        int mipChain;
        bool uniform;
    };
    const Case cases[] = {
        {"RGBA", kTexFormatRGBA32, -1, 0, true},
        {"BGRA", kTexFormatBGRA32, -1, 0, true},
        {"ARGB", kTexFormatARGB32, -1, 0, true},
        {"with its mip levels", kTexFormatRGBA32, -1, 1, true},
        {"one texel apart", kTexFormatRGBA32, 3, 0, false},
        {"one texel apart, BGRA", kTexFormatBGRA32, 0, 0, false},
        {"no alpha channel", kTexFormatRGB24, -1, 0, false},
    };
    g_Uniform = ColorRGBA32(200, 90, 30, 160);
    g_Odd = ColorRGBA32(200, 90, 31, 160);
    for (const Case& c : cases)
    {
        g_TexelFormat = c.format;
        g_OddX = c.oddX;
        Texture2D* texture = BuiltinTextures::CreateFromFunction(4, 4, c.format, &PutUniformTexel, c.mipChain);
        ASSERT_NE(texture, nullptr) << c.what;
        ColorRGBA32 texel;
        EXPECT_EQ(texture->HasUniformDeviceTexel(texel), c.uniform) << c.what;
        if (c.uniform)
        {
            EXPECT_EQ(texel, g_Uniform) << c.what;
        }
        expectSamePixels(texture, ColorRGBA32(255, 255, 255, 255), c.what);
        DestroyObjectNow(texture);
    }

    // A script's SetPixels and Apply: one texel apart, then all alike again.
    g_TexelFormat = kTexFormatRGBA32;
    g_OddX = -1;
    Texture2D* texture = BuiltinTextures::CreateFromFunction(4, 4, kTexFormatRGBA32, &PutUniformTexel, 1);
    ASSERT_NE(texture, nullptr);
    const ColorRGBAf green(0, 1, 0, 1);
    texture->SetPixels(1, 2, 1, 1, 1, &green, 0, 0);
    texture->Apply(false, false);
    ColorRGBA32 texel;
    EXPECT_FALSE(texture->HasUniformDeviceTexel(texel)) << "after one texel was set";
    expectSamePixels(texture, ColorRGBA32(255, 255, 255, 255), "after one texel was set");
    std::vector<ColorRGBAf> allGreen(16, green);
    texture->SetPixels(0, 0, 4, 4, 16, allGreen.data(), 0, 0);
    texture->Apply(false, false);
    EXPECT_FALSE(texture->HasUniformDeviceTexel(texel)) << "its first level set, the next ones still the old colour";
    texture->Apply(true, true);
    EXPECT_TRUE(texture->HasUniformDeviceTexel(texel)) << "every level set, the CPU copy dropped";
    EXPECT_EQ(texel, ColorRGBA32(0, 255, 0, 255));
    expectSamePixels(texture, ColorRGBA32(90, 255, 12, 200), "set green");
    DestroyObjectNow(texture);
}

// The drawing from the uniform gives the texture read's pixels at every
// texel value under every tint value, for the clip material and for the GUI
// texture material, which doubles the tint: a step apart anywhere is a
// conversion or a precision the read does not take. Each opaque texel value
// is drawn under 86 tints whose channels start 86 apart (all 256 values), a
// pixel each, read through the texture and from the uniform.
TEST_F(GUIClipPixelTest, AOneColourTextureMatchesTheReadAtEveryValue)
{
    Shader* doubled = dynamic_cast<Shader*>(
        ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_Shader, "Internal-GUITexture.shader"));
    ASSERT_NE(doubled, nullptr);
    Rarod::Material* doubledMaterial = Rarod::Material::CreateWithShader(doubled, 0);
    constexpr int kTints = 86;
    g_TexelFormat = kTexFormatRGBA32;
    g_OddX = -1;
    for (Rarod::Material* material : {IMGUI::GetBlendMaterial(), doubledMaterial})
    {
        ASSERT_NE(material, nullptr);
        const std::string what = material == doubledMaterial ? "doubled" : "clip";
        int wrong = 0;
        std::string first;
        for (int v = 0; v < 256; ++v)
        {
            g_Uniform = ColorRGBA32(uint8_t(v), uint8_t(v), uint8_t(v), 255);
            Texture2D* texture = BuiltinTextures::CreateFromFunction(4, 4, kTexFormatRGBA32, &PutUniformTexel, 0);
            ASSERT_NE(texture, nullptr);
            ColorRGBA32 texel;
            ASSERT_TRUE(texture->HasUniformDeviceTexel(texel)) << v;
            std::array<std::vector<uint8_t>, 2> pixels;
            for (int drawn = 0; drawn < 2; ++drawn)
            {
                ClearBlack();
                InClip(Rectf(), Matrix4x4f::Identity(),
                       [&]
                       {
                           for (int c = 0; c < kTints; ++c)
                           {
                               const uint8_t tint[4] = {uint8_t(c), uint8_t(c + kTints),
                                                        uint8_t(std::min(c + 2 * kTints, 255)), 255};
                               const Rectf pixel(float(c % kWidth), float(c / kWidth), 1, 1);
                               if (drawn == 0)
                                   DrawQuad(*material, pixel, tint, texture);
                               else
                                   DrawGUITextureFullUV(pixel, texture, ColorRGBA32(tint[0], tint[1], tint[2], tint[3]),
                                                        material);
                           }
                       });
                pixels[drawn] = ReadTarget(kWidth, kHeight);
            }
            for (size_t i = 0; i < pixels[0].size(); ++i)
                if (pixels[0][i] != pixels[1][i] && wrong++ == 0)
                {
                    const int c = int((size_t(kHeight - 1 - i / 4 / kWidth) * kWidth + i / 4 % kWidth));
                    first = "texel value " + std::to_string(v) + ", tint value " +
                            std::to_string(c + int(i % 4) * kTints) + ": read " + std::to_string(pixels[0][i]) +
                            ", from the uniform " + std::to_string(pixels[1][i]);
                }
            DestroyObjectNow(texture);
        }
        EXPECT_EQ(wrong, 0) << what << ", first at " << first;
    }
    DestroyObjectNow(doubledMaterial);
}
