/*
 * Holds a light's settings and turns them into shader constants, a vertex light record and calls
 * for its halo and flare. Loading, setters and transform changes refresh the derived state:
 * RefreshCachedPose takes the pose, and Precalc works out the light texture, keyword, final colour
 * and cone values. SetupPixelLight reads these, so it relies on Precalc having run, while
 * SetupVertexLight rebuilds its record on demand. AddToManager and RemoveFromManager bracket the
 * light's time in the scene light registry. Halo and flare go through a shared table of function
 * pointers that may be null.
 */
#include "Runtime/Camera/Light.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/SceneLightRegistry.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(Light, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Light)

namespace
{
// Fields shown in the simple inspector carry this meta flag in the type tree.
const int kMetaSimpleEditorField = 0x800;
const int kFlareClassID = 121;
// The cone is held by its half angle: 15 degrees for the default 30, with cotangent 3.732 and
// inverse cosine 1.035, as Precalc would give.
const float kDefaultCotan = 3.7320507f;  // 30 degrees
const float kDefaultInvCos = 1.0352762f;
int gLightTexturePropertyID = kShaderPropNone;

int BuiltinVectorIndex(const char* name)
{
    int index = -1;
    FindBuiltinVectorParam(name, index);
    return index;
}

int BuiltinMatrixIndex(const char* name)
{
    int index = -1;
    FindBuiltinMatrixParam(name, index);
    return index;
}

void HandleTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Light*>(receiver)->TransformChanged();
}

// A NaN fails both comparisons and comes out as high.
float ClampBetween(float value, float low, float high)
{
    return value < low ? low : std::min(high, value);
}

Vector4f Point4(const Vector3f& v, float w)
{
    return Vector4f(v.x, v.y, v.z, w);
}

void Store(float out[4], const Vector4f& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}
} // namespace

// One table shared by all lights. The code here tests each pointer before calling it, so a service
// that is not set is skipped.
LightSceneServices& GetLightSceneServices()
{
    static LightSceneServices services;
    return services;
}

// The 0.8 * 0.8 start suits a d that is a squared distance with the range scaled to 1. From there
// a linear factor brings the curve to 0 at d = 1: d 0.82 gives 1 / 21.5 = 0.0465, halved to 0.023.
float LightAttenuationAt(float d)
{
    const float kFadeStart = 0.8f * 0.8f;
    const float a = 1.0f / (1.0f + 25.0f * d);
    if (d < kFadeStart)
        return a;
    if (d > 1.0f)
        return 0.0f;
    return a * (1.0f - (d - kFadeStart) / (1.0f - kFadeStart));
}

void Light::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &InitializeClass, nullptr, nullptr);
}

void Light::InitializeClass()
{
    RegisterMessageHandlers();
    FastPropertyName::InternName(gLightTexturePropertyID, "_LightTexture0");
}

void Light::RegisterMessageHandlers()
{
    RegisterMessageHandler(kClassID, kTransformChanged, &HandleTransformChanged, kMessageParameterInt);
}

