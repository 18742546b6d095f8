// Per-object lights: which lights become the main, pixel and vertex lights
// of an object and how the borders fade; the harmonics and vertex-light
// constants of the base pass; fixed-function lights and the light scissor.
#include <cmath>
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/ObjectLights.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// A drawable on a layer, never drawn.
class LayerDrawable : public BaseRenderer
{
public:
    LayerDrawable() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelBindings&) override {}
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Object> GetMaterial(int) const override { return PPtr<Object>(); }
    int layer = 0;
};

// Notes the fixed-function lights it is given.
class VertexLightDevice : public NullGfxDevice
{
public:
    void SetVertexLight(int index, const GfxVertexLight&) override { lights.push_back(index); }
    void SetActiveLightCount(int count) override { active = count; }
    std::vector<int> lights;
    int active = -1;
};

const ColorRGBAf kNoAmbient(0, 0, 0, 1);

class ObjectLightsTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        m_Camera = MakeCamera("Eye");
        m_Camera->SetFar(100);
        m_Node.renderer = &m_Drawable;
        PlaceObject(Vector3f(0, 0, 10), 0.5f);
        g_ShaderKeywords.Reset();
    }
    void TearDown() override
    {
        SceneLightRegistryInstance()->EndCameraLightCulling();
        g_ShaderKeywords.Reset();
        LightTest::TearDown();
    }

    void PlaceObject(const Vector3f& position, float halfSize)
    {
        TransformInfo& info = m_Node.transformInfo;
        info.worldMatrix.SetTranslation(position);
        info.worldAABB = AABB(position, Vector3f(halfSize, halfSize, halfSize));
        info.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(halfSize, halfSize, halfSize));
        info.invScale = 1;
    }

    // A white point light at the object's centre: its importance is its intensity.
    Light* PointAtObject(const char* name, float intensity, int renderMode = Light::kRenderAuto)
    {
        Light* light = MakeLight(name, Light::kPoint, m_Node.transformInfo.worldAABB.GetCenter());
        light->SetRange(5);
        light->SetIntensity(intensity);
        light->SetRenderMode(renderMode);
        return light;
    }

    void Cull()
    {
        SceneLightRegistry& registry = *SceneLightRegistryInstance();
        registry.EndCameraLightCulling();
        SetupShadowCullContext(*m_Camera, m_Camera->GetPosition(), m_Context);
        registry.BeginCameraLightCulling(m_Context, false);
    }

    const ObjectLightBlock& Setup(int budget, bool lightmapped = false, bool fallback = false,
                                  const ColorRGBAf& ambient = kNoAmbient, bool noAdditional = false)
    {
        Cull();
        m_Lights.SetSize(0);
        SceneLightRegistryInstance()->SetupForwardObjectLights(m_Node, lightmapped, false, fallback, budget, noAdditional,
                                                               ambient, m_Lights, m_Scratch);
        EXPECT_EQ(m_Scratch.GetSize(), 0u);
        return *m_Lights.At<ObjectLightBlock>(0);
    }

    static std::vector<Light*> Pixel(const ObjectLightBlock& b)
    {
        return std::vector<Light*>(b.GetLights(), b.GetLights() + b.pixelLightCount);
    }
    static std::vector<Light*> Vertex(const ObjectLightBlock& b)
    {
        return std::vector<Light*>(b.GetVertexLights(), b.GetVertexLights() + b.vertexLightCount);
    }

    Camera* m_Camera = nullptr;
    ShadowCullContext m_Context;
    LayerDrawable m_Drawable;
    VisibleNode m_Node;
    RenderLoopBuffer m_Lights{64};
    RenderLoopBuffer m_Scratch{8};
};

void ExpectVector(const Vector4f& v, float x, float y, float z, float w, const char* what, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance) << what;
    EXPECT_NEAR(v.y, y, tolerance) << what;
    EXPECT_NEAR(v.z, z, tolerance) << what;
    EXPECT_NEAR(v.w, w, tolerance) << what;
}
} // namespace

