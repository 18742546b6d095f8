// The light pre-pass on the ES 2.0 device over Mesa, with the path's
// capability set: a camera rendering into a texture sees a wall facing it
// at z 5.9 and small cubes in front; every checked pixel is compared with the
// lighting computed here from the scene: albedo x (light + ambient), where
// the light buffer keeps exp2(-light) in 8 bits (or the light itself in HDR).
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/LightPrePassLoop.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/Tests/CameraPixelTestSupport.h"
#include "Runtime/Camera/Tests/WallShadowTestSupport.h"
#include "Runtime/Shaders/ScriptMapper.h"

namespace
{
// Forward and pre-pass passes of one lighting: albedo x (light x N.L x 2 +
// harmonics). Pass text is joined with the vertex and fragment programs below.
const char* const kVertex = R"(#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 rarod_SHAr;
uniform vec4 rarod_SHAg;
uniform vec4 rarod_SHAb;
varying vec3 v_normal;
varying vec3 v_sh;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_normal = normalize(mat3(_Object2World) * _glesNormal);
  vec4 n4 = vec4(v_normal, 1.0);
  v_sh = vec3(dot(rarod_SHAr, n4), dot(rarod_SHAg, n4), dot(rarod_SHAb, n4));
}
#endif
)";

// Packs the normal from -1..1 into 0..1, since a plain colour target holds no negative values. The
// wall's normal (0, 0, -1) is stored as (0.5, 0.5, 0).
const char* const kBaseFragment = R"(#ifdef FRAGMENT
varying vec3 v_normal;
void main() { gl_FragColor = vec4(normalize(v_normal) * 0.5 + 0.5, 0.0); }
#endif
)";

// The pixel's window position divided by the screen size finds its texel in the light buffer. In
// LDR the buffer holds exp2(-light), which -log2 undoes; the floor of 1/1024 keeps the logarithm
// finite and caps the light at 10. With the HDR keyword the value is used as read.
const char* const kFinalFragment = R"(#ifdef FRAGMENT
uniform sampler2D _LightBuffer;
uniform vec4 _Color;
uniform vec4 _ScreenParams;
varying vec3 v_normal;
varying vec3 v_sh;
void main() {
  vec3 light = texture2D(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;
#ifndef HDR_LIGHT_PREPASS_ON
  light = -log2(max(light, vec3(1.0 / 1024.0)));
#endif
  gl_FragColor = vec4(_Color.rgb * (light + v_sh), 1.0);
}
#endif
)";

// Takes the light's position vector as a direction, with no attenuation, so it is right for
// directional lights alone. The factor 2 and the added harmonics must match DirectionalLight() and
// the final pass, or the two paths could not be compared.
const char* const kForwardFragment = R"(#ifdef FRAGMENT
uniform vec4 _Color;
uniform vec4 _LightColor0;
uniform vec4 _WorldSpaceLightPos0;
varying vec3 v_normal;
varying vec3 v_sh;
void main() {
  float diff = max(0.0, dot(normalize(v_normal), _WorldSpaceLightPos0.xyz));
  gl_FragColor = vec4(_Color.rgb * (_LightColor0.rgb * diff * 2.0 + v_sh), 1.0);
}
#endif
)";

// Both stages go into one string, and their #ifdef blocks pick the right half. A keyword is
// written twice: in the Keywords line, by which the variant is selected, and as a #define, because
// the final fragment tests it with #ifndef.
std::string Program(const char* fragment, const char* keyword = nullptr)
{
    std::string sub = "SubProgram \"gles \" {\n";
    if (keyword != nullptr)
        sub += std::string("Keywords { \"") + keyword + "\" }\n\"!!GLES\n#define " + keyword + " 1\n";
    else
        sub += "\"!!GLES\n";
    return sub + kVertex + fragment + "\"\n}\n";
}

