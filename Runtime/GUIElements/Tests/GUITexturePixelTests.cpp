// GUI textures and the shared textured quad on the real ES 2.0 device: where
// the pixels land, nine-slices that keep their corners, source rectangles,
// the GUI layer's order, masks, and the scale of a non-power-of-two image on
// a device without such textures.
#include <functional>
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/Tests/GlesTargetTestSupport.h"
#include "Runtime/GUIElements/GUILayer.h"
#include "Runtime/GUIElements/GUITexture.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Tests/BuiltinResourceTestSupport.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Colour of the texel in column x, row y; row 0 is drawn at the bottom, as v 0.
typedef std::function<ColorRGBA32(int x, int y)> TexelFunction;

// Draws into the base fixture's renderbuffer and reads the pixels back. Tests that draw through an
// element or a camera use the 480 x 320 target; those that call the shared quad themselves resize
// it and load the GUI matrices first.
class GUITexturePixelTest : public GlesTargetTest
{
  protected:
    void SetUp() override
    {
        EnsureCameraEngineStarted();
        ShaderScript::InitGlobals();
        GlesTargetTest::SetUp();
        // Without a context nothing below is set up, and TearDown makes the same check before it
        // undoes anything.
        if (m_Context == nullptr)
            return;
        Resize(480, 320);
        m_Builtins.reset(new BuiltinResourceInstaller);
        // The GUI texture shader has to be installed before a test draws.
        ASSERT_NE(m_Builtins->InstallShader("Internal-GUITexture.shader"), nullptr);
        CameraManagerInstance().SetWindowRect(Rectf(0, 0, 480, 320));
    }
    void TearDown() override
    {
        if (m_Context != nullptr)
        {
            // Objects are kept by instance ID, so one that is already gone is looked up as null
            // and skipped. They go before the built-in resources and the shader assets, and the
            // base fixture's TearDown comes last.
            for (size_t i = m_Objects.size(); i-- > 0;)
                if (Object* o = FindObjectByInstanceID(m_Objects[i]))
                    DestroyObjectChecked(o, true);
            ApplyPendingGUIElementChanges();
            m_Builtins.reset();
            ShutdownShaderAssets();
        }
        GlesTargetTest::TearDown();
    }

    // Gives the attached renderbuffer new storage, whose contents are undefined until the clear.
    // Black matters: MismatchedRed counts red pixels over the whole target. The viewport must
    // follow the size.
    void Resize(int w, int h)
    {
        m_Width = w;
        m_Height = h;
        glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
        glRenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* GL_RGBA8_OES */, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        m_Device->SetViewportRect(0, 0, w, h);
    }

    Texture2D* MakeTexture(int w, int h, const TexelFunction& texel)
    {
        Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Objects.push_back(texture->GetInstanceID());
        // No mip chain is asked for here, so level 0 is the only one to fill.
        texture->AllocateImage(w, h, kTexFormatRGBA32, 0, 1, 0);
        std::vector<ColorRGBAf> colors;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                colors.push_back(ColorRGBAf(texel(x, y)));
        // The colours were gathered row by row, x fastest, the order in which SetPixels takes
        // them.
        texture->SetPixels(0, 0, w, h, int(colors.size()), colors.data(), 0, 0);
        texture->SetFilterMode(0);
        texture->Apply(false, false);
        return texture;
    }

