// Text drawn on the real ES 2.0 device and read back: the test font's quads
// over a texture of known texels land where its metrics put them, a DejaVu
// glyph shows FreeType's own coverage, and a camera draws a text mesh at its
// scaled place and again after a font texture rebuild.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>
#include <ft2build.h>
#include FT_FREETYPE_H
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/GlesPixelFixture.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/Filters/Tests/TextLayoutTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
const int kWidth = 128;
const int kHeight = 64;
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The test font's texture: 128 x 40, each texel's alpha telling its place.
uint8_t PatternAlpha(int x, int y)
{
    return uint8_t(40 + (x * 7 + y * 13) % 200);
}

class TextPixelTest : public GlesPixelFixture<>
{
  protected:
    void SetUp() override
    {
        EnsureCameraEngineStarted();
        ShaderScript::InitGlobals();
        InitializeDynamicFonts();
        if (!OpenGles(2, kWidth, kHeight))
            GTEST_SKIP() << "no ES 2.0 context";
        ASSERT_NE(m_Device, nullptr);
        m_Shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
        m_Assets.push_back(m_Shader);
        ASSERT_TRUE(m_Shader->SetScriptText(EngineString(BuiltinShaderSource("Font.shader").c_str())));
    }
    void TearDown() override
    {
        if (m_Context == nullptr)
            return;
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* o = FindObjectByInstanceID(m_Objects[i]))
                DestroyObjectChecked(o, true);
        TextMeshLayout::PurgeAll();
        for (size_t i = m_Assets.size(); i-- > 0;)
            DestroyObjectNow(m_Assets[i]);
        CloseGles();
    }

    Texture2D* PatternTexture()
    {
        Texture2D* texture = BuiltinTextures::CreateFromFunction(
            128, 40, kTexFormatAlpha8,
            [](Texture2D*, uint8_t* p, int x, int y, int, int) { *p = PatternAlpha(x, y); }, 0);
        texture->SetFilterMode(0);
        texture->ApplySamplerSettings();
        m_Assets.push_back(texture);
        return texture;
    }
    Font* StaticFont(Texture* texture)
    {
        Font* font = MakeTestStaticFont();
        m_Assets.push_back(font);
        font->GetTextureRef() = PPtr<Texture>(texture);
        return font;
    }
    Rarod::Material* FontMaterial(Texture* texture)
    {
        Rarod::Material* material = Rarod::Material::CreateWithShader(m_Shader, 0);
        m_Assets.push_back(material);
        material->SetTexture(FastPropertyName::InternName("_MainTex"), texture);
        material->SetColor(FastPropertyName::InternName("_Color"), ColorRGBAf(1, 1, 1, 1));
        return material;
    }

    // The layout drawn in pixels (y from the top) with its origin at `origin`, on black.
    void DrawLayout(TextMeshLayout& layout, Rarod::Material& material, const Vector2f& origin)
    {
        Gles().ClearColor(0, 0, 0, 1);
        Gles().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_Device->LoadProjectionMatrix(MakeOrthoMatrixForRect(Rectf(0, float(kHeight), float(kWidth), -float(kHeight))));
        Matrix4x4f view;
        view.SetTranslation(Vector3f(origin.x, origin.y, 0.0f));
        m_Device->LoadViewMatrix(view);
        m_Device->LoadModelMatrix(Matrix4x4f::Identity());
        for (int pass = 0; pass < material.PassCount(); ++pass)
            if (const ChannelBindings* channels = material.SetPass(pass))
                layout.Render(*channels);
    }

    // Red of every pixel, rows from the top.
    std::vector<int> ReadRed()
    {
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        Gles().PixelStorei(GL_PACK_ALIGNMENT, 1);
        Gles().ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<int> red(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                red[size_t(y) * kWidth + x] = rgba[(size_t(kHeight - 1 - y) * kWidth + x) * 4];
        return red;
    }

    // Pixels further than 1 from what `expected` (x, y from the top) says.
    template <class Expected> int Mismatches(const std::vector<int>& red, Expected expected)
    {
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                wrong += std::abs(red[size_t(y) * kWidth + x] - expected(x, y)) > 1;
        return wrong;
    }

    Shader* m_Shader = nullptr;
    std::vector<Object*> m_Assets;
    std::vector<int> m_Objects;
};
} // namespace

TEST_F(TextPixelTest, StaticFontQuadsShowTheirTexelsWhereTheMetricsPutThem)
{
    Font* font = StaticFont(PatternTexture());
    Rarod::Material* material = FontMaterial(font->GetTextureRef());
    TextMeshLayout* layout = TextMeshLayout::Get(U16("AWK"), font, 0, 0, 0.0f, 16.0f, 1.0f, false, true,
                                                 ColorRGBA32(255, 255, 255, 255), 0, 0);
    DrawLayout(*layout, *material, Vector2f(20, 30));
    // Glyph c spans [pen, pen + advance) x [0, 10) from the origin and shows
    // texels from column c; its top row is texel row 29 (uv y 0.75 at the top).
    struct Glyph
    {
        int c, pen;
    } glyphs[] = {{'A', 0}, {'W', 6}, {'K', 36}};
    const int wrong = Mismatches(ReadRed(), [&](int x, int y) {
        for (const Glyph& g : glyphs)
        {
            const int i = x - 20 - g.pen, j = y - 30;
            if (i >= 0 && i < int(TestGlyphAdvance(g.c)) && j >= 0 && j < 10)
                return int(PatternAlpha(g.c + i, 29 - j));
        }
        return 0;
    });
    EXPECT_EQ(wrong, 0);
}