// The forward pass is included so that the same shader can also be drawn when the camera falls
// back to the forward loop. The final pass has two variants, without and with the HDR keyword.
std::string PrePassShaderText()
{
    return std::string("Shader \"PrePassDiffuse\" {\nProperties { _Color (\"\", Color) = (1,1,1,1) }\n"
                       "SubShader { Tags { \"RenderType\"=\"Opaque\" }\n") +
           "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Program \"vp\" {\n" + Program(kForwardFragment) + "} }\n" +
           "Pass { Tags { \"LightMode\"=\"PrePassBase\" } Program \"vp\" {\n" + Program(kBaseFragment) + "} }\n" +
           "Pass { Tags { \"LightMode\"=\"PrePassFinal\" } ZWrite Off ZTest LEqual Program \"vp\" {\n" +
           Program(kFinalFragment) + Program(kFinalFragment, "HDR_LIGHT_PREPASS_ON") + "} }\n}\n}\n";
}

// The same lighting on the forward path only.
std::string ForwardOnlyShaderText()
{
    return std::string("Shader \"ForwardDiffuse\" {\nProperties { _Color (\"\", Color) = (1,1,1,1) }\n"
                       "SubShader { Tags { \"RenderType\"=\"Opaque\" }\n") +
           "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Program \"vp\" {\n" + Program(kForwardFragment) + "} }\n}\n}\n";
}

// The index counts of the frame's draws.
std::vector<int>& DrawCounts()
{
    // The recorders are plain functions behind GL function pointers and cannot reach a fixture, so
    // the counts live in a static. They pile up across frames, so a test must clear them before
    // the frame it measures.
    static std::vector<int> counts;
    return counts;
}
void RecordArrays(GLenum mode, GLint first, GLsizei count)
{
    DrawCounts().push_back(count);
    // The call is passed on, so a recorded frame still draws and its pixels can be checked too.
    DefaultGlesCalls().DrawArrays(mode, first, count);
}
void RecordElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    DrawCounts().push_back(count);
    DefaultGlesCalls().DrawElements(mode, count, type, indices);
}
// Draws are told apart by index count alone. A light's shape and a scene cube both count as 36, so
// results make sense as differences between frames.
int DrawsOf(int count)
{
    return int(std::count(DrawCounts().begin(), DrawCounts().end(), count));
}

// What the 8-bit light buffer gives back for a light value.
float ThroughLightBuffer(float light)
{
    // A light of 1 is stored as 0.5 x 255 = 127.5, rounded to 128, and comes back as about 0.994.
    // Expecting the exact 1 would blame the lighting for what is rounding.
    const float stored = std::round(255.0f * std::exp2(-light)) / 255.0f;
    // This is the same floor as in the final fragment. Once the stored byte is 0 the result is 10,
    // however strong the light was.
    return -std::log2(std::fmax(stored, 1.0f / 1024.0f));
}

