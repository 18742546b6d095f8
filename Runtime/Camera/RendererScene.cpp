/*
 * Keeps the flat list of nodes that culling walks, and tells renderers when they come into or go
 * out of view. A handle is an index into three parallel arrays (nodes, bounds, visibility flags),
 * so moving a node means moving all three entries and giving its renderer the new handle. While
 * occlusion data is loaded, the first nodes stand in the order of the data's objects and keep
 * their slots; dynamic nodes follow and fill gaps from the end. CullScene refreshes dirty bounds,
 * gathers candidates, filters them by layer, LOD and distance, passes them to the callback and
 * then sends the visible notices. NotifyInvisible ages the flags between frames. Removals asked
 * for during a notice walk are queued until ApplyPendingRemovals runs.
 */
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/LODGroup.h"
#include <algorithm>
#include "Kits/Occlusion/OcclusionKit.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
RendererScene* g_RendererScene = nullptr;

// One int per node: on the stack below 2000 bytes (4 bytes a node and 15 for
// alignment), from the temporary allocator above.
class IndexBuffer
{
public:
    explicit IndexBuffer(size_t count) : m_Heap(nullptr)
    {
        // 496 nodes need 496 * 4 + 15 = 1999 bytes and stay on the stack; 497 need 2003 and go to
        // the heap.
        const size_t bytes = count * sizeof(int) + 15;
        if (bytes < sizeof(m_Local))
            m_Data = reinterpret_cast<int*>(m_Local);
        else
        {
            m_Heap = RAROD_MALLOC_ALIGNED(kMemRendererTemp, count * sizeof(int), 16);
            m_Data = static_cast<int*>(m_Heap);
        }
    }
    ~IndexBuffer()
    {
        if (m_Heap != nullptr)
            RAROD_FREE(kMemRendererTemp, m_Heap);
    }
    // A copy's m_Data would point into the other object's m_Local, or both destructors would free
    // the same heap block.
    IndexBuffer(const IndexBuffer&) = delete;
    IndexBuffer& operator=(const IndexBuffer&) = delete;
    int* data() { return m_Data; }

private:
    alignas(16) uint8_t m_Local[2000];
    void* m_Heap;
    int* m_Data;
};

void ToFloats(const Vector3f& v, float out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

Renderer* AsSceneRenderer(BaseRenderer* renderer)
{
    // Scene nodes hold only Renderer components (AddRenderer takes one).
    return static_cast<Renderer*>(renderer);
}
} // namespace

// Dereferences without a check, so it may be called only between CreateRendererScene and
// DestroyRendererScene. Callers that can run outside that span use GetRendererScenePtr and test
// for null.
RendererScene& GetRendererScene()
{
    return *g_RendererScene;
}

RendererScene* GetRendererScenePtr()
{
    return g_RendererScene;
}

// A second call keeps the existing scene and its nodes.
void CreateRendererScene()
{
    if (g_RendererScene == nullptr)
        g_RendererScene = RAROD_NEW(RendererScene, kMemRenderer);
}

void DestroyRendererScene()
{
    RAROD_DELETE(g_RendererScene, kMemRenderer);
    g_RendererScene = nullptr;
}

RendererScene::RendererScene()
    : m_OcclusionQuery(nullptr), m_GateStates(nullptr), m_OcclusionData(nullptr), m_OcclusionQueryFlags(1),
      m_DeferRemovals(0), m_OcclusionPending(false)
{
}

// Deletes the scene's own intermediate renderers but not the renderers in the nodes, which are
// held by plain pointer. The query is destroyed before the gate states it was given are freed.
RendererScene::~RendererScene()
{
    ClearIntermediateRenderers(m_IntermediateRenderers, 0);
    m_OcclusionData = nullptr;
    if (m_OcclusionQuery != nullptr)
    {
        OcclusionKit::DestroyQuery(m_OcclusionQuery);
        RAROD_FREE(kMemPVS, m_OcclusionQuery);
    }
    if (m_GateStates != nullptr)
        RAROD_FREE(kMemPVS, m_GateStates);
    m_AnimationListeners.clear();
}

// Registration.