TEST_F(TextPixelTest, ADynamicGlyphReadsBackAsFreeTypesCoverage)
{
    const int size = 32;
    Texture2D* texture = CreateTexture2DObject(kDefaultAwakeFromLoad);
    m_Assets.push_back(texture);
    Font* font = dynamic_cast<Font*>(CreateObjectOfClass(CLASS_Font, 0, kMemBaseObject, kCreateObjectDefault));
    m_Assets.push_back(font);
    font->SetDefaults();
    font->SetConvertCase(kDynamicFontConvertCase);
    font->SetFontSize(size);
    font->SetAscent(24.0f);
    std::ifstream in(kDejaVu, std::ios::binary);
    font->GetFontData().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    font->GetFontNamesRef().push_back("DejaVu Sans");
    font->GetTextureRef() = PPtr<Texture>(texture);
    font->AwakeAfterLoad(kDidLoadFromDisk);
    Rarod::Material* material = FontMaterial(texture);

    TextMeshLayout* layout = TextMeshLayout::Get(U16("g"), font, 0, 0, 0.0f, 16.0f, 1.0f, false, true,
                                                 ColorRGBA32(255, 255, 255, 255), 0, 0);
    ASSERT_NE(layout, nullptr);
    DrawLayout(*layout, *material, Vector2f(40, 10));
    const std::vector<int> red = ReadRed();

    // FreeType's own rendering of the file at the font's size and mode.
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, kDejaVu, 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    ASSERT_EQ(FT_Load_Char(face, 'g', FT_LOAD_RENDER | GetFreeTypeLoadFlags(font->GetFontRenderingMode())), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // The glyph's box: the bitmap's left and top from the pen, the pen's line at the font's ascent.
    const int left = 40 + face->glyph->bitmap_left;
    const int top = 10 + int(font->GetAscent()) - face->glyph->bitmap_top;
    ASSERT_GT(bitmap.width * bitmap.rows, 100u);
    int covered = 0;
    const int wrong = Mismatches(red, [&](int x, int y) {
        const int i = x - left, j = y - top;
        if (i < 0 || j < 0 || i >= int(bitmap.width) || j >= int(bitmap.rows))
            return 0;
        const int coverage = bitmap.buffer[j * bitmap.pitch + i];
        covered += coverage > 0;
        return coverage;
    });
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(covered, 50);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(TextPixelTest, ACameraDrawsATextMeshAtItsScaledPlaceAndAfterARebuild)
{
    // Opaque texels: each glyph is a solid quad.
    Texture2D* solid = BuiltinTextures::CreateFromFunction(
        4, 4, kTexFormatAlpha8, [](Texture2D*, uint8_t* p, int, int, int, int) { *p = 255; }, 0);
    m_Assets.push_back(solid);
    Font* font = StaticFont(solid);
    font->SetPixelScale(1.0f);
    Rarod::Material* material = FontMaterial(solid);

    GameObject* eye = CreateGameObjectWithComponents("Eye", "Transform", "Camera", nullptr);
    m_Objects.push_back(eye->GetInstanceID());
    Camera* camera = eye->QueryComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(kHeight / 2.0f); // one unit a pixel
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));

    ReportCapture quiet; // made before it has a font: no built-in font here
    GameObject* go = CreateGameObjectWithComponents("Text", "Transform", "MeshRenderer", "TextMesh", nullptr);
    quiet.Stop();
    m_Objects.push_back(go->GetInstanceID());
    go->QueryComponent<Transform>()->SetWorldPosition(Vector3f(-30, 10, 5));
    TextMesh* text = static_cast<TextMesh*>(go->FindComponentOfExactClass(CLASS_TextMesh));
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(MaterialReference(material), 0);
    InstallTextLayoutHooks();
    text->SetFont(font);
    text->SetCharacterSize(2.0f);
    text->SetOffsetZ(0.0f);
    text->SetAnchor(0);
    text->SetText("AK");

    // Anchor 0 puts the offset at 0: the layout point (x, y) lands at
    // (2x, -2y) from the object, whose origin is pixel (64 - 30, 32 - 10) from the top left.
    const auto expectGlyphs = [&](float widthScale) {
        FlushRendererUpdates();
        CameraManagerInstance().RenderScreenCameras();
        const float a = 6.0f * widthScale, k = 10.0f * widthScale;
        const int wrong = Mismatches(ReadRed(), [&](int x, int y) {
            const float px = (float(x) + 0.5f - 34.0f) / 2.0f, py = (float(y) + 0.5f - 22.0f) / 2.0f;
            const bool inA = px >= 0 && px < a && py >= 0 && py < 10;
            const bool inK = px >= 6 && px < 6 + k && py >= 0 && py < 10;
            return inA || inK ? 255 : 0;
        });
        EXPECT_EQ(wrong, 0) << "glyphs " << widthScale << " wide";
    };
    expectGlyphs(1.0f);

    // What a font texture rebuild does: purge the layouts and lay every text
    // mesh out again; here the glyphs come back wider at the same pens.
    Font::CharacterInfos wider = font->GetCharacterInfos();
    for (CharacterInfo& info : wider)
        info.vert.width *= 2.0f;
    font->SetCharacterInfos(wider);
    TextMeshLayout::PurgeAll();
    Font::RebuildAllTextMeshes();
    expectGlyphs(2.0f);
}
