/*
 * Skins a mesh on its bones or blend shapes and draws it from a vertex buffer that belongs to the
 * renderer. Visible, enabled renderers on active objects sit in one shared list, which
 * SkinAllRegistered walks: PrepareSkinningRequest gathers matrices, weights and the vertex layout,
 * then QueueSkinningJob hands the request to the device. Render draws the result, and first skins
 * on the spot through SkinNow when the buffer is missing or out of date. UpdateTransformInfo
 * separately derives the world matrix and bounds, either from the current bones or from a stored
 * box widened by the blend-shape weights. A raw mesh pointer is cached beside the serialized
 * reference, so mesh changes have to go through UpdateCachedMesh or MeshDeleted.
 */
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"
#include <algorithm>
#include <limits>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Simd/MatrixKernels.h"
#include "Runtime/Math/Simd/SkinningKernels.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(SkinnedMeshRenderer, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

namespace
{
// The renderers the per-frame pass skins: visible, enabled, on active objects.
List<SkinnedMeshRenderer> g_SkinnedList;
// The render frame of the last skinned draw, and the frames that had one.
int g_LastDrawnFrame = -1;
int g_FramesDrawn = 0;

const uint32_t kSkinnedStreamChannels = 0x23; // position, normal, tangent
const char* kBindPoseMismatch = "Number of bind poses doesn't match number of bones in skinned mesh.";

// Turns a member function into a plain handler; being a template argument, each effect gets its
// own function address. The cast is unchecked, so a handler may be registered only for this class.
template <void (SkinnedMeshRenderer::*kEffect)()> void Handle(Object* receiver, int, MessageData&)
{
    (static_cast<SkinnedMeshRenderer*>(receiver)->*kEffect)();
}

void InitializeSkinnedMeshRendererClass()
{
    SkinnedMeshRenderer::RegisterMessageHandlers();
    // The old name comes first: data saved under m_LodMesh is read into the m_Mesh field that
    // TransferFields asks for.
    GetTransferNameConversions().AddFieldRename("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    GetTransferNameConversions().AddFieldRename("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    GetTransferNameConversions().AddTypeConversion("PPtr<LodMesh>", "PPtr<Mesh>");
}

void CleanupSkinnedMeshRendererClass()
{
    g_SkinnedList.clear();
}

// Looks at all four slots of every vertex, whatever their weights, so a negative index in an
// unused slot counts as well. The cost grows with the vertex count.
bool HasNegativeBoneIndex(const Mesh& mesh)
{
    for (const BoneInfluence& in : mesh.GetSkin())
        for (int k = 0; k < 4; ++k)
            if (in.boneIndex[k] < 0)
                return true;
    return false;
}

// Converts corners to centre and half size: a side from 2 to 6 becomes centre 4, extent 2.
AABB BoxOf(const MinMaxAABB& box)
{
    return AABB((box.GetMin() + box.GetMax()) * 0.5f, (box.GetMax() - box.GetMin()) * 0.5f);
}
} // namespace

void SkinnedMeshRenderer::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &InitializeSkinnedMeshRendererClass, nullptr,
                      &CleanupSkinnedMeshRendererClass);
}

void SkinnedMeshRenderer::RegisterMessageHandlers()
{
    RegisterMessageHandler(kClassID, kBecameVisible, &Handle<&SkinnedMeshRenderer::OnBecameVisible>,
                           kMessageParameterNone);
    RegisterMessageHandler(kClassID, kBecameInvisible, &Handle<&SkinnedMeshRenderer::OnBecameInvisible>,
                           kMessageParameterNone);
    RegisterMessageHandler(kClassID, kDidDeleteMesh, &Handle<&SkinnedMeshRenderer::MeshDeleted>,
                           kMessageParameterNone);
    RegisterMessageHandler(kClassID, kDidModifyMesh, &Handle<&SkinnedMeshRenderer::MeshChanged>,
                           kMessageParameterNone);
    RegisterMessageHandler(kClassID, kDidModifyMeshBlendShapeCount, &Handle<&SkinnedMeshRenderer::ResizeShapeWeights>,
                           kMessageParameterNone);
}