Light::Light(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_RegistryNode(this), m_Type(kPoint), m_Color(1, 1, 1, 1), m_Intensity(1), m_Range(10),
      m_SpotAngle(30), m_CookieSize(10), m_DrawHalo(false), m_ActuallyLightmapped(false), m_RenderMode(kRenderAuto),
      m_CullingMask(0xFFFFFFFFu), m_Lightmapping(kLightmappingAuto), m_WorldPosition(0, 0, 0),
      m_FinalColor(1, 1, 1, 1), m_LightTextureMode(kTextureNone), m_LightKeyword(kKeywordDirectional),
      m_CotanHalfSpotAngle(kDefaultCotan), m_InvCosHalfSpotAngle(kDefaultInvCos), m_HaloHandle(0),
      m_FlareHandle(-1), m_VertexLightValid(false), m_ScreenRect(0, 0, 0, 0)
{
    m_WorldToLocal.SetIdentity();
    // Gives the record defined values, since ComputeVertexLightRecord leaves some fields untouched
    // for kArea.
    const float position[4] = {0, 0, 0, 1}, direction[4] = {0, 0, 1, 1}, color[4] = {0, 0, 0, 1};
    std::copy(position, position + 4, m_VertexLight.position);
    std::copy(direction, direction + 4, m_VertexLight.spotDirection);
    std::copy(color, color + 4, m_VertexLight.color);
    m_VertexLight.range = 0;
    m_VertexLight.quadAtten = 0;
    m_VertexLight.spotAngle = 0;
    m_VertexLight.type = kDirectional;
}

Light::~Light()
{
    // Leaves the registry's list before the Behaviour part goes.
    m_RegistryNode.RemoveFromList();
}

template <class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(3);
    transfer.Transfer(m_Type, "m_Type", kMetaSimpleEditorField);
    transfer.Transfer(m_Color, "m_Color", kMetaSimpleEditorField);
    transfer.Transfer(m_Intensity, "m_Intensity");
    transfer.Transfer(m_Range, "m_Range", kMetaSimpleEditorField);
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", kMetaSimpleEditorField);
    transfer.Transfer(m_CookieSize, "m_CookieSize");
    transfer.Transfer(m_Shadows, "m_Shadows");
    transfer.Transfer(m_Cookie, "m_Cookie");
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", kMetaSimpleEditorField);
    transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped");
    transfer.AlignField();
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    // The mask travels in a LayerMask and is copied back, which takes up a value that was read and
    // changes nothing on a write.
    Camera::LayerMask mask{m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    m_CullingMask = mask.m_Bits;
    transfer.Transfer(m_Lightmapping, "m_Lightmapping");
}

void Light::SetDefaults()
{
    Super::SetDefaults();
    m_Shadows = ShadowSettings();
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_Intensity = 1;
    m_Range = 10;
    m_SpotAngle = 30;
    m_CookieSize = 10;
    m_Lightmapping = kLightmappingAuto;
    m_RenderMode = kRenderAuto;
    m_DrawHalo = false;
    m_Type = kPoint;
    m_CullingMask = 0xFFFFFFFFu;
    // These two must match the 30 degrees set above, because Precalc does not run here.
    m_CotanHalfSpotAngle = kDefaultCotan;
    m_InvCosHalfSpotAngle = kDefaultInvCos;
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    if (Texture* cookie = m_Cookie.Resolve())
    {
        const bool cube = cookie->GetClassIDOfInstance() == CLASS_Cubemap;
        // Point lights take cube maps and other types take anything else, so a mismatch either way
        // drops the cookie.
        if (cube != (m_Type == kPoint))
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kSpot && cookie->GetImageWidth() != cookie->GetImageHeight())
        {
            ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", this);
            m_Cookie = PPtr<Texture>();
        }
    }
    m_Range = std::max(0.0f, m_Range);
    // Keeps the half angle between 0.5 and 89.5 degrees, so neither the sine nor the cosine is 0
    // when Precalc divides by them.
    m_SpotAngle = std::max(1.0f, std::min(179.0f, m_SpotAngle));
    m_CookieSize = std::max(0.0f, m_CookieSize);
    m_Shadows.m_Bias = ClampBetween(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_Softness = ClampBetween(m_Shadows.m_Softness, 1.0f, 8.0f);
    m_Shadows.m_SoftnessFade = ClampBetween(m_Shadows.m_SoftnessFade, 0.1f, 5.0f);
}

bool Light::IsActiveAndEnabled()
{
    GameObject* go = GetGameObjectPtr();
    return GetEnabled() && go != nullptr && go->IsActiveInHierarchy();
}

// The matrix leaves out scale, so m_Range and m_CookieSize stay in world units. Without a
// Transform the last pose is kept.
void Light::RefreshCachedPose()
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    transform->GetWorldToLocalMatrixNoScale(m_WorldToLocal);
    m_WorldPosition = transform->GetWorldPosition();
}

