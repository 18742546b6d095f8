/*
 * Keeps each renderer's node in the renderer scene in step with its component state, and derives
 * the matrices and boxes used to draw and cull it. Entering the scene is deferred: a renderer
 * links itself into a global queue, and UpdateAllQueuedRenderers later registers it and fills its
 * node. Leaving takes effect at once. Changes to the transform or bounds set dirty flags here and
 * on the node, and UpdateTransformInfo rebuilds the derived data from those flags. A non-empty
 * subset table marks a statically batched renderer, which takes its transform from the batch root
 * instead of its own object.
 */
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/LODGroup.h"
#include <cmath>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(Renderer, true)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Renderer)

namespace
{
// Renderers whose scene registration must be refreshed before the next rendering.
struct RendererUpdateQueue
{
    List<Renderer> list;
    // The links are embedded in the renderers, so the list is emptied before it dies and none of
    // them stays linked to it.
    ~RendererUpdateQueue() { list.clear(); }
};
RendererUpdateQueue g_UpdateQueue;

// A hidden transform at identity for batched renderers whose batch root does not resolve.
PPtr<Transform> g_IdentityTransform;

void HandleTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->MarkTransformDirty();
}

void HandleLayersChanged(Object* receiver, int, MessageData&)
{
    Renderer& renderer = *static_cast<Renderer*>(receiver);
    RendererScene* scene = GetRendererScenePtr();
    // The node holds a copy of the layer, so it is patched in place; an unregistered renderer gets
    // its layer when UpdateSceneNode first fills the node.
    if (renderer.GetSceneHandle() != kInvalidSceneHandle && scene != nullptr)
        scene->GetNode(renderer.GetSceneHandle()).layer = renderer.Layer();
}
// The primitive factory's default material goes into slot 0.
void SetPrimitiveMaterialAt(Component& component, int slot, int material)
{
    Renderer& renderer = static_cast<Renderer&>(component);
    if (renderer.MaterialCount() < slot + 1)
        renderer.SetMaterialCount(slot + 1);
    renderer.SetMaterialAt(MaterialReference::FromInstanceID(material), slot);
}

} // namespace

void Renderer::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &InitializeClass, &PostInitializeClass, &CleanupClass);
}

void Renderer::RegisterMessageHandlers()
{
    RegisterMessageHandler(kClassID, kTransformChanged, &HandleTransformChanged, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kLayersChanged, &HandleLayersChanged, kMessageParameterNone);
}

void Renderer::InitializeClass()
{
    RegisterMessageHandlers();
    // Hooks already installed are copied so that replacing one keeps the rest. The table is static
    // because its address is handed out, and the inner test avoids copying it onto itself when
    // this runs again.
    static PrimitiveHooks primitives{};
    if (const PrimitiveHooks* installed = GetPrimitiveHooks())
        if (installed != &primitives)
            primitives = *installed;
    primitives.setMaterialAt = &SetPrimitiveMaterialAt;
    SetPrimitiveHooks(&primitives);
}

void Renderer::PostInitializeClass()
{
    // A repeated start-up keeps the existing transform.
    if (g_IdentityTransform.Resolve() != nullptr)
        return;
    GameObject* go =
        static_cast<GameObject*>(CreateObjectOfClass(CLASS_GameObject, 0, kMemBaseObject, kCreateObjectDefault));
    Transform* transform =
        static_cast<Transform*>(CreateObjectOfClass(CLASS_Transform, 0, kMemBaseObject, kCreateObjectDefault));
    if (go == nullptr || transform == nullptr)
        return;
    go->SetHideFlags(kHideAndDontSave);
    transform->SetHideFlags(kHideAndDontSave);
    transform->SetDefaults(); // unit scale: static batches draw through it
    go->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    transform->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    go->AddComponentInternal(transform);
    g_IdentityTransform = transform;
}

void Renderer::CleanupClass()
{
    g_IdentityTransform = PPtr<Transform>();
}

Transform* Renderer::GetIdentityTransform()
{
    return g_IdentityTransform.Resolve();
}

Renderer::Renderer(MemLabelId label, ObjectCreationMode mode, RendererKind kind)
    : Component(label, mode), BaseRenderer(kind), m_SceneHandle(kInvalidSceneHandle), m_UpdateNode(this),
      m_Materials(kMemRenderer), m_SubsetIndices(kMemRenderer), m_Enabled(true), m_VisibleRequest(true),
      m_UseLightProbes(false), m_LastLightProbeCell(-1), m_LODGroup(nullptr)
{
}