// Creates no device objects: the GPU skin is made in AwakeAfterLoad and the vertex buffer by the
// first request that needs one. The box starts dirty, so the first bounds update computes it.
SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererSkinnedMesh), m_CachedMesh(nullptr), m_Bones(kMemDynamicArray),
      m_BlendShapeWeights(kMemDynamicArray), m_AABB(ZeroAABB), m_Quality(0), m_UpdateWhenOffscreen(false),
      m_DirtyAABB(true), m_Visible(false), m_VBO(nullptr), m_SkinnedVertices(kMemDynamicArray), m_SkinChannelMask(0),
      m_MeshChanged(false), m_SkinDirty(false), m_Cloth(nullptr), m_GpuSkin(nullptr), m_MeshNode(this),
      m_SkinnedListNode(this)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // The device may already be gone at shutdown; the handles are then just dropped, since only a
    // device can free them.
    if (GfxDevice* device = CurrentGfxDeviceUnchecked())
    {
        if (m_GpuSkin != nullptr)
            device->FreeGpuSkin(m_GpuSkin);
        if (m_VBO != nullptr)
            device->FreeVertexBuffer(m_VBO);
    }
    m_GpuSkin = nullptr;
    m_VBO = nullptr;
    // Both nodes are members of this object, so they must leave their lists before its memory
    // goes, or the lists would link to freed nodes.
    m_SkinnedListNode.RemoveFromList();
    m_MeshNode.RemoveFromList();
}

void SkinnedMeshRenderer::SetDefaults()
{
    Super::SetDefaults();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    // Unlike the constructor, this marks the box as valid, so the zero box stands until something
    // makes it dirty.
    m_DirtyAABB = false;
    m_Visible = false;
    m_AABB = ZeroAABB;
}

template <class TransferFunction> void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(2);
    TransferFields(transfer);
}

template <class TransferFunction> void SkinnedMeshRenderer::TransferFields(TransferFunction& transfer)
{
    // A remapping pass only rewrites object references, so plain values are left out of it. For
    // the other passes the order of the calls is the stored layout, and AlignField pads after the
    // one-byte bools.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_Quality, "m_Quality", 0x800);
        transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", 0x800);
        transfer.AlignField();
    }
    transfer.TransferWithTypeString(m_Mesh, "m_Mesh", "PPtr<Mesh>", 0);
    transfer.Transfer(m_Bones, "m_Bones");
    transfer.Transfer(m_RootBone, "m_RootBone");
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.TransferWithTypeString(m_AABB, "m_AABB", "AABB");
        transfer.Transfer(m_DirtyAABB, "m_DirtyAABB");
        transfer.AlignField();
    }
}

void SkinnedMeshRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (m_GpuSkin == nullptr)
        if (GfxDevice* device = CurrentGfxDeviceUnchecked())
            m_GpuSkin = device->NewGpuSkin(); // none on the ES devices: skinning runs on the CPU
    Super::AwakeAfterLoad(mode);
    // Returns early if the mesh is the one already cached, so the weights are sized again below in
    // case its shape count differs.
    UpdateCachedMesh();
    UpdateSkinningRegistration(IsActive());
    MarkTransformDirty();
    ResizeShapeWeights();
}

void SkinnedMeshRenderer::HandleDeactivation(DeactivateOperation operation)
{
    Super::HandleDeactivation(operation);
    // Unlinks whatever m_Visible says and leaves that flag alone, so a later registration can put
    // the renderer back while it still counts as visible.
    m_SkinnedListNode.RemoveFromList();
}

bool SkinnedMeshRenderer::IsActive() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActiveInHierarchy();
}

// Tells whether the bounds can change while the renderer's own transform stands still: through
// bones, a separate root or shape weights. The root is tested by its ID, so a reference that no
// longer resolves still counts.
bool SkinnedMeshRenderer::NeedsPerFrameRefresh() const
{
    return m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0 || !m_BlendShapeWeights.empty();
}

void SkinnedMeshRenderer::UpdateSceneRegistration()
{
    const bool active = IsActive();
    if (GetEnabled() && active && NeedsPerFrameRefresh())
    {
        SetQueuedForUpdate(true);
        MarkTransformDirty();
    }
    UpdateSkinningRegistration(active);
    Renderer::UpdateSceneRegistration();
}

// Can be called repeatedly with the same state: the IsInList test keeps a node from being linked
// twice. It has to run after any change to visibility, the enabled flag or the active state, as
// the list is not re-checked while skinning.
void SkinnedMeshRenderer::UpdateSkinningRegistration(bool active)
{
    const bool eligible = m_Visible && GetEnabled() && active;
    if (eligible && !m_SkinnedListNode.IsInList())
        g_SkinnedList.push_back(m_SkinnedListNode);
    else if (!eligible)
        m_SkinnedListNode.RemoveFromList();
}

// --- mesh and settings ----------------------------------------------------------