Vector3f Light::GetWorldAxisZ() const
{
    // The pose is a rotation and translation: its rotation part's rows are the
    // light's axes in world space.
    return Vector3f(m_WorldToLocal.Get(2, 0), m_WorldToLocal.Get(2, 1), m_WorldToLocal.Get(2, 2));
}

void Light::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A light fresh from disk skips this block; AddToManager takes its pose and adds it to the
    // registry. Precalc runs either way.
    if ((mode & kDidLoadFromDisk) == 0 && IsActiveAndEnabled())
    {
        RefreshCachedPose();
        if (SceneLightRegistry* registry = SceneLightRegistryInstance())
        {
            registry->LightChanged(*this);
            if (m_RegistryNode.IsInList())
                registry->ConsiderMainLight(*this);
        }
        UpdateHalo();
        UpdateFlare();
    }
    m_VertexLightValid = false;
    Precalc();
}

// The pose comes first, since halo and flare are placed with it. Precalc does not run here: the
// final colour and light texture come from AwakeAfterLoad or a setter.
void Light::AddToManager()
{
    RefreshCachedPose();
    if (SceneLightRegistry* registry = SceneLightRegistryInstance())
        registry->AddLight(*this);
    UpdateHalo();
    UpdateFlare();
}

// Goes through the registry when there is one, otherwise just unlinks the node. The handles are
// reset even if a service is missing, to 0 for the halo and -1 for the flare, so a second call has
// nothing left to release.
void Light::RemoveFromManager()
{
    if (m_RegistryNode.IsInList())
    {
        if (SceneLightRegistry* registry = SceneLightRegistryInstance())
            registry->RemoveLight(*this);
        else
            m_RegistryNode.RemoveFromList();
    }
    LightSceneServices& services = GetLightSceneServices();
    if (m_HaloHandle != 0 && services.deleteHalo != nullptr)
        services.deleteHalo(m_HaloHandle);
    m_HaloHandle = 0;
    if (m_FlareHandle != -1 && services.removeFlare != nullptr)
        services.removeFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

// A light outside the manager only drops its vertex record, because AddToManager reads the pose
// afresh. Otherwise Precalc also carries the new position to the halo and flare.
void Light::TransformChanged()
{
    if (IsAddedToManager())
    {
        RefreshCachedPose();
        if (SceneLightRegistry* registry = SceneLightRegistryInstance())
            registry->LightChanged(*this);
        Precalc();
    }
    m_VertexLightValid = false;
}

Texture* Light::GetCookie() const
{
    return m_Cookie.Resolve();
}

Texture* Light::GetLightTexture() const
{
    return m_LightTexture.Resolve();
}

// Texture, mode and keyword are chosen together, because the shader variant and the light matrix
// must suit the texture. Types outside the three cases keep the values they had.
void Light::Precalc()
{
    Texture* cookie = m_Cookie.Resolve();
    switch (m_Type)
    {
    case kSpot:
    {
        Texture* texture = cookie;
        LightSceneServices& services = GetLightSceneServices();
        // A spot light without a cookie borrows the default one, which may still be null.
        if (texture == nullptr && services.defaultSpotCookie != nullptr)
            texture = services.defaultSpotCookie();
        m_LightTexture = PPtr<Texture>(texture);
        m_LightTextureMode = kTextureSpot;
        m_LightKeyword = kKeywordSpot;
        break;
    }
    case kDirectional:
        m_LightTexture = PPtr<Texture>(cookie);
        m_LightTextureMode = cookie != nullptr ? kTextureDirectionalCookie : kTextureNone;
        m_LightKeyword = cookie != nullptr ? kKeywordDirectionalCookie : kKeywordDirectional;
        break;
    case kPoint:
        m_LightTexture = PPtr<Texture>(cookie != nullptr ? cookie : static_cast<Texture*>(BuiltinTextures::Attenuation()));
        m_LightTextureMode = kTexturePoint;
        m_LightKeyword = cookie != nullptr ? kKeywordPointCookie : kKeywordPoint;
        break;
    default:
        break;
    }

    const ColorRGBAf color = GammaToActiveColorSpace(m_Color);
    // Intensity multiplies after the conversion and scales alpha too. Nothing is clamped: a
    // converted channel of 1 at intensity 2 becomes 2.
    m_FinalColor = ColorRGBAf(color.r * m_Intensity, color.g * m_Intensity, color.b * m_Intensity,
                              color.a * m_Intensity);

    // Half the angle in radians: 30 degrees gives 0.262, whose cotangent is 3.732.
    const float halfAngle = m_SpotAngle * 0.5f / 360.0f * 2.0f * float(M_PI);
    const float c = std::cos(halfAngle);
    m_CotanHalfSpotAngle = c / std::sin(halfAngle);
    m_InvCosHalfSpotAngle = 1.0f / c;

    // Comes after the colour, because the flare is given m_FinalColor.
    UpdateHalo();
    UpdateFlare();
}

// Maps world positions to light texture coordinates; each product applies worldToLocal first. In
// mode kTextureNone, out keeps what it held.
void Light::ComputeLightMatrix(const Matrix4x4f& worldToLocal, Matrix4x4f& out) const
{
    switch (m_LightTextureMode)
    {
    case kTextureSpot:
    {
        Matrix4x4f projection;
        projection.SetIdentity();
        // Makes w equal to 2 * z * tan(half angle), so the divide by w puts the cone's edge 0.5
        // from the centre: at 90 degrees the cotangent is 1, and x = z gives 0.5.
        projection.Get(3, 2) = 2.0f / m_CotanHalfSpotAngle;
        projection.Get(3, 3) = 0.0f;
        const float s = 1.0f / m_Range;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, s));
        out = projection * scale * worldToLocal;
        break;
    }
    case kTexturePoint:
    {
        // Coordinates become fractions of the range: with range 10, a point 5 units away has
        // length 0.5.
        const float s = 1.0f / m_Range;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, s));
        out = scale * worldToLocal;
        break;
    }
    case kTextureDirectionalCookie:
    {
        // One tile covers m_CookieSize world units, so size 10 gives 0.1 per unit. The zero z
        // scale drops depth along the light's axis.
        const float s = 1.0f / m_CookieSize;
        Matrix4x4f tile;
        tile.SetTranslation(Vector3f(0.5f, 0.5f, 0));
        tile.Scale(Vector3f(s, s, 0));
        out = tile * worldToLocal;
        break;
    }
    default:
        break;
    }
}

