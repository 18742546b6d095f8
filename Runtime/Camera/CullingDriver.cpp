/*
 * Turns a camera into a refreshed list of visible nodes. CullUsingCamera clears the list, sends
 * kPreCull, fills the culling parameters from the culling camera and calls RunSceneCulling. The
 * scene query there reports nodes to CullingCallback, which appends to the two lists reached
 * through CameraCullState. The order is fixed: messages go out after the query has finished, and
 * transforms are copied after the messages.
 */
#include "Runtime/Camera/CullingDriver.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The fade of a renderer while no LOD group registry exists: full strength.
constexpr float kNoLODFade = 0.999f;
} // namespace

// A planar entry is a finished distance term for the far plane. With baseDistance -5 and farPlane
// 1000, a layer distance of 50 gives 45, and 0 gives 995, the term of the far plane itself.
void SetupLayerCulling(SceneCullingParameters& params, const float distances[kLayerCount], bool spherical,
                       float farPlane, float baseDistance)
{
    for (int j = 0; j < kLayerCount; ++j)
    {
        if (spherical)
            params.layerCullDistances[j] = distances[j];
        else
            params.layerCullDistances[j] = baseDistance + (distances[j] != 0 ? distances[j] : farPlane);
    }
    params.layerCullMode = spherical ? kLayerCullSpherical : kLayerCullPlanar;
}

// userData must be the CameraCullState of the running cull with visibleNodes already set, as
// neither pointer is checked.
bool CullingCallback(void* userData, const SceneNode& node, const AABB&)
{
    CameraCullState& state = *static_cast<CameraCullState*>(userData);
    // A suppressed node only misses the message; it still joins the visible list below.
    if (!node.willRenderSuppressed && node.needsWillRender)
        state.willRenderList.push_back(node.renderer);
    // The transform info is not filled here, because a will-render receiver may still move the
    // object.
    VisibleNode visible;
    visible.renderer = node.renderer;
    const LODGroupRegistry* lods = LODGroupRegistryInstanceUnchecked();
    visible.lodFade = lods != nullptr ? lods->GetLODFade(node.lodGroupIndex, node.lodMask) : kNoLODFade;
    state.visibleNodes->push_back(visible);
    return true;
}

void RunSceneCulling(CameraCullState& state, SceneCullingParameters& params, IntermediateRenderers* intermediate,
                     VisibleNodes& visibleNodes)
{
    // A receiver of the message below can cull this camera again. Refusing before any write keeps
    // the nested call from clearing willRenderList while the outer loop walks it.
    if (state.culling)
    {
        ErrorString("Recursive culling with the same camera is not possible");
        return;
    }
    state.culling = true;
    state.visibleNodes = &visibleNodes;
    state.willRenderList.clear();
    RendererScene& scene = GetRendererScene();
    // An empty mask selects no layer, so the query is skipped and no node is added.
    if (params.cullingMask != 0)
        scene.CullScene(params, &CullingCallback, &state, intermediate);

    // Receivers run outside code that may take renderers out of the scene while willRenderList
    // still holds raw pointers to them.
    scene.SetDeferRemovals(true);
    for (size_t i = 0; i < state.willRenderList.size(); ++i)
    {
        // Only scene renderers ask for it: intermediate renderers' nodes never do.
        Renderer& renderer = *static_cast<Renderer*>(state.willRenderList[i]);
        MessageData data;
        Component::SendMessageToGameObject(renderer, kOnWillRenderObject, data);
    }
    scene.SetDeferRemovals(false);

    for (VisibleNode& node : visibleNodes)
    {
        node.renderer->RefreshTransformInfoIfDirty();
        node.transformInfo = node.renderer->GetTransformInfo();
    }
    state.culling = false;
}

void Camera::SetLayerCullDistances(const float distances[32])
{
    for (int j = 0; j < kLayerCount; ++j)
        m_LayerCullDistances[j] = distances[j];
}

// Not forced, so a disabled or inactive camera ends up with an empty list.
void Camera::CullForRendering()
{
    CullUsingCamera(*this, false, m_OcclusionCulling);
}