SceneHandle RendererScene::AddRenderer(Renderer& renderer)
{
    // The node arrays must not grow while a notice walk holds references into them. The caller
    // gets an invalid handle and has to add the renderer again later.
    if (m_DeferRemovals > 0)
        return kInvalidSceneHandle;
    AABB bounds;
    renderer.GetWorldAABB(bounds);
    SceneNode node;
    node.renderer = &renderer;
    node.layer = renderer.Layer();
    m_Nodes.push_back(node);
    m_Bounds.push_back(bounds);
    m_Visibility.push_back(0);
    // The new node goes last, behind the static range, so no existing handle changes.
    return SceneHandle(m_Nodes.size() - 1);
}

BaseRenderer* RendererScene::RemoveRenderer(SceneHandle handle)
{
    if (handle < 0 || handle >= GetNodeCount())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    SceneNode& node = m_Nodes[size_t(handle)];
    // Read before the removal, because RemoveNodeNow may overwrite this slot with the last node.
    // The result is null for an empty static node.
    BaseRenderer* renderer = node.renderer;
    if (m_DeferRemovals > 0)
    {
        // The flag keeps a handle from being queued twice when the same node is removed again
        // during the walk.
        if (!node.removalPending)
        {
            m_PendingRemovals.push_back(handle);
            node.removalPending = 1;
        }
        return renderer;
    }
    RemoveNodeNow(handle);
    return renderer;
}

