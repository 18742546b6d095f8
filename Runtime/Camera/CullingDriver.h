#pragma once
// The cull of one camera: the scene query, "OnWillRenderObject" to the
// visible renderers that receive it, then each visible node refreshed with
// its renderer's transform info (so a receiver's move shows in the same
// frame and a renderer moved while rendering is drawn where it was culled).
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/SceneNode.h"

typedef std::vector<VisibleNode> VisibleNodes;

// One per camera, made on its first cull.
struct CameraCullState
{
    VisibleNodes* visibleNodes = nullptr;
    // The renderers that asked for "OnWillRenderObject" in the current cull.
    std::vector<BaseRenderer*, stl_allocator<BaseRenderer*, kMemSTLId>> willRenderList;
    bool culling = false;
};

// Culls into the visible nodes; a nested cull of the same state is refused
// with "Recursive culling with the same camera is not possible".
void RunSceneCulling(CameraCullState& state, SceneCullingParameters& params, IntermediateRenderers* intermediate,
                     VisibleNodes& visibleNodes);
// The camera's layer culling: spherical keeps the 32 distances (0: no limit);
// planar moves the far plane to each distance in front of the camera (0: the
// far plane), baseDistance being the far plane's distance term minus far.
void SetupLayerCulling(SceneCullingParameters& params, const float distances[kLayerCount], bool spherical,
                       float farPlane, float baseDistance);
// The scene's callback: collects will-render receivers and visible nodes.
bool CullingCallback(void* userData, const SceneNode& node, const AABB& worldBounds);