// Talks to the scene directly rather than through RemoveFromScene, which could send visibility
// messages from an object that is being destroyed.
Renderer::~Renderer()
{
    // Deactivation has normally taken it out; a node must never outlive its renderer.
    if (m_SceneHandle != kInvalidSceneHandle)
        if (RendererScene* scene = GetRendererScenePtr())
            scene->RemoveRenderer(m_SceneHandle);
    // A node left in the queue would make the next flush call into freed memory.
    m_UpdateNode.RemoveFromList();
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveFromCachedRenderers(this);
}

template <class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", 1);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", 1);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", 1);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1);
    transfer.Transfer(m_UseLightProbes, "m_UseLightProbes");
    // Aligns the stored position after the light probe flag, so the anchor reference is read from
    // where it was written.
    transfer.AlignField();
    transfer.Transfer(m_LightProbeAnchor, "m_LightProbeAnchor");
}

// Subclasses in other libraries transfer their Renderer part through these.
template void Renderer::Transfer(StreamWriteTransfer&);
template void Renderer::Transfer(StreamReadTransfer&);
template void Renderer::Transfer(ReferenceRemapTransfer&);
template void Renderer::Transfer(TypeTreeBuildTransfer&);

void Renderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & kDidLoadFromDisk) == 0)
        SetVisibleFlag(m_VisibleRequest);
    GameObject* go = GetGameObjectPtr();
    // Queued by activity alone. A disabled renderer may enter the queue too, and
    // UpdateSceneRegistration then keeps it out of the scene; one already registered gets its node
    // refreshed.
    SetQueuedForUpdate(go != nullptr && go->IsActiveInHierarchy());
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    // SubsetIndex reads the table without a range check, so a loaded table must match the material
    // count.
    FitSubsetIndicesToMaterials();
}

void Renderer::SetSupportedMessages(uint32_t flags)
{
    Super::SetSupportedMessages(flags);
    UpdateNodeWillRender();
}

void Renderer::UpdateNodeWillRender()
{
    RendererScene* scene = GetRendererScenePtr();
    GameObject* go = GetGameObjectPtr();
    // Nothing is lost by returning early, because UpdateSceneNode computes the same flag on
    // registration.
    if (m_SceneHandle == kInvalidSceneHandle || scene == nullptr || go == nullptr)
        return;
    scene->GetNode(m_SceneHandle).needsWillRender = (go->GetSupportedMessages() & kSupportsWillRenderObject) != 0;
}

void Renderer::HandleDeactivation(DeactivateOperation)
{
    RemoveFromScene();
    // Dequeuing comes second so that anything queued by handlers of the invisibility messages is
    // dropped as well.
    SetQueuedForUpdate(false);
}

// Materials.

int Renderer::SubsetIndex(int materialIndex) const
{
    // Without a table, material i draws subset i. With the table {4, 5}, material 1 draws subset
    // 5.
    return m_SubsetIndices.empty() ? materialIndex : int(m_SubsetIndices[size_t(materialIndex)]);
}

void Renderer::SetMaterialCount(int count)
{
    if (count < 0 || size_t(count) == m_Materials.size())
        return;
    // The subset table must follow the new size at once, as both are read with the same index.
    m_Materials.resize_initialized(size_t(count));
    FitSubsetIndicesToMaterials();
    MarkBoundsDirty();
}

void Renderer::SetMaterialAt(MaterialReference material, int index)
{
    // The index is not checked; callers grow the list first, as InstantiateMaterial does.
    m_Materials[size_t(index)] = material;
}

MaterialReference Renderer::InstantiateMaterial(int index, bool quiet)
{
    Rarod::Material* stored = index >= 0 && index < MaterialCount() ? MaterialAt(index).Resolve() : nullptr;
    const MaterialReference copy(Rarod::Material::InstanceForOwner(stored, this, quiet));
    // If the stored material itself comes back, the slot is left alone. A negative index still
    // returns an instance but stores it nowhere. Index 2 on a renderer with one material grows the
    // list to three and leaves slot 1 empty.
    if (copy != MaterialReference(stored) && index >= 0)
    {
        if (MaterialCount() < index + 1)
            SetMaterialCount(index + 1);
        SetMaterialAt(copy, index);
    }
    return copy;
}

void Renderer::SetSubsetIndices(const SubsetIndices& indices)
{
    m_SubsetIndices.assign(indices.begin(), indices.end());
    // Gaining a table switches EffectiveTransform to the batch root, so the world matrix is stale
    // and not just the bounds.
    MarkTransformDirty();
}