// Takes the node out at once, whatever the defer count. A dynamic slot is filled by the last node:
// with five nodes, two of them static, removing handle 3 copies node 4 into slot 3 and shortens
// the arrays to four.
void RendererScene::RemoveNodeNow(SceneHandle handle)
{
    // A static slot's index is the object index in the occlusion data, so the slot is emptied in
    // place. Moving another node into it would make query results refer to the wrong renderer.
    if (handle < GetStaticNodeCount())
    {
        SceneNode& node = m_Nodes[size_t(handle)];
        node.renderer = nullptr;
        node.dirty = 0;
        node.removalPending = 0;
        m_Visibility[size_t(handle)] = 0;
        return;
    }
    const SceneHandle last = GetNodeCount() - 1;
    if (handle != last)
    {
        m_Nodes[size_t(handle)] = m_Nodes[size_t(last)];
        m_Bounds[size_t(handle)] = m_Bounds[size_t(last)];
        m_Visibility[size_t(handle)] = m_Visibility[size_t(last)];
        SceneNode& moved = m_Nodes[size_t(handle)];
        // The dirty list holds handles, so the moved node needs an entry under its new one. The
        // entry for the old handle stays behind and is skipped by UpdateDirtyBounds.
        if (moved.dirty)
            m_DirtyList.push_back(handle);
        if (moved.removalPending)
        {
            // Its renderer has already left the scene: the pending entry
            // follows the node, the renderer gets no handle again.
            std::replace(m_PendingRemovals.begin(), m_PendingRemovals.end(), last, handle);
        }
        else if (moved.renderer != nullptr)
            AsSceneRenderer(moved.renderer)->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
}

// Exchanges two nodes with their bounds and flags, then repairs what refers to them by handle:
// pending removals, dirty entries and the renderers' own handles.
void RendererScene::SwapNodes(SceneHandle a, SceneHandle b)
{
    std::swap(m_Nodes[size_t(a)], m_Nodes[size_t(b)]);
    std::swap(m_Bounds[size_t(a)], m_Bounds[size_t(b)]);
    std::swap(m_Visibility[size_t(a)], m_Visibility[size_t(b)]);
    // Both directions are mapped in one pass. Replacing a by b and then b by a would turn every
    // entry for either node into a.
    for (SceneHandle& pending : m_PendingRemovals)
        pending = pending == a ? b : (pending == b ? a : pending);
    for (SceneHandle h : {a, b})
    {
        SceneNode& node = m_Nodes[size_t(h)];
        if (node.dirty)
            m_DirtyList.push_back(h);
        if (!node.removalPending && node.renderer != nullptr)
            AsSceneRenderer(node.renderer)->SetSceneHandle(h);
    }
}

// Only records the handle; the bounds are read at the next UpdateDirtyBounds. The flag keeps
// repeated calls from listing a node again. The handle is not checked, so it must be valid.
void RendererScene::MarkNodeDirty(SceneHandle handle)
{
    SceneNode& node = m_Nodes[size_t(handle)];
    if (node.dirty)
        return;
    m_DirtyList.push_back(handle);
    node.dirty = 1;
}

void RendererScene::UpdateDirtyBounds()
{
    // Reading bounds may mark more nodes dirty: the list is read to its end.
    for (size_t i = 0; i < m_DirtyList.size(); ++i)
    {
        // Copied out, since reading bounds below may append to the list and move its storage.
        const SceneHandle h = m_DirtyList[i];
        // Handles go stale when nodes are removed or moved. Such an entry is past the end or names
        // a node whose flag is clear, and is skipped.
        if (h >= GetNodeCount() || !m_Nodes[size_t(h)].dirty)
            continue;
        SceneNode& node = m_Nodes[size_t(h)];
        // Cleared before the bounds are read, so that a mark made during the read queues the node
        // again. Clearing it afterwards would lose that mark.
        node.dirty = 0;
        // A removal-pending node's renderer may already be gone.
        if (!node.removalPending && node.renderer != nullptr)
        {
            AABB bounds;
            node.renderer->GetWorldAABB(bounds);
            m_Bounds[size_t(h)] = bounds;
        }
    }
    m_DirtyList.clear();
}

// A count, not a switch, so walks can nest: two calls with true need two with false. Reaching zero
// does not apply the queued removals; that takes a call to ApplyPendingRemovals.
void RendererScene::SetDeferRemovals(bool defer)
{
    m_DeferRemovals += defer ? 1 : -1;
}

void RendererScene::ApplyPendingRemovals()
{
    if (m_PendingRemovals.empty())
        return;
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    // From the highest handle down, so that the last node moved into a removed
    // slot is never one still to be removed.
    dynamic_array<SceneHandle> pending(std::move(m_PendingRemovals));
    // The list is taken over first, so RemoveNodeNow works on an empty m_PendingRemovals and
    // cannot rewrite the entries being walked. With ten dynamic nodes and 3 and 9 pending, 9 is
    // popped first and then node 8 fills slot 3.
    m_PendingRemovals = dynamic_array<SceneHandle>();
    for (size_t i = pending.size(); i-- > 0;)
    {
        const SceneHandle h = pending[i];
        if (h < GetNodeCount() && m_Nodes[size_t(h)].removalPending)
            RemoveNodeNow(h);
    }
}

// Culling.

int RendererScene::GetStaticNodeCount() const
{
    // The number of leading nodes bound to occlusion objects. It drops to zero as soon as
    // m_OcclusionData is null, which changes how RemoveNodeNow treats those nodes.
    return m_OcclusionData != nullptr ? OcclusionKit::GetObjectCount(m_OcclusionData) : 0;
}

bool IsLayerDistanceCulled(int layer, const AABB& bounds, const SceneCullingParameters& params)
{
    const float d = params.layerCullDistances[layer];
    // A distance of 0 means no limit in this mode. Squares are compared to save the root: with d =
    // 50, a box is culled once its centre is more than 2500 in squared distance from the view
    // position.
    if (params.layerCullMode == kLayerCullSpherical)
        return d != 0 && SqrMagnitude(params.viewPosition - bounds.GetCenter()) > d * d;
    if (params.layerCullMode == kLayerCullPlanar)
    {
        // Here the layer's value is used as the plane constant, combined with the normal of
        // culling plane 5, and the whole box is tested rather than its centre.
        const Plane plane(params.cullingPlanes[5].GetNormal(), d);
        return !TestBoxAgainstPlanes(bounds, &plane, 1);
    }
    return false;
}

// Uses the occlusion result when CullNodes has left work memory in the parameters, and the culling
// planes otherwise. The occlusion test is therefore available only until CullScene frees that
// memory.
bool RendererScene::IsBoundsVisible(const SceneCullingParameters& params, const AABB& bounds)
{
    if (params.occlusionWorkMemory != nullptr)
    {
        float min[3], max[3];
        ToFloats(bounds.GetMin(), min);
        ToFloats(bounds.GetMax(), max);
        return OcclusionKit::TestBox(static_cast<const OcclusionKit::WorkMemory*>(params.occlusionWorkMemory), min, max);
    }
    return TestBoxAgainstPlanes(bounds, params.cullingPlanes, params.cullingPlaneCount);
}

bool RendererScene::IsNodeVisible(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& params)
{
    // A mask of 5 lets layers 0 and 2 through: for layer 2, 5 & 4 is 4, while for layer 1, 5 & 2
    // is 0. The renderer test drops the empty static nodes, which still take part in the candidate
    // search.
    if ((params.cullingMask & (1u << node.layer)) == 0 || node.renderer == nullptr || node.removalPending)
        return false;
    // A zero lodMask means that LOD does not restrict the node. Otherwise it must share a bit with
    // the mask computed for its group in this cull.
    if (node.lodMask != 0 && params.lodMasks != nullptr && (node.lodMask & params.lodMasks[node.lodGroupIndex]) == 0)
        return false;
    return !IsLayerDistanceCulled(node.layer, bounds, params);
}

void RendererScene::CullScene(SceneCullingParameters& params, SceneCullingCallback callback, void* userData,
                              IntermediateRenderers* cameraIntermediateRenderers)
{
    LODGroupRegistry* lods = LODGroupRegistryInstanceUnchecked();
    // Computed before any node is tested, as IsNodeVisible reads the masks. The pointer is reset
    // at the end, so it does not outlive this cull.
    params.lodMasks = lods != nullptr ? lods->ComputeLODMasks(params) : nullptr;
    CullNodes(callback, userData, params);

    for (ListNode<AnimationCullingListener>* n = m_AnimationListeners.first(); n != m_AnimationListeners.end();)
    {
        // Fetched before the listener is called, so the walk can go on if the listener leaves the
        // list in response.
        ListNode<AnimationCullingListener>* next = n->GetNext();
        AnimationCullingListener& animation = *n->GetOwner();
        const int layer = animation.GetCullingLayer();
        // A listener already marked by an earlier cull is skipped, so several cameras cause one
        // visible call between two NotifyInvisible calls.
        if (!animation.IsMarkedVisible() && (params.cullingMask & (1u << layer)) != 0)
        {
            AABB bounds;
            animation.GetWorldCullingBounds(bounds);
            if (IsBoundsVisible(params, bounds) && !IsLayerDistanceCulled(layer, bounds, params))
            {
                animation.SetMarkedVisible(true);
                animation.SetRendererVisible(true);
            }
        }
        n = next;
    }

    CullIntermediateRenderers(m_IntermediateRenderers, callback, userData, params);
    if (cameraIntermediateRenderers != nullptr)
        CullIntermediateRenderers(*cameraIntermediateRenderers, callback, userData, params);

    params.lodMasks = nullptr;
    // Freed only now because the listeners and both intermediate lists above still test against it
    // through IsBoundsVisible.
    if (params.occlusionWorkMemory != nullptr)
    {
        RAROD_FREE(kMemRendererTemp, params.occlusionWorkMemory);
        params.occlusionWorkMemory = nullptr;
    }
    NotifyVisible();
}

void RendererScene::CullNodes(SceneCullingCallback callback, void* userData, SceneCullingParameters& params)
{
    const int staticCount = GetStaticNodeCount();
    // Must come before the tests, which read the stored bounds and not the renderers.
    UpdateDirtyBounds();
    const int nodeCount = GetNodeCount();
    IndexBuffer candidates{size_t(nodeCount)};
    int candidateCount = 0;

    if (m_OcclusionQuery == nullptr || !params.useOcclusionCulling)
    {
        // Without occlusion, static and dynamic nodes alike are tested against the planes.
        for (int i = 0; i < nodeCount; ++i)
            if (TestBoxAgainstPlanes(m_Bounds[size_t(i)], params.cullingPlanes, params.cullingPlaneCount))
                candidates.data()[candidateCount++] = i;
    }
    else
    {
        IndexBuffer results{size_t(staticCount)};
        OcclusionKit::IndexList list{results.data(), staticCount, 0};
        OcclusionKit::Camera camera;
        // The first six planes are not passed on; only the extra ones become user clip planes.
        // With eight planes, planes 6 and 7 fill rows 0 and 1.
        if (params.cullingPlaneCount > 6)
        {
            float extra[kMaxCullingPlanes][4];
            for (int p = 6; p < params.cullingPlaneCount; ++p)
            {
                const Plane& plane = params.cullingPlanes[p];
                extra[p - 6][0] = plane.a;
                extra[p - 6][1] = plane.b;
                extra[p - 6][2] = plane.c;
                extra[p - 6][3] = plane.d;
            }
            camera.SetUserClipPlanes(extra, params.cullingPlaneCount - 6);
        }
        camera.SetWorldToClip(params.worldToClipMatrix.GetPtr());
        float position[3];
        ToFloats(params.viewPosition, position);
        camera.SetPosition(position);
        void* block = RAROD_MALLOC_ALIGNED(kMemRendererTemp, OcclusionKit::kWorkMemorySize,
                                           OcclusionKit::kWorkMemoryAlignment);
        OcclusionKit::WorkMemory* work = OcclusionKit::InitWorkMemory(block, OcclusionKit::kWorkMemorySize);
        OcclusionKit::AttachWorkMemory(m_OcclusionQuery, work);
        // From here on IsBoundsVisible tests against occlusion. CullScene owns the block now and
        // frees it.
        params.occlusionWorkMemory = block;
        OcclusionKit::QueryVisibility(m_OcclusionQuery, uint32_t(m_OcclusionQueryFlags), list, camera);
        // The query outlives the block, so it must not keep a pointer to it after this cull.
        OcclusionKit::AttachWorkMemory(m_OcclusionQuery, nullptr);

        const bool exact = OcclusionKit::ResultsAreFrustumCulled(m_OcclusionData);
        for (int r = 0; r < list.count; ++r)
        {
            const int i = list.indices[r];
            // Results are used as node indices, so anything outside the static range is dropped.
            if (i < 0 || i >= staticCount)
                continue;
            // The plane test is skipped when the data says its results are already culled to the
            // frustum.
            if (exact || TestBoxAgainstPlanes(m_Bounds[size_t(i)], params.cullingPlanes, params.cullingPlaneCount))
                candidates.data()[candidateCount++] = i;
        }
        // The query knows only the static objects, so dynamic nodes are tested one by one against
        // the work memory it filled.
        for (int i = staticCount; i < nodeCount; ++i)
            if (IsBoundsVisible(params, m_Bounds[size_t(i)]))
                candidates.data()[candidateCount++] = i;
    }

    for (int c = 0; c < candidateCount; ++c)
    {
        const int i = candidates.data()[c];
        const SceneNode& node = m_Nodes[size_t(i)];
        const AABB& bounds = m_Bounds[size_t(i)];
        // The callback has the last word: if it returns false, the node does not count as seen and
        // gets no visible notice from this cull.
        if (IsNodeVisible(node, bounds, params) && callback(userData, node, bounds))
            m_Visibility[size_t(i)] |= kVisibleThisFrame;
    }
}

void RendererScene::CullIntermediateRenderers(IntermediateRenderers& list, SceneCullingCallback callback,
                                              void* userData, const SceneCullingParameters& params)
{
    // These renderers have no slot in the node arrays: their bounds are read afresh at each cull,
    // and they get no visibility notices, so the callback's result is unused.
    for (IntermediateRenderer* renderer : list)
    {
        AABB bounds;
        renderer->GetWorldAABB(bounds);
        const SceneNode& node = renderer->GetSceneNode();
        if (IsBoundsVisible(params, bounds) && IsNodeVisible(node, bounds, params))
            callback(userData, node, bounds);
    }
}

// Visibility notices.

void RendererScene::NotifyVisible()
{
    SetDeferRemovals(true);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        SceneNode& node = m_Nodes[i];
        // Equality means seen now, not seen in the previous frame and not yet told. The sent bit
        // changes the value, so a second camera's cull in the same frame sends nothing more.
        if (m_Visibility[i] != kVisibleThisFrame || node.removalPending || node.renderer == nullptr)
            continue;
        m_Visibility[i] |= kBecameVisibleSent;
        node.renderer->BecameVisible();
    }
    SetDeferRemovals(false);
}

