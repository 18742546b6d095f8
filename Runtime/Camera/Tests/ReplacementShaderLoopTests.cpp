// Drawing with a replacement shader on the ES 2.0 device over Mesa: which
// objects draw with which subshader, in which order, with their own
// materials' values, and the camera's depth texture it fills.
#include "Runtime/Camera/ReplacementShaderLoop.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/Tests/CameraPixelTestSupport.h"
#include "Runtime/Shaders/ScriptMapper.h"

namespace
{
// Writes the material's _Color red and green and half the inverse scale the
// device holds in blue; ZTest Always, so the last draw of a pixel shows.
const char* const kProbeReplacement = R"(Shader "Hidden/ProbeReplacement" {
Properties { _Color ("", Color) = (1,1,1,1) }
SubShader { Tags { "RenderType"="Opaque" } Pass { ZTest Always ZWrite Off Cull Off PASS } }
SubShader { Tags { "RenderType"="Transparent" } Pass { ZTest Always ZWrite Off Cull Off PASS } }
})";

// A program drawing the mesh's positions with the fragment main given.
std::string Program(const char* fragment)
{
    return std::string(R"(Program "vp" { SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
)") + fragment + "\n#endif\n\" } }";
}

const std::string kProbeProgram = Program(R"(uniform vec4 _Color;
uniform vec4 rarod_Scale;
void main() { gl_FragColor = vec4(_Color.rg, rarod_Scale.w * 0.5, 1.0); })");

// An object shader of the given subshader tags (drawn by no test loop).
std::string TaggedShader(const char* tags)
{
    return std::string("Shader \"Tagged\" { Properties { _Color (\"\", Color) = (1,1,1,1) } SubShader { ") + tags +
           " Pass { " + kProbeProgram + " } } }";
}

// Shows the camera's depth texture where it draws: the red of each pixel is
// the stored depth at that pixel.
const std::string kDepthViewer =
    "Shader \"DepthViewer\" { SubShader { Tags { \"Queue\"=\"Transparent\" \"RenderType\"=\"Transparent\" } "
    "Pass { ZTest Always ZWrite Off Cull Off " +
    Program(R"(uniform sampler2D _CameraDepthTexture;
uniform vec4 _ScreenParams;
void main() { gl_FragColor = vec4(texture2D(_CameraDepthTexture, gl_FragCoord.xy / _ScreenParams.xy).rrr, 1.0); })") +
    " } } }";

std::string WithProgram(std::string text)
{
    for (size_t at; (at = text.find("PASS")) != std::string::npos;)
        text.replace(at, 4, kProbeProgram);
    return text;
}

// Three quads side by side at x -1, 0 and 1, each its own sub-mesh.
void FillThreeQuads(Mesh& mesh)
{
    Vector3f positions[12];
    int32_t indices[3][6];
    for (int q = 0; q < 3; ++q)
    {
        const float x = float(q - 1), h = 0.4f, v = 0.3f;
        positions[q * 4 + 0] = Vector3f(x - h, -v, 0);
        positions[q * 4 + 1] = Vector3f(x - h, v, 0);
        positions[q * 4 + 2] = Vector3f(x + h, v, 0);
        positions[q * 4 + 3] = Vector3f(x + h, -v, 0);
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            indices[q][i] = q * 4 + order[i];
    }
    mesh.SetVertices(positions, 12);
    mesh.SetSubMeshCount(3);
    for (int q = 0; q < 3; ++q)
        mesh.SetSubMeshIndices(indices[q], 6, uint32_t(q), kMeshTopologyTriangles);
    mesh.RecalculateBounds();
}