void Light::SetupPixelLight(float fade)
{
    static const int kLightPos = BuiltinVectorIndex("_WorldSpaceLightPos0");
    static const int kLightMatrix = BuiltinMatrixIndex("_LightMatrix0");
    BuiltinShaderParams& params = CurrentGfxDevice().GetBuiltinParams();
    // w tells the cases apart: 0 marks a direction towards the light, 1 a position.
    if (m_Type == kDirectional)
        params.Vector(kLightPos) = Point4(-GetWorldAxisZ(), 0);
    else
        params.Vector(kLightPos) = Point4(m_WorldPosition, 1);
    ComputeLightMatrix(m_WorldToLocal, params.Matrix(kLightMatrix));
    SetLightKeyword();
    SetColorAndTextureProperties(fade);
}

void Light::SetColorAndTextureProperties(float fade)
{
    static const int kLightColor = BuiltinVectorIndex("_LightColor0");
    CurrentGfxDevice().GetBuiltinParams().Vector(kLightColor) =
        Vector4f(m_FinalColor.r * fade, m_FinalColor.g * fade, m_FinalColor.b * fade, m_FinalColor.a * fade);
    // If nothing resolves, the global sheet keeps the texture set before.
    if (Texture* texture = m_LightTexture.Resolve())
    {
        if (gLightTexturePropertyID == kShaderPropNone)
            FastPropertyName::InternName(gLightTexturePropertyID, "_LightTexture0");
        ShaderScript::GlobalPropertySheet().PutTexture(gLightTexturePropertyID, texture);
    }
}