void SkinnedMeshRenderer::SetSharedMesh(Mesh* mesh)
{
    // No mesh is stored as instance ID 0, which resolves to null in UpdateCachedMesh.
    m_Mesh = PPtr<Mesh>::FromInstanceID(mesh != nullptr ? mesh->GetInstanceID() : 0);
    UpdateCachedMesh();
}

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh.Resolve();
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh.Resolve();
    if (mesh == m_CachedMesh)
        return;
    // Makes the next request copy the whole new mesh into the vertex buffer; without it the old
    // indices and unskinned streams would still be drawn.
    m_MeshChanged = true;
    m_CachedMesh = mesh;
    MarkTransformDirty();
    // The node can be in only one mesh's user list, so it leaves the old mesh before joining the
    // new one.
    m_MeshNode.RemoveFromList();
    if (mesh != nullptr)
    {
        ResizeShapeWeights();
        mesh->AddObjectUser(m_MeshNode);
    }
    else
        m_BlendShapeWeights.clear();
}

// Keeps the weights that still have a shape and zeroes the new ones, which the resize leaves
// uninitialized. Going from 2 to 5 shapes sets entries 2, 3 and 4 to 0; going from 5 to 2 drops
// the tail and the loop does not run.
void SkinnedMeshRenderer::ResizeShapeWeights()
{
    if (m_CachedMesh == nullptr)
        return;
    const size_t shapes = m_CachedMesh->GetBlendShapes().size();
    const size_t old = m_BlendShapeWeights.size();
    m_BlendShapeWeights.resize_uninitialized(shapes);
    for (size_t i = old; i < shapes; ++i)
        m_BlendShapeWeights[i] = 0.0f;
}

// Drops the raw pointer before it can dangle. The m_Mesh reference is kept, so UpdateCachedMesh
// can pick the mesh up again if it resolves later.
void SkinnedMeshRenderer::MeshDeleted()
{
    m_MeshNode.RemoveFromList();
    m_CachedMesh = nullptr;
    m_BlendShapeWeights.clear();
}

void SkinnedMeshRenderer::SetBones(const Bones& bones)
{
    m_Bones.assign(bones.begin(), bones.end());
}

Transform* SkinnedMeshRenderer::GetRootBoneOrSelf()
{
    if (Transform* root = m_RootBone.Resolve())
        return root;
    // Can still be null, so callers test the result before using it.
    return EffectiveTransform();
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    if (IsActive())
        SetQueuedForUpdate(true);
    MarkBoundsDirty();
}

void SkinnedMeshRenderer::SetLocalBounds(const AABB& box)
{
    m_AABB = box;
    // A box set by hand counts as final: left dirty, it would be overwritten by the next
    // UpdateTransformInfo.
    m_DirtyAABB = false;
}

AABB SkinnedMeshRenderer::GetLocalBounds()
{
    // The refresh comes first because the update writes both boxes. The stored box is returned
    // without the blend-shape deltas, which only go into the transform info.
    RefreshTransformInfoIfDirty();
    return m_UpdateWhenOffscreen ? m_TransformInfo.localAABB : m_AABB;
}

void SkinnedMeshRenderer::SetShapeWeight(int index, float weight)
{
    // A negative index is refused too.
    if (index < 0 || size_t(index) >= m_BlendShapeWeights.size())
    {
        ErrorStringMsg("Array index (%d) is out of bounds (size=%d)", index, int(m_BlendShapeWeights.size()));
        return;
    }
    m_BlendShapeWeights[size_t(index)] = weight;
}

int SkinnedMeshRenderer::BonesPerVertex() const
{
    // A quality of 0 means the renderer follows the current quality level; without a level, one
    // bone per vertex is used.
    if (m_Quality != 0)
        return m_Quality;
    const QualitySetting* quality = CurrentQualityLevel();
    return quality != nullptr ? quality->blendWeights : 1;
}

// --- bounds -------------------------------------------------------------------

int SkinnedMeshRenderer::GatherBoneMatrices(Matrix4x4f* out)
{
    // The caller provides room for one matrix per entry of m_Bones. A bone that does not resolve
    // gets the identity but is not counted: with 3 bones and one missing, the slots stay aligned
    // with the bind poses and the result is 2. Callers take 0 to mean that there is no skeleton to
    // follow.
    int resolved = 0;
    for (size_t i = 0; i < m_Bones.size(); ++i)
    {
        if (Transform* bone = m_Bones[i].Resolve())
        {
            bone->GetLocalToWorldMatrix(out[i]);
            ++resolved;
        }
        else
            out[i].SetIdentity();
    }
    return resolved;
}

