#pragma once
// The one registry of everything that can be drawn: each registered renderer
// owns a scene node (addressed by its handle) with its world bounds and
// visibility in parallel arrays. Every camera cull and shadow-caster cull
// runs through CullScene (planes, layers, layer distances, LOD masks and,
// when the level carries occlusion data, the occlusion kit) and hands each
// survivor to a callback. The scene also turns acceptance by the frame's
// culls into became-visible and became-invisible notices, feeds visibility
// to animations that animate only while seen, holds the frame's intermediate
// renderers and defers node removal while a cull's script callbacks run.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Utilities/dynamic_array.h"

class Renderer;
class SceneSettings;
namespace OcclusionKit
{
class Tome;
class Query;
} // namespace OcclusionKit

// An animation that animates only while a camera sees it; the animation
// component derives from this and links itself through
// RendererScene::AddAnimationCullingListener.
class AnimationCullingListener
{
public:
    AnimationCullingListener() : m_CullingNode(this) {}
    // The world box culling tests (empty when it has none).
    virtual void GetWorldCullingBounds(AABB& out) = 0;
    // Whether a camera sees it; becoming visible samples it at once.
    virtual void SetRendererVisible(bool visible) = 0;
    // The layer of its game object.
    virtual int GetCullingLayer() = 0;

    ListNode<AnimationCullingListener>& GetCullingNode() { return m_CullingNode; }
    bool IsMarkedVisible() const { return m_MarkedVisible; }
    void SetMarkedVisible(bool marked) { m_MarkedVisible = marked; }

protected:
    ~AnimationCullingListener() = default;

private:
    ListNode<AnimationCullingListener> m_CullingNode;
    bool m_MarkedVisible = false;
};

// Visibility byte bits.
enum
{
    kVisibleThisFrame = 1,
    kVisibleLastFrame = 2,
    kBecameVisibleSent = 4
};

class RendererScene
{
public:
    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // Registration.
    // -1 while removals are deferred.
    SceneHandle AddRenderer(Renderer& renderer);
    // The node's renderer; null, with "Invalid SceneHandle", outside the node range.
    BaseRenderer* RemoveRenderer(SceneHandle handle);
    void MarkNodeDirty(SceneHandle handle);
    void UpdateDirtyBounds();
    void SetDeferRemovals(bool defer);
    bool IsRemovalDeferred() const { return m_DeferRemovals > 0; }
    void ApplyPendingRemovals();

    int GetNodeCount() const { return int(m_Nodes.size()); }
    SceneNode& GetNode(SceneHandle handle) { return m_Nodes[size_t(handle)]; }
    const AABB& GetBounds(SceneHandle handle) const { return m_Bounds[size_t(handle)]; }
    void SetBounds(SceneHandle handle, const AABB& bounds) { m_Bounds[size_t(handle)] = bounds; }
    uint8_t GetVisibility(SceneHandle handle) const { return m_Visibility[size_t(handle)]; }
    const dynamic_array<SceneHandle>& GetPendingRemovals() const { return m_PendingRemovals; }
    const dynamic_array<SceneHandle>& GetDirtyList() const { return m_DirtyList; }

    // Culling.
    void CullScene(SceneCullingParameters& params, SceneCullingCallback callback, void* userData,
                   IntermediateRenderers* cameraIntermediateRenderers);
    void CullNodes(SceneCullingCallback callback, void* userData, SceneCullingParameters& params);
    void CullIntermediateRenderers(IntermediateRenderers& list, SceneCullingCallback callback, void* userData,
                                   const SceneCullingParameters& params);
    static bool IsBoundsVisible(const SceneCullingParameters& params, const AABB& bounds);
    static bool IsNodeVisible(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& params);

    // Visibility notices.
    void NotifyVisible();
    void NotifyInvisible();
    void AddAnimationCullingListener(AnimationCullingListener& animation);

    // Occlusion data, borrowed from the level's scene settings.
    void InvalidateOcclusion();
    void InitializeOcclusionIfPending();
    void InitializeOcclusion();
    void CleanupOcclusion();
    const OcclusionKit::Tome* GetOcclusionData() const { return m_OcclusionData; }
    bool IsOcclusionPending() const { return m_OcclusionPending; }
    // Nodes 0 to this - 1 are the occlusion data's objects.
    int GetStaticNodeCount() const;

    // Intermediate renderers.
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    static void ClearIntermediateRenderers(IntermediateRenderers& list, size_t first = 0);
    void EndOfFrameCleanup();

private:
    void RemoveNodeNow(SceneHandle handle);
    void SwapNodes(SceneHandle a, SceneHandle b);

    IntermediateRenderers m_IntermediateRenderers;
    dynamic_array<SceneHandle> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    dynamic_array<SceneHandle> m_DirtyList;
    List<AnimationCullingListener> m_AnimationListeners;
    OcclusionKit::Query* m_OcclusionQuery;
    uint8_t* m_GateStates;
    const OcclusionKit::Tome* m_OcclusionData;
    int m_OcclusionQueryFlags;
    int m_DeferRemovals;
    bool m_OcclusionPending;
};

// Planar mode: a plane with the far plane's normal at the layer's distance;
// spherical mode: the distance from the view position to the box's centre.
bool IsLayerDistanceCulled(int layer, const AABB& bounds, const SceneCullingParameters& params);

// The singleton (made and destroyed by the SceneSettings class callbacks).
RendererScene& GetRendererScene();
RendererScene* GetRendererScenePtr();
void CreateRendererScene();
void DestroyRendererScene();