void Light::SetLightKeyword()
{
    // Clears the whole run first, so that just one light keyword stays enabled. This needs the
    // light keywords to be consecutive, with m_LightKeyword among them.
    for (int i = kKeywordSpot; i <= kKeywordPointCookie; ++i)
        g_ShaderKeywords.Disable(i);
    g_ShaderKeywords.Enable(m_LightKeyword);
}

// The position's w is 1 for a place and 0 for a direction, and spot angle -1 marks a light without
// a cone. A directional light stores its z axis as it is, while SetupPixelLight negates it. kArea
// updates only colour, range and type.
void Light::ComputeVertexLightRecord()
{
    VertexLightRecord& record = m_VertexLight;
    switch (m_Type)
    {
    case kSpot:
        Store(record.position, Point4(m_WorldPosition, 1));
        Store(record.spotDirection, Point4(GetWorldAxisZ(), 0));
        record.quadAtten = LightQuadAttenuation(m_Range);
        record.spotAngle = m_SpotAngle;
        break;
    case kDirectional:
        Store(record.position, Point4(GetWorldAxisZ(), 0));
        Store(record.spotDirection, Vector4f(1, 0, 0, 0));
        record.quadAtten = 0;
        record.spotAngle = -1;
        break;
    case kPoint:
        Store(record.position, Point4(m_WorldPosition, 1));
        Store(record.spotDirection, Vector4f(1, 0, 0, 0));
        record.quadAtten = LightQuadAttenuation(m_Range);
        record.spotAngle = -1;
        break;
    case kArea:
        break;
    default:
        ErrorStringObject("Unsupported light type", this);
        break;
    }
    Store(record.color, Vector4f(m_FinalColor.r, m_FinalColor.g, m_FinalColor.b, m_FinalColor.a));
    record.range = m_Range;
    record.type = m_Type;
}

void Light::SetupVertexLight(int index)
{
    // Rebuilds only after a change. A setter for any value the record reads must clear
    // m_VertexLightValid, or the device keeps getting old data.
    if (!m_VertexLightValid)
    {
        ComputeVertexLightRecord();
        m_VertexLightValid = true;
    }
    CurrentGfxDevice().SetVertexLight(index, m_VertexLight);
}

// CheckConsistency allows a range of 0, and ComputeLightMatrix divides by the range for spot and
// point lights, so this test rules such lights out.
bool Light::IsValidToRender() const
{
    if (m_Type == kSpot)
        return m_Range >= 0.001f && m_SpotAngle >= 0.001f;
    if (m_Type == kPoint)
        return m_Range >= 1e-8f;
    return true;
}

// -1 means the light follows the quality level; without a level the result is 0.
int Light::GetEffectiveShadowResolution() const
{
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    const QualitySetting* quality = CurrentQualityLevel();
    return quality != nullptr ? quality->shadowResolution : 0;
}