void RendererScene::NotifyInvisible()
{
    // Receivers of "OnBecameInvisible" may remove renderers: the removals wait,
    // so the walk sees every node once and never a removed renderer.
    SetDeferRemovals(true);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const uint8_t state = m_Visibility[i];
        // Ages the flags: seen this frame becomes seen last frame, and the rest is dropped. A node
        // seen in one frame and missed in the next arrives with only the last-frame bit, is told
        // it became invisible and ends at zero. Calling this twice a frame would send the notice
        // too early.
        m_Visibility[i] = uint8_t((state << 1) & kVisibleLastFrame);
        SceneNode& node = m_Nodes[i];
        if (state == kVisibleLastFrame && !node.removalPending && node.renderer != nullptr)
            node.renderer->BecameInvisible();
    }
    SetDeferRemovals(false);

    List<AnimationCullingListener> walking;
    // All listeners move to a local list, and each goes back before it is called. The loop takes
    // the first remaining one every time, so it holds no position that a listener could invalidate
    // by leaving.
    walking.append(m_AnimationListeners);
    while (!walking.empty())
    {
        ListNode<AnimationCullingListener>* n = walking.first();
        m_AnimationListeners.push_back(*n);
        AnimationCullingListener& animation = *n->GetOwner();
        const bool marked = animation.IsMarkedVisible();
        animation.SetMarkedVisible(false);
        // A mark set by any cull since the last call spares the listener; the mark is cleared
        // either way, so it has to be earned again each frame.
        if (!marked)
            animation.SetRendererVisible(false);
    }
}

