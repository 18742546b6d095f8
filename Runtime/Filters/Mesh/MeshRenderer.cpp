/*
 * Draws the mesh of a game object, either alone through Render or in groups through RenderBatch.
 * Loading and SetMeshReference resolve the mesh and link the renderer into its user list, while
 * messages about the mesh or the Transform set dirty flags. GetScaledMesh reads those flags at
 * draw time and returns the source mesh or a private copy with nonuniform scale baked in.
 * RenderBatch gathers runs of compatible entries, tries a static or dynamic batch, and otherwise
 * draws the entries singly.
 */
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include <bit>
#include <limits>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/DrawCallBatcher.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(MeshRenderer, false)

namespace
{
void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<MeshRenderer*>(receiver)->TransformChanged(int(data.data));
}

void HandleMeshBoundsChanged(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->MeshBoundsChanged();
}

void HandleMeshChanged(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->MeshContentChanged();
}

void HandleMeshDeleted(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->ForgetMesh();
}

const uint32_t kDynamicBatchMaxChannelValues = 900;
const uint32_t kDynamicBatchMaxSubMeshVertices = 300;

// What the batch loop knows of one entry.
struct EntryMesh
{
    MeshRenderer* renderer = nullptr;
    Mesh* mesh = nullptr;
    VBO* vbo = nullptr;
    const SubMesh* subMesh = nullptr;
    uint32_t available = 0; // the mesh's channels among the pass's
};

// Gathers what is needed to draw one entry; false means no mesh, no usable submesh or no vertex
// buffer. On false, out is only partly filled, so its fields may be read only after true. The call
// can build the scaled copy on the way.
bool LookUp(const BatchInstance& instance, uint32_t channelMask, EntryMesh& out)
{
    out.renderer = static_cast<MeshRenderer*>(instance.renderer);
    out.mesh = out.renderer->GetScaledMesh();
    if (out.mesh == nullptr)
        return false;
    const int sub = ClampSubMeshIndex(*out.mesh, instance.subsetIndex);
    if (sub < 0)
        return false;
    out.vbo = out.mesh->GetSharedVBO(channelMask);
    if (out.vbo == nullptr)
        return false;
    out.subMesh = &out.mesh->GetSubMesh(uint32_t(sub));
    out.available = out.mesh->GetChannelMask() & channelMask;
    return true;
}

bool IsStrip(int topology)
{
    return topology == kMeshTopologyTriangleStrip;
}

// Mesh runs sharing one combined mesh are drawn as index ranges of its buffer.
bool DrawStaticRun(GfxDevice& device, const BatchInstance* instances, size_t begin, size_t end,
                   const ChannelBindings& channels, const EntryMesh& first)
{
    IndexBufferData indices;
    first.mesh->FillIndexBufferData(indices);
    if (indices.indices == nullptr)
        return false;
    device.StartStaticBatch(channels, first.subMesh->topology);
    for (size_t i = begin; i < end; ++i)
    {
        EntryMesh entry;
        // The result is not tested because RenderBatch has already looked up each entry of the run
        // with the same mask.
        LookUp(instances[i], channels.sourceMask, entry);
        const SubMesh& sub = *entry.subMesh;
        device.AppendStaticBatchRange(sub.firstVertex, sub.vertexCount, sub.firstByte, indices.indices, sub.indexCount);
    }
    device.DrawStaticBatch(*first.vbo, instances[begin].matrix, instances[begin].transformType);
    first.mesh->SetCpuFence(device.PlaceCpuFence());
    return true;
}

bool DrawDynamicRun(GfxDevice& device, const BatchInstance* instances, size_t begin, size_t end,
                    const ChannelBindings& channels, const EntryMesh& first, uint32_t vertexTotal,
                    uint32_t indexTotal)
{
    // The fence is taken before the batch starts because the meshes are marked with it while their
    // data is being appended. PlaceCpuFence follows only after the draw.
    const uint32_t fence = device.UpcomingCpuFence();
    if (!device.StartDynamicBatch(channels, first.available, vertexTotal, indexTotal, first.subMesh->topology))
        return false;
    for (size_t i = begin; i < end; ++i)
    {
        EntryMesh entry;
        LookUp(instances[i], channels.sourceMask, entry);
        VertexBufferData vertices;
        // The first entry's channels serve the whole run. RenderBatch admits only entries whose
        // available channels equal these, so the appended vertices share one layout.
        entry.mesh->FillVertexBufferData(vertices, first.available);
        IndexBufferData indices;
        entry.mesh->FillIndexBufferData(indices);
        const SubMesh& sub = *entry.subMesh;
        entry.mesh->SetCpuFence(fence);
        device.AppendDynamicBatchMesh(instances[i].matrix, vertices, sub.firstVertex, sub.vertexCount, indices.indices,
                                      sub.firstByte, sub.indexCount);
    }
    // The vertices are in world space already: only the odd-negative bit of
    // the matrix kind still matters, and normals may need renormalising.
    int kind = instances[end - 1].transformType;
    // Only a uniform scale kind is rewritten: its two low bits are cleared, the nonuniform kind is
    // put in and the higher bits stay. The last entry can stand for the run because its entries
    // have equal kinds.
    if (kind & kUniformScaleTransformKind)
        kind = (kind & ~3) | kNonUniformScaleTransformKind;
    device.SetObjectScaleParam(1.0f);
    device.DrawDynamicBatch(kind);
    device.PlaceCpuFence();
    return true;
}
} // namespace

