/*
 * Stores a scene's fog, ambient, halo, flare and cookie values and pushes them to where rendering
 * reads them. Class start-up creates the light registry and installs callbacks through which
 * lights ask for the current settings; class cleanup takes both away again. Awaking an instance
 * publishes its textures and fog as global shader values, then refreshes existing lights unless it
 * was just read from disk. The inline setters only store a value, so changed fog or a changed halo
 * texture takes effect once the matching Apply method runs.
 */
#include "Runtime/Camera/RenderSettings.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BuiltinShaderValues.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/SceneLightRegistry.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(RenderSettings, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

namespace
{
const uint32_t kShownField = 0x800;
int g_LightTextureB0 = -1;
int g_HaloFalloff = -1;
// The built-in spot cookie, looked up once and then by its instance ID.
int g_BuiltinSpotCookieID = 0;

// A negative index means not interned yet, so this may run repeatedly; start-up, awake and
// ApplyHaloTexture all call it.
void InternPropertyNames()
{
    if (g_LightTextureB0 < 0)
        FastPropertyName::InternName(g_LightTextureB0, "_LightTextureB0");
    if (g_HaloFalloff < 0)
        FastPropertyName::InternName(g_HaloFalloff, "_HaloFalloff");
}

// Only red, green and blue are converted, and only in linear space; alpha passes through
// unchanged.
ColorRGBAf ToActiveColorSpace(const ColorRGBAf& color)
{
    if (GetCurrentColorSpace() != kLinearColorSpace)
        return color;
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

Vector4f Splat(float value)
{
    return Vector4f(value, value, value, value);
}

// What lights read of the scene's settings; without settings the defaults.
Texture* SceneSpotCookie()
{
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetDefaultSpotCookie() : nullptr;
}

// The fallbacks here and in SceneFlareStrength equal the constructor's values, so a scene without
// settings looks like one with untouched settings. Change them together.
float SceneHaloStrength()
{
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetHaloStrength() : 0.5f;
}

float SceneFlareStrength()
{
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetFlareStrength() : 1.0f;
}
} // namespace

void RenderSettings::DeclareClass()
{
    // Takes over from the stand-in manager of the class table.
    ReplaceClassCallbacks(kClassID, &RegisterClass, &InitializeClass, &PostInitializeClass, &CleanupClass);
}

void RenderSettings::InitializeClass()
{
    // Data saved with the older field name m_Ambient still loads into m_AmbientLight.
    GetTransferNameConversions().AddFieldRename("RenderSettings", "m_Ambient", "m_AmbientLight");
    InternPropertyNames();
    SceneLightRegistry::Create();
    LightSceneServices& services = GetLightSceneServices();
    services.defaultSpotCookie = &SceneSpotCookie;
    services.haloStrength = &SceneHaloStrength;
    services.flareStrength = &SceneFlareStrength;
}

// AwakeAfterLoad and ApplyHaloTexture take textures from this set, so it has to exist before an
// instance awakes.
void RenderSettings::PostInitializeClass()
{
    BuiltinTextures::Create();
}

void RenderSettings::CleanupClass()
{
    // The callbacks are cleared before the registry goes, so lights are not left with pointers
    // into a class that has been shut down.
    LightSceneServices& services = GetLightSceneServices();
    services.defaultSpotCookie = nullptr;
    services.haloStrength = nullptr;
    services.flareStrength = nullptr;
    SceneLightRegistry::Destroy();
    // Zero means no cookie is cached, which makes the next use look it up afresh.
    g_BuiltinSpotCookieID = 0;
}

RenderSettings::RenderSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_Fog(false), m_FogColor(0.5f, 0.5f, 0.5f, 1.0f), m_FogMode(kFogExp2),
      m_FogDensity(0.01f), m_LinearFogStart(0.0f), m_LinearFogEnd(300.0f), m_AmbientLight(0.2f, 0.2f, 0.2f, 1.0f),
      m_HaloStrength(0.5f), m_FlareStrength(1.0f)
{
}

RenderSettings::~RenderSettings() = default;

// Repeats the constructor's values, so the two lists must stay in step. The skybox material, halo
// texture and spot cookie are not reset.
void RenderSettings::SetDefaults()
{
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogMode = kFogExp2;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientLight = ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Clamps to 0..1, so a loaded density of 1.7 becomes 1 and -0.2 becomes 0. Flare strength and
    // the linear distances are left as loaded, and the setters do not clamp.
    m_FogDensity = std::min(1.0f, std::max(0.0f, m_FogDensity));
    m_HaloStrength = std::min(1.0f, std::max(0.0f, m_HaloStrength));
}

template <class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Fog, "m_Fog", kShownField);
    // The flag is a single byte; without the alignment every later field would be read from a
    // different offset.
    transfer.AlignField();
    transfer.Transfer(m_FogColor, "m_FogColor", kShownField);
    transfer.Transfer(m_FogMode, "m_FogMode", kShownField);
    transfer.Transfer(m_FogDensity, "m_FogDensity", kShownField);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", kShownField);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", kShownField);
    transfer.Transfer(m_AmbientLight, "m_AmbientLight", kShownField);
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", kShownField);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    // The base part comes last here. The order of these calls is the stored layout, so moving one
    // breaks existing data.
    Super::Transfer(transfer);
}

void RenderSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    InternPropertyNames();
    ShaderScript::GlobalPropertySheet().PutTexture(g_LightTextureB0, BuiltinTextures::Attenuation());
    ApplyFog();
    ApplyHaloTexture();
    if (HasGfxDevice())
        CurrentGfxDevice().SetActiveLightCount(0);
    // Just read from a file: the lights awake on their own.
    if ((mode & kDidLoadFromDisk) == 0)
        RefreshLights();
}

void RenderSettings::ApplyFog()
{
    // Mode 0 stands for fog off, which is why the FogMode values start at 1.
    const int mode = m_Fog ? m_FogMode : 0;
    ShaderScript::gGlobalFogMode = mode;
    GfxDevice& device = CurrentGfxDeviceOrNull();
    static BuiltinVector fogStart{"rarod_FogStart"}, fogEnd{"rarod_FogEnd"}, fogDensity{"rarod_FogDensity"},
        fogColor{"rarod_FogColor"};
    // With fog off the values also describe no fog: density 0, and a linear range starting at
    // 10000, far beyond the default end of 300.
    fogStart.Set(device, Splat(mode != 0 ? m_LinearFogStart : 10000.0f));
    fogEnd.Set(device, Splat(mode != 0 ? m_LinearFogEnd : 20000.0f));
    fogDensity.Set(device, Splat(mode != 0 ? m_FogDensity : 0.0f));
    // The colour is sent even when fog is off.
    const ColorRGBAf color = ToActiveColorSpace(m_FogColor);
    fogColor.Set(device, Vector4f(color.r, color.g, color.b, color.a));
}

void RenderSettings::ApplyHaloTexture()
{
    InternPropertyNames();
    Texture2D* halo = m_HaloTexture.Resolve();
    if (halo == nullptr)
        halo = BuiltinTextures::RadialFalloff();
    ShaderScript::GlobalPropertySheet().PutTexture(g_HaloFalloff, halo);
}

void RenderSettings::RefreshLights()
{
    dynamic_array<int> ids;
    // The IDs are collected first and resolved one at a time, so an ID that no longer leads to a
    // light is skipped.
    FindInstanceIDsOfClass(CLASS_Light, &ids, false);
    for (int id : ids)
        if (Light* light = dynamic_cast<Light*>(ResolveInstanceID(id)))
        {
            light->UpdateHalo();
            light->UpdateFlare();
        }
}

ColorRGBAf RenderSettings::GetAmbientLightInActiveColorSpace() const
{
    return ToActiveColorSpace(m_AmbientLight);
}

void RenderSettings::SetupAmbient() const
{
    // The colour space conversion comes before the halving because the gamma curve is not linear;
    // halving first would give another colour. In gamma space the default 0.2 grey is sent as 0.1,
    // and its alpha of 1 as 0.5.
    const ColorRGBAf ambient = GetAmbientLightInActiveColorSpace();
    const float half[4] = {ambient.r * 0.5f, ambient.g * 0.5f, ambient.b * 0.5f, ambient.a * 0.5f};
    CurrentGfxDevice().SetAmbientColor(half);
}

float RenderSettings::CalcFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    // With density 0.01, a distance of 50 gives x = 0.5 and a factor of about 0.22; a distance of
    // 100 gives x = 1 and about 0.63. Zero is clear, and the factor approaches 1 with distance.
    const float x = distance * m_FogDensity;
    return 1.0f - std::exp(-(x * x));
}

Texture2D* RenderSettings::GetDefaultSpotCookie()
{
    if (Texture2D* cookie = m_SpotCookie.Resolve())
        return cookie;
    // Keeping an instance ID instead of a pointer means a texture destroyed in the meantime fails
    // to resolve and is looked up again, rather than being used after its end.
    if (g_BuiltinSpotCookieID != 0)
        if (Texture2D* cached = dynamic_cast<Texture2D*>(ResolveInstanceID(g_BuiltinSpotCookieID)))
            return cached;
    Texture2D* builtin = dynamic_cast<Texture2D*>(
        ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_Texture2D, "Soft.psd"));
    // A failed lookup stores 0, so the next call tries again.
    g_BuiltinSpotCookieID = builtin != nullptr ? builtin->GetInstanceID() : 0;
    return builtin;
}

RenderSettings* GetRenderSettings()
{
    Object* slot = GetManagerSlotOrNull(kRenderSettings);
    // The class check makes the cast valid, since the slot can hold a placeholder of another
    // class.
    return slot != nullptr && slot->GetClassIDOfInstance() == CLASS_RenderSettings ? static_cast<RenderSettings*>(slot)
                                                                                  : nullptr;
}