TEST_F(ObjectLightsTest, TheBudgetSplitsPixelAndVertexLightsAndFadesTheBorder)
{
    // 0.9, 0.5, 0.1 with one pixel light: the border is the first candidate, so no fade.
    Light* a = PointAtObject("A", 0.9f);
    Light* b = PointAtObject("B", 0.5f);
    Light* c = PointAtObject("C", 0.1f);
    const ObjectLightBlock& one = Setup(1);
    EXPECT_EQ(one.mainLight, nullptr);
    EXPECT_EQ(Pixel(one), std::vector<Light*>({a}));
    EXPECT_EQ(Vertex(one), std::vector<Light*>({b, c}));
    EXPECT_EQ(one.lastPixelFade, 1.0f);
    EXPECT_EQ(one.lastVertexFade, 1.0f);

    // 0.8, 0.6, 0.4 with two: the second fades out of the pixel lights and into the vertex lights.
    a->SetIntensity(0.8f);
    b->SetIntensity(0.6f);
    c->SetIntensity(0.4f);
    const ObjectLightBlock& two = Setup(2);
    EXPECT_EQ(Pixel(two), std::vector<Light*>({a, b}));
    EXPECT_EQ(Vertex(two), std::vector<Light*>({b, c}));
    const float fade = (0.6f - 0.4f) / (0.8f - 0.4f + 0.001f);
    EXPECT_NEAR(two.lastPixelFade, 0.4988f, 1e-4f);
    EXPECT_EQ(two.lastVertexFade, 1.0f);
    FillVertexLightConstants(two, CurrentGfxDevice());
    ExpectVector(BuiltinVector("rarod_LightColor0"), 2 * 0.6f * (1 - fade), 2 * 0.6f * (1 - fade),
                 2 * 0.6f * (1 - fade), 1, "border light");
    ExpectVector(BuiltinVector("rarod_LightColor1"), 0.8f, 0.8f, 0.8f, 1, "last vertex light");
    ExpectVector(BuiltinVector("rarod_LightColor2"), 0, 0, 0, 0, "unused");
    EXPECT_TRUE(g_ShaderKeywords.IsEnabled(ShaderKeywordIndex("VERTEXLIGHT_ON")));

    // An important light passes the budget; a not-important one never gets a pixel.
    a->SetRenderMode(Light::kRenderImportant);
    c->SetRenderMode(Light::kRenderNotImportant);
    const ObjectLightBlock& none = Setup(0);
    EXPECT_EQ(Pixel(none), std::vector<Light*>({a}));
    EXPECT_EQ(Vertex(none), std::vector<Light*>({b, c}));
    const ObjectLightBlock& many = Setup(3);
    EXPECT_EQ(Pixel(many), std::vector<Light*>({a, b}));
    EXPECT_EQ(Vertex(many), std::vector<Light*>({c}));

    // No additional-light pass: everything but the main light is per vertex.
    const ObjectLightBlock& base = Setup(3, false, false, kNoAmbient, true);
    EXPECT_EQ(base.pixelLightCount, 0);
    EXPECT_EQ(Vertex(base), std::vector<Light*>({a, b, c}));
}

