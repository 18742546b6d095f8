/*
 * Selects the shadow variant of shaders through global keywords, uploads the cascade and
 * texel-bias values that receivers read, and blurs a screen-space shadow texture. The keyword
 * indices are cached once and shared by both keyword setters. Each setter writes all seven
 * keywords, so the result does not depend on what the previous light left on. The blur takes over
 * its input when it succeeds and hands the same texture back when it cannot run, so a caller must
 * go on with the returned texture only.
 */
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include <algorithm>
#include "Runtime/Camera/BuiltinShaderValues.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

// Each component lies between -1 and 1; BlurScreenShadows scales them to the wanted spread in
// texture coordinates.
const float kShadowBlurOffsets[8][2] = {{-0.957152f, -0.387798f}, {-0.799006f, 0.953368f}, {0.940856f, 0.726248f},
                                        {0.599230f, -0.881100f},  {-0.288248f, -0.855525f}, {0.038728f, 0.890072f},
                                        {0.954100f, -0.130284f},  {-0.455428f, 0.317178f}};

namespace
{
struct ShadowKeywords
{
    int off, depth, screen, cube, soft, splitSpheres, native;
};

ShadowKeywords g_Keywords = {-1, -1, -1, -1, -1, -1, -1};

const ShadowKeywords& Keywords()
{
    // Testing one index is enough, because InitShadowKeywords assigns the whole struct at once.
    if (g_Keywords.off < 0)
        InitShadowKeywords();
    return g_Keywords;
}

void Switch(int keyword, bool on)
{
    if (on)
        g_ShaderKeywords.Enable(keyword);
    else
        g_ShaderKeywords.Disable(keyword);
}

Rarod::Material* g_BlurMaterial = nullptr;
Rarod::Material* g_BlurRotatedMaterial = nullptr;

// The material of the mapper's shader of that name, made again when the
// mapper holds another shader of that name; null while it holds none.
Rarod::Material* BlurMaterial(Rarod::Material*& material, const char* shaderName)
{
    ScriptMapper* mapper = ScriptMapperInstanceIfAny();
    Shader* shader = mapper != nullptr ? mapper->FindShader(EngineString(shaderName)) : nullptr;
    if (shader == nullptr)
        return nullptr;
    if (material == nullptr || material->ShaderOrDefault() != shader)
        material = Rarod::Material::CreateWithShader(shader, 13);
    return material;
}
} // namespace

void InitShadowKeywords()
{
    // The values are assigned by position, so their order must follow the field order of
    // ShadowKeywords.
    g_Keywords = {ShaderKeywordIndex("SHADOWS_OFF"),  ShaderKeywordIndex("SHADOWS_DEPTH"),
                  ShaderKeywordIndex("SHADOWS_SCREEN"), ShaderKeywordIndex("SHADOWS_CUBE"),
                  ShaderKeywordIndex("SHADOWS_SOFT"), ShaderKeywordIndex("SHADOWS_SPLIT_SPHERES"),
                  ShaderKeywordIndex("SHADOWS_NATIVE")};
    FastPropertyName::InternName("_ShadowProjectionParams");
}

void SetNoShadowKeywords()
{
    const ShadowKeywords& k = Keywords();
    Switch(k.off, true);
    for (int keyword : {k.depth, k.screen, k.cube, k.soft, k.splitSpheres, k.native})
        Switch(keyword, false);
}

// Example: a soft directional light without screen space, with softness allowed, turns on soft and
// depth, adds splitSpheres if the quality level's projection is 1, and adds native if the device
// has native shadow maps.
void SetShadowKeywords(int lightType, int shadowType, bool screenSpace, bool softAllowed)
{
    const ShadowKeywords& k = Keywords();
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    const QualitySetting* quality = CurrentQualityLevel();
    Switch(k.off, false);
    // Cleared up front because the point-light branch never sets it; a value left by an earlier
    // spot light would otherwise stay on.
    Switch(k.native, false);
    Switch(k.soft, shadowType == 2 && softAllowed);
    Switch(k.splitSpheres,
           shadowType != 0 && lightType == 1 && quality != nullptr && quality->shadowProjection == 1);
    if (screenSpace)
    {
        Switch(k.screen, true);
        Switch(k.depth, false);
        Switch(k.cube, false);
        Switch(k.native, caps.hasNativeShadowMap && !caps.collectsScreenSpaceShadows);
    }
    else if (lightType == 2)
    {
        Switch(k.cube, true);
        Switch(k.depth, false);
        Switch(k.screen, false);
    }
    else
    {
        Switch(k.depth, true);
        Switch(k.screen, false);
        Switch(k.cube, false);
        Switch(k.native, caps.hasNativeShadowMap && !(lightType == 0 && caps.noNativeSpotShadowMaps));
    }
}