// The lists and state belong to this camera, while the view comes from cullingCamera, which may be
// another one. Clearing first means that an early return leaves no nodes from the previous cull.
void Camera::CullUsingCamera(Camera& cullingCamera, bool forced, bool occlusionCulling)
{
    m_VisibleNodes.clear();
    if (!IsRenderable())
        return;
    // Sent before the parameters are computed, so a receiver's change to the camera counts in this
    // cull.
    MessageData data;
    SendMessageToGameObject(*this, kPreCull, data);
    SceneCullingParameters params{};
    CalculateCullingParameters(cullingCamera, params, occlusionCulling);
    // Terrains cull themselves through the managed "Terrain" class; the
    // engine assembly has no such class, so there is nothing to call.
    GameObject* go = GetGameObjectPtr();
    // Amounts to forced, or active and enabled. It is read after kPreCull, so a receiver that
    // disables the camera stops the cull.
    const bool run = go != nullptr && go->IsActiveInHierarchy() ? (GetEnabled() || forced) : forced;
    if (!run || GetRendererScenePtr() == nullptr)
        return;
    if (m_CullState == nullptr)
        m_CullState = RAROD_NEW(CameraCullState, kMemRenderer);
    RunSceneCulling(*m_CullState, params, &m_IntermediateRenderers, m_VisibleNodes);
}

// SetupLayerCulling must come last: SetupCullingParameters resets layerCullMode to none.
void Camera::CalculateCullingParameters(Camera& camera, SceneCullingParameters& params, bool occlusionCulling)
{
    const Matrix4x4f& worldToClip = camera.GetWorldToClipMatrix();
    params.worldToClipMatrix = worldToClip;
    params.viewPosition = camera.GetPosition();
    Plane planes[6];
    float baseDistance = 0;
    CalculateFrustumPlanes(camera, worldToClip, camera.GetFar(), planes, baseDistance);
    SetupCullingParameters(camera, params, occlusionCulling, planes, 6);
    SetupLayerCulling(params, camera.GetLayerCullDistances(), camera.GetLayerCullSpherical(), camera.GetFar(),
                      baseDistance);
}

void Camera::CalculateFrustumPlanes(Camera& camera, const Matrix4x4f& worldToClip, float farPlane, Plane planes[6],
                                    float& baseDistance)
{
    ExtractProjectionPlanes(worldToClip, planes);
    // With an explicit view matrix the extracted planes are kept, and the base distance is read
    // back from the far plane.
    if (!camera.IsImplicitWorldToCamera())
    {
        baseDistance = planes[kPlaneFrustumFar].d - farPlane;
        return;
    }
    // Near and far from the camera's own axis, which points backwards from the view.
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f position = cameraToWorld.GetPosition();
    Vector3f axis = cameraToWorld.GetAxisZ();
    const float length = Magnitude(axis);
    // A degenerate axis becomes zero rather than being divided by almost nothing.
    axis = length > 0.00001f ? axis / length : Vector3f(0, 0, 0);
    // For a camera at z 10 with axis (0, 0, 1), along is 10. Near 1 then gives the plane -z + 9,
    // far 100 gives z + 90, and the base distance is -10.
    const float along = Dot(axis, position);
    planes[kPlaneFrustumNear] = Plane(-axis, along - camera.GetNear());
    planes[kPlaneFrustumFar] = Plane(axis, -along + farPlane);
    baseDistance = -along;
}

// planeCount must not exceed the room in params.cullingPlanes; it is not checked here.
void Camera::SetupCullingParameters(Camera& camera, SceneCullingParameters& params, bool occlusionCulling,
                                    const Plane* planes, int planeCount)
{
    params.lodPosition = camera.GetPosition();
    params.fieldOfView = camera.GetFov();
    params.orthographicSize = camera.GetOrthographicSize();
    params.viewHeightPixels = int(camera.ComputePixelRect().height);
    for (int i = 0; i < planeCount; ++i)
        params.cullingPlanes[i] = planes[i];
    params.cullingPlaneCount = planeCount;
    params.layerCullMode = kLayerCullNone;
    params.isOrthographic = camera.GetOrthographic();
    params.cullingMask = camera.GetCullingMask();
    params.useOcclusionCulling = occlusionCulling;
    params.lodMasks = nullptr;
    params.occlusionWorkMemory = nullptr;
}