void Renderer::ClearSubsetIndices()
{
    m_SubsetIndices.clear();
    MarkBoundsDirty();
}

void Renderer::FitSubsetIndicesToMaterials()
{
    // An empty table means not batched and must stay empty.
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const size_t old = m_SubsetIndices.size();
    m_SubsetIndices.resize_uninitialized(m_Materials.size());
    // The resize leaves new entries undefined, so they are set to their own index: {4, 5} grown to
    // four materials becomes {4, 5, 2, 3}. Shrinking just cuts the tail.
    for (size_t i = old; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = uint32_t(i);
    MarkBoundsDirty();
}

// Enabling and visibility.

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    // Repeating the last visibility request makes the scene state be worked out again with the new
    // flag.
    SetVisibleFlag(m_VisibleRequest);
}

bool Renderer::ShouldBeInScene() const
{
    GameObject* go = GetGameObjectPtr();
    return m_Enabled && m_VisibleRequest && go != nullptr && go->IsActiveInHierarchy();
}

void Renderer::SetVisibleFlag(bool visible)
{
    m_VisibleRequest = visible;
    const bool should = ShouldBeInScene();
    // Compares the wish with actual registration. A renderer queued but not yet registered and
    // then disabled returns here while still queued; the flush checks ShouldBeInScene again and
    // leaves it out.
    if (should == (m_SceneHandle != kInvalidSceneHandle))
        return;
    if (should)
        SetQueuedForUpdate(true);
    else
    {
        RemoveFromScene();
        SetQueuedForUpdate(false);
        InvokeEvents(kRendererBecameInvisibleEvent);
    }
}

void Renderer::BecameVisible()
{
    BaseRenderer::BecameVisible();
    InvokeEvents(kRendererBecameVisibleEvent);
    MessageData data;
    SendMessageToGameObject(*this, kBecameVisible, data);
}

void Renderer::BecameInvisible()
{
    BaseRenderer::BecameInvisible();
    MessageData data;
    // Here the message goes out before the events, the reverse of BecameVisible.
    SendMessageToGameObject(*this, kBecameInvisible, data);
    InvokeEvents(kRendererBecameInvisibleEvent);
}

int Renderer::Layer() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? int(go->GetLayer()) : 0;
}

// Scene registration.

void Renderer::SetQueuedForUpdate(bool queued)
{
    // A node can be in one list at a time, so one already queued is not pushed again.
    if (queued && !m_UpdateNode.IsInList())
        g_UpdateQueue.list.push_back(m_UpdateNode);
    else if (!queued)
        m_UpdateNode.RemoveFromList();
}

void Renderer::UpdateAllQueuedRenderers()
{
    // Renderers that queue themselves again while registering (the per-frame
    // refresh of skinned renderers) wait for the next flush.
    List<Renderer> queue;
    queue.append(g_UpdateQueue.list);
    while (!queue.empty())
    {
        ListNode<Renderer>* node = queue.first();
        // Unlinking before the update lets the renderer queue itself again, into the global list,
        // and guarantees that this loop ends. Taking the first node each time also copes with
        // renderers that leave the queue during an update.
        node->RemoveFromList();
        node->GetOwner()->UpdateSceneRegistration();
    }
}

void Renderer::UpdateSceneRegistration()
{
    // The state may have changed while the renderer was waiting.
    if (!ShouldBeInScene())
    {
        RemoveFromScene();
        return;
    }
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr)
        return;
    if (m_SceneHandle == kInvalidSceneHandle)
        m_SceneHandle = scene->AddRenderer(*this);
    UpdateSceneNode();
}

void Renderer::RemoveFromScene()
{
    if (m_SceneHandle == kInvalidSceneHandle)
        return;
    if (RendererScene* scene = GetRendererScenePtr())
        scene->RemoveRenderer(m_SceneHandle);
    // The handle is cleared before BecameInvisible runs its handlers, so they find the renderer
    // unregistered and a nested removal returns at the top. It is cleared even when the scene no
    // longer exists.
    m_SceneHandle = kInvalidSceneHandle;
    if (IsVisibleInScene())
        BecameInvisible();
}

void Renderer::UpdateSceneNode()
{
    RendererScene* scene = GetRendererScenePtr();
    if (m_SceneHandle == kInvalidSceneHandle || scene == nullptr)
        return;
    AABB bounds;
    GetWorldAABB(bounds);
    scene->SetBounds(m_SceneHandle, bounds);
    SceneNode& node = scene->GetNode(m_SceneHandle);
    // Cleared only after the fresh bounds have been written.
    node.dirty = 0;
    GameObject* go = GetGameObjectPtr();
    node.needsWillRender = go != nullptr && (go->GetSupportedMessages() & kSupportsWillRenderObject) != 0;
    node.layer = Layer();
    UpdateLODGroupNodeInfo();
}