class ReplacementShaderLoopTest : public CameraPixelTest
{
protected:
    Shader* MakeShader(const std::string& text, LitScene& scene)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
        EXPECT_TRUE(shader->SetScriptText(EngineString(text.c_str())));
        scene.m_Assets.push_back(shader);
        return shader;
    }
    Rarod::Material* MakeMaterial(Shader* shader, float r, float g, LitScene& scene)
    {
        Rarod::Material* material = Rarod::Material::CreateWithShader(shader, 0);
        material->SetColor(FastPropertyName::InternName("_Color"), ColorRGBAf(r, g, 0, 1));
        scene.m_Assets.push_back(material);
        return material;
    }
    MeshRenderer* Place(LitScene& scene, Rarod::Material* material, const Vector3f& at, float scale)
    {
        MeshRenderer* renderer = scene.MakeCube(at, material);
        renderer->GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(scale, scale, scale));
        return renderer;
    }
    // The replacement drawing of the camera's visible nodes into a texture
    // cleared to black, read back into the pixels.
    std::vector<Pixel> DrawWithReplacement(Camera& camera, Shader* shader, const char* tag)
    {
        FlushRendererUpdates();
        CameraManagerInstance().SetCurrentCamera(&camera);
        camera.CullForRendering();
        RenderTexture* target = TempRenderTexturePool::Acquire(-1, -1, 1, 0, 0, 1, 1);
        EXPECT_NE(target, nullptr);
        std::vector<Pixel> image;
        if (target == nullptr)
            return image;
        RenderTexture::MakeActive(target);
        ClearWhole(0, 0, 0);
        camera.SetupRenderTargets(0);
        RenderWithReplacementShader(camera.GetVisibleNodes(), shader, tag);
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        Gles().ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (size_t i = 0; i < rgba.size(); i += 4)
            image.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
        RenderTexture::MakeActive(nullptr);
        TempRenderTexturePool::Release(target);
        CameraManagerInstance().SetCurrentCamera(nullptr);
        return image;
    }
    static Pixel PixelAt(const std::vector<Pixel>& image, int x, int y) { return image[size_t(y) * kWidth + x]; }
};

TEST_P(ReplacementShaderLoopTest, TagsPickSubshadersAndOrderTheDraws)
{
    LitScene scene(m_Objects);
    Shader* replacement = MakeShader(WithProgram(kProbeReplacement), scene);
    Shader* opaque = MakeShader(TaggedShader("Tags { \"RenderType\"=\"Opaque\" }"), scene);
    Shader* transparent = MakeShader(TaggedShader("Tags { \"RenderType\"=\"Transparent\" }"), scene);
    Shader* untagged = MakeShader(TaggedShader(""), scene);
    Shader* overlay = MakeShader(TaggedShader("Tags { \"RenderType\"=\"Overlay\" }"), scene);
    // A and B overlap at the centre; B, farther and larger, is scaled by 3;
    // C, the nearest, is of the second subshader; D has no tag, E one
    // that no replacement subshader carries.
    Place(scene, MakeMaterial(opaque, 1, 0, scene), Vector3f(0, 0, 4), 1);
    Place(scene, MakeMaterial(opaque, 0, 1, scene), Vector3f(0, 0, 8), 3);
    Place(scene, MakeMaterial(transparent, 1, 1, scene), Vector3f(0, 0, 2), 0.25f);
    Place(scene, MakeMaterial(untagged, 0.5f, 0.5f, scene), Vector3f(-4, 0, 8), 1);
    Place(scene, MakeMaterial(overlay, 1, 0.5f, scene), Vector3f(4, 0, 8), 1);
    // One renderer of three slots, one sub-mesh each, along the top.
    Mesh* quads = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemGeometry, kCreateObjectDefault));
    FillThreeQuads(*quads);
    scene.m_Assets.push_back(quads);
    MeshRenderer* slots = scene.MakeCube(Vector3f(0, 2.4f, 5), nullptr);
    slots->GetGameObject().QueryComponent<MeshFilter>()->SetMesh(quads);
    slots->SetMaterialCount(3);
    const float slotColors[3][2] = {{1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 3; ++i)
        slots->SetMaterialAt(MaterialReference(MakeMaterial(opaque, slotColors[i][0], slotColors[i][1], scene)), i);
    Camera* camera = MakeCamera("Main", 0);

    const std::vector<Pixel> tagged = DrawWithReplacement(*camera, replacement, "RenderType");
    ASSERT_EQ(tagged.size(), size_t(kWidth) * kHeight);
    // Blue is half the inverse scale the draw saw: 1 for every object.
    EXPECT_EQ(PixelAt(tagged, 32, 16), (Pixel{255, 255, 128})) << "C, of the later subshader, draws last";
    EXPECT_EQ(PixelAt(tagged, 29, 13), (Pixel{0, 255, 128})) << "B, the farther, draws after A";
    EXPECT_EQ(PixelAt(tagged, 17, 16), (Pixel{0, 0, 0})) << "no RenderType: not drawn";
    EXPECT_EQ(PixelAt(tagged, 47, 16), (Pixel{0, 0, 0})) << "no subshader of that value: not drawn";
    const int slotX[3] = {26, 32, 38};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PixelAt(tagged, slotX[i], 29), (Pixel{Byte(slotColors[i][0]), Byte(slotColors[i][1]), 128}))
            << "slot " << i << " draws its own sub-mesh";

    // No tag: subshader 0 for all, nearest first.
    const std::vector<Pixel> all = DrawWithReplacement(*camera, replacement, "");
    ASSERT_EQ(all.size(), size_t(kWidth) * kHeight);
    EXPECT_EQ(PixelAt(all, 32, 16), (Pixel{0, 255, 128})) << "B, the farthest, draws last";
    EXPECT_EQ(PixelAt(all, 17, 16), (Pixel{128, 128, 128}));
    EXPECT_EQ(PixelAt(all, 47, 16), (Pixel{255, 128, 128}));
}

