#pragma once
// The component through which everything is drawn (class 20): the viewing
// transform and projection, the pixel rectangle it covers, its clear rule, its
// render target, and the per-camera state of the pipeline (its render-loop
// state). The camera manager culls and renders every enabled camera once a
// frame; scripts render one on demand through RenderNow.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingDriver.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/EngineString.h"

class RenderLoopState;
struct ImageFilter;
class RenderTexture;
class Shader;
namespace Rarod
{
class Material;
}
struct Ray;

class Camera : public Behaviour
{
    RAROD_DECLARE_CLASS(Camera, Behaviour)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    enum ClearFlags
    {
        kClearSkybox = 1,
        kClearSolidColor = 2,
        kClearDepthOnly = 3,
        kClearNothing = 4
    };
    enum RenderingPath
    {
        kRenderPathUsePlayerSettings = -1,
        kRenderPathVertexLit = 0,
        kRenderPathForward = 1,
        kRenderPathPrePass = 2
    };
    enum RenderFlags
    {
        kRenderFlagStandalone = 1,        // flares, image effects and GUI layer even when disabled
        kRenderFlagSetTargets = 2,        // bind the targets and set the viewport
        kRenderFlagPrepareFilters = 4,    // prepare the image filters
        kRenderFlagDontRestoreState = 8,  // RenderNow: leave the surrounding state as the render left it
        kRenderFlagSecondFilterTarget = 16 // SetupRenderTargets: the image filters' second texture
    };
    enum DepthTextureMode
    {
        kDepthTextureDepth = 1,
        kDepthTextureDepthNormals = 2
    };
    // The culling mask's file form.
    struct LayerMask
    {
        uint32_t m_Bits = 0xFFFFFFFFu;
        static const char* GetTypeString() { return "BitField"; }
        static constexpr bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Bits, "m_Bits"); }
    };
    typedef PPtr<Shader> ShaderReference;

    Camera(MemLabelId label, ObjectCreationMode mode);
    ~Camera() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void SetDefaults() override { Reset(); }
    void AddToManager() override;
    void RemoveFromManager() override;
    void Reset();

    // Properties.
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    float GetFov() const { return m_FieldOfView; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetAspect() const { return m_Aspect; }
    float GetDepth() const { return m_Depth; }
    int GetClearFlags() const { return int(m_ClearFlags); }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    uint32_t GetEventMask() const { return m_EventMask; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    int GetRenderingPath() const { return m_RenderingPath; }
    bool GetHDR() const { return m_HDR; }
    int GetTransparencySortMode() const { return m_SortMode; }
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    int GetTargetCubeFace() const { return m_TargetCubeFace; }
    bool GetUseOcclusionCulling() const { return m_OcclusionCulling; }
    bool IsCurrentlyRendering() const { return m_IsRendering; }
    bool IsImplicitAspect() const { return m_ImplicitAspect; }
    bool IsImplicitProjection() const { return m_ImplicitProjection; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }

    void SetNear(float value);
    void SetFar(float value);
    void SetFov(float value);
    void SetOrthographicSize(float value);
    void SetOrthographic(bool value);
    void SetAspect(float value);
    void ResetAspect();
    void ResetAspectIfImplicit()
    {
        if (m_ImplicitAspect)
            ResetAspect();
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void SetNormalizedViewportRect(const Rectf& rect);
    void SetClearFlags(int flags) { m_ClearFlags = uint32_t(flags); }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    void SetDepth(float depth) { m_Depth = depth; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    void SetTransparencySortMode(int mode) { m_SortMode = mode; }
    void SetDepthTextureMode(int mode) { m_DepthTextureMode = mode; }
    void SetTargetCubeFace(int face) { m_TargetCubeFace = face; }
    void SetReplacementShader(Shader* shader, const char* tag);

    // Render targets.
    PPtr<RenderTexture> GetTargetTextureReference() const { return m_TargetTexture; }
    RenderTexture* GetTargetTexture() const;
    void SetTargetTexture(RenderTexture* renderTexture);
    void SetTargetBuffers(RenderTexture* renderTexture, RenderSurfaceRef color, RenderSurfaceRef depth,
                          RenderTexture* buffersTexture);
    RenderSurfaceRef GetTargetColorBuffer() const { return m_TargetColorBuffer; }
    RenderSurfaceRef GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }

    // Matrices.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    Matrix4x4f GetClipToWorldMatrix() const;
    Matrix4x4f ProjectionMatrixWithNear(float zNear) const { return ProjectionMatrixWithNearFar(zNear, m_FarClip); }
    Matrix4x4f ProjectionMatrixWithNearFar(float zNear, float zFar) const;
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    void MarkTransformChanged();

    // Rectangles.
    Rectf ComputePixelRect(bool zeroOrigin = true) const;
    Rectf GetRenderTargetRect() const;
    bool IsRenderable() const;

    // Conversions, in pixels of ComputePixelRect with a zero origin.
    Vector3f GetPosition() const;
    bool WorldToScreenPoint(const Vector3f& world, Vector3f& out) const;
    bool ScreenToWorldPoint(const Vector3f& screen, Vector3f& out) const;
    void ScreenPointToRay(float x, float y, Vector3f& origin, Vector3f& direction) const;
    Vector3f WorldToViewportPoint(const Vector3f& world) const;
    Vector3f ScreenToViewportPoint(const Vector3f& screen) const;
    Vector3f ViewportToWorldPoint(const Vector3f& viewport) const;
    Vector3f ViewportToCameraPoint(const Vector3f& viewport) const;
    float ViewWidthAtFarPlane() const;

    // Rendering.
    int ActualRenderingPath() const;
    bool UsesHDR() const;
    bool CheckHDRSupport() const;
    bool RendersThroughBackBuffer(bool needsTarget) const;
    bool NeedsImageEffectTarget() const;
    int ImageEffectAntiAliasing() const;
    void Render(int flags, Shader* replacement, const char* tag);
    void RenderNow(int flags, Shader* replacement, const char* tag);
    void RenderWithLoop(bool replacementGiven, Shader* shader, const char* tag);
    void SetupRenderTargets(int flags);
    void SetupShaderParameters();
    void SetupDepthTextures();
    // Draws the visible nodes into a fresh temporary in the slot with the
    // shader by "RenderType" and makes it the global texture of the property.
    void RenderDepthTexture(RenderTexture*& slot, int format, Shader* shader, const ColorRGBAf& clearColor,
                            int propertyID);
    void Clear(bool colorOnly = false);
    void RenderSkybox();
    void RenderFlares();
    void RenderGUILayer();
    void AddImageEffect(const ImageFilter& filter);
    void RemoveImageEffect(const ImageFilter& filter);
    // Runs the opaque or the final image effects of the state's camera into the destination.
    static void FinishImageEffects(RenderLoopState& state, RenderTexture* destination, bool opaqueStage);
    Rarod::Material* GetSkyboxMaterial() const;
    void ReleaseDepthTextures();
    // The cull of the frame and the on-demand cull (CullingDriver.cpp): this
    // camera's visible nodes with the culling camera's view.
    void CullForRendering();
    void CullUsingCamera(Camera& cullingCamera, bool forced, bool occlusionCulling);
    static void CalculateCullingParameters(Camera& camera, SceneCullingParameters& params, bool occlusionCulling);
    static void SetupCullingParameters(Camera& camera, SceneCullingParameters& params, bool occlusionCulling,
                                       const Plane* planes, int planeCount);
    // The six planes (left, right, bottom, top, near, far) and the far
    // plane's distance term minus far.
    static void CalculateFrustumPlanes(Camera& camera, const Matrix4x4f& worldToClip, float farPlane,
                                       Plane planes[6], float& baseDistance);
    bool IsImplicitWorldToCamera() const { return m_ImplicitWorldToCamera; }
    void SetLayerCullDistances(const float distances[32]);
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    const VisibleNodes& GetVisibleNodes() const { return m_VisibleNodes; }
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }

    RenderLoopState& GetRenderLoopState() { return *m_RenderLoopState; }
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    bool IsHDRInUseThisFrame() const { return m_UsingHDR; }

    static void RegisterMessageHandlers();

private:
    void RefileInManager();

    // Runtime state, in declaration order.
    mutable Matrix4x4f m_WorldToCamera;
    mutable Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldToClip;
    CameraCullState* m_CullState;
    RenderLoopState* m_RenderLoopState;
    PPtr<RenderTexture> m_TargetTexture;
    RenderSurfaceRef m_TargetColorBuffer;
    RenderSurfaceRef m_TargetDepthBuffer;
    RenderTexture* m_TargetBuffersOriginatingTexture;
    RenderTexture* m_DepthTexture;
    RenderTexture* m_DepthNormalsTexture;
    RenderTexture* m_CurrentTargetTexture;
    ShaderReference m_ReplacementShader;
    EngineString m_ReplacementTag;
    VisibleNodes m_VisibleNodes;
    IntermediateRenderers m_IntermediateRenderers;

    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    LayerMask m_CullingMask;
    float m_Depth;
    uint32_t m_EventMask;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;

    float m_OrthographicSize;
    float m_FieldOfView;
    float m_NearClip;
    float m_FarClip;
    int m_RenderingPath;
    float m_LayerCullDistances[32];
    float m_Aspect;
    int m_SortMode;
    int m_TargetCubeFace;
    int m_DepthTextureMode;

    mutable bool m_DirtyWorldToCamera;
    mutable bool m_DirtyProjection;
    mutable bool m_DirtyWorldToClip;
    bool m_ImplicitWorldToCamera;
    bool m_ImplicitProjection;
    bool m_ImplicitAspect;
    bool m_Orthographic;
    bool m_OcclusionCulling;
    bool m_LayerCullSpherical;
    bool m_HDR;
    bool m_UsingHDR;
    bool m_IsRendering;
};

// The colour as the device takes it: red, green and blue through the
// sRGB-to-linear curve in the linear colour space; alpha unchanged.
ColorRGBAf GammaToActiveColorSpace(const ColorRGBAf& color);
// Clears the rectangle (rounded, adjusted) inside a scissor.
void ClearRectWithScissor(uint32_t mask, const Rectf& rect, const ColorRGBAf& color);
// The depth shaders from the script mapper; null when missing or unsupported.
Shader* CameraDepthTextureShader();
Shader* CameraDepthNormalsTextureShader();