// Joins the per-bone boxes after moving each by its bone's matrix, without touching any vertex.
// The result is in whatever space the matrices lead to: world space for the per-frame bounds, root
// space for the stored box. It fails, leaving the output alone, if the mesh uses a bone beyond the
// list or does not have exactly one box per bone.
bool SkinnedMeshRenderer::BoundsFromBones(const Matrix4x4f* boneMatrices, int boneCount, MinMaxAABB& out)
{
    if (m_CachedMesh == nullptr || m_CachedMesh->GetMaxBoneIndex() >= boneCount)
        return false;
    const dynamic_array<BoneBounds>& boxes = m_CachedMesh->GetBonesBounds();
    if (int(boxes.size()) != boneCount)
        return false;
    const float inf = std::numeric_limits<float>::infinity();
    // Starts inside out, so the first box that is joined replaces both corners.
    Vector3f minimum(inf, inf, inf), maximum(-inf, -inf, -inf);
    for (int b = 0; b < boneCount; ++b)
    {
        const BoneBounds& box = boxes[size_t(b)];
        if (box.minimum.x > box.maximum.x)
            continue; // no vertex follows this bone
        AABB moved;
        TransformBoxByMatrix(AABB((box.minimum + box.maximum) * 0.5f, (box.maximum - box.minimum) * 0.5f),
                             boneMatrices[b], moved);
        minimum = Min(minimum, moved.GetMin());
        maximum = Max(maximum, moved.GetMax());
    }
    out = MinMaxAABB(minimum, maximum);
    return true;
}