bool MeshAllowsDynamicBatching(const Mesh& mesh, uint32_t channelMask, uint32_t vertexCount)
{
    if (mesh.GetStreamCompression() != 0 || mesh.GetIndexBuffer().empty())
        return false;
    // The vertex cap is tested first, which also keeps the product small. With 3 channels, 300
    // vertices give 900 and pass; with 4 channels, 225 vertices still pass at 900 but 226 give 904
    // and fail. Below 3 channels the cap of 300 decides.
    return vertexCount <= kDynamicBatchMaxSubMeshVertices &&
           vertexCount * uint32_t(std::popcount(channelMask)) <= kDynamicBatchMaxChannelValues;
}

void MeshRenderer::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &RegisterMessageHandlers, nullptr, nullptr);
}

void MeshRenderer::RegisterMessageHandlers()
{
    RegisterMessageHandler(kClassID, kTransformChanged, &HandleTransformChanged, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kDidModifyBounds, &HandleMeshBoundsChanged, kMessageParameterNone);
    RegisterMessageHandler(kClassID, kDidModifyMesh, &HandleMeshChanged, kMessageParameterNone);
    RegisterMessageHandler(kClassID, kDidDeleteMesh, &HandleMeshDeleted, kMessageParameterNone);
}

MeshRenderer::MeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererMesh), m_MeshNode(this), m_CachedMesh(nullptr), m_MeshReference(0),
      m_ScaledMesh(nullptr), m_ScaledMeshDirty(true), m_SourceMeshChanged(false)
{
}

MeshRenderer::~MeshRenderer()
{
    // The scaled copy belongs to this renderer and goes with it. Unlinking the node keeps the
    // mesh's user list from pointing at a destroyed renderer.
    FreeScaledMesh();
    m_MeshNode.RemoveFromList();
}

void MeshRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::HandleDeactivation(DeactivateOperation operation)
{
    Super::HandleDeactivation(operation);
    FreeScaledMesh();
}

void MeshRenderer::SetMeshReference(int meshInstanceID)
{
    m_MeshReference = meshInstanceID;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = PPtr<Mesh>::FromInstanceID(m_MeshReference).Resolve();
    if (mesh == m_CachedMesh)
        return;
    // A static batch drew parts of the old combined mesh.
    if (!GetSubsetIndices().empty())
        ClearSubsetIndices();
    // Both flags are needed: the first makes GetScaledMesh look again, and the second stops it
    // from reusing a copy of the old mesh when the scale is the same.
    m_ScaledMeshDirty = true;
    m_SourceMeshChanged = true;
    m_CachedMesh = mesh;
    MarkTransformDirty();
    // The node leaves the old mesh's list before it joins the new one; with a null mesh it stays
    // unlinked.
    m_MeshNode.RemoveFromList();
    if (mesh != nullptr)
        mesh->AddObjectUser(m_MeshNode);
}

void MeshRenderer::FreeScaledMesh()
{
    if (m_ScaledMesh == nullptr)
        return;
    DestroyObjectNow(m_ScaledMesh->mesh);
    RAROD_DELETE(m_ScaledMesh, kMemRenderer);
    m_ScaledMesh = nullptr;
}