// A test adds lights and cubes to the scene with its wall, makes a camera with PrePassCamera(),
// calls Render() and compares pixels through ExpectLit(). The expected light is worked out
// separately, by DirectionalLight() or in the test, and the helpers rely on a camera at the origin
// looking along +z with a field of view of 60 degrees.
class LightPrePassPixelTest : public CameraPixelTest
{
protected:
    void SetUp() override
    {
        CameraPixelTest::SetUp();
        // Without a GL context the scene stays null, and TearDown() uses that to skip what was
        // never built.
        if (m_Context == nullptr)
            return;
        GetGfxDeviceCaps().hasPrePassRenderLoop = true;
        // The scene has to exist before Make() and Cube() are called, as both add to its asset
        // list.
        m_Scene = new LitScene(m_Objects);
        // ExpectLit() repeats these three numbers, so the two places have to change together.
        m_Scene->m_Settings->SetAmbientLight(ColorRGBAf(0.2f, 0.3f, 0.4f, 1));
        m_Mapper = static_cast<ScriptMapper*>(
            CreateObjectOfClass(CLASS_ScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
        // The manager slot is global to the process. The previous mapper is kept so that
        // TearDown() can put it back.
        m_SavedMapper = GetManagerSlotOrNull(kScriptMapper);
        SetManagerSlot(kScriptMapper, m_Mapper);
        // The file name and the registered name differ by a prefix and an extension:
        // "Internal-PrePassLighting.shader" is registered as "Hidden/Internal-PrePassLighting".
        for (const char* name : {"Internal-PrePassLighting", "Internal-PrePassCollectShadows"})
            m_Mapper->AddShader(Make(BuiltinShaderSource((std::string(name) + ".shader").c_str())),
                                (std::string("Hidden/") + name).c_str());
        m_Mapper->AddShader(Make(BuiltinShaderSource("Camera-DepthTexture.shader")), "Hidden/Camera-DepthTexture");
        // The camera's image-filter target is copied out with it.
        m_Mapper->AddShader(Make(BuiltinShaderSource("Internal-BlitCopy.shader")), "Hidden/BlitCopy");
        m_PrePass = Make(PrePassShaderText());
        // The albedo must be set before the wall is made, since Cube() copies it into the
        // material.
        m_Albedo = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
        // The wall is 0.2 thick around z 6, so its front face lies at 5.9, the depth of
        // kWallPoint.
        m_Wall = Cube(Vector3f(0, 0, 6), Vector3f(12, 12, 0.2f), m_PrePass);
    }
    void TearDown() override
    {
        if (m_Scene != nullptr)
        {
            delete m_Scene;
            // The slot gets its old mapper back before this one is destroyed, so it never points
            // at a dead object.
            SetManagerSlot(kScriptMapper, m_SavedMapper);
            DestroyObjectNow(m_Mapper);
        }
        CameraPixelTest::TearDown();
    }

    Shader* Make(const std::string& text)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
        // A parse error is reported as a failure but does not stop the test, and the shader is
        // returned either way.
        EXPECT_TRUE(shader->SetScriptText(EngineString(text.c_str())));
        m_Scene->m_Assets.push_back(shader);
        return shader;
    }
    MeshRenderer* Cube(const Vector3f& at, const Vector3f& scale, Shader* shader)
    {
        // Every cube gets a material of its own with the albedo of that moment. Changing m_Albedo
        // later would alter what ExpectLit() expects but not the cubes already made.
        Rarod::Material* material = Rarod::Material::CreateWithShader(shader, 0);
        material->SetColor(FastPropertyName::InternName("_Color"), m_Albedo);
        material->SetTexture(FastPropertyName::InternName("_MainTex"), m_Scene->m_White);
        m_Scene->m_Assets.push_back(material);
        MeshRenderer* renderer = m_Scene->MakeCube(at, material);
        renderer->GetGameObject().QueryComponent<Transform>()->SetLocalScale(scale);
        return renderer;
    }
    // The camera at the origin looking along +z, into a texture unless told not to.
    Camera* PrePassCamera(bool intoTexture = true)
    {
        Camera* camera = MakeCamera("Main", 0);
        m_Camera = camera;
        // Clearing the target matters when a test makes a second camera: Render() decides by this
        // pointer, and an old texture would send a screen camera down the wrong branch.
        m_Target = nullptr;
        camera->SetRenderingPath(Camera::kRenderPathPrePass);
        camera->SetClearFlags(Camera::kClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        if (intoTexture)
        {
            m_Target = static_cast<RenderTexture*>(
                CreateObjectOfClass(CLASS_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
            // The defaults come first because they would overwrite the size and depth format, and
            // all the values are in place before the texture is awakened.
            m_Target->SetDefaults();
            m_Target->SetWidth(kWidth);
            m_Target->SetHeight(kHeight);
            m_Target->SetDepthFormat(2);
            m_Target->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            m_Objects.push_back(m_Target->GetInstanceID());
            camera->SetTargetTexture(m_Target);
        }
        return camera;
    }
    Light* Directional(const ColorRGBAf& color, float intensity)
    {
        // The light is tilted 30 degrees about x, so its rays meet the normal of a face towards
        // the camera at 30 degrees. DirectionalLight() takes the cosine of the same angle.
        Light* light = m_Scene->MakeLight(Light::kDirectional, Vector3f(0, 0, 0), Vector3f(30, 0, 0), intensity);
        light->SetColor(color);
        return light;
    }
    // Renders a frame and reads what the camera drew; a camera with a
    // target texture renders as the screen cameras do.
    void Render()
    {
        if (m_Target == nullptr)
            RenderLitFrame();
        else
        {
            // Pending renderer changes are flushed before the culling, so that it sees the cubes
            // as the test placed and scaled them. The camera is the current one through both
            // culling and rendering, and is cleared afterwards.
            FlushRendererUpdates();
            Camera* camera = m_Camera;
            CameraManagerInstance().SetCurrentCamera(camera);
            camera->CullForRendering();
            camera->Render(Camera::kRenderFlagSetTargets, nullptr, "");
            CameraManagerInstance().SetCurrentCamera(nullptr);
        }
        // The pixel checks read from the active target, so it is set again after the frame, or
        // reset to null for a screen camera.
        RenderTexture::MakeActive(m_Target);
    }
    // The centre pixel of a point in front of the camera.
    static void PixelOf(const Vector3f& p, int& x, int& y)
    {
        // Half the 60 degree field of view gives the tangent of 30. A point on the view axis such
        // as kWallPoint lands at half the width and half the height. The float t comes first in
        // the product below, which keeps width / height from being an integer division.
        const float t = std::tan(30.0f * float(M_PI) / 180.0f);
        x = int((p.x / (p.z * t * kWidth / kHeight) + 1) * 0.5f * kWidth);
        y = int((p.y / (p.z * t) + 1) * 0.5f * kHeight);
    }
    // The light passed in must already have gone through the 8-bit buffer if the pixel did; here
    // just albedo and ambient are applied. Without light the red channel is 0.5 x 0.2 = 0.1.
    void ExpectLit(const Vector3f& p, const Vector3f& light, const char* what)
    {
        int x, y;
        PixelOf(p, x, y);
        const ColorRGBAf a(0.2f, 0.3f, 0.4f, 1);
        ExpectPixel(x, y, Byte(m_Albedo.r * (light.x + a.r)), Byte(m_Albedo.g * (light.y + a.g)),
                    Byte(m_Albedo.b * (light.z + a.b)), what);
    }
    // The directional light's value on a face towards the camera, through
    // the 8-bit buffer unless HDR.
    static Vector3f DirectionalLight(const ColorRGBAf& c, float intensity, bool hdr)
    {
        const float nDotL = std::cos(30.0f * float(M_PI) / 180.0f);
        auto v = [&](float channel) {
            // A channel of 0.6 at intensity 0.5 gives 0.6 x 0.5 x 2 x 0.866 = 0.52 before any
            // rounding by the buffer.
            const float l = channel * intensity * 2 * nDotL;
            return hdr ? l : ThroughLightBuffer(l);
        };
        return Vector3f(v(c.r), v(c.g), v(c.b));
    }

    LitScene* m_Scene = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
    Shader* m_PrePass = nullptr;
    ColorRGBAf m_Albedo;
    MeshRenderer* m_Wall = nullptr;
    RenderTexture* m_Target = nullptr;
    Camera* m_Camera = nullptr;
};

const Vector3f kNoLight(0, 0, 0);
const Vector3f kWallPoint(0, 0, 5.9f);

TEST_P(LightPrePassPixelTest, WithoutLightsTheBufferIsTheNoLightColourAndTheFinalPassDraws)
{
    for (bool hdr : {false, true})
    {
        Camera* camera = PrePassCamera();
        camera->SetHDR(hdr);
        Render();
        EXPECT_EQ(camera->IsHDRInUseThisFrame(), hdr);
        ExpectLit(kWallPoint, kNoLight, hdr ? "HDR: the ambient only" : "the ambient only");
        // The light buffer stays bound as a global texture after the frame, which lets the test
        // look at what the final pass sampled.
        const ShaderTexEnv* buffer =
            ShaderScript::GlobalPropertySheet().FindTexEnv(FastPropertyName::InternName("_LightBuffer"));
        ASSERT_NE(buffer, nullptr);
        const RenderTexture* texture = dynamic_cast<const RenderTexture*>(buffer->GetTexture());
        ASSERT_NE(texture, nullptr);
        // With no lights the buffer is one uniform colour, so a 16 x 16 texture serves whatever
        // the size of the view.
        EXPECT_EQ(texture->GetWidth(), 16);
        EXPECT_EQ(texture->GetHeight(), 16);
        // The camera goes before the next round, so just one exists when the other HDR setting is
        // rendered.
        DestroyObjectChecked(&camera->GetGameObject(), true);
    }
}

TEST_P(LightPrePassPixelTest, ALitPixelEqualsTheLightingComputedFromTheScene)
{
    // The channels differ, so a mix-up between them would show in the pixel.
    const ColorRGBAf color(1, 0.8f, 0.6f, 1);
    Directional(color, 0.5f);
    for (bool hdr : {false, true})
    {
        Camera* camera = PrePassCamera();
        camera->SetHDR(hdr);
        Render();
        ExpectLit(kWallPoint, DirectionalLight(color, 0.5f, hdr), hdr ? "HDR: pass 1, the keyword on" : "LDR");
        DestroyObjectChecked(&camera->GetGameObject(), true);
    }
}

TEST_P(LightPrePassPixelTest, ALightLeavesOutItsFirstFourExcludedLayersOnly)
{
    const ColorRGBAf color(0.6f, 0.6f, 0.6f, 1);
    Light* light = Directional(color, 0.5f);
    // Clears mask bits 8 to 12 and leaves the wall's layer in the light's reach.
    light->SetCullingMask(~(0x1Fu << 8));
    // Five cubes on the five excluded layers 8..12, left to right.
    std::vector<Vector3f> at;
    for (int i = 0; i < 5; ++i)
    {
        // The cubes stand at x -4, -2, 0, 2 and 4. Their front faces are at z 4, which is why the
        // checks below subtract 0.5.
        at.push_back(Vector3f(-4.0f + 2.0f * float(i), 0, 4.5f));
        Cube(at.back(), Vector3f(1, 1, 1), m_PrePass)->GetGameObject().SetLayerIndex(uint32_t(8 + i));
    }
    PrePassCamera();
    Render();
    const Vector3f lit = DirectionalLight(color, 0.5f, false);
    for (int i = 0; i < 4; ++i)
        ExpectLit(at[size_t(i)] - Vector3f(0, 0, 0.5f), kNoLight, "an excluded layer with a stencil bit");
    // The cube on layer 12 is lit although the mask excludes it: four layers can be left out and
    // this is the fifth. A scene that relies on more excluded layers will see light on them.
    ExpectLit(at[4] - Vector3f(0, 0, 0.5f), lit, "the fifth excluded layer has no bit");
    // The point is moved up by 2.5 because the cube at x 0 hides the wall's centre.
    ExpectLit(kWallPoint + Vector3f(0, 2.5f, 0), lit, "the wall's layer is lit");
}

TEST_P(LightPrePassPixelTest, AnAutoLightmappedLightReachesLightmappedObjectsOnlyInShadowRangeInDualMode)
{
    // The distance of 5 falls between the cubes' front faces at 3.5 and the wall at 5.9, so one
    // frame shows both sides of the limit.
    m_Scene->Quality().shadowDistance = 5;
    LightmapSettings* lightmaps = static_cast<LightmapSettings*>(
        CreateObjectOfClass(CLASS_LightmapSettings, 0, kMemBaseObject, kCreateObjectDefault));
    Object* savedLightmaps = GetManagerSlotOrNull(kLightmapSettings);
    SetManagerSlot(kLightmapSettings, lightmaps);
    const ColorRGBAf color(0.6f, 0.6f, 0.6f, 1);
    Light* light = Directional(color, 0.5f);
    light->SetActuallyLightmapped(true);
    light->SetLightmapping(Light::kLightmappingAuto);
    // Lightmapped: a cube in shadow range and the wall beyond it; a cube
    // that is not.
    const Vector3f near(-2, 0, 3.5f), plain(2, 0, 3.5f);
    // A lightmap index of 0 makes the object count as lightmapped. The second cube gets none and
    // serves as the control that the light reaches in both modes.
    Cube(near + Vector3f(0, 0, 0.5f), Vector3f(1, 1, 1), m_PrePass)->SetLightmapIndex(0);
    Cube(plain + Vector3f(0, 0, 0.5f), Vector3f(1, 1, 1), m_PrePass);
    m_Wall->SetLightmapIndex(0);
    const Vector3f lit = DirectionalLight(color, 0.5f, false);
    for (int mode : {int(LightmapSettings::kDualLightmapsMode), 0})
    {
        lightmaps->SetLightmapsMode(mode);
        Camera* camera = PrePassCamera();
        Render();
        const bool dual = mode == LightmapSettings::kDualLightmapsMode;
        // In dual mode the lightmapped cube takes the light directly while in shadow range; in the
        // other mode its share is left to the lightmaps and the pixel shows the ambient alone.
        ExpectLit(near, dual ? lit : kNoLight, "lightmapped, in shadow range");
        ExpectLit(kWallPoint + Vector3f(0, 2.5f, 0), kNoLight, "lightmapped, beyond shadow range");
        ExpectLit(plain, lit, "not lightmapped");
        DestroyObjectChecked(&camera->GetGameObject(), true);
    }
    // The old settings go back into the slot before these are destroyed, for the same reason as
    // with the mapper.
    SetManagerSlot(kLightmapSettings, savedLightmaps);
    DestroyObjectNow(lightmaps);
}

TEST_P(LightPrePassPixelTest, APointLightLightsTheSamePixelsAsAQuadAndAsAShape)
{
    // At view depth 4.5 the light is drawn as a screen quad for a range of 4
    // or 3.5 (4.5 <= range x 1.7321 + near) and as its shape for 2.3.
    const Vector3f position(0.4f, 0.2f, 4.5f);
    const ColorRGBAf color(0.9f, 0.7f, 0.5f, 1);
    Light* light = m_Scene->MakeLight(Light::kPoint, position, Vector3f(0, 0, 0), 0.5f);
    light->SetColor(color);
    Gles().DrawArrays = &RecordArrays;
    Gles().DrawElements = &RecordElements;
    int quads[3], shapes[3];
    // 2.3 x 1.7321 is about 3.98, too little for depth 4.5, while 3.5 gives 6.06. The shape case
    // stands between two quad cases, so equal counts for the first and the last show that the
    // scene's own draws do not vary.
    const float ranges[3] = {4.0f, 2.3f, 3.5f};
    for (int i = 0; i < 3; ++i)
    {
        const float range = ranges[i];
        light->SetRange(range);
        Camera* camera = PrePassCamera();
        // Cleared right before the frame, so draws of the earlier rounds are not counted.
        DrawCounts().clear();
        Render();
        // A screen quad is 6 indices, the shape 36 (as is each cube of the scene).
        quads[i] = DrawsOf(6);
        shapes[i] = DrawsOf(36);
        const Vector3f p = kWallPoint + Vector3f(0.3f, 0.1f, 0);
        const Vector3f toLight = position - p;
        // The squared distance is 0.01 + 0.01 + 1.96 = 1.98. Divided by the squared range it gives
        // 0.124, 0.374 and 0.162, all below 0.64, so the linear fade does not come into these
        // three cases.
        const float d = Dot(toLight, toLight) / (range * range);
        // The built-in attenuation ramp: 1 / (1 + 25 d), faded out linearly from d = 0.64 to 1.
        const float atten = 1.0f / (1.0f + 25.0f * d) * (d > 0.64f ? std::fmax(0.0f, (1 - d) / 0.36f) : 1.0f);
        // The wall's normal is (0, 0, -1), so the dot product is the negated z of the direction:
        // 1.4 / 1.407, about 0.995.
        const float nDotL = -toLight.z / Magnitude(toLight);
        auto v = [&](float c) { return ThroughLightBuffer(c * 0.5f * 2 * nDotL * atten); };
        ExpectLit(p, Vector3f(v(color.r), v(color.g), v(color.b)), i == 1 ? "a shape" : "a quad");
        DestroyObjectChecked(&camera->GetGameObject(), true);
    }
    EXPECT_EQ(quads[0], quads[2]);
    EXPECT_EQ(shapes[0], shapes[2]);
    // The frames also draw other things with 6 and 36 indices, so the test compares with the first
    // frame instead of expecting fixed totals.
    EXPECT_EQ(quads[1], quads[0] - 1) << "no quad for the far light";
    EXPECT_EQ(shapes[1], shapes[0] + 1) << "its shape instead";
}

TEST_P(LightPrePassPixelTest, APointLightShadowsTheWallThroughItsCubeFaces)
{
    QualitySetting& quality = m_Scene->Quality();
    quality.shadows = 1;
    quality.shadowDistance = 20;
    quality.shadowResolution = 3;
    quality.shadowProjection = 0;
    // The caster is a Diffuse cube; the wall takes the shadow in the light buffer.
    m_Scene->MakeCube(Vector3f(0, 0, 3), m_Scene->MakeMaterial(m_Albedo))
        ->GetGameObject()
        .QueryComponent<Transform>()
        ->SetLocalScale(Vector3f(2, 2, 2));
    const Vector3f at(2.5f, -0.4f, 1.0f);
    Light* lamp = m_Scene->MakeLight(Light::kPoint, at, Vector3f(0, 0, 0), 1.0f);
    lamp->SetRange(15);
    PrePassCamera();
    // Collects the engine's reports while the frames are drawn. Pixels alone might look right in
    // spite of a complaint about the shadow texture, so the text must be empty as well.
    ReportCapture reports;
    // The first callback tells where the light is for a given wall point; a point light gives the
    // same answer for all of them. The second renders and hands back the image, so the helper
    // decides when a frame is drawn.
    wallshadow::ExpectLightShadowsTheWall(*lamp, 0.3f, [&](const Vector3f&) { return at; }, [this] {
        Render();
        return wallshadow::ReadImage();
    });
    EXPECT_EQ(reports.Stop(), "") << "the cube map is the lighting material's shadow texture";
}

TEST_P(LightPrePassPixelTest, ObjectsWithoutAPrePassSubshaderGoToTheForwardLoopAndWithoutATargetAllDo)
{
    const ColorRGBAf color(1, 0.8f, 0.6f, 1);
    Directional(color, 0.5f);
    // A cube whose shader has no pre-pass passes.
    Cube(Vector3f(-2, 0, 4), Vector3f(1, 1, 1), Make(ForwardOnlyShaderText()));
    Camera* camera = PrePassCamera();
    Render();
    // The camera is not in HDR, but forward drawing never goes through the light buffer, so the
    // forward cube is compared with the unrounded value.
    const Vector3f exact = DirectionalLight(color, 0.5f, true);
    ExpectLit(Vector3f(-2, 0, 3.5f), exact, "the forward cube, drawn forward");
    ExpectLit(kWallPoint, DirectionalLight(color, 0.5f, false), "the wall, through the light buffer");

    // No render textures of the window's size for the image filters: the
    // camera has no target, and the forward loop draws everything.
    DestroyObjectChecked(&camera->GetGameObject(), true);
    PrePassCamera(false);
    // Changed after the first frame, since that one needed its light buffer.
    GetGfxDeviceCaps().npotRT = 0;
    {
        ReportCapture quiet; // the image filters say once that they cannot run
        Render();
    }
    ExpectLit(Vector3f(-2, 0, 3.5f), exact, "the forward cube");
    // The wall's shader is the same as before, but now its forward pass draws it, so the expected
    // value loses the rounding it had above.
    ExpectLit(kWallPoint, exact, "the wall, by its forward pass");
}

TEST(LightPrePassLayers, TheFirstFourExcludedLayersGetBitsFourToOne)
{
    const PrePassLayerStencilTable none = BuildLayerStencilBits(0);
    EXPECT_EQ(none.count, 0);
    // Excludes layers 3, 9, 20, 21, 22 and 31. Bit 31 makes the int negative, and the layer must
    // still be counted. The count covers all six, including the two that get no bit.
    const PrePassLayerStencilTable table = BuildLayerStencilBits(int((1u << 3) | (1u << 9) | (0x7u << 20) | (1u << 31)));
    EXPECT_EQ(table.count, 6);
    // Pairs of layer and bit. The bits are handed out downwards from 4 as the layers go up. A
    // value of -1 stands both for a layer excluded too late, such as 22, and for one not excluded
    // at all, such as 5.
    const int expected[][2] = {{3, 4}, {9, 3}, {20, 2}, {21, 1}, {22, -1}, {31, -1}, {0, -1}, {5, -1}};
    for (const auto& e : expected)
        EXPECT_EQ(table.bits[e[0]], e[1]) << "layer " << e[0];
}

// The name generator puts "ES20" into the test names in place of the parameter's index.
INSTANTIATE_TEST_SUITE_P(ES20, LightPrePassPixelTest, testing::Values(2),
                         [](const testing::TestParamInfo<int>&) { return std::string("ES20"); });
} // namespace