// Fills the world matrix, scale information and both bounds. There are two sources for the box:
// the live bones when updating offscreen, which ends the method early, or m_AABB, recomputed here
// only while it is dirty.
void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform* root = GetRootBoneOrSelf();
    if (root == nullptr)
        return;
    TransformInfo& info = m_TransformInfo;
    Vector3f position;
    Quaternionf rotation;
    const int scaleKind = root->GetWorldPoseAndScaleKind(position, rotation);
    Mesh* mesh = m_CachedMesh;
    const bool hasSkin = mesh != nullptr && !mesh->GetSkin().empty();
    if (mesh == nullptr || hasSkin || scaleKind == 0)
    {
        // Skinned vertices already carry the bones' scale, and PrepareSkinningRequest takes only
        // the root's position and rotation out of them. The world matrix therefore puts back just
        // those two; including the scale would apply it twice.
        info.worldMatrix.SetTranslationRotation(position, rotation);
        info.transformType = scaleKind & kOddNegativeScaleTransformKind;
        info.invScale = 1.0f;
    }
    else
    {
        // A scaled mesh without bone weights keeps its size in the matrix instead, so the full
        // matrix is used. A uniform scale of 2 gives an inverse scale of 0.5.
        root->GetLocalToWorldMatrix(info.worldMatrix);
        float uniformScale = 1.0f;
        info.transformType = ClassifyMatrixScale(info.worldMatrix, uniformScale, 1e-5f);
        info.invScale = 1.0f / uniformScale;
    }
    // Blending several bones does not keep normals unit length.
    if (BonesPerVertex() != 1)
        info.transformType |= kNonUniformScaleTransformKind;

    const size_t boneCount = m_Bones.size();
    if (m_UpdateWhenOffscreen && hasSkin)
    {
        std::vector<Matrix4x4f> bones(boneCount);
        MinMaxAABB world;
        if (boneCount > 0 && GatherBoneMatrices(bones.data()) > 0 &&
            BoundsFromBones(bones.data(), int(boneCount), world))
        {
            info.worldAABB = BoxOf(world);
            InverseTransformAABBByPose(info.worldAABB, position, rotation, info.localAABB);
            // Leaves m_AABB and its dirty flag untouched. If no bone resolves or the bone boxes do
            // not fit, control falls through to the stored box.
            return;
        }
    }
    if (m_DirtyAABB)
    {
        bool ok = false;
        if (mesh != nullptr && !hasSkin)
        {
            m_AABB = mesh->GetLocalAABB();
            ok = true;
        }
        else if (mesh != nullptr && boneCount > 0)
        {
            std::vector<Matrix4x4f> bones(boneCount);
            Matrix4x4f worldToRoot;
            // Includes the root's scale, unlike the skinning base, because the stored box is
            // multiplied by the full local-to-world matrix further down.
            root->GetWorldToLocalMatrix(worldToRoot);
            MinMaxAABB box;
            if (GatherBoneMatrices(bones.data()) > 0)
            {
                for (Matrix4x4f& m : bones)
                    m = worldToRoot * m;
                if (BoundsFromBones(bones.data(), int(boneCount), box))
                {
                    m_AABB = BoxOf(box);
                    ok = true;
                }
            }
        }
        // On failure the box is zero but stays dirty, so a later update tries again, for example
        // once the bones resolve.
        if (ok)
            m_DirtyAABB = false;
        else
            m_AABB = ZeroAABB;
    }
    // The deltas are added to copies. Adding them to m_AABB itself would pile them up with every
    // update. With a maximum of 1, a delta of 0.02 and a weight of 50, the side moves out to 2.
    Vector3f minimum = m_AABB.GetMin(), maximum = m_AABB.GetMax();
    if (mesh != nullptr)
    {
        const dynamic_array<MeshBlendShape>& shapes = mesh->GetBlendShapes();
        // Checks both lengths, since the weights may not yet have been resized to the mesh's shape
        // count.
        for (size_t i = 0; i < shapes.size() && i < m_BlendShapeWeights.size(); ++i)
        {
            minimum += shapes[i].aabbMinDelta * m_BlendShapeWeights[i];
            maximum += shapes[i].aabbMaxDelta * m_BlendShapeWeights[i];
        }
    }
    const AABB box((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
    if (scaleKind == 0)
    {
        info.localAABB = box;
        TransformAABBByPose(box, position, rotation, info.worldAABB);
    }
    else
    {
        // The local box is relative to the position and rotation only, so the scale has to be
        // folded into it: under a uniform scale of 2, a half size of 1 becomes 2. The branch above
        // can skip this because there is no scale.
        Matrix4x4f localToWorld, poseInverse;
        root->GetLocalToWorldMatrix(localToWorld);
        TransformBoxByMatrix(box, localToWorld, info.worldAABB);
        poseInverse.SetTranslationRotationInverse(position, rotation);
        TransformBoxByMatrix(box, poseInverse * localToWorld, info.localAABB);
    }
}

// --- skinning -----------------------------------------------------------------

bool SkinnedMeshRenderer::PrepareSkinningRequest(SkinningRequest& request, uint32_t channelMask, int flags)
{
    // Expects a cleared request and fills it from the mesh and bones; the flags choose the
    // destination and whether the vertex buffer is touched. On false nothing may be queued. The
    // dirty flag is cleared before the checks, so a failed request is not repeated because of that
    // flag alone.
    m_SkinDirty = false;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0 || !mesh->HasVertexBytes())
        return false;
    const int boneCount = int(m_Bones.size());
    // A weight naming a bone outside the list, below 0 included, would read
    // before or past the bone matrices.
    if (boneCount > 0 && (size_t(boneCount) != mesh->GetBindposes().size() || mesh->GetMaxBoneIndex() >= boneCount ||
                          HasNegativeBoneIndex(*mesh)))
    {
        ErrorStringObject(kBindPoseMismatch, this);
        return false;
    }
    request.boneCount = boneCount;
    request.bonesPerVertex = BonesPerVertex();
    request.vertexCount = int32_t(mesh->GetVertexCount());
    if (boneCount > 0)
    {
        Transform* root = GetRootBoneOrSelf();
        Matrix4x4f base;
        if ((flags & kSkinRootPositionOnly) && root != nullptr)
            base.SetTranslation(-root->GetWorldPosition());
        else if (root != nullptr)
            root->GetWorldToLocalMatrixNoScale(base);
        else
            base.SetIdentity();
        std::vector<Matrix4x4f> bones(static_cast<size_t>(boneCount));
        // Fails before the matrices are allocated, so the request holds nothing yet.
        if (GatherBoneMatrices(bones.data()) == 0)
            return false;
        Matrix4x4f* out = request.AllocateBoneMatrices(boneCount);
        // Each result combines the base, bone and bind pose of the same index: a vertex goes from
        // mesh space to the bone, to the world, then to the root. This is why the counts had to
        // match above.
        MultiplyMatrixArrays4x4(&base, bones.data(), mesh->GetBindposes().data(), out, boneCount);
        request.influences = mesh->GetSkinInfluence(request.bonesPerVertex);
        if (request.influences == nullptr)
        {
            // A mesh without weights under bones: copy it as a blend-shape mesh is.
            request.Release();
            request.boneCount = 0;
        }
    }
    // The buffer is created on first use. Stream 0 is dynamic because skinning rewrites it, while
    // the indices stay as copied. The new buffer is empty, hence the changed flag.
    if ((flags & kSkinLeaveBuffer) == 0 && m_VBO == nullptr)
    {
        m_VBO = CurrentGfxDevice().NewVertexBuffer();
        if (m_VBO != nullptr)
        {
            m_VBO->SetStreamDynamic(0, 2);
            m_VBO->SetIndicesDynamic(false);
        }
        m_MeshChanged = true;
    }
    if (channelMask & kVertexChannelColorMask)
        mesh->EnsureColorChannel(channelMask);
    // Read after EnsureColorChannel, so that a colour channel it adds is part of the mask used for
    // the copy below and by later passes.
    m_SkinChannelMask = mesh->GetChannelMask();

    const VertexData& data = mesh->GetVertexData();
    const StreamInfo& stream = data.GetStream(0);
    // Points straight into the mesh's vertex data, so the mesh must not be resized or rewritten
    // until the skinning has run.
    request.source = data.GetDataPtr() + stream.offset;
    request.sourceStride = request.destinationStride = stream.stride;
    if (stream.channelMask & ~kSkinnedStreamChannels)
        ErrorStringMsg("Skinned mesh stream should contain only positions, normals and tangents. channelMask was %lx",
                       (unsigned long)stream.channelMask);
    // Fills all streams and the indices from the unskinned mesh. It has to come before the job is
    // queued, as it would otherwise overwrite the skinned positions in stream 0.
    if ((flags & kSkinLeaveBuffer) == 0 && m_VBO != nullptr && (m_MeshChanged || m_VBO->VertexBufferMissing()))
    {
        mesh->CopyToVBO(m_SkinChannelMask, *m_VBO);
        m_MeshChanged = false;
    }
    const uint32_t normalBit = 1u << kVertexChannelNormal, tangentBit = 1u << kVertexChannelTangent;
    // The offsets below are filled in either way and mean something only when the matching flag is
    // set.
    request.hasNormals = (stream.channelMask & normalBit) != 0;
    request.normalOffset = data.GetChannel(kVertexChannelNormal).offset;
    request.hasTangents = (stream.channelMask & tangentBit) != 0;
    request.tangentOffset = data.GetChannel(kVertexChannelTangent).offset;
    if (flags & kSkinToCpuVertices)
    {
        // Same layout as the source stream: with 40 bytes per vertex, 100 vertices take 4000
        // bytes. The request keeps the raw pointer, so the array must not be resized before the
        // jobs finish.
        m_SkinnedVertices.resize_uninitialized(size_t(stream.stride) * mesh->GetVertexCount());
        request.destination = m_SkinnedVertices.data();
    }
    return true;
}

