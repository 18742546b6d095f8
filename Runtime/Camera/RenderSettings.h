#pragma once
// The scene's look (class 104, level manager slot 18): fog, the ambient
// light, the skybox material, halo and flare strengths, the halo falloff and
// the default spot cookie. Awaking it pushes fog into the device and the
// textures into the global shader properties; the loops, cameras, lights,
// halos and flares read its fields. Its class callbacks make and destroy the
// light registry and make the built-in textures.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"

class Texture2D;
namespace Rarod
{
class Material;
}

class RenderSettings : public LevelGameManager
{
    RAROD_DECLARE_CLASS(RenderSettings, LevelGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    enum FogMode
    {
        kFogLinear = 1,
        kFogExp = 2,
        kFogExp2 = 3
    };

    RenderSettings(MemLabelId label, ObjectCreationMode mode);
    ~RenderSettings() override;

    void SetDefaults() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    void ApplyFog();
    void ApplyHaloTexture();
    void RefreshLights();
    // Half the ambient colour in the active colour space, to the device.
    void SetupAmbient() const;
    ColorRGBAf GetAmbientLightInActiveColorSpace() const;
    // 0 with fog off; 1 - exp(-(d density)^2) whatever the mode.
    float CalcFogFactor(float distance) const;
    // The scene's spot cookie, else the built-in "Soft.psd"; null when neither exists.
    Texture2D* GetDefaultSpotCookie();

    bool GetUseFog() const { return m_Fog; }
    void SetUseFog(bool fog) { m_Fog = fog; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBAf& color) { m_FogColor = color; }
    int GetFogMode() const { return m_FogMode; }
    void SetFogMode(int mode) { m_FogMode = mode; }
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density) { m_FogDensity = density; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    void SetLinearFogStart(float start) { m_LinearFogStart = start; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetLinearFogEnd(float end) { m_LinearFogEnd = end; }
    const ColorRGBAf& GetAmbientLight() const { return m_AmbientLight; }
    void SetAmbientLight(const ColorRGBAf& color) { m_AmbientLight = color; }
    PPtr<Rarod::Material> GetSkyboxMaterial() const { return m_SkyboxMaterial; }
    void SetSkyboxMaterial(PPtr<Rarod::Material> material) { m_SkyboxMaterial = material; }
    float GetHaloStrength() const { return m_HaloStrength; }
    void SetHaloStrength(float strength) { m_HaloStrength = strength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    void SetFlareStrength(float strength) { m_FlareStrength = strength; }
    PPtr<Texture2D> GetHaloTexture() const { return m_HaloTexture; }
    void SetHaloTexture(PPtr<Texture2D> texture) { m_HaloTexture = texture; }
    PPtr<Texture2D> GetSpotCookie() const { return m_SpotCookie; }
    void SetSpotCookie(PPtr<Texture2D> texture) { m_SpotCookie = texture; }

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

private:
    bool m_Fog;
    ColorRGBAf m_FogColor;
    int m_FogMode;
    float m_FogDensity;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    ColorRGBAf m_AmbientLight;
    PPtr<Rarod::Material> m_SkyboxMaterial;
    float m_HaloStrength;
    float m_FlareStrength;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Texture2D> m_SpotCookie;
};

// Slot 18 of the manager context, or null (a placeholder there is none).
RenderSettings* GetRenderSettings();