void Renderer::UpdateLODGroupNodeInfo()
{
    RendererScene* scene = GetRendererScenePtr();
    if (m_SceneHandle == kInvalidSceneHandle || scene == nullptr)
        return;
    SceneNode& node = scene->GetNode(m_SceneHandle);
    // Zeroed first so that a renderer that has left its LOD group does not keep the old group's
    // index and mask.
    node.lodGroupIndex = 0;
    node.lodMask = 0;
    if (m_LODGroup != nullptr)
        m_LODGroup->GetLODGroupIndexAndMask(*this, node.lodGroupIndex, node.lodMask);
}

void Renderer::MarkTransformDirty()
{
    m_TransformDirty = true;
    // The world box is computed from the world matrix, so a stale transform means stale bounds
    // too.
    MarkBoundsDirty();
}

void Renderer::MarkBoundsDirty()
{
    m_BoundsDirty = true;
    // An unregistered renderer needs no mark, as registration computes its bounds anyway.
    if (m_SceneHandle != kInvalidSceneHandle)
        if (RendererScene* scene = GetRendererScenePtr())
            scene->MarkNodeDirty(m_SceneHandle);
}

// Transform.

Transform* Renderer::EffectiveTransform()
{
    if (m_SubsetIndices.empty())
    {
        GameObject* go = GetGameObjectPtr();
        return go != nullptr ? static_cast<Transform*>(go->FindComponentOfExactClass(CLASS_Transform)) : nullptr;
    }
    if (Transform* root = m_StaticBatchRoot.Resolve())
        return root;
    return GetIdentityTransform();
}

// Refreshes the matrix, boxes and inverse scale as far as the dirty flags demand; the flags are
// read here but not cleared. Without a transform the previous values stay.
void Renderer::UpdateTransformInfo()
{
    Transform* t = EffectiveTransform();
    if (t == nullptr)
        return;
    TransformInfo& info = m_TransformInfo;
    // Under a non-uniform scale the cached world matrix has lost its scale
    // (it went into the local bounds), so a bounds-only refresh rebuilds it as
    // a transform refresh does.
    if (m_TransformDirty || (m_BoundsDirty && (info.transformType & kNonUniformScaleTransformKind) != 0))
    {
        info.invScale = 1.0f;
        info.transformType = t->GetLocalToWorldMatrix(info.worldMatrix);
    }
    if (m_BoundsDirty)
        UpdateLocalBounds();
    // Must come before the scale split below, which overwrites the world matrix; the world box
    // needs the full scale.
    TransformBoxByMatrix(info.localAABB, info.worldMatrix, info.worldAABB);
    if (info.transformType != 0)
    {
        Matrix4x4f scale;
        float uniformScale = 1;
        const int kind = t->ComputeMatrixWithScaleSplit(info.worldMatrix, scale, uniformScale);
        // A uniform scale of 2 gives an inverse of 0.5.
        info.invScale = 1.0f / uniformScale;
        if ((kind & kNonUniformScaleTransformKind) != 0)
        {
            // The local box may still carry the scale from an earlier refresh, so it is rebuilt
            // before scaling. Otherwise the scale would compound: with x scaled by 2, an extent of
            // 1 would become 2, then 4 on the next transform change.
            UpdateLocalBounds();
            const AABB unscaled = info.localAABB;
            TransformBoxByMatrix(unscaled, scale, info.localAABB);
        }
    }
}

// The anchor wins, then the centre of the box passed in, and only then a freshly computed world
// box.
Vector3f Renderer::GetLightProbePosition(const TransformInfo* info)
{
    if (Transform* anchor = m_LightProbeAnchor.Resolve())
        return anchor->GetWorldPosition();
    if (info != nullptr)
        return info->worldAABB.GetCenter();
    AABB bounds;
    GetWorldAABB(bounds);
    // Centre and extent are each read as three consecutive floats. A single infinite or NaN
    // component, even in the extent, gives the origin instead of an unusable position.
    const float* f[2] = {&bounds.m_Center.x, &bounds.m_Extent.x};
    for (const float* p : f)
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(p[i]))
                return Vector3f(0, 0, 0);
    return bounds.GetCenter();
}