TEST_P(ReplacementShaderLoopTest, TheCameraDepthTextureHoldsTheSceneDepth)
{
    LitScene scene(m_Objects);
    Shader* depth = MakeShader(BuiltinShaderSource("Camera-DepthTexture.shader"), scene);
    ScriptMapper* mapper =
        static_cast<ScriptMapper*>(CreateObjectOfClass(CLASS_ScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
    Object* savedMapper = GetManagerSlotOrNull(kScriptMapper);
    SetManagerSlot(kScriptMapper, mapper);
    mapper->AddShader(depth, "Hidden/Camera-DepthTexture");
    ASSERT_EQ(CameraDepthTextureShader(), depth);

    // A cube whose face towards the camera lies at z 3, and a screen of the
    // viewer in front of everything, at z 1.5.
    Place(scene, scene.MakeMaterial(ColorRGBAf(1, 1, 1, 1)), Vector3f(0, 0, 4), 2);
    Place(scene, MakeMaterial(MakeShader(kDepthViewer, scene), 1, 1, scene),
          Vector3f(0, 0, 1.5f + 5), 10);
    Camera* camera = MakeCamera("Main", 0);
    camera->SetNear(1);
    camera->SetFar(10);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    camera->SetDepthTextureMode(Camera::kDepthTextureDepth);
    RenderLitFrame();

    // Window depth of view distance z with near 1 and far 10.
    auto windowDepth = [](float z) { return 0.5f * ((10.0f + 1.0f) / 9.0f - 20.0f / (9.0f * z)) + 0.5f; };
    ExpectPixel(32, 16, Byte(windowDepth(3)), Byte(windowDepth(3)), Byte(windowDepth(3)), "the cube's face");
    ExpectPixel(2, 2, 255, 255, 255, "nothing: the far plane");
    SetManagerSlot(kScriptMapper, savedMapper);
    DestroyObjectNow(mapper);
}

INSTANTIATE_TEST_SUITE_P(ES20, ReplacementShaderLoopTest, testing::Values(2),
                         [](const testing::TestParamInfo<int>&) { return std::string("ES20"); });
} // namespace
