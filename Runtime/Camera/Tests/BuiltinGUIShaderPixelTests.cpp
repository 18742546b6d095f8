// The engine's GUI and text shaders on both devices: a quad of one vertex
// colour over a white texture, drawn through the shared dynamic buffer with
// the pass's own channel bindings as the GUI draws, reads back the colour
// each shader's formula gives, on the ES 1.1 device's fixed-function pass as
// on the ES 2.0 device's program.
// A pass's depth test reads the same on both devices as well.
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/GlesPixelFixture.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kSize = 16;

struct ShaderCase
{
    const char* file;
    // The expected colour from the vertex colour (0..1), the texture white.
    float (*channel)(float vertex);
};

float Doubled(float c)
{
    return std::min(1.0f, 2.0f * c);
}
float AsIs(float c)
{
    return c;
}

// The vertex colour's alpha is 1 after each formula: nothing of the black
// background shows through the blend.
const ShaderCase kCases[] = {
    {"Internal-GUITexture.shader", &Doubled}, // texture x primary x 2
    {"Internal-GUITextureBlit.shader", &AsIs},  // texture x primary
    {"Internal-GUITextureClip.shader", &AsIs},  // texture x primary
    {"Internal-GUITextureClipText.shader", &AsIs}, // primary
    {"Font.shader", &AsIs},                      // _Color (white) x primary
};

class BuiltinGUIShaderPixelTest : public GlesPixelFixture<testing::TestWithParam<int>>
{
  protected:
    void SetUp() override
    {
        EnsureCameraEngineStarted();
        ShaderScript::InitGlobals();
        if (!OpenGles(GetParam(), kSize, kSize))
            GTEST_SKIP() << "no context of that level";
        m_White = BuiltinTextures::CreateFromFunction(
            4, 4, kTexFormatRGBA32,
            [](Texture2D*, uint8_t* p, int, int, int, int) { std::fill(p, p + 4, uint8_t(255)); }, 0);
        m_Assets.push_back(m_White);
        // The clip shaders cut by the GUI's clip texture: white here, so nothing is cut.
        ShaderScript::GlobalPropertySheet().PutTexture(FastPropertyName::InternName("_GUIClipTexture"), m_White);
    }
    void TearDown() override
    {
        if (m_Context == nullptr)
            return;
        // (The white texture leaves the global sheet as it goes.)
        for (size_t i = m_Assets.size(); i-- > 0;)
            DestroyObjectNow(m_Assets[i]);
        CloseGles();
    }

    // The whole target covered by one quad of the vertex colour, as the GUI
    // draws: a chunk of position, colour and texture coordinates.
    void DrawQuad(Rarod::Material& material, ColorRGBA32 color)
    {
        struct Vertex
        {
            float x, y, z;
            ColorRGBA32 color;
            float u, v;
        };
        m_Device->LoadProjectionMatrix(MakeOrthoMatrixForRect(Rectf(0, 0, float(kSize), float(kSize))));
        m_Device->LoadViewMatrix(Matrix4x4f::Identity());
        m_Device->LoadModelMatrix(Matrix4x4f::Identity());
        const uint32_t channels =
            (1u << kVertexChannelVertex) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
        DynamicVBO& vbo = m_Device->SharedDynamicBuffer();
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(vbo.TakeChunk(channels, 4, 6, kChunkIndexedTriangles, &vertices, &indices));
        const float s = float(kSize);
        const Vertex quad[4] = {{0, 0, 0, color, 0, 0}, {s, 0, 0, color, 1, 0}, {s, s, 0, color, 1, 1},
                                {0, s, 0, color, 0, 1}};
        std::copy(quad, quad + 4, static_cast<Vertex*>(vertices));
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        std::copy(triangles, triangles + 6, static_cast<uint16_t*>(indices));
        vbo.ReleaseChunk(4, 6);
        for (int pass = 0; pass < material.PassCount(); ++pass)
            if (const ChannelBindings* bindings = material.SetPass(pass))
                vbo.DrawChunk(*bindings);
    }

    Texture2D* m_White = nullptr;
    std::vector<Object*> m_Assets;
};
} // namespace

INSTANTIATE_TEST_SUITE_P(BothDevices, BuiltinGUIShaderPixelTest, testing::Values(2, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 2 ? std::string("GLES20") : std::string("GLES11");
                         });

TEST_P(BuiltinGUIShaderPixelTest, EachShaderShowsTheVertexColour)
{
    const ColorRGBA32 vertex(200, 100, 50, 255);
    for (const ShaderCase& c : kCases)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
        m_Assets.push_back(shader);
        ASSERT_TRUE(shader->SetScriptText(EngineString(BuiltinShaderSource(c.file).c_str()))) << c.file;
        Rarod::Material* material = Rarod::Material::CreateWithShader(shader, 0);
        m_Assets.push_back(material);
        material->SetTexture(FastPropertyName::InternName("_MainTex"), m_White);
        if (material->HasProperty(FastPropertyName::InternName("_Color")))
            material->SetColor(FastPropertyName::InternName("_Color"), ColorRGBAf(1, 1, 1, 1));
        Gles().ClearColor(0, 0, 0, 1);
        Gles().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawQuad(*material, vertex);
        const Pixel got = At(kSize / 2, kSize / 2);
        const auto expected = [&](int vertex) { return int(std::lround(255 * c.channel(vertex / 255.0f))); };
        const Pixel want = {expected(200), expected(100), expected(50)};
        EXPECT_NEAR(got.r, want.r, 2) << c.file << " " << got;
        EXPECT_NEAR(got.g, want.g, 2) << c.file << " " << got;
        EXPECT_NEAR(got.b, want.b, 2) << c.file << " " << got;
    }
    EXPECT_EQ(Gles().GetError(), GLenum(GL_NO_ERROR));
}

// A pass's depth test reads the same on both devices: Never draws nothing,
// Always and a test switched off draw everything.
TEST_P(BuiltinGUIShaderPixelTest, DepthTestsAgreeOnBothDevices)
{
    struct DepthCase
    {
        const char* ztest;
        bool drawn;
    };
    const DepthCase cases[] = {{"Always", true}, {"Never", false}, {"Off", true}, {"Never", false}, {"LEqual", true}};
    for (const DepthCase& c : cases)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
        m_Assets.push_back(shader);
        // The blit shader (texture x vertex colour) with the case's test in
        // each of its subshaders.
        std::string text = BuiltinShaderSource("Internal-GUITextureBlit.shader");
        for (size_t at = text.find("ZTest Always"); at != std::string::npos; at = text.find("ZTest Always", at + 1))
            text.replace(at, 12, std::string("ZTest ") + c.ztest);
        ASSERT_TRUE(shader->SetScriptText(EngineString(text.c_str()))) << c.ztest;
        Rarod::Material* material = Rarod::Material::CreateWithShader(shader, 0);
        m_Assets.push_back(material);
        material->SetTexture(FastPropertyName::InternName("_MainTex"), m_White);
        Gles().ClearColor(0, 0, 0, 1);
        Gles().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawQuad(*material, ColorRGBA32(255, 0, 0, 255));
        EXPECT_EQ(At(kSize / 2, kSize / 2), c.drawn ? (Pixel{255, 0, 0}) : (Pixel{0, 0, 0})) << "ZTest " << c.ztest;
    }
}