void RendererScene::AddAnimationCullingListener(AnimationCullingListener& animation)
{
    animation.SetMarkedVisible(false);
    // The walks reach the listener through its node's owner, so this is set before the node is
    // linked.
    animation.GetCullingNode().SetOwner(&animation);
    m_AnimationListeners.push_back(animation.GetCullingNode());
}

// Occlusion data.

void RendererScene::InvalidateOcclusion()
{
    // The old data is let go at once, while the new query is built only at the next
    // InitializeOcclusionIfPending. Until then culling uses the planes alone.
    CleanupOcclusion();
    m_OcclusionPending = true;
}

void RendererScene::InitializeOcclusionIfPending()
{
    if (!m_OcclusionPending)
        return;
    // Cleared even if no data is found below, so the attempt is not repeated until
    // InvalidateOcclusion is called again.
    m_OcclusionPending = false;
    InitializeOcclusion();
}

void RendererScene::InitializeOcclusion()
{
    // Brings stored bounds up to date before nodes are reordered.
    UpdateDirtyBounds();
    CleanupOcclusion();
    SceneSettings* settings = GetSceneSettingsPtr();
    if (settings == nullptr || settings->GetOcclusionData() == nullptr)
        return;
    const OcclusionKit::Tome* data = settings->GetOcclusionData();
    const SceneSettings::RendererReferences& objects = settings->GetPVSObjectsArray();

    // Every object i gets exactly one node: its renderer's when that resolves,
    // is registered and not claimed by an earlier object, an empty one otherwise.
    const int objectCount = OcclusionKit::GetObjectCount(data);
    for (int i = 0; i < objectCount; ++i)
    {
        const int u = OcclusionKit::GetObjectUserIndex(data, i);
        Renderer* renderer = nullptr;
        if (u >= 0 && size_t(u) < objects.size())
        {
            Object* object = FindObjectByInstanceID(objects[size_t(u)].GetInstanceID());
            if (object != nullptr && object->IsDerivedFrom<Renderer>())
                renderer = static_cast<Renderer*>(object);
        }
        const SceneHandle h = renderer != nullptr ? renderer->GetSceneHandle() : kInvalidSceneHandle;
        if (h >= 0 && h < GetNodeCount() && m_Nodes[size_t(h)].renderer == renderer &&
            m_Nodes[size_t(h)].staticObjectIndex == -1)
        {
            m_Nodes[size_t(h)].staticObjectIndex = i;
            continue;
        }
        SceneNode empty;
        empty.staticObjectIndex = i;
        m_Nodes.push_back(empty);
        m_Bounds.push_back(ZeroAABB);
        m_Visibility.push_back(0);
    }
    // Puts each claimed node into the slot of its object index. Every swap settles one node for
    // good, and the inner loop repeats with whatever node came back, until slot k holds its own
    // node or an unclaimed one. With indices -1, 1, 0, slot 2 swaps with slot 0 and the order is
    // done.
    for (int k = 0; k < GetNodeCount(); ++k)
        for (int j = m_Nodes[size_t(k)].staticObjectIndex; j != -1 && j != k; j = m_Nodes[size_t(k)].staticObjectIndex)
            SwapNodes(k, j);

    // Set only once the nodes are in order, since from here the leading slots count as static. The
    // data stays with the scene settings and is not freed here.
    m_OcclusionData = data;
    m_OcclusionQueryFlags = int(settings->GetQueryMode());
    void* queryMemory = RAROD_MALLOC(kMemPVS, OcclusionKit::kQueryMemorySize);
    m_OcclusionQuery = OcclusionKit::CreateQuery(queryMemory, OcclusionKit::kQueryMemorySize, data);

    const SceneSettings::PortalReferences& portals = settings->GetPVSPortalsArray();
    const int gateCount = OcclusionKit::GetGateCount(data);
    if (gateCount > 0 && !portals.empty())
    {
        m_GateStates = static_cast<uint8_t*>(RAROD_CALLOC(kMemPVS, OcclusionKit::GetGateStateSize(data), 1));
        OcclusionKit::SetGateStates(m_OcclusionQuery, m_GateStates);
        for (int g = 0; g < gateCount; ++g)
        {
            // Gate user indices continue after the objects: with 100 objects, 103 means portal 3.
            // Signed 64-bit arithmetic lets an index below the object count come out negative and
            // be skipped.
            const int64_t p = int64_t(OcclusionKit::GetGateUserIndex(data, g)) - int64_t(objects.size());
            if (p < 0 || p >= int64_t(portals.size()))
                continue;
            // Occlusion portals (class 41) have no class in this system, so no
            // gate finds its portal: gates keep the zeroed (closed) state.
            (void)FindObjectByInstanceID(portals[size_t(p)].GetInstanceID());
        }
    }
}

