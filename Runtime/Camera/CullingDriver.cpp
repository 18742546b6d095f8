#include "Runtime/Camera/CullingDriver.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// No LOD groups yet: every visible renderer is drawn at full strength.
constexpr float kNoLODFade = 0.999f;
} // namespace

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

bool CullingCallback(void* userData, const SceneNode& node, const AABB&)
{
    CameraCullState& state = *static_cast<CameraCullState*>(userData);
    if (!node.willRenderSuppressed && node.needsWillRender)
        state.willRenderList.push_back(node.renderer);
    VisibleNode visible;
    visible.renderer = node.renderer;
    visible.lodFade = kNoLODFade;
    state.visibleNodes->push_back(visible);
    return true;
}

void RunSceneCulling(CameraCullState& state, SceneCullingParameters& params, IntermediateRenderers* intermediate,
                     VisibleNodes& visibleNodes)
{
    if (state.culling)
    {
        ErrorString("Recursive culling with the same camera is not possible");
        return;
    }
    state.culling = true;
    state.visibleNodes = &visibleNodes;
    state.willRenderList.clear();
    RendererScene& scene = GetRendererScene();
    if (params.cullingMask != 0)
        scene.CullScene(params, &CullingCallback, &state, intermediate);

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
