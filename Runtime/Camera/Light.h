#pragma once
// The light component (class 108): the saved description of one light and
// the values the render loops read many times a frame (colour in the active
// colour space times intensity, cached pose, light texture and matrix mode,
// keyword, fixed-function record). While enabled and active it is a member
// of the scene light registry and keeps its halo and flare in step.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class Texture;

// Flare assets (class 121) join with the lens flares; lights name them by
// reference until then.
struct FlareTypeName
{
    static const char* GetClassStringStatic() { return "Flare"; }
};

// The record handed to GfxDevice::SetVertexLight.
typedef GfxVertexLight VertexLightRecord;

struct ShadowSettings
{
    enum
    {
        kNoShadows = 0,
        kHardShadows = 1,
        kSoftShadows = 2
    };
    int m_Type = kNoShadows;
    int m_Resolution = -1; // -1: the quality level's
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_Softness = 4.0f;
    float m_SoftnessFade = 1.0f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Resolution, "m_Resolution");
        transfer.Transfer(m_Strength, "m_Strength");
        transfer.Transfer(m_Bias, "m_Bias");
        transfer.Transfer(m_Softness, "m_Softness");
        transfer.Transfer(m_SoftnessFade, "m_SoftnessFade");
    }
};

// What a light asks of the render settings, the halo manager and the flare
// manager. Each of them fills its part when it is made; a part left empty
// means that service is absent (no default spot cookie, no halos, no flares).
struct LightSceneServices
{
    Texture* (*defaultSpotCookie)() = nullptr;
    float (*haloStrength)() = nullptr;
    float (*flareStrength)() = nullptr;
    int (*addHalo)() = nullptr; // 0: none given
    void (*updateHalo)(int handle, const Vector3f& position, const ColorRGBA32& color, float size,
                       uint32_t layerMask) = nullptr;
    void (*deleteHalo)(int handle) = nullptr;
    int (*addFlare)() = nullptr; // -1: none given
    void (*updateFlare)(int handle, Object* flare, const Vector3f& position, bool infinite, float brightness,
                        const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoredLayers) = nullptr;
    void (*removeFlare)(int handle) = nullptr;
};
LightSceneServices& GetLightSceneServices();

// 1 / (1 + 25 d), fading to 0 between d = 0.64 and 1 (d: squared distance
// over squared range).
float LightAttenuationAt(float normalizedSquaredDistance);
inline float LightQuadAttenuation(float range)
{
    return 25.0f / (range * range);
}

class Light : public Behaviour
{
    RAROD_DECLARE_CLASS(Light, Behaviour)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    enum Type
    {
        kSpot = 0,
        kDirectional = 1,
        kPoint = 2,
        kArea = 3 // stored, never lit in real time
    };
    enum RenderMode
    {
        kRenderAuto = 0,
        kRenderImportant = 1,
        kRenderNotImportant = 2
    };
    enum Lightmapping
    {
        kLightmappingRealtimeOnly = 0,
        kLightmappingAuto = 1,
        kLightmappingBakedOnly = 2
    };
    enum LightTextureMode
    {
        kTextureSpot = 0,
        kTexturePoint = 1,
        kTextureDirectionalCookie = 2,
        kTextureNone = 3
    };
    // Indices of the first five shader keywords.
    enum LightKeyword
    {
        kKeywordSpot = 0,
        kKeywordDirectional = 1,
        kKeywordDirectionalCookie = 2,
        kKeywordPoint = 3,
        kKeywordPointCookie = 4
    };

    Light(MemLabelId label, ObjectCreationMode mode);
    ~Light() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void SetDefaults() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    static void InitializeClass();
    static void RegisterMessageHandlers();