TEST_F(ObjectLightsTest, LightmappedFallbackAndOffscreenObjects)
{
    Light* sun = MakeLight("Sun", Light::kDirectional);
    std::vector<Light*> points;
    const char* const names[] = {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"};
    for (int i = 0; i < 9; ++i)
        points.push_back(PointAtObject(names[i], 0.9f - 0.05f * i));

    // A lightmapped object: its pixel lights, no vertex lights, only the ambient in its harmonics.
    const ObjectLightBlock& mapped = Setup(2, true, false, ColorRGBAf(0.2f, 0.2f, 0.2f, 1));
    // Its base pass shows only the lightmap: the real-time sun is also one of its pixel lights.
    EXPECT_EQ(mapped.mainLight, sun);
    EXPECT_EQ(Pixel(mapped), std::vector<Light*>({sun, points[0]}));
    EXPECT_EQ(mapped.vertexLightCount, 0);
    for (int i = 3; i < kSHFloatCount; ++i)
        EXPECT_EQ(mapped.sh[i], 0.0f) << i;

    // A vertex-lit fallback: no main light, no harmonics, the first eight candidates.
    const ObjectLightBlock& fallback = Setup(2, false, true, ColorRGBAf(0.2f, 0.2f, 0.2f, 1));
    EXPECT_EQ(fallback.mainLight, nullptr);
    EXPECT_EQ(fallback.pixelLightCount, 0);
    ASSERT_EQ(fallback.vertexLightCount, 8);
    EXPECT_EQ(fallback.GetVertexLights()[0], sun);
    EXPECT_EQ(fallback.GetVertexLights()[7], points[6]);
    for (float v : fallback.sh)
        EXPECT_EQ(v, 0.0f);

    // The same through the vertex-lit record, and as fixed-function lights.
    Cull();
    RenderLoopBuffer out(8);
    SceneLightRegistryInstance()->SetupVertexLitObjectLights(m_Node, false, out, m_Scratch, false);
    const ObjectVertexLights& record = *out.At<ObjectVertexLights>(0);
    ASSERT_EQ(record.count, 8);
    EXPECT_EQ(record.GetLights()[0], sun);
    EXPECT_EQ(record.GetLights()[7], points[6]);
    VertexLightDevice device;
    SetCurrentGfxDevice(&device);
    GetGfxDeviceCaps().maxLights = 3;
    SetupVertexLights(record.count, record.GetLights());
    EXPECT_EQ(device.lights, std::vector<int>({0, 1, 2}));
    EXPECT_EQ(device.active, 3);
    SetCurrentGfxDevice(m_Device);
}

TEST_F(ObjectLightsTest, APixelLightTheCameraCannotSeeIsDropped)
{
    // Object and light behind the camera: the light touches the object, but has no screen rectangle.
    PlaceObject(Vector3f(0, 0, -10), 0.5f);
    PointAtObject("Behind", 0.9f);
    // A wide light in front of it reaches into the view: it takes the pixel.
    Light* second = MakeLight("Second", Light::kPoint, Vector3f(0, 0, -4));
    second->SetRange(12);
    const ObjectLightBlock& block = Setup(1);
    EXPECT_EQ(block.pixelLightCount, 1);
    EXPECT_EQ(block.GetLights()[0], second);
    EXPECT_EQ(block.vertexLightCount, 0);
    for (int i = 3; i < kSHFloatCount; ++i)
        EXPECT_EQ(block.sh[i], 0.0f) << "no harmonic share";
}

TEST_F(ObjectLightsTest, ADirectionalBorderLightLeavesTheFirstVertexLightAlone)
{
    // Main sun 1.0, a second sun 0.6 at the border, then point lights 0.4 and 0.3.
    Light* sun = MakeLight("Sun", Light::kDirectional);
    Light* second = MakeLight("Second", Light::kDirectional);
    second->SetIntensity(0.6f);
    Light* p1 = PointAtObject("P1", 0.4f);
    Light* p2 = PointAtObject("P2", 0.3f);
    const ObjectLightBlock& block = Setup(1);
    EXPECT_EQ(block.mainLight, sun);
    EXPECT_EQ(Pixel(block), std::vector<Light*>({second}));
    EXPECT_EQ(Vertex(block), std::vector<Light*>({p1, p2}));
    EXPECT_NEAR(block.lastPixelFade, (0.6f - 0.4f) / (1.0f - 0.4f + 0.001f), 1e-5f);
    // The second sun's lower share went into the harmonics.
    EXPECT_NE(block.sh[6], 0.0f);
    FillVertexLightConstants(block, CurrentGfxDevice());
    ExpectVector(BuiltinVector("rarod_LightColor0"), 0.8f, 0.8f, 0.8f, 1, "vertex light 0 at full strength");
    const float lastFade = (0.4f - 0.3f) / (0.6f - 0.3f + 0.001f);
    EXPECT_NEAR(block.lastVertexFade, lastFade, 1e-5f);
    ExpectVector(BuiltinVector("rarod_LightColor1"), 0.6f * lastFade, 0.6f * lastFade, 0.6f * lastFade, 1,
                 "the last vertex light fades");
    // The main light's constants.
    ExpectVector(BuiltinVector("_WorldSpaceLightPos0"), 0, 0, -1, 0, "main light direction");
    ExpectVector(BuiltinVector("_LightColor0"), 1, 1, 1, 1, "main light colour");
}

TEST_F(ObjectLightsTest, VertexLightConstantsAndTheAmbientHarmonics)
{
    // Ambient alone: the constant term carries it.
    const ObjectLightBlock& ambient = Setup(1, false, false, ColorRGBAf(0.2f, 0.2f, 0.2f, 1));
    FillVertexLightConstants(ambient, CurrentGfxDevice());
    const float c0 = 1.0f / (2.0f * std::sqrt(float(M_PI)));
    ExpectVector(BuiltinVector("rarod_SHAr"), 0, 0, 0, c0 * 0.2f * 3.5449078f, "SHAr");
    EXPECT_NEAR(BuiltinVector("rarod_SHAr").w, 0.2f, 1e-5f);
    ExpectVector(BuiltinVector("rarod_SHC"), 0, 0, 0, 1, "SHC");
    ExpectVector(BuiltinVector("_LightColor0"), 0, 0, 0, 0, "no main light");
    EXPECT_FALSE(g_ShaderKeywords.IsEnabled(ShaderKeywordIndex("VERTEXLIGHT_ON")));

    // One vertex light of range 4: its attenuation, the rest neutral.
    Light* light = PointAtObject("Lamp", 0.5f, Light::kRenderNotImportant);
    light->SetRange(4);
    light->SetColor(ColorRGBAf(1, 0.5f, 0.25f, 0.75f));
    const ObjectLightBlock& one = Setup(1);
    ASSERT_EQ(one.vertexLightCount, 1);
    FillVertexLightConstants(one, CurrentGfxDevice());
    EXPECT_TRUE(g_ShaderKeywords.IsEnabled(ShaderKeywordIndex("VERTEXLIGHT_ON")));
    ExpectVector(BuiltinVector("rarod_4LightAtten0"), 25.0f / 16.0f, 1, 1, 1, "attenuation");
    ExpectVector(BuiltinVector("rarod_4LightPosZ0"), 10, 0, 0, 0, "position z");
    ExpectVector(BuiltinVector("rarod_LightColor0"), 1, 0.5f, 0.25f, 0.75f, "colour x 2 x intensity");
}

TEST_F(ObjectLightsTest, ALightInTheHarmonicsMatchesItsProjection)
{
    const Quaternionf tilt = EulerToQuaternion(Vector3f(float(M_PI) / 3, 0.3f, 0));
    Light* sun = MakeLight("Sun", Light::kDirectional, Vector3f(0, 0, 0), tilt);
    sun->SetColor(ColorRGBAf(1, 0.5f, 0.25f, 1));
    sun->SetIntensity(0.7f);
    Light* lamp = MakeLight("Lamp", Light::kPoint, Vector3f(3, 1, 10));
    lamp->SetRange(8);

    // Directional: the basis at the direction towards the light, times colour x 2 x 16pi/17.
    float sh[kSHFloatCount] = {};
    AddLightToSH(m_Node, *sun, sh, 0.5f);
    const Vector3f d = -sun->GetWorldAxisZ();
    const float basis[9] = {0.282094806f,
                            -0.48860252f * d.y,
                            0.48860252f * d.z,
                            -0.48860252f * d.x,
                            1.0925485f * d.x * d.y,
                            -1.0925485f * d.y * d.z,
                            0.94617468f * (d.z * d.z - 1.0f / 3.0f),
                            -1.0925485f * d.x * d.z,
                            0.54627424f * (d.x * d.x - d.y * d.y)};
    const float scale = 0.7f * 2 * 0.5f * 16 * float(M_PI) / 17;
    for (int k = 0; k < 9; ++k)
    {
        EXPECT_NEAR(sh[k * 3 + 0], basis[k] * 1.0f * scale, 1e-5f) << k;
        EXPECT_NEAR(sh[k * 3 + 1], basis[k] * 0.5f * scale, 1e-5f) << k;
        EXPECT_NEAR(sh[k * 3 + 2], basis[k] * 0.25f * scale, 1e-5f) << k;
    }

    // A point light: towards it from the bounds' centre, attenuated by distance.
    float point[kSHFloatCount] = {};
    AddLightToSH(m_Node, *lamp, point, 1.0f);
    const Vector3f toLamp = Vector3f(3, 1, 0) / std::sqrt(10.0f);
    const float attenuation = 1.0f / (1.0f + 10.0f * 25.0f / 64.0f);
    EXPECT_NEAR(point[0], 0.282094806f * attenuation * 2 * 16 * float(M_PI) / 17, 1e-5f);
    EXPECT_NEAR(point[9], -0.48860252f * toLamp.x * attenuation * 2 * 16 * float(M_PI) / 17, 1e-5f);
}

TEST_F(ObjectLightsTest, TheLightScissorAndTheBuffersGrowth)
{
    NullGfxDevice& device = *m_Device;
    SetScissorFromLightRect(Rectf(0.25f, 0.5f, 0.5f, 0.25f), Rectf(10, 20, 200, 100), false, device);
    int rect[4];
    device.ScissorRect(rect);
    EXPECT_TRUE(device.ScissorEnabled());
    EXPECT_EQ(std::vector<int>(rect, rect + 4), std::vector<int>({60, 70, 100, 25}));
    SetScissorFromLightRect(Rectf(0.25f, 0.5f, 0.5f, 0.25f), Rectf(10, 20, 200, 100), true, device);
    device.ScissorRect(rect);
    EXPECT_EQ(rect[0], 50);
    EXPECT_EQ(rect[1], 50);
    const int saved[4] = {1, 2, 3, 4};
    SetOrClearScissor(false, saved, device);
    EXPECT_FALSE(device.ScissorEnabled());
    SetOrClearScissor(true, saved, device);
    device.ScissorRect(rect);
    EXPECT_EQ(std::vector<int>(rect, rect + 4), std::vector<int>({1, 2, 3, 4}));

    // Twice the capacity, or twice the need when that is more; contents kept.
    RenderLoopBuffer buffer(16);
    *buffer.At<int>(buffer.Append(4)) = 7;
    buffer.Append(20);
    EXPECT_EQ(buffer.GetCapacity(), 48u);
    buffer.Append(60);
    EXPECT_EQ(buffer.GetCapacity(), 168u);
    EXPECT_EQ(*buffer.At<int>(0), 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetData()) % 16, 0u);
}