Mesh* MeshRenderer::GetScaledMesh()
{
    if (m_CachedMesh == nullptr)
        return nullptr;
    // With nothing dirty, the last choice is returned without asking the Transform. A renderer in
    // a static batch takes this path even when dirty, so no new copy is built for it.
    if (!m_ScaledMeshDirty || !GetSubsetIndices().empty())
        return m_ScaledMesh != nullptr ? m_ScaledMesh->mesh : m_CachedMesh;
    m_ScaledMeshDirty = false;
    Transform* transform = EffectiveTransform();
    Matrix4x4f matrix, scale;
    float uniformScale = 1.0f;
    const int kind = transform != nullptr ? transform->ComputeMatrixWithScaleSplit(matrix, scale, uniformScale) : 0;
    // Without nonuniform scale, a Transform (kind 0) or vertex bytes to copy from, the source is
    // drawn as it is. The old copy is freed, so the changed flag can be cleared: nothing is left
    // to be out of date.
    if ((kind & kNonUniformScaleTransformKind) == 0 || !m_CachedMesh->HasVertexBytes())
    {
        FreeScaledMesh();
        m_SourceMeshChanged = false;
        return m_CachedMesh;
    }
    // A scale message alone does not force a rebuild: the copy is kept if its scale matches within
    // 1e-5 and the source has not changed.
    if (m_ScaledMesh != nullptr && Matrix4x4f::NearlyEqual(m_ScaledMesh->scale, scale, 1e-5f) && !m_SourceMeshChanged)
        return m_ScaledMesh->mesh;
    if (m_ScaledMesh == nullptr)
    {
        Mesh* copy = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemGeometry, kCreateObjectDefault));
        copy->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        copy->SetHideFlags(kHideAndDontSave);
        m_ScaledMesh = RAROD_NEW(ScaledMesh, kMemRenderer);
        m_ScaledMesh->mesh = copy;
    }
    m_SourceMeshChanged = false;
    m_ScaledMesh->scale = scale;
    m_ScaledMesh->mesh->CopyTransformedFrom(*m_CachedMesh, scale);
    return m_ScaledMesh->mesh;
}