    // Derived values 4 to 6, then the halo and the flare.
    void Precalc();
    void ComputeLightMatrix(const Matrix4x4f& worldToLocal, Matrix4x4f& out) const;
    void SetupPixelLight(float fade);
    void SetColorAndTextureProperties(float fade);
    void SetLightKeyword();
    void ComputeVertexLightRecord();
    void SetupVertexLight(int index);
    bool IsValidToRender() const;
    int GetEffectiveShadowResolution() const;
    float AttenuationAtSquaredDistance(float squaredDistance) const
    {
        return 1.0f / (1.0f + squaredDistance * LightQuadAttenuation(m_Range));
    }
    void UpdateHalo();
    void UpdateFlare();
    void TransformChanged();

    // Saved fields.
    int GetType() const { return m_Type; }
    void SetType(int type);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetIntensity() const { return m_Intensity; }
    void SetIntensity(float intensity);
    float GetRange() const { return m_Range; }
    void SetRange(float range);
    float GetSpotAngle() const { return m_SpotAngle; }
    void SetSpotAngle(float angle);
    float GetCookieSize() const { return m_CookieSize; }
    void SetCookieSize(float size);
    const ShadowSettings& GetShadowSettings() const { return m_Shadows; }
    ShadowSettings& GetShadowSettingsForEdit() { return m_Shadows; }
    int GetShadows() const { return m_Shadows.m_Type; }
    Texture* GetCookie() const;
    const PPtr<Texture>& GetCookieReference() const { return m_Cookie; }
    void SetCookie(Texture* cookie);
    bool GetDrawHalo() const { return m_DrawHalo; }
    void SetDrawHalo(bool draw);
    bool GetActuallyLightmapped() const { return m_ActuallyLightmapped; }
    void SetActuallyLightmapped(bool value) { m_ActuallyLightmapped = value; }
    const PPtr<FlareTypeName>& GetFlareReference() const { return m_Flare; }
    void SetFlareReference(const PPtr<FlareTypeName>& flare);
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode) { m_RenderMode = mode; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    int GetLightmapping() const { return m_Lightmapping; }
    void SetLightmapping(int mode) { m_Lightmapping = mode; }

    // Derived values.
    const ColorRGBAf& GetFinalColor() const { return m_FinalColor; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    Texture* GetLightTexture() const;
    int GetLightTextureMode() const { return m_LightTextureMode; }
    int GetLightKeyword() const { return m_LightKeyword; }
    float GetCotanHalfSpotAngle() const { return m_CotanHalfSpotAngle; }
    float GetInvCosHalfSpotAngle() const { return m_InvCosHalfSpotAngle; }
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }
    const VertexLightRecord& GetVertexLightRecord() const { return m_VertexLight; }
    bool IsVertexLightRecordValid() const { return m_VertexLightValid; }
    const Rectf& GetScreenRect() const { return m_ScreenRect; }
    void SetScreenRect(const Rectf& rect) { m_ScreenRect = rect; }
    // The light's local axes in world space (rotation only).
    Vector3f GetWorldAxisZ() const;

    // The light's links in the scene light registry's list (null links
    // while not a member).
    ListNode<Light>& GetRegistryNode() { return m_RegistryNode; }

private:
    void RefreshCachedPose();
    bool IsActiveAndEnabled();

    ListNode<Light> m_RegistryNode;

    // Saved fields, in transfer order.
    int m_Type;
    ColorRGBAf m_Color;
    float m_Intensity;
    float m_Range;
    float m_SpotAngle;
    float m_CookieSize;
    ShadowSettings m_Shadows;
    PPtr<Texture> m_Cookie;
    bool m_DrawHalo;
    bool m_ActuallyLightmapped;
    PPtr<FlareTypeName> m_Flare;
    int m_RenderMode;
    uint32_t m_CullingMask;
    int m_Lightmapping;

    // Derived state.
    Matrix4x4f m_WorldToLocal;
    Vector3f m_WorldPosition;
    ColorRGBAf m_FinalColor;
    PPtr<Texture> m_LightTexture;
    int m_LightTextureMode;
    int m_LightKeyword;
    float m_CotanHalfSpotAngle;
    float m_InvCosHalfSpotAngle;
    int m_HaloHandle;
    int m_FlareHandle;
    VertexLightRecord m_VertexLight;
    bool m_VertexLightValid;
    Rectf m_ScreenRect;
};