TEST_F(ObjectLightsTest, ARendererThatUsesProbesAddsTheirCoefficients)
{
    // One tetrahedron around the object whose four probes carry the same
    // coefficients, so any weights blend to them.
    LightProbes* probes = RAROD_NEW(LightProbes, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceID(probes);
    const Vector3f corners[4] = {Vector3f(-20, -20, 0), Vector3f(40, -20, 0), Vector3f(-20, 40, 0),
                                 Vector3f(-20, -20, 40)};
    LightProbeCell cell = {};
    for (int i = 0; i < 4; ++i)
    {
        probes->GetPositions().push_back(corners[i]);
        probes->GetHullRays().push_back(Vector3f(0, 0, 0));
        for (int j = 0; j < kLightProbeCoefficientCount; ++j)
            probes->GetCoefficients().push_back(float(j + 1) * 0.01f);
        cell.indices[i] = i;
        cell.neighbors[i] = 0;
    }
    // (p - q3) -> first three weights for these corners: x, y and the rest over 60.
    const float m[9] = {1 / 60.0f, 0, 1 / 60.0f, 0, 1 / 60.0f, 1 / 60.0f, 0, 0, 1 / 60.0f};
    std::copy(m, m + 9, cell.matrix);
    probes->GetCells().push_back(cell);
    LightmapSettings* settings = static_cast<LightmapSettings*>(
        CreateObjectOfClass(CLASS_LightmapSettings, 0, kMemBaseObject, kCreateObjectDefault));
    settings->SetLightProbesReference(PPtr<LightProbes>(probes));
    Object* previous = GetManagerSlotOrNull(kLightmapSettings);
    SetManagerSlot(kLightmapSettings, settings);
    MeshRenderer* renderer =
        static_cast<MeshRenderer*>(CreateObjectOfClass(CLASS_MeshRenderer, 0, kMemBaseObject, kCreateObjectDefault));
    m_Node.renderer = renderer;

    for (bool use : {false, true})
    {
        renderer->SetUseLightProbes(use);
        const ObjectLightBlock& block = Setup(1);
        for (int j : {0, 8, 26})
            EXPECT_NEAR(block.sh[j], use ? float(j + 1) * 0.01f : 0.0f, 1e-5f) << j << (use ? " with" : " without");
    }
    EXPECT_EQ(renderer->GetLastLightProbeCell(), 0) << "the lookup leaves its cell with the renderer";

    m_Node.renderer = &m_Drawable;
    SetManagerSlot(kLightmapSettings, previous);
    DestroyObjectNow(renderer);
    DestroyObjectNow(settings);
    DestroyObjectNow(probes);
}