void SkinnedMeshRenderer::QueueSkinningJob(SkinningRequest& request, int flags)
{
    GfxDevice& device = CurrentGfxDevice();
    // Marks the mesh as in use up to the coming fence, so that code about to change it, as
    // BakeIntoMesh does with its target, can wait for the job. A null buffer sends the output to
    // the request's own destination.
    m_CachedMesh->SetCpuFence(device.UpcomingCpuFence());
    device.QueueSkinningJob(request, (flags & kSkinToCpuVertices) ? nullptr : m_VBO);
}

// Runs a whole skinning round for this one renderer. The round is started and finished even if the
// request fails, to keep the device calls paired; a failed request is released here, since no job
// was given it.
bool SkinnedMeshRenderer::SkinNow(uint32_t channelMask)
{
    GfxDevice& device = CurrentGfxDevice();
    device.UpcomingCpuFence();
    device.StartSkinningJobs(1);
    SkinningRequest request;
    request.Clear();
    const bool prepared = PrepareSkinningRequest(request, channelMask, 0) && m_VBO != nullptr;
    if (prepared)
        QueueSkinningJob(request, 0);
    else
        request.Release();
    device.FinishSkinningJobs();
    device.PlaceCpuFence();
    return prepared;
}

void SkinnedMeshRenderer::SkinAllRegistered(int pass, dynamic_array<SkinnedMeshRenderer*>* out)
{
    const bool running = IsGameRunning();
    // Pass 0 skins in CPU memory for cloth; pass 1 skins into the vertex buffers and may use the
    // GPU.
    const int flags = pass == 1 ? kSkinAllowGpu : (running ? kSkinToCpuVertices | kSkinRootPositionOnly : kSkinToCpuVertices);
    std::vector<SkinnedMeshRenderer*> kept;
    std::vector<SkinningRequest> requests;
    const size_t count = g_SkinnedList.size_slow();
    kept.reserve(count);
    requests.reserve(count);
    for (ListNode<SkinnedMeshRenderer>* n = g_SkinnedList.first(); n != g_SkinnedList.end(); n = n->GetNext())
    {
        SkinnedMeshRenderer* r = n->GetOwner();
        // Cloth renderers belong to pass 0 only while the game runs. Otherwise every renderer is
        // in pass 1 and pass 0 finds nothing to do.
        const int rendererPass = r->m_Cloth != nullptr && running ? 0 : 1;
        if (rendererPass != pass)
            continue;
        SkinningRequest request;
        request.Clear();
        if (r->PrepareSkinningRequest(request, r->m_SkinChannelMask, flags) &&
            ((flags & kSkinToCpuVertices) || r->m_VBO != nullptr))
        {
            // The two arrays run in parallel. The stored copy carries the bone matrices on to the
            // job, so only rejected requests are released.
            kept.push_back(r);
            requests.push_back(request);
        }
        else
            request.Release();
    }
    // Everything is prepared before the round starts because the device is told the exact number
    // of jobs, which rejected renderers would make wrong.
    if (!kept.empty())
    {
        GfxDevice& device = CurrentGfxDevice();
        device.UpcomingCpuFence();
        device.StartSkinningJobs(int(kept.size()));
        for (size_t i = 0; i < kept.size(); ++i)
            kept[i]->QueueSkinningJob(requests[i], flags);
        device.FinishSkinningJobs();
        device.PlaceCpuFence();
    }
    // Comes after the jobs have finished, as the cloth is given pointers into the vertices they
    // wrote. Absent normals or tangents are passed as null rather than as an unusable offset.
    if (pass == 0)
        for (size_t i = 0; i < kept.size(); ++i)
        {
            SkinnedMeshRenderer* r = kept[i];
            const SkinningRequest& q = requests[i];
            const uint8_t* base = r->m_SkinnedVertices.data();
            r->m_Cloth->SetSkinnedConstraints(base, q.hasNormals ? base + q.normalOffset : nullptr,
                                              q.hasTangents ? base + q.tangentOffset : nullptr, q.sourceStride);
        }
    // Replaces the previous contents, leaving the array empty if nothing was skinned.
    if (out != nullptr)
        out->assign(kept.begin(), kept.end());
}

