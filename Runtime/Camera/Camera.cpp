/*
 * Turns a camera's settings and transform into matrices, pixel rectangles and shader values, and
 * drives one render from them. The matrices are cached: setters raise dirty flags and the getters
 * rebuild on demand, unless a script has supplied a matrix of its own. Render draws the depth
 * textures, sets up the targets, runs the render loop, then the flares, the image effects and the
 * GUI layer. RenderNow wraps that with culling and with saving and restoring device state. Script
 * callbacks can destroy the camera midway, so its instance ID is looked up again after each stage
 * that may run them.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Utilities/Ticks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/GUIElements/GUILayer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Camera/RendererScene.h"
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/BuiltinShaderValues.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/RenderLoopState.h"
#include "Runtime/Camera/ReplacementShaderLoop.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/SystemClock.h"

RAROD_IMPLEMENT_CLASS(Camera, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Camera)

namespace
{
const ColorRGBAf kDefaultBackground(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);

// The cast relies on RegisterMessageHandlers registering this under the camera's class ID. Nothing
// is recomputed here; the next matrix getter does the work.
void HandleTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Camera*>(receiver)->MarkTransformChanged();
}

int CurrentAntiAliasing()
{
    const QualitySetting* quality = CurrentQualityLevel();
    return quality != nullptr ? quality->antiAliasing : 0;
}

bool CurrentSoftParticles()
{
    const QualitySetting* quality = CurrentQualityLevel();
    return quality != nullptr && quality->softParticles;
}

bool RenderTexturesUsable()
{
    return RenderTexture::IsUsable();
}

// Tells whether a projection has terms outside the diagonal of its upper 3x3 part, as an
// off-centre or oblique one has. GetProjectionNear and GetProjectionFar then don't read the planes
// from it.
bool HasOffDiagonal3x3(const Matrix4x4f& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && m.Get(r, c) != 0.0f)
                return true;
    return false;
}

// What RenderNow puts back after its render.
struct CameraRenderState
{
    int viewport[4];
    int activeTextureID;
    int currentCameraID;
    Matrix4x4f view, model, projection;

    // The texture and the camera are kept as instance IDs, not pointers, because either may be
    // destroyed during the render. 0 stands for none.
    void Save()
    {
        GfxDevice& device = CurrentGfxDevice();
        device.ViewportRect(viewport);
        RenderTexture* active = RenderTexture::CurrentTarget();
        activeTextureID = active != nullptr ? active->GetInstanceID() : 0;
        Camera* current = CameraManagerInstance().GetCurrentCamera();
        currentCameraID = current != nullptr ? current->GetInstanceID() : 0;
        view = device.ViewMatrix();
        model = device.ModelMatrix();
        projection = device.ProjectionMatrix();
    }

    // The order matters: setting up the saved camera loads that camera's own matrices and shader
    // values, so the active texture, viewport and matrices that were really in force are put back
    // after it. Flags of 0 keep SetupRenderTargets from binding any target.
    void Restore()
    {
        Camera* saved = PPtr<Camera>::FromInstanceID(currentCameraID).Resolve();
        CameraManagerInstance().SetCurrentCamera(saved);
        if (saved != nullptr)
            saved->SetupRenderTargets(0);
        RenderTexture::MakeActive(PPtr<RenderTexture>::FromInstanceID(activeTextureID).Resolve(), -1, 0);
        GfxDevice& device = CurrentGfxDevice();
        device.SetViewportRect(viewport[0], viewport[1], viewport[2], viewport[3]);
        device.LoadViewMatrix(view);
        device.LoadModelMatrix(model);
        device.LoadProjectionMatrix(projection);
        SetCameraWorldClipPlanes();
    }
};
} // namespace

namespace
{
void AddScriptImageEffect(Component& camera, Behaviour& behaviour, MonoRenderImageCall call, bool transformsToLDR,
                          bool opaque)
{
    static_cast<Camera&>(camera).AddImageEffect(ImageFilter{&behaviour, call, transformsToLDR, opaque});
}

// The hook isn't given the two flags the effect was added with, so they are filled in as false.
void RemoveScriptImageEffect(Component& camera, Behaviour& behaviour, MonoRenderImageCall call)
{
    static_cast<Camera&>(camera).RemoveImageEffect(ImageFilter{&behaviour, call, false, false});
}

// Lives for the whole program, since DeclareClass hands out its address.
const MonoImageEffectHooks g_ScriptImageEffectHooks{&AddScriptImageEffect, &RemoveScriptImageEffect};
} // namespace

void Camera::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &RegisterMessageHandlers, nullptr, nullptr);
    SetMonoImageEffectHooks(&g_ScriptImageEffectHooks);
}

void Camera::RegisterMessageHandlers()
{
    RegisterMessageHandler(kClassID, kTransformChanged, &HandleTransformChanged, kMessageParameterInt);
    // Data saved with the older field name is read into the field that Transfer calls
    // "orthographic", so the two strings must stay in step.
    GetTransferNameConversions().AddFieldRename("Camera", "is ortho graphic", "orthographic");
}

// All three matrices start dirty and implicit, so the identities set below are placeholders that
// the first getter call replaces.
Camera::Camera(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_CullState(nullptr), m_RenderLoopState(nullptr), m_TargetColorBuffer(nullptr), m_TargetDepthBuffer(nullptr),
      m_TargetBuffersOriginatingTexture(nullptr), m_DepthTexture(nullptr), m_DepthNormalsTexture(nullptr),
      m_CurrentTargetTexture(nullptr), m_ClearFlags(kClearSkybox), m_BackGroundColor(kDefaultBackground),
      m_NormalizedViewPortRect(0, 0, 1, 1), m_Depth(0), m_EventMask(0xFFFFFFFFu), m_Velocity(0, 0, 0),
      m_LastPosition(0, 0, 0), m_OrthographicSize(100), m_FieldOfView(60), m_NearClip(0.3f), m_FarClip(1000),
      m_RenderingPath(kRenderPathUsePlayerSettings), m_Aspect(1), m_SortMode(0), m_TargetCubeFace(-1),
      m_DepthTextureMode(0), m_DirtyWorldToCamera(true), m_DirtyProjection(true), m_DirtyWorldToClip(true),
      m_ImplicitWorldToCamera(true), m_ImplicitProjection(true), m_ImplicitAspect(true), m_Orthographic(false),
      m_OcclusionCulling(true), m_LayerCullSpherical(false), m_HDR(false), m_UsingHDR(false), m_IsRendering(false)
{
    m_WorldToCamera.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldToClip.SetIdentity();
    for (float& d : m_LayerCullDistances)
        d = 0;
    m_RenderLoopState = RenderLoopState::Create(*this);
    // Room for the first 200 nodes, so that ordinary culls don't grow the array step by step.
    m_VisibleNodes.reserve(200);
}

// Gives back what a render cut short by destruction may still hold: the pooled depth textures and
// the intermediate renderers. The manager may already be gone, hence the unchecked lookup.
Camera::~Camera()
{
    ReleaseDepthTextures();
    RendererScene::ClearIntermediateRenderers(m_IntermediateRenderers, 0);
    RAROD_DELETE(m_CullState, kMemRenderer);
    RenderLoopState::Destroy(m_RenderLoopState);
    if (CameraManager* manager = CameraManagerInstanceUnchecked())
        manager->ForgetCamera(*this);
}

// The strings are the stored field names, spaces included. Changing one loses the value in
// existing data unless a rename is registered, as RegisterMessageHandlers does. The cached
// matrices and the aspect are not stored; AwakeAfterLoad marks the matrices dirty and works out an
// implicit aspect again.
template <class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view");
    transfer.Transfer(m_Orthographic, "orthographic");
    // Pads after the one-byte bool so that the float that follows starts aligned.
    transfer.AlignField();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_HDR, "m_HDR");
}

// Repeats the constructor's defaults for these settings. The implicit flags are left alone, so a
// matrix supplied by a script stays in force although everything is marked dirty.
void Camera::Reset()
{
    m_ClearFlags = kClearSkybox;
    m_BackGroundColor = kDefaultBackground;
    m_NormalizedViewPortRect = Rectf(0, 0, 1, 1);
    m_Depth = 0;
    m_NearClip = 0.3f;
    m_FarClip = 1000;
    m_RenderingPath = kRenderPathUsePlayerSettings;
    m_Aspect = 1;
    m_Orthographic = false;
    m_HDR = false;
    m_SortMode = 0;
    m_OrthographicSize = 100;
    m_FieldOfView = 60;
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
}

// The near plane is corrected first because the far limit is built on it: a perspective camera
// with both at 0 ends with 0.01 and 0.02. An orthographic camera may keep a zero or negative near
// plane.
void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::min(2, std::max(-1, m_RenderingPath));
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A camera changed while it is already filed is taken out and added again, so that the manager
    // files it by its present values. One fresh from disk is left to AddToManager.
    if ((mode & kDidLoadFromDisk) == 0 && IsAddedToManager())
        RefileInManager();
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
    // Guarded because ResetAspect would overwrite an aspect set by a script and make it implicit
    // again.
    if (m_ImplicitAspect)
        ResetAspect();
    // Called for its warnings; the result isn't needed, since UsesHDR decides again for each
    // render.
    if (m_HDR)
        CheckHDRSupport();
}

void Camera::RefileInManager()
{
    if (CameraManager* manager = CameraManagerInstanceUnchecked())
    {
        manager->RemoveCamera(*this);
        manager->AddCamera(*this);
    }
}

void Camera::AddToManager()
{
    if (CameraManager* manager = CameraManagerInstanceUnchecked())
        manager->AddCamera(*this);
    if (m_ImplicitAspect)
        ResetAspect();
    m_Velocity = Vector3f(0, 0, 0);
    // Starting from the present position keeps the first render from reporting a velocity measured
    // from the origin.
    m_LastPosition = GetPosition();
}

void Camera::RemoveFromManager()
{
    m_VisibleNodes.clear();
    if (CameraManager* manager = CameraManagerInstanceUnchecked())
        manager->RemoveCamera(*this);
}

// ---------------------------------------------------------------------------
// Properties

void Camera::SetNear(float value)
{
    // No range check is made here: IsRenderable refuses a bad near and far pair when the camera is
    // about to draw. The combined matrix contains the projection, so both flags go up together, as
    // in the setters below.
    m_NearClip = value;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::SetFov(float value)
{
    m_FieldOfView = value;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::SetAspect(float value)
{
    m_Aspect = value;
    m_DirtyProjection = m_DirtyWorldToClip = true;
    // Pins the aspect, so a change of viewport or target no longer alters it until ResetAspect is
    // called.
    m_ImplicitAspect = false;
}

// Takes the aspect from the pixel rectangle, so 800 by 600 gives about 1.333. A height of zero
// gives 1 instead of a division by zero. This also undoes SetAspect by making the aspect implicit
// again.
void Camera::ResetAspect()
{
    const Rectf r = ComputePixelRect(true);
    m_Aspect = r.height != 0.0f ? r.width / r.height : 1.0f;
    m_DirtyProjection = m_DirtyWorldToClip = true;
    m_ImplicitAspect = true;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    // From here on GetProjectionMatrix returns this matrix as it is. The near, far and field of
    // view setters still raise their flags but no longer change it.
    m_ImplicitProjection = false;
    m_DirtyWorldToClip = true;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCamera = matrix;
    // Stops GetWorldToCameraMatrix from rebuilding the view, so moving the transform no longer
    // moves this camera's picture.
    m_ImplicitWorldToCamera = false;
    m_DirtyWorldToClip = true;
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    // The viewport's shape sets the implicit aspect, so it has to follow the new rectangle.
    ResetAspectIfImplicit();
}

void Camera::SetReplacementShader(Shader* shader, const char* tag)
{
    // Kept for renders that are given no replacement of their own; Render falls back to this
    // shader and tag.
    m_ReplacementShader = ShaderReference(shader);
    m_ReplacementTag = tag != nullptr ? tag : "";
}

RenderTexture* Camera::GetTargetTexture() const
{
    return m_TargetTexture.Resolve();
}

void Camera::SetTargetTexture(RenderTexture* renderTexture)
{
    // The null surfaces replace any that were set directly, so a camera has either a texture or
    // loose surfaces as its target.
    SetTargetBuffers(renderTexture, nullptr, nullptr, nullptr);
}

void Camera::SetTargetBuffers(RenderTexture* texture, RenderSurfaceRef color, RenderSurfaceRef depth,
                              RenderTexture* buffersTexture)
{
    RenderTexture* current = m_TargetTexture.Resolve();
    // The same texture is enough to call the target unchanged. Without a texture, null equals null
    // for every direct target, so the two surfaces must match as well.
    if (texture == current && (texture != nullptr || (color == m_TargetColorBuffer && depth == m_TargetDepthBuffer)))
        return;
    // Read before the members are overwritten, as the test at the end needs the old target.
    const bool wasOffscreen = current != nullptr;
    m_TargetTexture = texture;
    m_TargetColorBuffer = color;
    m_TargetDepthBuffer = depth;
    m_TargetBuffersOriginatingTexture = buffersTexture;
    CameraManager* manager = CameraManagerInstanceUnchecked();
    if (manager == nullptr || !IsAddedToManager())
        return;
    // Asked before refiling, because taking the camera out of the manager may change which one is
    // current.
    const bool wasCurrent = manager->GetCurrentCamera() == this;
    RefileInManager();
    if (wasCurrent && wasOffscreen && (texture != nullptr || buffersTexture != nullptr))
        manager->SetCurrentCamera(this);
}

// ---------------------------------------------------------------------------
// Matrices

void Camera::MarkTransformChanged()
{
    // The projection doesn't depend on the transform, so its flag stays as it is.
    m_DirtyWorldToCamera = m_DirtyWorldToClip = true;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_DirtyWorldToCamera && m_ImplicitWorldToCamera)
    {
        // The camera looks along its local +z while view space looks along -z, so z is flipped
        // after the world-to-local step: a point 5 units ahead comes out at z = -5. The
        // transform's scale is left out so that scaling the object doesn't distort the view.
        // Without a transform just the flip remains.
        m_WorldToCamera.SetScale(Vector3f(1, 1, -1));
        GameObject* go = GetGameObjectPtr();
        if (Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
        {
            Matrix4x4f worldToLocal;
            transform->GetWorldToLocalMatrixNoScale(worldToLocal);
            m_WorldToCamera.MultiplyBy(worldToLocal);
        }
        m_DirtyWorldToCamera = false;
    }
    return m_WorldToCamera;
}

Matrix4x4f Camera::ProjectionMatrixWithNearFar(float zNear, float zFar) const
{
    Matrix4x4f m;
    if (m_Orthographic)
    {
        // The orthographic size is half the height of the view. Size 100 with aspect 1.5 covers
        // -150 to 150 across and -100 to 100 upwards.
        const float s = m_OrthographicSize, a = m_Aspect;
        m.SetOrtho(-s * a, s * a, -s, s, zNear, zFar);
    }
    else
        m.SetPerspective(m_FieldOfView, m_Aspect, zNear, zFar);
    return m;
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    // The implicit test matters as much as the flag: setters keep marking the projection dirty
    // even while a script's matrix is in use, and that matrix must not be replaced.
    if (m_DirtyProjection && m_ImplicitProjection)
    {
        m_Projection = ProjectionMatrixWithNearFar(m_NearClip, m_FarClip);
        m_DirtyProjection = false;
    }
    return m_Projection;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    if (m_DirtyWorldToClip)
    {
        // Applies the view first and the projection second. Both getters refresh their own matrix
        // if needed, so this flag must go up whenever either of theirs does.
        m_WorldToClip = GetProjectionMatrix() * GetWorldToCameraMatrix();
        m_DirtyWorldToClip = false;
    }
    return m_WorldToClip;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f m;
    // The inverse isn't cached, so each call inverts again; keep the result when converting many
    // points.
    Matrix4x4f::InvertFull(GetWorldToCameraMatrix(), m);
    return m;
}

Matrix4x4f Camera::GetClipToWorldMatrix() const
{
    Matrix4x4f m;
    Matrix4x4f::InvertFull(GetWorldToClipMatrix(), m);
    return m;
}

// Finds the near plane of a script-supplied projection, where m_NearClip may not match. The plane
// is row 2 plus row 3 of the matrix, and its offset divided by the normal's length is the
// distance. For planes at 1 and 3, the z terms are -2 and -1 and the offset is -3, giving 3 / 3 =
// 1.
float Camera::GetProjectionNear() const
{
    if (m_ImplicitProjection || HasOffDiagonal3x3(m_Projection))
        return m_NearClip;
    const Matrix4x4f& m = m_Projection;
    const Vector3f n(m.Get(2, 0) + m.Get(3, 0), m.Get(2, 1) + m.Get(3, 1), m.Get(2, 2) + m.Get(3, 2));
    return -(m.Get(2, 3) + m.Get(3, 3)) / Magnitude(n);
}

// The far plane is row 3 minus row 2. With the same planes at 1 and 3, the normal's z is -1 + 2 =
// 1 and the offset 0 + 3 = 3, so the distance is 3.
float Camera::GetProjectionFar() const
{
    if (m_ImplicitProjection || HasOffDiagonal3x3(m_Projection))
        return m_FarClip;
    const Matrix4x4f& m = m_Projection;
    const Vector3f n(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(n);
}

// ---------------------------------------------------------------------------
// Rectangles

Rectf Camera::ComputePixelRect(bool zeroOrigin) const
{
    Rectf target;
    int w = 0, h = 0;
    // The target's size comes from the texture if there is one, then from the directly set colour
    // surface, then from the manager's window. Just the window can have an origin other than zero,
    // so zeroOrigin matters in that case alone.
    if (RenderTexture* texture = m_TargetTexture.Resolve())
        target = Rectf(0, 0, float(texture->GetWidth()), float(texture->GetHeight()));
    else if (m_TargetColorBuffer != nullptr && HasGfxDevice())
    {
        CurrentGfxDevice().SurfaceSize(m_TargetColorBuffer, w, h);
        target = Rectf(0, 0, float(w), float(h));
    }
    else if (CameraManager* manager = CameraManagerInstanceUnchecked())
    {
        target = manager->GetWindowRect();
        if (zeroOrigin)
            target.x = target.y = 0;
    }
    const Rectf& v = m_NormalizedViewPortRect;
    Rectf r(v.x * target.width + target.x, v.y * target.height + target.y, v.width * target.width,
            v.height * target.height);
    // A viewport reaching past the target is cut, not shifted: x 0.5 with width 1 on an 800 wide
    // target gives 400 to 1200, trimmed to 400 to 800.
    r.IntersectWith(target);
    return r;
}

Rectf Camera::GetRenderTargetRect() const
{
    // The normalized viewport applies to the camera's own target. An image effect texture holds
    // this camera's picture alone, so it is filled completely.
    if (m_CurrentTargetTexture == nullptr || m_CurrentTargetTexture == m_TargetTexture.Resolve())
        return ComputePixelRect(false);
    return Rectf(0, 0, float(m_CurrentTargetTexture->GetWidth()), float(m_CurrentTargetTexture->GetHeight()));
}

bool Camera::IsRenderable() const
{
    // The comparisons are written positively and then negated, so a NaN in the rectangle or in the
    // clip planes also makes the camera unrenderable.
    const Rectf& v = m_NormalizedViewPortRect;
    if (!(v.width > 0.00001f && v.height > 0.00001f && v.x < 1.0f && v.x + v.width > 0.0f && v.y < 1.0f &&
          v.y + v.height > 0.0f))
        return false;
    if (!(m_NearClip < m_FarClip))
        return false;
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 0.000001f;
    // A perspective projection breaks down with a near plane at or behind the eye, while the
    // orthographic case above accepts one.
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 0.000001f;
}

// ---------------------------------------------------------------------------
// Conversions

Vector3f Camera::GetPosition() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetWorldPosition() : Vector3f(0, 0, 0);
}

bool Camera::WorldToScreenPoint(const Vector3f& world, Vector3f& out) const
{
    // The rectangle has its origin at zero, so screen points are measured from the corner of the
    // target or window, wherever the window itself lies. ScreenToWorldPoint uses the same
    // rectangle, which keeps the two conversions inverse to each other.
    return CameraProject(world, GetCameraToWorldMatrix(), GetWorldToClipMatrix(),
                         RoundRectToPixels(ComputePixelRect(true)), out);
}

bool Camera::ScreenToWorldPoint(const Vector3f& screen, Vector3f& out) const
{
    return CameraUnProject(screen, GetCameraToWorldMatrix(), GetClipToWorldMatrix(),
                           RoundRectToPixels(ComputePixelRect(true)), out);
}

void Camera::ScreenPointToRay(float x, float y, Vector3f& origin, Vector3f& direction) const
{
    Vector3f nearPoint, farPoint;
    // Two points under the same pixel, one unit of depth apart, give the direction, and the first
    // lies on the near plane. This works for both projections, since an orthographic ray doesn't
    // pass through the camera's position.
    const bool a = ScreenToWorldPoint(Vector3f(x, y, m_NearClip), nearPoint);
    const bool b = ScreenToWorldPoint(Vector3f(x, y, m_NearClip + 1.0f), farPoint);
    if (!a || !b)
    {
        // If either point can't be unprojected, the ray starts at the camera and runs along world
        // +z, so the caller still gets a unit direction.
        origin = GetPosition();
        direction = Vector3f(0, 0, 1);
        return;
    }
    origin = nearPoint;
    direction = Normalize(farPoint - nearPoint);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& screen) const
{
    // Moves the pixel into the camera's rectangle and scales it to 0..1: with the rectangle at 400
    // and 400 wide, pixel 600 becomes 0.5. The depth passes through unchanged.
    const Rectf r = ComputePixelRect(true);
    return Vector3f((screen.x - r.x) / r.width, (screen.y - r.y) / r.height, screen.z);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& world) const
{
    Vector3f screen;
    WorldToScreenPoint(world, screen);
    return ScreenToViewportPoint(screen);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& viewport) const
{
    const Rectf r = ComputePixelRect(true);
    Vector3f world;
    ScreenToWorldPoint(Vector3f(r.width * viewport.x + r.x, r.height * viewport.y + r.y, viewport.z), world);
    return world;
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& viewport) const
{
    Matrix4x4f inverse;
    Matrix4x4f::InvertFull(GetProjectionMatrix(), inverse);
    // Takes viewport coordinates from 0..1 to clip space's -1..1, so 0.75 becomes 0.5.
    const Vector4f p = inverse.MultiplyVector4(Vector4f(2.0f * viewport.x - 1.0f, 2.0f * viewport.y - 1.0f,
                                                        2.0f * (viewport.z - m_NearClip) / m_FarClip - 1.0f, 1.0f));
    // A w this close to zero can't be divided by, so the point is put on the camera's axis at the
    // depth asked for.
    if (std::fabs(p.w) <= 0.0000001f)
        return Vector3f(0, 0, viewport.z);
    return Vector3f(p.x / p.w, p.y / p.w, viewport.z);
}

float Camera::ViewWidthAtFarPlane() const
{
    // Unprojects both ends of one horizontal edge of the picture at the far distance and measures
    // between them, so it holds for either kind of projection.
    const Rectf r = ComputePixelRect(true);
    Vector3f a, b;
    ScreenToWorldPoint(Vector3f(r.x, r.y, m_FarClip), a);
    ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_FarClip), b);
    return Magnitude(b - a);
}

// ---------------------------------------------------------------------------
// Rendering choices

int Camera::ActualRenderingPath() const
{
    // Starts from the wish of the camera, or of the player settings, and steps down to what the
    // device can do. An orthographic camera that asks for pre-pass lighting gets forward instead,
    // or vertex lit if the device lacks shader level 20 or a choice of path.
    int path = m_RenderingPath;
    if (path == kRenderPathUsePlayerSettings)
    {
        PlayerSettings* settings = PlayerSettingsInstanceIfAny();
        path = settings != nullptr ? settings->m_RenderingPath : kRenderPathForward;
    }
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    if (path == kRenderPathPrePass && caps.hasPrePassRenderLoop && !m_Orthographic && RenderTexturesUsable())
        return path;
    // A pre-pass request that failed the test above goes on to the forward checks. Paths other
    // than these two need nothing from the device here and are returned as they are.
    if (path != kRenderPathForward && path != kRenderPathPrePass)
        return path;
    if (caps.shaderCaps < 20)
        return kRenderPathVertexLit;
    return caps.hasRenderingPathChoice ? kRenderPathForward : kRenderPathVertexLit;
}

bool Camera::UsesHDR() const
{
    if (!m_HDR)
        return false;
    const int format = CurrentGfxDeviceOrNull().DefaultHdrTargetFormat();
    // The format is range-checked first because it indexes the table of supported formats.
    if (format < 0 || format >= kRenderTextureFormatCount || !GetGfxDeviceCaps().supportsRenderTextureFormat[format])
        return false;
    // Forward rendering can't combine HDR with anti-aliasing, so HDR gives way there; the pre-pass
    // path isn't held back by it.
    return CurrentAntiAliasing() == 0 || ActualRenderingPath() == kRenderPathPrePass;
}

// Explains to the user why HDR may be off. The anti-aliasing conflict just warns: the result
// depends on the format alone, so true doesn't promise that UsesHDR will agree.
bool Camera::CheckHDRSupport() const
{
    if (CurrentAntiAliasing() > 0 && ActualRenderingPath() == kRenderPathForward)
        WarningStringObject("HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera "
                            "will render without HDR buffers. Disable Antialiasing in the Quality settings if you want "
                            "to use HDR.",
                            this);
    const int format = CurrentGfxDeviceOrNull().DefaultHdrTargetFormat();
    if (format >= 0 && format < kRenderTextureFormatCount && GetGfxDeviceCaps().supportsRenderTextureFormat[format])
        return true;
    WarningStringObject("HDR RenderTexture format is not supported on this platform. This camera will render without "
                        "HDR buffers.",
                        this);
    return false;
}

bool Camera::RendersThroughBackBuffer(bool needsTarget) const
{
    // Any target of the camera's own, or an effect that needs one, rules the back buffer out.
    if (needsTarget || m_TargetTexture.Resolve() != nullptr || m_TargetColorBuffer != nullptr)
        return false;
    if (GetGfxDeviceCaps().hasMultisampledRenderToTexture && CurrentAntiAliasing() > 1)
        return true;
    // Clearing depth alone, or nothing, means drawing over what is already on screen, and a
    // separate texture wouldn't contain that picture.
    return m_ClearFlags != kClearSkybox && m_ClearFlags != kClearSolidColor;
}

bool Camera::NeedsImageEffectTarget() const
{
    // Tested before anti-aliasing, so the pre-pass path gets its target even when the quality
    // level asks for several samples.
    if (ActualRenderingPath() == kRenderPathPrePass)
        return true;
    if (GetGfxDeviceCaps().hasMultisampledRenderToTexture && CurrentAntiAliasing() > 1)
        return false;
    return m_RenderLoopState->HasOpaqueImageEffects();
}

int Camera::ImageEffectAntiAliasing() const
{
    RenderTexture* target = m_TargetTexture.Resolve();
    if (target != nullptr && GetGfxDeviceCaps().hasMultisampledRenderToTexture &&
        ActualRenderingPath() != kRenderPathPrePass)
        return target->GetAntiAliasing();
    return 1;
}

// ---------------------------------------------------------------------------
// Rendering

void Camera::Render(int flags, Shader* replacement, const char* tag)
{
    // Runs one complete render; culling must already have filled the visible nodes. Leaving here,
    // before m_IsRendering is set, keeps a refused render from blocking later ones.
    if (!IsRenderable())
        return;
    if (m_IsRendering)
    {
        WarningStringObject("Attempting to render from a camera that is currently rendering. Create a copy of the "
                            "camera (Camear.CopyFrom) if you wish to do this.",
                            this);
        return;
    }
    m_IsRendering = true;
    // Remembers whether the caller passed the shader. A passed one suppresses the script messages
    // and the GUI layer, while the camera's own replacement shader keeps them; flares are skipped
    // for both.
    const bool replacementGiven = replacement != nullptr;
    Shader* shader = replacement;
    EngineString replacementTag = tag != nullptr ? tag : "";
    if (!replacementGiven)
    {
        shader = m_ReplacementShader.Resolve();
        replacementTag = m_ReplacementTag;
    }

    const Vector3f position = GetPosition();
    if (TimeManager* time = TimeManagerInstanceIfAny())
        m_Velocity = (position - m_LastPosition) * time->GetActiveHolder().invDeltaTime;
    m_LastPosition = position;

    CameraManagerInstance().SetCurrentCamera(this);
    // The depth textures come first, because drawing them makes other textures active and calls
    // SetupRenderTargets with no flags. The real setup has to follow.
    SetupDepthTextures();
    SetupRenderTargets(flags | kRenderFlagPrepareFilters);
    // Script callbacks may destroy this camera at once: the render stops
    // there, touching nothing of it.
    const int instanceID = GetInstanceID();
    RenderWithLoop(replacementGiven, shader, replacementTag.c_str());
    if (FindObjectByInstanceID(instanceID) != this)
        return;

    // Read after the loop, since a script callback may have enabled or disabled the camera
    // meanwhile.
    const bool standaloneOrEnabled = (flags & kRenderFlagStandalone) != 0 || GetEnabled();
    if (standaloneOrEnabled && shader == nullptr)
    {
        RenderFlares();
        if (FindObjectByInstanceID(instanceID) != this)
            return;
    }
    // Only a camera disabled during this render is neither: its picture is
    // already in the effects' textures, so the final stage still runs, shows
    // it and gives them back.
    FinishImageEffects(*m_RenderLoopState, m_TargetTexture.Resolve(), false);
    if (FindObjectByInstanceID(instanceID) != this)
        return;
    // The final stage has shown the picture by now, so the effects' textures can go.
    // m_CurrentTargetTexture may point at one of them and is therefore moved back to the camera's
    // own target.
    m_RenderLoopState->GetImageFilters().ReleaseTextures();
    m_CurrentTargetTexture = m_TargetTexture.Resolve();
    m_IsRendering = false;
    if (standaloneOrEnabled && !replacementGiven)
        RenderGUILayer();
    if (FindObjectByInstanceID(instanceID) != this)
        return;
    // Released last, because the loop and the effects may still use the intermediate renderers and
    // the depth textures. If the camera was destroyed earlier, its destructor has done this
    // cleanup.
    RendererScene::ClearIntermediateRenderers(m_IntermediateRenderers, 0);
    m_RenderLoopState->ReleaseTemporaries();
    ReleaseDepthTextures();
}

void Camera::RenderWithLoop(bool replacementGiven, Shader* shader, const char* tag)
{
    if (!IsRenderable())
        return;
    const int instanceID = GetInstanceID();
    MessageData none;
    if (!replacementGiven)
        SendMessageToGameObject(*this, kPreRender, none);
    // Looked up again because a script answering the pre-render message may have destroyed the
    // camera; the same goes for the post-render message after the loop.
    if (FindObjectByInstanceID(instanceID) == this)
        m_RenderLoopState->Run(ActualRenderingPath(), false, shader, tag != nullptr ? tag : "");
    if (!replacementGiven && FindObjectByInstanceID(instanceID) == this)
        SendMessageToGameObject(*this, kPostRender, none);
    // Touches the device and no member, so it can run even when the camera is gone, and the next
    // draw doesn't inherit this state.
    CurrentGfxDevice().SetNormalizeAndMirror(0, false);
}

void Camera::RenderNow(int flags, Shader* replacement, const char* tag)
{
    // Pending renderer changes are applied before culling, so that the cull works with current
    // bounds.
    FlushRendererUpdates();
    CameraRenderState state;
    const bool restore = (flags & kRenderFlagDontRestoreState) == 0;
    if (restore)
        state.Save();
    CameraManagerInstance().SetCurrentCamera(this);
    // The aspect has to be right before culling, since it shapes the view volume that objects are
    // tested against.
    ResetAspectIfImplicit();
    CullUsingCamera(*this, true, m_OcclusionCulling);
    GfxFrameScope frame;
    if (!frame.IsUsable())
        return;
    // The standalone flag lets flares and the GUI layer be drawn even if the camera is disabled,
    // which is usual for one rendered by hand.
    Render(flags | kRenderFlagStandalone, replacement, tag);
    if (restore)
        state.Restore();
}

// Chooses where the camera draws and loads its matrices and shader values. Without
// kRenderFlagSetTargets it binds nothing, which RenderDepthTexture and CameraRenderState rely on
// to refresh the matrices under a target that is already active.
void Camera::SetupRenderTargets(int flags)
{
    m_UsingHDR = UsesHDR();
    const bool needsTarget = NeedsImageEffectTarget();
    // Asked for by Render alone, once per render; the other calls must not prepare the effects'
    // textures again.
    if ((flags & kRenderFlagPrepareFilters) != 0)
        m_RenderLoopState->GetImageFilters().Prepare(needsTarget, m_UsingHDR, ImageEffectAntiAliasing());

    m_CurrentTargetTexture = nullptr;
    if (!RendersThroughBackBuffer(needsTarget))
    {
        // The effects' texture comes before the camera's own target, which then receives the
        // picture from the final effect stage.
        m_CurrentTargetTexture = m_RenderLoopState->ImageFilterTarget((flags & kRenderFlagSecondFilterTarget) != 0);
        if (m_CurrentTargetTexture == nullptr)
            m_CurrentTargetTexture = m_TargetTexture.Resolve();
    }

    CameraManager& manager = CameraManagerInstance();
    manager.SetCurrentPixelRect(RoundRectToPixels(ComputePixelRect(false)));

    GfxDevice& device = CurrentGfxDevice();
    if ((flags & kRenderFlagSetTargets) != 0)
    {
        // Begins with the directly set surfaces; a texture that could be created replaces both. If
        // none remains, these surfaces stay and the texture they came from is recorded as the
        // current target.
        RenderSurfaceRef color = m_TargetColorBuffer;
        RenderSurfaceRef depth = m_TargetDepthBuffer;
        int face = -1;
        if (m_CurrentTargetTexture != nullptr)
            m_CurrentTargetTexture = m_CurrentTargetTexture->EnsureCreated();
        if (m_CurrentTargetTexture != nullptr)
        {
            color = m_CurrentTargetTexture->GetColorSurface();
            depth = m_CurrentTargetTexture->GetDepthSurface();
            if (m_CurrentTargetTexture->GetDimension() == kRTDimensionCube)
                face = m_TargetCubeFace;
        }
        else
            m_CurrentTargetTexture = m_TargetBuffersOriginatingTexture;
        int width = 0, height = 0;
        if (color != nullptr)
            device.SurfaceSize(color, width, height);
        // Binding leaves the viewport alone because it is set just below, once the rectangle for
        // the chosen target is known.
        SetRenderTargets(1, &color, depth, m_CurrentTargetTexture, width, height, face, kRTKeepViewport);
        const RectInt viewport =
            m_CurrentTargetTexture != nullptr ? RoundRectToPixels(GetRenderTargetRect()) : manager.GetCurrentPixelRect();
        const RectInt adjusted = AdjustViewportForGL(device, viewport, m_CurrentTargetTexture != nullptr);
        device.SetViewportRect(adjusted.x, adjusted.y, adjusted.width, adjusted.height);
    }
    // Comes after binding, because the shader parameters read the projection flip from the device
    // as it then stands.
    device.LoadProjectionMatrix(GetProjectionMatrix());
    device.LoadViewMatrix(GetWorldToCameraMatrix());
    SetupShaderParameters();
}

void Camera::SetupShaderParameters()
{
    // Static, so each name is looked up once and its index reused by every camera.
    static BuiltinVector cameraPos{"_WorldSpaceCameraPos"}, projectionParams{"_ProjectionParams"},
        screenParams{"_ScreenParams"}, zBufferParams{"_ZBufferParams"}, timeParam{"_Time"}, sinTime{"_SinTime"},
        cosTime{"_CosTime"}, piTime{"_PiTime"}, deltaTime{"rarod_DeltaTime"}, colorSpaceGrey{"rarod_ColorSpaceGrey"};
    static BuiltinMatrix worldToCamera{"_WorldToCamera"}, cameraToWorld{"_CameraToWorld"};
    static const int reflectionID = FastPropertyName::InternName("_Reflection");

    GfxDevice& device = CurrentGfxDevice();
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    Matrix4x4f toCamera = Matrix4x4f::Identity(), toWorld = Matrix4x4f::Identity();
    Vector3f position(0, 0, 0);
    if (transform != nullptr)
    {
        // Read from the transform, not from the cached view matrix, so these two carry no z flip
        // and ignore a view matrix set by a script.
        transform->GetWorldToLocalMatrixNoScale(toCamera);
        transform->GetLocalToWorldMatrixNoScale(toWorld);
        position = transform->GetWorldPosition();
    }
    cameraPos.Set(device, Vector4f(position.x, position.y, position.z, 0));
    worldToCamera.Set(device, toCamera);
    cameraToWorld.Set(device, toWorld);
    Matrix4x4f reflection = toWorld;
    reflection.Scale(Vector3f(1, -1, 1));
    ShaderScript::GlobalPropertySheet().PutFloatArray(reflectionID, 16, reflection.GetPtr());

    SetCameraWorldClipPlanes();

    // Also the values used without a time manager. The limits keep the reciprocals below finite: a
    // paused frame with delta 0 counts as 0.005 and gives 200, and a stall of 0.5 counts as 0.2
    // and gives 5.
    float t = 0, dt = 0.005f, sdt = 0.005f;
    if (TimeManager* time = TimeManagerInstanceIfAny())
    {
        t = float(time->GetTimeSinceLevelLoad());
        dt = std::min(0.2f, std::max(0.005f, time->GetDeltaTime()));
        sdt = std::min(0.2f, std::max(0.005f, time->GetSmoothDeltaTime()));
    }
    const float pi = 3.14159265358979f;
    timeParam.Set(device, Vector4f(t / 20.0f, t, 2.0f * t, 3.0f * t));
    sinTime.Set(device, Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t)));
    cosTime.Set(device, Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t)));
    // Multiples of the time wrapped at pi, so they stay small however long the level runs: at t =
    // 4 the first is about 0.858 and the second about 1.717.
    piTime.Set(device, Vector4f(std::fmod(t, pi), std::fmod(2.0f * t, pi), std::fmod(3.0f * t, pi),
                                std::fmod(4.0f * t, pi)));
    deltaTime.Set(device, Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));

    // Asked through the projection getters so that a matrix set by a script supplies its own
    // planes where they can be read from it.
    const float n = GetProjectionNear(), f = GetProjectionFar();
    projectionParams.Set(device, Vector4f(device.IsProjectionFlipped() ? -1.0f : 1.0f, n, f, 1.0f / f));
    const Rectf pixels = ComputePixelRect(true);
    // The last two are one plus the size of a pixel: a width of 800 gives 1.00125.
    screenParams.Set(device, Vector4f(pixels.width, pixels.height, 1.0f + 1.0f / pixels.width,
                                      1.0f + 1.0f / pixels.height));
    // Lets a shader turn a depth buffer value d into distance by 1 / (z * d + w). Near 1 and far
    // 100 give z = -0.99 and w = 1, so d = 0 yields 1 and d = 1 yields 100. The first pair does
    // the same as a fraction of the far distance. Doubles limit the rounding when the ratio is
    // large.
    const double farOverNear = double(f) / double(n);
    zBufferParams.Set(device, Vector4f(float(1.0 - farOverNear), float(farOverNear), float((1.0 - farOverNear) / f),
                                       float(farOverNear / f)));
    // Middle grey in the active colour space: 0.5 in gamma space is about 0.214 in linear space.
    const float grey = GetCurrentColorSpace() == kLinearColorSpace ? std::pow(0.5260664f, 2.4f) : 0.5f;
    colorSpaceGrey.Set(device, Vector4f(grey, grey, grey, 0.5f));
}

void Camera::SetupDepthTextures()
{
    static const int softParticles = ShaderKeywordIndex("SOFTPARTICLES_ON");
    ShaderKeywordSet& keywords = g_ShaderKeywords;
    // The keyword is global and may still be on from the camera before, so it is turned off until
    // this one has earned it.
    keywords.Disable(softParticles);
    const bool soft = CurrentSoftParticles();
    const int path = ActualRenderingPath();
    // The pre-pass path has depth available anyway, so soft particles are enabled here even if no
    // depth texture is drawn below.
    if (soft && path == kRenderPathPrePass)
        keywords.Enable(softParticles);
    // Works on a copy, so the path's adjustments don't change the mode stored in the camera. In
    // pre-pass a separate depth texture is needed just when the device can't keep stencil in a
    // depth texture, and the normals texture is dropped.
    int mode = m_DepthTextureMode;
    if (path == kRenderPathPrePass)
    {
        if (!GetGfxDeviceCaps().hasStencilInDepthTexture)
            mode |= kDepthTextureDepth;
        else
            mode &= ~kDepthTextureDepth;
        mode &= ~kDepthTextureDepthNormals;
    }
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    if (mode == 0 || !RenderTexturesUsable() || caps.shaderCaps < 20 || !caps.supportsRenderTextureFormat[1])
        return;
    // In the other paths the particles need the depth texture, so the keyword waits until the
    // device checks have passed.
    if (soft && (mode & kDepthTextureDepth) != 0)
        keywords.Enable(softParticles);
    if (!IsRenderable())
        return;
    static const int depthID = FastPropertyName::InternName("_CameraDepthTexture");
    static const int depthNormalsID = FastPropertyName::InternName("_CameraDepthNormalsTexture");
    if ((mode & kDepthTextureDepth) != 0)
        RenderDepthTexture(m_DepthTexture, 1, CameraDepthTextureShader(), ColorRGBAf(1, 1, 1, 1), depthID);
    if ((mode & kDepthTextureDepthNormals) != 0)
        RenderDepthTexture(m_DepthNormalsTexture, 0, CameraDepthNormalsTextureShader(), ColorRGBAf(0.5f, 0.5f, 1, 1),
                           depthNormalsID);
    const GfxRendererKind kind = CurrentGfxDevice().GetRenderer();
    // RenderDepthTexture leaves its own texture active, so on these two devices the camera's
    // target is made active again at once.
    if (kind == kGfxRendererGLES || kind == kGfxRendererGLES20)
        RenderTexture::MakeActive(m_CurrentTargetTexture, -1, 0);
}

// Draws the visible nodes with a replacement shader into a pooled texture and publishes it under a
// global shader name. The slot is a reference to a member, so ReleaseDepthTextures can return the
// texture after the render.
void Camera::RenderDepthTexture(RenderTexture*& slot, int format, Shader* shader, const ColorRGBAf& clearColor,
                                int propertyID)
{
    if (shader == nullptr)
        return;
    // A texture left from an earlier render goes back to the pool before its pointer is
    // overwritten.
    if (slot != nullptr)
        TempRenderTexturePool::Release(slot);
    slot = TempRenderTexturePool::Acquire(-1, -1, 1, format, 0, 1, 1);
    if (slot == nullptr)
        return;
    RenderTexture::MakeActive(slot, -1, 0);
    GfxDevice& device = CurrentGfxDevice();
    const float rgba[4] = {clearColor.r, clearColor.g, clearColor.b, clearColor.a};
    device.ClearTargets(7, rgba, 1.0f, 0);
    // Without the set-targets flag this loads the camera's matrices and shader values but leaves
    // the new texture bound.
    SetupRenderTargets(0);
    RenderWithReplacementShader(m_VisibleNodes, shader, "RenderType");
    device.SetNormalizeAndMirror(0, false);
    slot->SetAsGlobalShaderTexture(propertyID);
}

namespace
{
// Returns null if the mapper or the shader is absent or the device can't run the shader, and
// RenderDepthTexture then draws nothing.
Shader* SupportedMappedShader(const char* name)
{
    ScriptMapper* mapper = ScriptMapperInstanceIfAny();
    Shader* shader = mapper != nullptr ? mapper->FindShader(EngineString(name)) : nullptr;
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}
} // namespace

Shader* CameraDepthTextureShader()
{
    return SupportedMappedShader("Hidden/Camera-DepthTexture");
}

Shader* CameraDepthNormalsTextureShader()
{
    return SupportedMappedShader("Hidden/Camera-DepthNormalTexture");
}

void Camera::ReleaseDepthTextures()
{
    if (m_DepthTexture != nullptr)
        TempRenderTexturePool::Release(m_DepthTexture);
    if (m_DepthNormalsTexture != nullptr)
        TempRenderTexturePool::Release(m_DepthNormalsTexture);
    // Cleared so that a second call, as from the destructor after a finished render, doesn't
    // release the same textures twice.
    m_DepthTexture = nullptr;
    m_DepthNormalsTexture = nullptr;
}

void Camera::Clear(bool colorOnly)
{
    // Bit 1 is colour and the other two, 6 together, are depth and stencil. A skybox camera clears
    // all three, so the background colour shows if no skybox material is found. A depth-only
    // camera asked for colour alone is left with 0 and clears nothing.
    uint32_t mask = m_ClearFlags == kClearDepthOnly ? 6u : m_ClearFlags == kClearNothing ? 0u : 7u;
    if (colorOnly)
        mask &= 1u;
    if (mask == 0)
        return;
    ClearRectWithScissor(mask, GetRenderTargetRect(), GammaToActiveColorSpace(m_BackGroundColor));
}

void Camera::RenderSkybox()
{
    if (m_ClearFlags != kClearSkybox)
        return;
    if (Rarod::Material* material = GetSkyboxMaterial())
        DrawSkyboxForCamera(material, *this);
}

Rarod::Material* Camera::GetSkyboxMaterial() const
{
    // An enabled Skybox on the same object wins if it has a material; a disabled or empty one
    // falls through to the scene's settings.
    GameObject* go = GetGameObjectPtr();
    Skybox* own = go != nullptr ? go->QueryComponent<Skybox>() : nullptr;
    if (own != nullptr && own->GetEnabled())
        if (Rarod::Material* material = own->GetMaterial())
            return material;
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetSkyboxMaterial().Resolve() : nullptr;
}

void Camera::AddImageEffect(const ImageFilter& filter)
{
    m_RenderLoopState->GetImageFilters().Add(filter);
}

void Camera::RemoveImageEffect(const ImageFilter& filter)
{
    m_RenderLoopState->GetImageFilters().Remove(filter);
}

// Runs one stage of the image effects: Render uses it for the final stage, and opaqueStage marks
// the one that runs before the rest of the scene is drawn. It works on the state's camera.
void Camera::FinishImageEffects(RenderLoopState& state, RenderTexture* destination, bool opaqueStage)
{
    Camera& camera = state.GetCamera();
    const bool needsTarget = camera.NeedsImageEffectTarget();
    ImageFilters& filters = state.GetImageFilters();
    bool throughBackBuffer = false;
    if (!filters.IsEmpty())
    {
        throughBackBuffer = camera.RendersThroughBackBuffer(needsTarget);
        if (throughBackBuffer)
        {
            // The camera drew into the back buffer: the chain starts from a copy.
            RenderTexture* source =
                opaqueStage ? filters.GetFirstTexture() : filters.SourceTexture(needsTarget, 1);
            if (source != nullptr)
            {
                // Keeps the window's origin, since the pixels are read from the place in the back
                // buffer where the camera drew them.
                const RectInt rect = RoundRectToPixels(camera.ComputePixelRect(false));
                // The copy keeps the orientation of the camera's own render
                // textures on these devices, so it is not marked mirrored
                // (that turned the picture upside down).
                source->CopyFromFramebuffer(rect.x, rect.y, rect.width, rect.height);
            }
        }
    }
    filters.DoRender(destination, needsTarget, opaqueStage, throughBackBuffer, camera.m_UsingHDR);
    // Drawing goes on after the opaque stage, so the current target must follow the texture that
    // now holds the picture.
    if (opaqueStage && !throughBackBuffer)
        camera.m_CurrentTargetTexture = filters.SourceTexture(needsTarget, 0);
}

void Camera::RenderFlares()
{
    GameObject* go = GetGameObjectPtr();
    FlareLayer* layer = go != nullptr ? go->QueryComponent<FlareLayer>() : nullptr;
    if (layer != nullptr && layer->GetEnabled())
        FlareManager::Get().RenderFlares();
    // Runs whether or not there is a flare layer. Script callbacks can be called from here, which
    // is why Render looks the camera up again afterwards.
    if (CameraManager* manager = CameraManagerInstanceUnchecked())
        manager->InvokeOnRenderObject();
}

void Camera::RenderGUILayer()
{
    GameObject* go = GetGameObjectPtr();
    GUILayer* layer = go ? go->QueryComponent<GUILayer>() : nullptr;
    if (layer != nullptr && layer->GetEnabled())
        GUILayer::RenderElements(*layer);
}

// ---------------------------------------------------------------------------

ColorRGBAf GammaToActiveColorSpace(const ColorRGBAf& color)
{
    if (GetCurrentColorSpace() != kLinearColorSpace)
        return color;
    // The alpha is copied as it is, because it isn't a gamma-encoded colour.
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

// A clear ignores the viewport, so the scissor rectangle keeps it inside the camera's part of the
// target. It is switched off afterwards, or later draws would be cut to the same rectangle. The
// ticks measure the clear call alone and add up on the device.
void ClearRectWithScissor(uint32_t mask, const Rectf& rect, const ColorRGBAf& color)
{
    GfxDevice& device = CurrentGfxDevice();
    const RectInt r = AdjustViewportForGL(device, RoundRectToPixels(rect));
    device.EnableScissorRect(r.x, r.y, r.width, r.height);
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    const uint64_t start = CurrentTicks();
    device.ClearTargets(mask, rgba, 1.0f, 0);
    device.ClearTicks() += int64_t(CurrentTicks() - start);
    device.DisableScissorRect();
}