void RendererScene::CleanupOcclusion()
{
    // Must come before the removal loop. With a static count of zero, RemoveNodeNow really takes
    // empty nodes out; otherwise it would clear them in place and the loop would never advance.
    m_OcclusionData = nullptr;
    if (m_OcclusionQuery != nullptr)
    {
        OcclusionKit::DestroyQuery(m_OcclusionQuery);
        RAROD_FREE(kMemPVS, m_OcclusionQuery);
        m_OcclusionQuery = nullptr;
    }
    if (m_GateStates != nullptr)
    {
        RAROD_FREE(kMemPVS, m_GateStates);
        m_GateStates = nullptr;
    }
    m_OcclusionQueryFlags = 1;
    for (SceneNode& node : m_Nodes)
        node.staticObjectIndex = -1;
    // Empty nodes go; while removals are deferred they wait like any other
    // removal, so this ends either way.
    for (int i = 0; i < GetNodeCount();)
    {
        // The index stays put after a removal, because the last node has moved into this slot and
        // must be looked at too.
        SceneNode& node = m_Nodes[size_t(i)];
        if (node.renderer != nullptr)
            ++i;
        else if (m_DeferRemovals > 0)
        {
            if (!node.removalPending)
            {
                node.removalPending = 1;
                m_PendingRemovals.push_back(i);
            }
            ++i;
        }
        else
            RemoveNodeNow(i);
    }
}

// Intermediate renderers.

void RendererScene::ClearIntermediateRenderers(IntermediateRenderers& list, size_t first)
{
    // The list owns its entries. Those from first onwards are deleted and cut off: with five
    // entries and first = 3, entries 3 and 4 go and three remain. A first at or past the end
    // changes nothing.
    for (size_t i = first; i < list.size(); ++i)
        delete list[i];
    if (first < list.size())
        list.resize_uninitialized(first);
}

// The scene's own intermediate renderers last until this call; lists passed in by cameras are not
// touched.
void RendererScene::EndOfFrameCleanup()
{
    ClearIntermediateRenderers(m_IntermediateRenderers, 0);
}