void SkinnedMeshRenderer::UploadSkinnedVertices(const dynamic_array<SkinnedMeshRenderer*>& renderers)
{
    // Completes the CPU path: those jobs were queued without a vertex buffer, so their output
    // reaches stream 0 only here.
    for (SkinnedMeshRenderer* r : renderers)
    {
        if (r->m_SkinnedVertices.empty() || r->m_VBO == nullptr)
            continue;
        VertexStreamMapping mapping;
        if (!r->m_VBO->MapVertexStream(mapping, 0))
            continue;
        // The smaller size wins, so neither side is overrun: 4000 skinned bytes against a mapping
        // of 90 vertices of 40 bytes copy 3600.
        const size_t bytes = std::min(r->m_SkinnedVertices.size(), size_t(mapping.stride) * mapping.vertexCount);
        std::memcpy(mapping.data, r->m_SkinnedVertices.data(), bytes);
        r->m_VBO->UnmapVertexStream(0);
    }
}

// --- drawing and baking -------------------------------------------------------

void SkinnedMeshRenderer::Render(int subsetIndex, const ChannelBindings& channels)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    if (mesh->GetSkin().empty() && mesh->GetBlendShapes().empty())
    {
        ErrorStringObject("SkinnedMeshRenderer requires a mesh with skinning or blendshape information.", this);
        return;
    }
    // Covers renderers that the list pass has not skinned since they became visible or changed
    // mesh, and a buffer whose contents were lost.
    if (m_SkinDirty || m_MeshChanged || m_VBO == nullptr || m_VBO->VertexBufferMissing())
    {
        const uint32_t mask = channels.sourceMask | (m_Cloth != nullptr ? 1u << kVertexChannelNormal : 0u);
        if (!SkinNow(mask))
            return;
    }
    if (m_VBO == nullptr)
        return;
    DrawSubMesh(*m_VBO, *mesh, channels, subsetIndex);
    // The run's summary counts the frames a skinned mesh was drawn in.
    if (TimeManager* time = TimeManagerInstanceIfAny(); time != nullptr && time->GetRenderFrameCount() != g_LastDrawnFrame)
    {
        // Remembering the frame makes several submeshes or renderers drawn in one frame count
        // once.
        g_LastDrawnFrame = time->GetRenderFrameCount();
        ++g_FramesDrawn;
    }
}

int SkinnedMeshRenderer::FramesDrawn()
{
    return g_FramesDrawn;
}