// Chooses the local box: zero without a mesh, the mesh's own box outside a static batch, and
// otherwise a box around the submeshes this renderer uses, since the combined mesh also holds
// parts of other objects.
void MeshRenderer::UpdateLocalBounds()
{
    AABB& local = m_TransformInfo.localAABB;
    if (m_CachedMesh == nullptr)
    {
        local = ZeroAABB;
        return;
    }
    if (GetSubsetIndices().empty())
    {
        local = m_CachedMesh->GetLocalAABB();
        return;
    }
    const uint32_t subMeshCount = m_CachedMesh->GetSubMeshCount();
    auto subMeshBox = [&](int material, AABB& box)
    {
        const int index = SubsetIndex(material);
        if (index < 0 || uint32_t(index) >= subMeshCount)
            return false;
        box = m_CachedMesh->GetSubMesh(uint32_t(index)).localAABB;
        return true;
    };
    const int materials = MaterialCount();
    if (materials == 1)
    {
        if (!subMeshBox(0, local))
            local = ZeroAABB;
        return;
    }
    const float inf = std::numeric_limits<float>::infinity();
    // These inverted limits let the first box set both ends. If no material yields a box they stay
    // inverted, which the test after the loop detects through x.
    Vector3f minimum(inf, inf, inf), maximum(-inf, -inf, -inf);
    for (int m = 0; m < materials; ++m)
    {
        AABB box;
        if (!subMeshBox(m, box))
            continue;
        minimum = Min(minimum, box.GetMin());
        maximum = Max(maximum, box.GetMax());
    }
    if (minimum.x > maximum.x)
    {
        local = ZeroAABB;
        return;
    }
    // The box is built from centre and half size: x from 0 to 2 joined with 4 to 10 gives minimum
    // 0 and maximum 10, so centre 5 and extent 5.
    local = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

void MeshRenderer::Render(int subsetIndex, const ChannelBindings& channels)
{
    Mesh* mesh = GetScaledMesh();
    if (mesh != nullptr)
        DrawMeshSubMesh(channels, *mesh, subsetIndex);
}

// A key of 0 means no static batch, and RenderBatch then considers dynamic batching. Otherwise the
// key is the ID of the combined mesh, equal for renderers that share it.
int MeshRenderer::StaticBatchKey() const
{
    if (GetSubsetIndices().empty() || m_CachedMesh == nullptr)
        return 0;
    return m_CachedMesh->GetInstanceID();
}

uint32_t MeshRenderer::MeshIndex() const
{
    return m_CachedMesh != nullptr ? m_CachedMesh->GetInternalMeshID() : 0;
}

void MeshRenderer::TransformChanged(int changeMask)
{
    // Moving or turning leaves the baked copy usable; only a scale change calls for a new look at
    // it.
    if (changeMask & kScaleChanged)
        m_ScaledMeshDirty = true;
    MarkTransformDirty();
}

void MeshRenderer::MeshBoundsChanged()
{
    MarkTransformDirty();
}

void MeshRenderer::MeshContentChanged()
{
    m_SourceMeshChanged = true;
    m_ScaledMeshDirty = true;
    MarkTransformDirty();
}

void MeshRenderer::ForgetMesh()
{
    // The pointer is cleared so that the deleted mesh is not used again, and GetScaledMesh then
    // returns null. m_MeshReference keeps its ID.
    m_MeshNode.RemoveFromList();
    m_CachedMesh = nullptr;
    MarkTransformDirty();
}

void MeshRenderer::RenderBatch(const BatchInstance* instances, size_t count, const ChannelBindings& channels)
{
    if (count == 0)
        return;
    GfxDevice& device = CurrentGfxDevice();
    // Saved because DrawDynamicRun sets the scale parameter to 1; the single draws at the end put
    // this value back.
    const float savedScale = device.GetBuiltinParams().ObjectScale().w;
    // Without build settings (tools, tests) the setting keeps its default.
    const BuildSettings* settings = BuildSettingsInstanceIfAny();
    const bool dynamicBatching = settings == nullptr || settings->enableDynamicBatching;
    const uint32_t mask = channels.sourceMask;
    size_t i = 0;
    while (i < count)
    {
        EntryMesh first;
        if (!LookUp(instances[i], mask, first))
        {
            ++i;
            continue;
        }
        const int topology = first.subMesh->topology;
        const bool strip = IsStrip(topology);
        // Strips are counted with extra indices, 1 for the first and 3 for each later one. Strips
        // of 10 and 8 indices count as 11 + 11 = 22, while triangle lists of those sizes count as
        // 18.
        const uint32_t firstIndexCount = first.subMesh->indexCount + (strip ? 1 : 0);
        const int key = first.renderer->StaticBatchKey();
        const int kind = instances[i].transformType;
        size_t end = i + 1;
        if (key != 0)
        {
            uint32_t indexTotal = firstIndexCount;
            for (; end < count; ++end)
            {
                EntryMesh e;
                // LookUp has to come before the tests that read e, because it fills those fields.
                // An entry that fails any test ends the run and is looked at afresh as the start
                // of the next.
                if (instances[end].transformType != kind ||
                    static_cast<MeshRenderer*>(instances[end].renderer)->StaticBatchKey() != key ||
                    !LookUp(instances[end], mask, e) || e.subMesh->topology != topology || e.vbo != first.vbo ||
                    e.available != first.available)
                    break;
                const uint32_t added = e.subMesh->indexCount + (strip ? 3 : 0);
                if (indexTotal + added > StaticBatchIndexCapacity())
                    break;
                indexTotal += added;
            }
            if (end - i > 1 && DrawStaticRun(device, instances, i, end, channels, first))
            {
                i = end;
                continue;
            }
        }
        else if (dynamicBatching && MeshAllowsDynamicBatching(*first.mesh, mask, first.subMesh->vertexCount) &&
                 first.subMesh->indexCount < kDynamicBatchMaxIndices &&
                 (topology == kMeshTopologyTriangles || topology == kMeshTopologyTriangleStrip))
        {
            uint32_t vertexTotal = first.subMesh->vertexCount;
            uint32_t indexTotal = firstIndexCount;
            for (; end < count; ++end)
            {
                EntryMesh e;
                if (instances[end].transformType != kind ||
                    !static_cast<MeshRenderer*>(instances[end].renderer)->GetSubsetIndices().empty() ||
                    !LookUp(instances[end], mask, e) || e.subMesh->topology != topology ||
                    !MeshAllowsDynamicBatching(*e.mesh, mask, e.subMesh->vertexCount))
                    break;
                // The sums stay in locals until the limits are checked, so a refused entry does
                // not count. Reaching a limit exactly is allowed.
                const uint32_t vertices = vertexTotal + e.subMesh->vertexCount;
                const uint32_t indices = indexTotal + e.subMesh->indexCount + (strip ? 3 : 0);
                if (vertices > kDynamicBatchMaxVertices || indices > kDynamicBatchMaxIndices ||
                    e.available != first.available)
                    break;
                vertexTotal = vertices;
                indexTotal = indices;
            }
            // A run without vertices or indices has nothing to draw, so its entries are passed
            // over.
            if (vertexTotal == 0 || indexTotal == 0)
            {
                i = end;
                continue;
            }
            // When the device sets this flag, a pass that reads tangents gets no dynamic batch and
            // its entries are drawn singly.
            const bool tangentsRefused =
                GetGfxDeviceCaps().batchingFlag && (mask & (1u << kVertexChannelTangent)) != 0;
            if (end - i > 1 && !tangentsRefused &&
                DrawDynamicRun(device, instances, i, end, channels, first, vertexTotal, indexTotal))
            {
                i = end;
                continue;
            }
        }
        // Handles runs of one entry and runs whose batch was refused or not allowed. It leaves i
        // at end, so the outer loop goes on with the entry that closed the run.
        for (; i < end; ++i)
        {
            EntryMesh e;
            if (!LookUp(instances[i], mask, e))
                continue;
            device.SetObjectScaleParam(savedScale);
            device.SetModelMatrixWithKind(instances[i].matrix, instances[i].transformType);
            DrawSubMesh(*e.vbo, *e.mesh, channels, instances[i].subsetIndex);
        }
    }
}