    // Centred on the target with a scale of zero, so the element covers its inset moved by (240,
    // 160) on the 480 x 320 target; z sets the drawing order. The colour stays at its default.
    GUITexture* MakeElement(Texture* texture, float z, const Rectf& inset, int layer = 0)
    {
        GameObject* go = CreateGameObjectWithComponents("Element", "Transform", "GUITexture", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        go->SetLayerIndex(uint32_t(layer));
        Transform* t = go->QueryComponent<Transform>();
        t->SetLocalPosition(Vector3f(0.5f, 0.5f, z));
        t->SetLocalScale(Vector3f(0, 0, 1));
        GUITexture* element = static_cast<GUITexture*>(go->FindComponentOfExactClass(CLASS_GUITexture));
        element->SetPixelInset(inset);
        element->SetTexture(texture);
        return element;
    }

    // GL pixel (x from the left, y from the bottom).
    ColorRGBA32 At(int x, int y)
    {
        uint8_t rgba[4];
        // Reads the framebuffer that is bound now, so it sees whatever the last draw left.
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return ColorRGBA32(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    // Pixels (GL rows) whose red is above half, against the rectangle [x0, x1) x [y0, y1).
    int MismatchedRed(int x0, int y0, int x1, int y1)
    {
        // Counts both kinds of error: red outside the rectangle and its absence inside. An empty
        // rectangle turns the result into the number of red pixels. A red of exactly 128 is not
        // counted as red.
        const std::vector<uint8_t> rgba = ReadTarget(m_Width, m_Height);
        int wrong = 0;
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
                wrong += (rgba[(size_t(y) * m_Width + x) * 4] > 128) != (x >= x0 && x < x1 && y >= y0 && y < y1);
        return wrong;
    }
    // GUI coordinates: y from the top of the target.
    void LoadGUIMatrices()
    {
        // The rectangle starts at the target's height and has a negative height, which turns y
        // over: GUI y 0 is the top edge, GL row m_Height - 1. The height is read here, so call
        // this after Resize.
        m_Device->LoadProjectionMatrix(MakeOrthoMatrixForRect(Rectf(0, float(m_Height), float(m_Width), -float(m_Height))));
        m_Device->LoadViewMatrix(Matrix4x4f::Identity());
        m_Device->LoadModelMatrix(Matrix4x4f::Identity());
    }

    std::unique_ptr<BuiltinResourceInstaller> m_Builtins;
    std::vector<int> m_Objects;
    int m_Width = 0, m_Height = 0;
};

const ColorRGBA32 kRed(255, 0, 0, 255);
const ColorRGBA32 kGreen(0, 255, 0, 255);
// The shader doubles the tint, and 2 * 128 / 255 is about 1.004: colours pass through to within
// one step, and an opaque texel stays opaque.
const ColorRGBA32 kGrey(128, 128, 128, 128);
} // namespace

TEST_F(GUITexturePixelTest, TheLayerDrawsElementsBackToFront)
{
    Texture2D* red = MakeTexture(4, 4, [](int, int) { return kRed; });
    Texture2D* green = MakeTexture(4, 4, [](int, int) { return kGreen; });
    GameObject* go = CreateGameObjectWithComponents("GUI Camera", "Transform", "Camera", "GUILayer", nullptr);
    m_Objects.push_back(go->GetInstanceID());
    GUILayer* layer = static_cast<GUILayer*>(go->FindComponentOfExactClass(CLASS_GUILayer));
    Camera* camera = static_cast<Camera*>(go->FindComponentOfExactClass(CLASS_Camera));

    // Listed first but in front: z decides.
    MakeElement(green, 1.0f, Rectf(0, 0, 64, 64));
    // Red covers (208, 128) to (272, 192), green (240, 160) to (304, 224); they share 32 x 32
    // pixels.
    MakeElement(red, 0.0f, Rectf(-32, -32, 64, 64));
    GUITexture* masked = MakeElement(green, 5.0f, Rectf(-100, -100, 20, 20), 9);
    GUITexture* ignoreRaycast = MakeElement(green, 6.0f, Rectf(100, 100, 20, 20), 2);
    camera->SetCullingMask(~(1u << 9));
    // Nothing applies the pending elements beforehand: the render has to register them itself.
    GUILayer::RenderElements(*layer);
    // 4096 red pixels less the 1024 under green leave 3072.
    EXPECT_EQ(MismatchedRed(0, 0, 0, 0), 64 * 64 - 32 * 32) << "red shows where green does not cover it";
    EXPECT_EQ(At(250, 170).g, 255) << "z 1 drawn over z 0";
    EXPECT_EQ(At(250, 140).r, 255);
    // The masked element would start exactly at this pixel: 240 - 100, 160 - 100.
    EXPECT_EQ(At(140, 60).g, 0) << "layer outside the mask is not drawn";
    EXPECT_EQ(At(350, 270).g, 255) << "layer 2 is drawn";
    EXPECT_EQ(GUILayer::HitTest(*layer, Vector3f(350, 270, 0)), nullptr) << "but never hit";
    (void)masked;
    (void)ignoreRaycast;
}

TEST_F(GUITexturePixelTest, ElementsCoverTheirInsetAtTheDefaultColour)
{
    // Red 200 is above the threshold of MismatchedRed yet below 255, so a tint that brightened the
    // texture would show instead of being clamped.
    Texture2D* red = MakeTexture(4, 4, [](int, int) { return ColorRGBA32(200, 0, 0, 255); });
    GUITexture* element = MakeElement(red, 0.0f, Rectf(-32, -32, 64, 64));
    // Drawn directly, without a layer or a camera; the rectangle passed in is what the normalised
    // position refers to.
    element->Draw(Rectf(0, 0, 480, 320));
    EXPECT_EQ(MismatchedRed(208, 128, 272, 192), 0);
    // Grey 128 doubled shows the texture as it is.
    EXPECT_NEAR(At(240, 160).r, 200, 1);
}

TEST_F(GUITexturePixelTest, NineSlicesKeepTheirCorners)
{
    // 100 x 50 differs from the texture's 32 x 32 by another factor in each direction, so a
    // stretched corner shows. Without borders the first band would end at column 25 instead of 8.
    Resize(100, 50);
    LoadGUIMatrices();
    // Red encodes the texture's column band, green its row band.
    auto band = [](int v) { return uint8_t(v < 8 ? 255 : v < 24 ? 128 : 0); };
    Texture2D* texture = MakeTexture(32, 32, [&](int x, int y) { return ColorRGBA32(band(x), band(y), 0, 255); });
    DrawGUITextureWithBorders(Rectf(0, 0, 100, 50), texture, 8, 8, 8, 8, kGrey, nullptr);
    int wrong = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
        {
            const ColorRGBA32 c = At(x, y);
            // The right border starts at 100 - 8 = 92 and the top one at 50 - 8 = 42; in the
            // texture both start at 32 - 8 = 24.
            const uint8_t column = x < 8 ? 255 : x < 92 ? 128 : 0;
            const uint8_t row = y < 8 ? 255 : y < 42 ? 128 : 0; // GL rows: v 0 at the bottom
            // One step of tolerance, since the doubled grey multiplies 128 by slightly more than
            // 1.
            wrong += std::abs(c.r - column) > 1 || std::abs(c.g - row) > 1;
        }
    EXPECT_EQ(wrong, 0) << "8 x 8 corners, an 84 x 34 middle";
}

TEST_F(GUITexturePixelTest, SourceRectanglesAndBorders)
{
    Resize(64, 32);
    LoadGUIMatrices();
    Texture2D* halves = MakeTexture(64, 4, [](int x, int) { return x < 32 ? kRed : kGreen; });
    // The source rectangle is x, y, width, height in UV: u from 0.5 to 1 is texels 32 to 63, all
    // green.
    DrawGUITexture(Rectf(0, 0, 64, 32), halves, Rectf(0.5f, 0, 0.5f, 1), 0, 0, 0, 0, kGrey, nullptr);
    EXPECT_EQ(MismatchedRed(0, 0, 0, 0), 0) << "the right half only";
    EXPECT_EQ(At(0, 16).g, 255);

    // A left border of 4 on 64 texels ends at u = 0.5 + 4 / 64.
    Texture2D* marked = MakeTexture(64, 4, [](int x, int) { return x < 36 ? kRed : kGreen; });
    // Texels 32 to 35 are red and fill the border's four columns one to one; the other 28 texels
    // spread over 56 columns, two each. Without the border the red would reach 4 * 60 / 32 = 7.5
    // columns. Columns 60 to 63 keep the green of the draw before.
    DrawGUITexture(Rectf(0, 0, 60, 32), marked, Rectf(0.5f, 0, 0.5f, 1), 4, 0, 0, 0, kGrey, nullptr);
    EXPECT_EQ(MismatchedRed(0, 0, 4, 32), 0);

    // The capture must exist before the call whose report it counts.
    ReportCapture capture;
    DrawGUITexture(Rectf(0, 0, 10, 10), nullptr, Rectf(0, 0, 1, 1), 0, 0, 0, 0, kGrey, nullptr);
    EXPECT_EQ(capture.Count("DrawGUITexture: texture is null"), 1);
}

TEST_F(GUITexturePixelTest, NonPowerOfTwoImagesScaleOnDevicesWithoutThem)
{
    // Set before the texture is made, because the size of its GPU copy depends on it.
    GetGfxDeviceCaps().npot = kNPOTNone;
    Texture2D* texture = MakeTexture(100, 60, [](int, int) { return kRed; });
    // Each side goes up to the next power of two: 100 to 128, 60 to 64.
    ASSERT_EQ(texture->GetGLWidth(), 128);
    ASSERT_EQ(texture->GetGLHeight(), 64);
    GUITexture* element = MakeElement(texture, 0.0f, Rectf(0, 0, 10, 10));
    // No draw has happened yet: giving the element its texture is enough to fill the sheet.
    ASSERT_NE(element->GetPropertySheet(), nullptr);
    const ShaderScript::TexEnvEntry* entry =
        element->GetPropertySheet()->FindTexEnvEntry(FastPropertyName::InternName("_MainTex"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->scaleOffset, nullptr);
    // The image fills 100 of 128 columns and 60 of 64 rows, so the scale is 0.78125 by 0.9375;
    // sampling up to 1 would run past the image.
    EXPECT_FLOAT_EQ(entry->scaleOffset->x, 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(entry->scaleOffset->y, 60.0f / 64.0f);
    EXPECT_EQ(GUITextureScale(*texture, 100, 60), Vector2f(100.0f / 128.0f, 60.0f / 64.0f));
}

TEST_F(GUITexturePixelTest, OnlyACameraWithAGUILayerDrawsTheElements)
{
    MakeElement(MakeTexture(4, 4, [](int, int) { return kRed; }), 0.0f, Rectf(-32, -32, 64, 64));
    GameObject* go = CreateGameObjectWithComponents("Plain Camera", "Transform", "Camera", nullptr);
    m_Objects.push_back(go->GetInstanceID());
    Camera* camera = go->QueryComponent<Camera>();
    // Each render clears to black, so a check sees its own frame and not the red of the one
    // before.
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    // Renderer changes are flushed first, then all screen cameras render as in a frame.
    const auto render = [&] {
        FlushRendererUpdates();
        CameraManagerInstance().RenderScreenCameras();
    };
    render();
    EXPECT_EQ(MismatchedRed(0, 0, 0, 0), 0) << "no layer: nothing drawn";

    // The layer joins a camera that has already rendered, and the next render has to take notice
    // of it.
    GUILayer* layer = static_cast<GUILayer*>(AddComponentByName(*go, "GUILayer", nullptr));
    ASSERT_NE(layer, nullptr);
    render();
    EXPECT_EQ(MismatchedRed(208, 128, 272, 192), 0) << "with the layer";
    layer->SetEnabled(false);
    render();
    EXPECT_EQ(MismatchedRed(0, 0, 0, 0), 0) << "a disabled layer draws nothing";
}

// The element's shader doubles its tint, so from a tint alpha of 128 an
// opaque texture's fragments are opaque: the element then draws unblended;
// below that, or from a texture with a translucent texel, it blends. Either
// way the pixels are those of the blended draw, which a texture with the
// same first level but translucent mip levels still gets (drawn magnified,
// only its first level is sampled), over the same ground, for texel and
// tint values across the range.
TEST_F(GUITexturePixelTest, OpaqueTexturesKeepTheBlendedPixels)
{
    Resize(96, 96);
    // Blend states are compared by pointer: this works as long as the device hands out one object
    // for equal descriptions.
    const BlendStateObject* noBlend = m_Device->MakeBlendState(GfxBlendDesc());
    // 4 x 4 with its mip levels: the first from `texel`, the others `rest`.
    auto makeTexture = [&](const TexelFunction& texel, ColorRGBA32 rest) {
        Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Objects.push_back(texture->GetInstanceID());
        texture->AllocateImage(4, 4, kTexFormatRGBA32, kTextureCreateMipChain, 1, 0);
        std::vector<ColorRGBAf> first;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                first.push_back(ColorRGBAf(texel(x, y)));
        texture->SetPixels(0, 0, 4, 4, 16, first.data(), 0, 0);
        // Level 1 has side 2 and level 2 side 1; halving 1 gives 0 and ends the loop.
        for (int level = 1, side = 2; side >= 1; ++level, side /= 2)
        {
            const std::vector<ColorRGBAf> others(size_t(side) * side, ColorRGBAf(rest));
            texture->SetPixels(0, 0, side, side, side * side, others.data(), level, 0);
        }
        texture->SetFilterMode(1);
        texture->Apply(false, false);
        return texture;
    };
    // The element over the same ground: its pixels, and whether it blended.
    auto draw = [&](Texture2D* texture, ColorRGBA32 tint, bool& blended) {
        // A fixed ground that is neither black nor white, so a fragment that lets some of it
        // through changes the pixels.
        glClearColor(0.12f, 0.63f, 0.35f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Each draw makes a new element over (8, 8) to (88, 88), each texel 20 pixels wide.
        // Elements of earlier draws do not show, since only this one is drawn.
        GUITexture* element = MakeElement(texture, 0.0f, Rectf(-40, -40, 80, 80));
        element->SetColor(ColorRGBAf(tint));
        element->Draw(Rectf(0, 0, float(m_Width), float(m_Height)));
        // Read straight after the draw, while the state the element applied is still current.
        blended = m_Device->AppliedBlendState() != noBlend;
        return ReadTarget(m_Width, m_Height);
    };
    // The texture against one that reads and blends: the same first level,
    // its other levels translucent and of another colour.
    auto expectTheReadsPixels = [&](const TexelFunction& texel, ColorRGBA32 tint, bool unblended, bool uniform,
                                    const std::string& what) {
        // The lower levels take the first texel's colour, so a texture of one colour is uniform
        // over all its levels and opaque texels stay opaque throughout.
        Texture2D* texture = makeTexture(texel, texel(0, 0));
        Texture2D* reading = makeTexture(texel, ColorRGBA32(3, 250, 7, 100));
        ColorRGBA32 one;
        EXPECT_EQ(texture->HasUniformDeviceTexel(one), uniform) << what;
        // The alpha of 100 in its lower levels must keep the reference texture from counting as
        // uniform or opaque.
        ASSERT_FALSE(reading->HasUniformDeviceTexel(one) || reading->HasOpaqueDevicePixels()) << what;
        bool blended = false, readBlended = false;
        const std::vector<uint8_t> pixels = draw(texture, tint, blended), read = draw(reading, tint, readBlended);
        EXPECT_EQ(blended, !unblended) << what;
        EXPECT_TRUE(readBlended) << what;
        EXPECT_TRUE(pixels == read) << what;
    };

    const auto gradient = [](int x, int y) { return ColorRGBA32(uint8_t(60 * x), uint8_t(70 * y), 200, 255); };
    // A single texel at alpha 254 is the smallest departure from opaque, and it must be enough to
    // bring blending back.
    const auto oneTranslucent = [&](int x, int y) {
        return x == 2 && y == 1 ? ColorRGBA32(9, 9, 9, 254) : gradient(x, y);
    };
    struct Case
    {
        const char* what;
        TexelFunction texel;
        ColorRGBA32 tint;
        bool unblended, uniform;
    };
    // The limit lies between two tints: alpha 128 doubles to 256, which is clamped to opaque,
    // while 127 doubles to 254 and must blend.
    const Case cases[] = {
        {"opaque texels, the default grey", gradient, kGrey, true, false},
        {"opaque texels, a tint of alpha 128", gradient, ColorRGBA32(250, 40, 90, 128), true, false},
        {"opaque texels, a tint of alpha 127", gradient, ColorRGBA32(250, 40, 90, 127), false, false},
        {"opaque texels, an opaque tint", gradient, ColorRGBA32(255, 255, 255, 255), true, false},
        {"one texel less than opaque", oneTranslucent, kGrey, false, false},
    };
    for (const Case& c : cases)
        expectTheReadsPixels(c.texel, c.tint, c.unblended, c.uniform, c.what);

    int values = 0;
    // Eighteen colours, v = 0, 15 and so on to 255. Odd steps are opaque; even ones take v as
    // their alpha, from 0 to 240.
    for (int v = 0; v < 256; v += 15, ++values)
    {
        const ColorRGBA32 colour(uint8_t(v), uint8_t(255 - v), uint8_t((v * 7) % 256), uint8_t(values % 2 ? 255 : v));
        // The first two tints reach alpha 128 at every step. The third has alpha v | 1, which
        // passes 128 from v = 135 on, so among opaque colours it covers both outcomes: v = 105
        // blends, v = 135 does not.
        for (const ColorRGBA32 tint : {kGrey, ColorRGBA32(77, 200, 33, 180),
                                       ColorRGBA32(uint8_t(255 - v), uint8_t(v), 129, uint8_t(v | 1))})
            expectTheReadsPixels([&](int, int) { return colour; }, tint, colour.a == 255 && tint.a >= 128, true,
                                 "one colour " + std::to_string(v) + ", tint alpha " + std::to_string(tint.a));
    }
}