void SkinnedMeshRenderer::BakeIntoMesh(Mesh& target)
{
    Mesh* source = m_CachedMesh;
    if (source == nullptr)
        return;
    const PPtr<Transform> savedRoot = m_RootBone;
    // With no root bone, GetRootBoneOrSelf yields the renderer's own transform, so the baked
    // vertices come out relative to it. Every way out from here must restore the saved root.
    m_RootBone = PPtr<Transform>();
    SkinningRequest request;
    request.Clear();
    if (!PrepareSkinningRequest(request, source->GetChannelMask(), kSkinLeaveBuffer))
    {
        request.Release();
        m_RootBone = savedRoot;
        return;
    }
    const uint32_t n = source->GetVertexCount();
    // Set by PrepareSkinningRequest, so it is read only after that call.
    const uint32_t mask = m_SkinChannelMask;
    // Baking into the source itself drops its bone weights and resizes its
    // vertex data under the request: skin from copies of both.
    std::vector<uint8_t> sourceCopy;
    std::vector<uint8_t> influenceCopy;
    if (&target == source)
    {
        const uint8_t* begin = static_cast<const uint8_t*>(request.source);
        sourceCopy.assign(begin, begin + size_t(request.sourceStride) * n);
        request.source = sourceCopy.data();
        if (request.influences != nullptr)
        {
            // Must match the record type that GetSkinInfluence returned for this count, as it
            // decides how many bytes are copied: anything other than 1 or 2 uses the four-bone
            // record.
            const size_t record = request.bonesPerVertex == 1   ? sizeof(BoneInfluence1)
                                  : request.bonesPerVertex == 2 ? sizeof(BoneInfluence2)
                                                                : sizeof(BoneInfluence4);
            const uint8_t* weights = static_cast<const uint8_t*>(request.influences);
            influenceCopy.assign(weights, weights + record * n);
            request.influences = influenceCopy.data();
        }
    }
    // The source's layouts as they are now: without its weights the source
    // itself answers the unskinned ones, whose stream 0 is not what the
    // request writes.
    const VertexStreamsLayout streams = source->GetStreamsLayout();
    const VertexChannelsLayout channels = source->GetChannelsLayout();
    // Jobs already queued may still be reading the target's vertices, which are about to be
    // resized.
    target.WaitOnCpuFence();
    target.SetBoneWeights(nullptr, 0);
    target.ResizeVertexData(n, mask, streams, channels);
    // Taken after the resize, which may move the data. The target's own stride is used, since it
    // can differ from the source's.
    VertexData& out = target.GetVertexDataForWriting();
    request.destination = out.GetDataPtr() + out.GetStream(0).offset;
    request.destinationStride = out.GetStream(0).stride;
    SkinMesh(request);
    request.Release();
    if (&target != source)
    {
        const VertexData& in = source->GetVertexData();
        // Only channels outside the source's stream 0 are copied, because SkinMesh has just
        // written those inside it. When baking into the source itself, indices and other channels
        // are already in place.
        const uint32_t others = mask & ~in.GetStream(0).channelMask;
        VertexData::CopyChannels(n, others, in.GetChannels(), in.GetStreams(), in.GetDataPtr(), out.GetChannels(),
                                 out.GetStreams(), out.GetDataPtr());
        target.SetSubMeshCount(source->GetSubMeshCount());
        for (uint32_t s = 0; s < source->GetSubMeshCount(); ++s)
        {
            const SubMesh& sub = source->GetSubMesh(s);
            target.SetIndicesWithOptions(source->GetSubMeshIndexPointer(s), sub.indexCount, s, sub.topology,
                                         kMeshIndicesAreUInt16);
        }
    }
    target.MarkChanged(mask, true);

    // Bounds: the bones in the renderer's own unscaled space.
    const int boneCount = int(m_Bones.size());
    Transform* self = EffectiveTransform();
    if (boneCount > 0 && self != nullptr)
    {
        std::vector<Matrix4x4f> bones(static_cast<size_t>(boneCount));
        Matrix4x4f base;
        self->GetWorldToLocalMatrixNoScale(base);
        MinMaxAABB box;
        if (GatherBoneMatrices(bones.data()) > 0)
        {
            for (Matrix4x4f& m : bones)
                m = base * m;
            // Without resolved bones or matching bone boxes the target keeps the bounds it had.
            if (BoundsFromBones(bones.data(), boneCount, box))
                target.SetBounds(BoxOf(box));
        }
    }
    m_RootBone = savedRoot;
}

// --- visibility -----------------------------------------------------------------

void SkinnedMeshRenderer::OnBecameVisible()
{
    // Set before the registration below, which reads it.
    m_Visible = true;
    if (NeedsPerFrameRefresh())
        MarkTransformDirty();
    UpdateSkinningRegistration(IsActive());
    // Nothing was skinned while the renderer was off the list, so its buffer may hold an old pose.
    // Render skins it again unless the list pass gets there first.
    m_SkinDirty = true;
    if (m_Cloth != nullptr && m_Cloth->VisibleCount() != 0)
        m_Cloth->AdjustVisibleCount(0);
}

void SkinnedMeshRenderer::OnBecameInvisible()
{
    m_Visible = false;
    UpdateSkinningRegistration(IsActive());
    if (m_Cloth != nullptr)
        m_Cloth->AdjustVisibleCount(1);
}