bool AreShadowsSupported()
{
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    return caps.hasRenderToTexture && caps.shaderCaps >= 20 && caps.supportsRenderTextureFormat[kRTFormatDepth] &&
           caps.hasRenderToCubemap && caps.npot != kNPOTNone;
}

bool AreSoftShadowsEnabled()
{
    // Without a current quality level the answer is false, as it is for a shadow distance of zero.
    const QualitySetting* quality = CurrentQualityLevel();
    return !GetGfxDeviceCaps().rulesOutSoftShadows && quality != nullptr && quality->shadows >= 2 &&
           quality->shadowDistance > 0.0f;
}

void SetCascadeShaderConstants(const Matrix4x4f matrices[4], const float d[5], const float spheres[4][4])
{
    static BuiltinMatrix world2Shadow[3] = {{"_World2Shadow1"}, {"_World2Shadow2"}, {"_World2Shadow3"}};
    static BuiltinVector splitsNear{"_LightSplitsNear"}, splitsFar{"_LightSplitsFar"},
        sqRadii{"rarod_ShadowSplitSqRadii"};
    static BuiltinVector splitSpheres[4] = {{"rarod_ShadowSplitSpheres0"}, {"rarod_ShadowSplitSpheres1"},
                                            {"rarod_ShadowSplitSpheres2"}, {"rarod_ShadowSplitSpheres3"}};
    GfxDevice& device = CurrentGfxDevice();
    for (int i = 0; i < 3; ++i)
        world2Shadow[i].Set(device, matrices[i + 1]);
    // Five distances bound four splits, split i running from d[i] to d[i + 1]. With 1, 10, 20, 40,
    // 80 the near vector is (1, 10, 20, 40) and the far vector (10, 20, 40, 80).
    splitsNear.Set(device, Vector4f(d[0], d[1], d[2], d[3]));
    splitsFar.Set(device, Vector4f(d[1], d[2], d[3], d[4]));
    for (int i = 0; i < 4; ++i)
        splitSpheres[i].Set(device, Vector4f(spheres[i][0], spheres[i][1], spheres[i][2], spheres[i][3]));
    // The fourth component of each sphere is gathered into one vector and passed on unchanged;
    // nothing is squared here, so the caller has to supply it in the form the shader expects.
    sqRadii.Set(device, Vector4f(spheres[0][3], spheres[1][3], spheres[2][3], spheres[3][3]));
}

float ShadowBlurScale(int width, int height)
{
    // Examples: 320 x 240 gives 0.25 and is raised to 1; 800 x 600 gives 1.5625 and is kept; 1280
    // x 720 gives 2 x 1.5 = 3 and is capped at 2.
    const float t = (float(width) / 640.0f) * (float(height) / 480.0f);
    return t >= 1.0f ? std::min(2.0f, t) : 1.0f;
}

// Both values are written on every call, so a light that is neither point nor directional resets
// them to zero instead of inheriting those of the previous light.
void SetShadowTexelBias(const Light& light, const Matrix4x4f& worldToShadow, const RenderTexture& map)
{
    static const int name = FastPropertyName::InternName("rarod_ShadowTexelBias");
    const float size = float(std::max(1, map.GetWidth()));
    float depthPerTexel = 0, anglePerTexel = 0;
    // At unit distance a 90-degree face is 2 units wide, so near its centre a texel of a 1024 map
    // spans about 2 / 1024 = 0.00195 radians.
    if (light.GetType() == Light::kPoint)
        anglePerTexel = 2.0f / size; // a 90-degree face
    else if (light.GetType() == Light::kDirectional)
    {
        // The map's u and depth per world unit: a texel spans 1 / (u x size)
        // units across, that many units times the depth per unit deep.
        const Vector3f u(worldToShadow.Get(0, 0), worldToShadow.Get(0, 1), worldToShadow.Get(0, 2));
        const Vector3f depth(worldToShadow.Get(2, 0), worldToShadow.Get(2, 1), worldToShadow.Get(2, 2));
        const float uPerUnit = Magnitude(u);
        // Example: with u growing 0.05 per unit and a 1000-texel map, a texel covers 0.02 units;
        // at a depth of 0.01 per unit that is 0.0002. The test avoids dividing by zero for a
        // matrix without a u axis.
        depthPerTexel = uPerUnit > 0 ? Magnitude(depth) / (uPerUnit * size) : 0;
    }
    ShaderScript::GlobalPropertySheet().PutVectorValues(name, depthPerTexel, anglePerTexel, 0, 0);
}