// Creates the halo on first need, updates it in place, and deletes it once drawing is off or the
// light is inactive. Handle 0 means none, so a failed creation is tried again on the next call.
void Light::UpdateHalo()
{
    LightSceneServices& services = GetLightSceneServices();
    if (m_DrawHalo && IsActiveAndEnabled())
    {
        if (m_HaloHandle == 0 && services.addHalo != nullptr)
            m_HaloHandle = services.addHalo();
        if (m_HaloHandle == 0 || services.updateHalo == nullptr)
            return;
        const float strength = services.haloStrength != nullptr ? services.haloStrength() : 0.0f;
        // Alpha is already in k, so it enters the halo's alpha twice: with strength and intensity
        // 1, alpha 0.5 gives 0.25. Unlike the flare, the halo takes m_Color without colour space
        // conversion.
        const float k = strength * m_Intensity * m_Color.a;
        const ColorRGBA32 color(ColorRGBAf(m_Color.r * k, m_Color.g * k, m_Color.b * k, m_Color.a * k));
        services.updateHalo(m_HaloHandle, m_WorldPosition, color, strength * m_Range,
                            1u << GetGameObject().GetLayer());
    }
    else if (m_HaloHandle != 0)
    {
        if (services.deleteHalo != nullptr)
            services.deleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
}

void Light::UpdateFlare()
{
    LightSceneServices& services = GetLightSceneServices();
    // Resolved as a plain Object so that its class ID can be checked; an object of another class
    // counts as no flare.
    Object* flare = PPtr<Object>::FromInstanceID(m_Flare.GetInstanceID()).Resolve();
    if (flare != nullptr && flare->GetClassIDOfInstance() != kFlareClassID)
        flare = nullptr;
    if (flare != nullptr && IsActiveAndEnabled())
    {
        // A directional light has no place, so the flare gets its z axis as a direction.
        const bool infinite = m_Type == kDirectional;
        const Vector3f position = infinite ? GetWorldAxisZ() : m_WorldPosition;
        // Here -1 means none, so 0 is a usable handle, unlike with halos.
        if (m_FlareHandle == -1 && services.addFlare != nullptr)
            m_FlareHandle = services.addFlare();
        if (m_FlareHandle == -1 || services.updateFlare == nullptr)
            return;
        const float brightness = services.flareStrength != nullptr ? services.flareStrength() : 1.0f;
        services.updateFlare(m_FlareHandle, flare, position, infinite, brightness, m_FinalColor,
                             1u << GetGameObject().GetLayer(), (1u << 1) | (1u << 2));
    }
    else if (m_FlareHandle != -1)
    {
        if (services.removeFlare != nullptr)
            services.removeFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

// Setters store what they are given (as a read does); CheckConsistency
// clamps. The derived values follow.
void Light::SetType(int type)
{
    m_Type = type;
    m_VertexLightValid = false;
    Precalc();
    // Type, colour and intensity changes offer a listed light again as main light; range and angle
    // changes do not.
    if (SceneLightRegistry* registry = SceneLightRegistryInstance(); registry && m_RegistryNode.IsInList())
        registry->ConsiderMainLight(*this);
}

void Light::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    m_VertexLightValid = false;
    Precalc();
    if (SceneLightRegistry* registry = SceneLightRegistryInstance(); registry && m_RegistryNode.IsInList())
        registry->ConsiderMainLight(*this);
}

void Light::SetIntensity(float intensity)
{
    m_Intensity = intensity;
    m_VertexLightValid = false;
    Precalc();
    if (SceneLightRegistry* registry = SceneLightRegistryInstance(); registry && m_RegistryNode.IsInList())
        registry->ConsiderMainLight(*this);
}

void Light::SetRange(float range)
{
    m_Range = range;
    m_VertexLightValid = false;
    // The halo's size follows the range, and Precalc passes it on.
    Precalc();
}

void Light::SetSpotAngle(float angle)
{
    m_SpotAngle = angle;
    m_VertexLightValid = false;
    Precalc();
}

void Light::SetCookieSize(float size)
{
    // No Precalc is needed, as ComputeLightMatrix reads the size directly.
    m_CookieSize = size;
}

void Light::SetCookie(Texture* cookie)
{
    m_Cookie = PPtr<Texture>(cookie);
    // Picks texture, mode and keyword again. The vertex record holds none of these and stays
    // valid.
    Precalc();
}

void Light::SetDrawHalo(bool draw)
{
    m_DrawHalo = draw;
    UpdateHalo();
}

void Light::SetFlareReference(const PPtr<FlareTypeName>& flare)
{
    m_Flare = flare;
    // Takes effect at once: a reference that does not resolve releases the current flare.
    UpdateFlare();
}