RenderTexture* BlurScreenShadows(RenderTexture* input, int, float farClip, float softness, float softnessFade)
{
    // Set before the fallback below, so the parameters change even when no blur is drawn. The far
    // distance is a divisor and must not be zero.
    ShaderScript::GlobalPropertySheet().PutVectorValues(FastPropertyName::InternName("rarod_ShadowBlurParams"),
                                                        0.2f / farClip, 4.0f / farClip * softnessFade, 0, 0);
    Rarod::Material* plain = BlurMaterial(g_BlurMaterial, "Hidden/Shadow-ScreenBlur");
    Rarod::Material* rotated = BlurMaterial(g_BlurRotatedMaterial, "Hidden/Shadow-ScreenBlurRotated");
    // The rotated blur where it runs, else the plain one, which may be
    // missing as well.
    const bool useRotated = rotated != nullptr && rotated->ShaderOrDefault()->IsSupported();
    Rarod::Material* material = useRotated ? rotated : plain;
    RenderTexture* target = TempRenderTexturePool::Acquire(-1, -1, 0, 0, 0, 1, 1);
    if (target == nullptr || input == nullptr || material == nullptr)
    {
        // Drawing without a target of its own would wipe the camera's frame.
        if (target != nullptr)
            TempRenderTexturePool::Release(target);
        return input;
    }
    input->SetFilterMode(0);
    input->ApplySamplerSettings();
    RenderTexture::MakeActive(target, -1, 12);
    GfxDevice& device = CurrentGfxDevice();
    // The quad has to be filled even while the camera draws in wireframe; the earlier setting is
    // put back before returning.
    const bool wireframe = device.WireframeFill();
    device.SetWireframeFill(false);

    const RectInt& rect = CameraManagerInstance().GetCurrentPixelRect();
    if (useRotated)
        softness *= 0.8f;
    // Example: softness 4 with the rotated blur in a 1280 x 720 window becomes 3.2, then 6.4 after
    // the window scale. The offsets thus reach up to 6.4 input texels along each axis, and the
    // texel size turns them into texture coordinates.
    const float s = softness * ShadowBlurScale(rect.width, rect.height);
    const float sx = s * input->GetTexelSizeX(), sy = s * input->GetTexelSizeY();
    static const char* const kOffsetNames[8] = {"_BlurOffsets0", "_BlurOffsets1", "_BlurOffsets2", "_BlurOffsets3",
                                                "_BlurOffsets4", "_BlurOffsets5", "_BlurOffsets6", "_BlurOffsets7"};
    for (int k = 0; k < 8; ++k)
        material->SetColor(FastPropertyName::InternName(kOffsetNames[k]),
                           ColorRGBAf(kShadowBlurOffsets[k][0] * sx, kShadowBlurOffsets[k][1] * sy, 0, 0));
    material->SetTexture(FastPropertyName::InternName("_MainTex"), input);
    {
        GfxMatrixScope matrices;
        const float clear[4] = {1, 0, 1, 0};
        device.ClearTargets(1, clear, 1.0f, 0);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f);
        material->SetPass(0);
        device.OpenImmediateBatch(2);
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // Each corner serves as both position and texture coordinate, so the quad shows the whole
        // input exactly once.
        for (const float* c : corners)
        {
            device.PutImmediateTexCoord(0, c[0], c[1], 0);
            device.PutImmediateVertex(c[0], c[1], 0);
        }
        device.CloseImmediateBatch();
        // The input may return to the pool only after the batch that samples it is closed. From
        // here on the caller must not use it.
        TempRenderTexturePool::Release(input);
    }
    device.SetWireframeFill(wireframe);
    return target;
}
