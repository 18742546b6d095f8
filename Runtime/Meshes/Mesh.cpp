/*
 * Keeps a mesh's vertices, indices, skin and bounds in memory, and keeps the device copy,
 * collision data, skin caches and linked users in step with them. The vertex setters share one
 * path: wait for the CPU fence, fit the vertex storage to the new count and channels, write the
 * values, then call MarkChanged, which sets the dirty flags and messages the users. The storage
 * layout is not a free choice: it follows from the skin, the blend shapes, the stream compression
 * and the device. Loading takes two steps: AwakeOnLoadingThread precooks collision, then
 * AwakeAfterLoad finishes on the main thread, uploads unskinned meshes and may drop their memory
 * copy.
 */
#include "Runtime/Meshes/Mesh.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Meshes/MeshUtility.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/FreeIndexList.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// The numbers mesh renderers report for their meshes. Freed by the shutdown
// callbacks, while the allocators still take frees back.
FreeIndexList* g_MeshIndexList = nullptr;

// Created on first use, so a run that wakes no mesh allocates nothing. The pointer is tested and
// set without a lock, so calls belong on the main thread.
FreeIndexList& MeshIndexList()
{
    if (g_MeshIndexList == nullptr)
        g_MeshIndexList = RAROD_NEW(FreeIndexList, kMemDynamicArray);
    return *g_MeshIndexList;
}

void FreeMeshIndexList()
{
    // The list may never have been made. Setting the pointer to null afterwards lets a later
    // MeshIndexList call build a new list instead of using the freed one.
    if (g_MeshIndexList != nullptr)
        RAROD_DELETE(g_MeshIndexList, kMemDynamicArray);
    g_MeshIndexList = nullptr;
}
// Only a shutdown callback is registered; there is no startup work because the list is made on
// demand.
RegisterRuntimeInitializeAndCleanup s_MeshIndexListCallbacks(nullptr, &FreeMeshIndexList);

} // namespace

RAROD_IMPLEMENT_CLASS(Mesh, false)

void Mesh::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterMeshClass()
{
    Mesh::RegisterClass();
}

// A mesh holds no references.
void Mesh::TransferRemap(ReferenceRemapTransfer& transfer)
{
    Super::TransferRemap(transfer);
}

// Both dirty flags start true because nothing has been uploaded yet. Internal ID 0 means that no
// number has been acquired; AwakeAfterLoad acquires one.
Mesh::Mesh(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_MeshCompression(0), m_StreamCompression(0), m_IsReadable(true), m_KeepVertices(false),
      m_KeepIndices(false), m_InternalMeshID(0), m_MeshUsageFlags(0), m_IndexBuffer(kMemVertexData),
      m_SubMeshes(kMemGeometry), m_BindPose(kMemGeometry), m_Shapes(kMemGeometry), m_ShapeVertices(kMemGeometry),
      m_CachedBonesBounds(kMemGeometry), m_Skin(kMemGeometry), m_CachedSkin2(kMemGeometry), m_CachedSkin1(kMemGeometry),
      m_MaxBoneIndex(-1), m_LocalAABB(ZeroAABB), m_CpuFence(0), m_WaitOnCpuFence(false), m_VBO(nullptr),
      m_ChannelsInVBO(0), m_VerticesDirty(true), m_IndicesDirty(true), m_IsDynamic(false)
{
    // A new mesh has one empty submesh, so submesh 0 exists before any indices are set.
    // ClearContents returns to the same state.
    m_SubMeshes.push_back(SubMesh());
}

Mesh::~Mesh()
{
    // The qualified name states what holds in a destructor anyway: this class's version runs, not
    // an override. Users must hear of the deletion while the lists below are still linked.
    Mesh::FreeRuntimeResources();
    // A mesh that was never woken still has ID 0 and has nothing to give back.
    if (m_InternalMeshID != 0)
        MeshIndexList().Release(int(m_InternalMeshID));
    m_InternalMeshID = 0;
    // Users still linked are let go without a further message.
    m_ObjectUsers.clear();
    m_IntermediateUsers.clear();
}

bool Mesh::FreeRuntimeResources()
{
    // The wait comes first: a job may still be reading this mesh's data, and the steps below
    // release what it could be using.
    WaitOnCpuFence();
    NotifyObjectUsers(kDidDeleteMesh);
    NotifyIntermediateUsers(true);
    m_CollisionMesh.Release();
    if (m_VBO != nullptr)
    {
        CurrentGfxDeviceOrNull().FreeVertexBuffer(m_VBO);
        // Cleared so that a second call, such as the destructor's after an explicit one, does not
        // free the buffer twice.
        m_VBO = nullptr;
    }
    return true;
}

void Mesh::AwakeOnLoadingThread()
{
    Super::AwakeOnLoadingThread();
    // Cooking runs here to keep it off the main thread. User lists and the device are left alone
    // until AwakeAfterLoad, which takes over the result through FinishPrecooked.
    m_CollisionMesh.Precook(*this);
}

// The order matters: the caches are dropped because the loaded skin may differ, then the vertices
// are brought to the layout this device and mesh need, and only then uploaded. Memory copies are
// freed last, since the upload reads them. A skinned mesh is not uploaded here and keeps its
// vertices in memory, where the skinning kernels read them.
void Mesh::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    ClearSkinCaches();
    m_CollisionMesh.FinishPrecooked(mode);
    ResizeVertexDataForSettings(GetVertexCount(), GetChannelMask());
    if (m_Skin.empty())
    {
        uint32_t mask = GetChannelMask();
        // The vertex bytes may be freed just below, after which a color channel could no longer be
        // filled in from them, so color is asked for now even when the mesh has none.
        if (!m_IsReadable && !m_KeepVertices)
            mask |= kVertexChannelColorMask;
        UploadToVBO(mask);
        // Only a mesh closed to scripts gives up its memory copies, and only once a device buffer
        // object exists. Each copy goes separately: its keep flag must be off and the device must
        // really hold a buffer of that kind, otherwise the memory copy is the only one.
        if (!m_IsReadable && m_VBO != nullptr)
        {
            if (!m_KeepVertices && !m_VBO->HasNoVertexBuffer())
            {
                m_VertexData.FreeData();
                m_VBO->FreeCpuVertexCopy();
            }
            // The device draws quads from the mesh's own indices, so those stay.
            const bool deviceReadsIndices = (GetTopologyMask() & (1u << kMeshTopologyQuads)) != 0;
            if (!m_KeepIndices && !m_VBO->HasNoIndexBuffer() && !deviceReadsIndices)
                m_IndexBuffer.clear();
        }
    }
    // Waking the same mesh again keeps the number it already has, so the number stays the same
    // until the destructor releases it.
    if (m_InternalMeshID == 0)
        m_InternalMeshID = uint32_t(MeshIndexList().Acquire());
}

void Mesh::ReportError(const char* message) const
{
    RAROD_REPORT(message, kLogModeError, GetInstanceID());
}

// --- change tracking ---------------------------------------------------------

void Mesh::WaitOnCpuFence()
{
    // The flag, not the fence value, says whether a wait is owed. It is cleared after waiting, so
    // further calls return at once until SetCpuFence stores a new fence.
    if (!m_WaitOnCpuFence)
        return;
    CurrentGfxDeviceOrNull().AwaitCpuFence(m_CpuFence);
    m_WaitOnCpuFence = false;
}

// Call this after the data is written, because users are messaged before it returns and may read
// the mesh. The message goes out even when the mask is 0 and the indices are unchanged.
void Mesh::MarkChanged(uint32_t changedChannels, bool indicesChanged)
{
    if (changedChannels != 0)
        m_VerticesDirty = true;
    if (indicesChanged)
        m_IndicesDirty = true;
    // Collision shapes and bone bounds depend on positions and triangles alone. A change to colors
    // or normals leaves both valid, which avoids a costly new cook.
    if ((changedChannels & kVertexChannelVertexMask) || indicesChanged)
    {
        m_CollisionMesh.MarkOutdated();
        m_CachedBonesBounds.clear();
    }
    NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::NotifyObjectUsers(const EngineMessage& message)
{
    MessageData data;
    // One pass over the linked users in list order. The end is tested against the list itself, so
    // an empty list sends nothing.
    for (UserNode* node = m_ObjectUsers.first(); node != m_ObjectUsers.end();)
    {
        UserNode* next = node->GetNext(); // the user may unlink itself
        SendMessageToObject(node->GetOwner(), message, data);
        node = next;
    }
}

void Mesh::NotifyIntermediateUsers(bool goingAway)
{
    for (IntermediateUserNode* node = m_IntermediateUsers.first(); node != m_IntermediateUsers.end();)
    {
        // Read before the call, because a renderer that forgets the mesh may unlink its node, and
        // the node's own next pointer would then no longer lead on through this list.
        IntermediateUserNode* next = node->GetNext();
        if (goingAway)
            node->GetOwner()->ForgetMesh();
        else
            node->GetOwner()->MeshChanged();
        node = next;
    }
}

void Mesh::NotifyBoundsChanged()
{
    NotifyObjectUsers(kDidModifyBounds);
    NotifyIntermediateUsers(false);
}

// Everything here is derived from the skin or the positions. Call it whenever m_Skin is replaced;
// a stale 1- or 2-bone record would otherwise outlive its source. The value -1 is the same as in a
// new mesh.
void Mesh::ClearSkinCaches()
{
    m_CachedBonesBounds.clear();
    m_CachedSkin2.clear();
    m_CachedSkin1.clear();
    m_MaxBoneIndex = -1;
}

// --- layout ------------------------------------------------------------------

const VertexStreamsLayout& Mesh::GetStreamsLayout() const
{
    // The default layout needs both the skin and the shapes to be empty; either one alone selects
    // the skinned layout. Code that adds or removes them must call UpdateVertexLayout to move the
    // existing vertices.
    return m_Skin.empty() && m_Shapes.empty() ? kDefaultStreamLayout : kSkinnedStreamLayout;
}

const VertexChannelsLayout& Mesh::GetChannelsLayout() const
{
    // The skinning kernels read and write stream 0 as floats, and the device
    // reads byte channels as signed bytes, so those stay float.
    if (GetGfxDeviceCaps().hasHighPrecisionVertexHalf && m_Skin.empty() && m_StreamCompression == 1)
        return kHalfChannelFormats;
    return kFloatChannelFormats;
}

// Does nothing when count, channels, streams and formats all match already, so callers may call it
// freely. Otherwise the storage may move, so iterators taken before the call must be fetched
// again. The result holds only new channels: an old mask of binary 0011 and a new one of 0111 give
// 0100.
uint32_t Mesh::ResizeVertexData(uint32_t count, uint32_t mask, const VertexStreamsLayout& streams,
                                const VertexChannelsLayout& formats)
{
    const uint32_t oldMask = GetChannelMask();
    if (count == GetVertexCount() && mask == oldMask && m_VertexData.StreamsCompatible(streams) &&
        m_VertexData.ChannelFormatsMatch(formats))
        return 0;
    WaitOnCpuFence();
    m_VertexData.Resize(count, mask, streams, formats);
    // The skin keeps one influence per vertex. Growing from 4 to 6 vertices zeroes influences 4
    // and 5, which would otherwise hold uninitialized memory. A mesh without a skin stays without
    // one.
    if (!m_Skin.empty())
    {
        const size_t old = m_Skin.size();
        m_Skin.resize_uninitialized(count);
        if (count > old)
            std::memset(m_Skin.data() + old, 0, (count - old) * sizeof(BoneInfluence));
    }
    return GetChannelMask() & ~oldMask;
}

uint32_t Mesh::ResizeVertexDataForSettings(uint32_t count, uint32_t mask)
{
    return ResizeVertexData(count, mask, GetStreamsLayout(), GetChannelsLayout());
}

// Keeps count and channels and only rearranges the bytes, for use after the skin, the shapes or
// the stream compression has changed.
void Mesh::UpdateVertexLayout()
{
    ResizeVertexDataForSettings(GetVertexCount(), GetChannelMask());
}

void Mesh::InitChannelsToDefault(uint32_t first, uint32_t count, uint32_t mask)
{
    // Clamped to the vertex count, so a range running past the end is cut short: first 4 and count
    // 10 on a 6-vertex mesh touches vertices 4 and 5.
    const uint32_t end = std::min(first + count, GetVertexCount());
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        StrideIterator<uint8_t> it = m_VertexData.ChannelIterator(c);
        if (it.IsNull())
            continue;
        const ChannelInfo& info = m_VertexData.GetChannel(c);
        const StrideIterator<uint8_t> uv0 = m_VertexData.ChannelIterator(kVertexChannelTexCoord0);
        const uint32_t bytes = info.dimension * VertexFormatComponentSize(info.format);
        for (uint32_t v = first; v < end; ++v)
        {
            // Defaults by channel: color becomes opaque white, the second uv set repeats the
            // first, and the rest is zero. The uv copy is made byte for byte, so it needs both
            // sets in the same format; otherwise the second set is zeroed too.
            uint8_t* value = &it[v];
            if (c == kVertexChannelColor)
                std::memset(value, 0xff, 4);
            else if (c == kVertexChannelTexCoord1 && !uv0.IsNull() &&
                     m_VertexData.GetChannel(kVertexChannelTexCoord0).format == info.format)
                std::memcpy(value, &uv0[v], bytes);
            else
                std::memset(value, 0, bytes);
        }
    }
}

// --- vertex setters ----------------------------------------------------------

void Mesh::SetVertices(const Vector3f* data, size_t n)
{
    // With any stream compression set, the channels may not be stored as floats, so the call is
    // ignored without a message.
    if (m_StreamCompression != 0)
        return;
    if (n >= 65536)
    {
        ReportError("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
        return;
    }
    const uint32_t oldCount = GetVertexCount();
    // Shrinking must not leave an index pointing past the end. A mesh whose triangles use index 3
    // cannot go from 4 vertices to 3; clear or replace the triangles first.
    if (n < oldCount && !CheckIndicesInRange(uint32_t(n)))
    {
        ReportError("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                    "referenced by the triangles array.");
        return;
    }
    WaitOnCpuFence();
    const uint32_t oldMask = GetChannelMask();
    const bool countChanged = n != oldCount;
    if (countChanged)
    {
        ResizeVertexDataForSettings(uint32_t(n), oldMask | kVertexChannelVertexMask);
        const uint32_t others = oldMask & ~uint32_t(kVertexChannelVertexMask);
        // New vertices need values in the channels the caller did not supply. Going from 4 to 6
        // vertices on a mesh with colors makes vertices 4 and 5 white. Positions are left out
        // because the loop below writes them.
        if (oldCount > 0 && oldCount < n && others != 0)
            InitChannelsToDefault(oldCount, uint32_t(n) - oldCount, others);
    }
    StrideIterator<Vector3f> out = m_VertexData.ChannelIteratorAs<Vector3f>(kVertexChannelVertex);
    for (size_t i = 0; i < n && data != nullptr; ++i)
        out[i] = data[i];
    MarkChanged(kVertexChannelVertexMask, false);
    // Bounds are recomputed only when the count changes. Moving the same number of vertices keeps
    // the old bounds until the caller asks for RecalculateBounds.
    if (countChanged)
    {
        RecalculateBoundsNoNotify();
        NotifyBoundsChanged();
    }
}

// Shared by all setters except SetVertices. A null or empty array removes the channel; otherwise
// the array must have exactly one element per vertex, so positions have to be set first. A wrong
// size reports an error and changes nothing, and users are not messaged.
template <class Element> void Mesh::SetChannel(int channel, const Element* data, size_t n, const char* name)
{
    if (m_StreamCompression != 0)
        return;
    WaitOnCpuFence();
    const uint32_t bit = 1u << channel;
    if (data != nullptr && n > 0)
    {
        if (n != GetVertexCount())
        {
            ReportError(FormatToString("Mesh.%s is out of bounds. The supplied array needs to be the same size "
                                       "as the Mesh.vertices array.",
                                       name)
                            .c_str());
            return;
        }
        if (!m_VertexData.HasChannel(channel))
            ResizeVertexDataForSettings(GetVertexCount(), GetChannelMask() | bit);
        // A channel stored in a compressed format is refused above (stream compression), so it is float here.
        StrideIterator<Element> out = m_VertexData.ChannelIteratorAs<Element>(channel);
        for (size_t i = 0; i < n; ++i)
            out[i] = data[i];
    }
    else
        ResizeVertexDataForSettings(GetVertexCount(), GetChannelMask() & ~bit);
    MarkChanged(bit, false);
}

void Mesh::SetNormals(const Vector3f* data, size_t n)
{
    SetChannel(kVertexChannelNormal, data, n, "normals");
}

void Mesh::SetTangents(const Vector4f* data, size_t n)
{
    SetChannel(kVertexChannelTangent, data, n, "tangents");
}

void Mesh::SetUvChannel(int set, const Vector2f* data, size_t n)
{
    // Set 0 is the first uv set; any other number means the second.
    SetChannel(set == 0 ? kVertexChannelTexCoord0 : kVertexChannelTexCoord1, data, n, set == 0 ? "uv" : "uv2");
}

void Mesh::SetColors32(const ColorRGBA32* data, size_t n)
{
    SetChannel(kVertexChannelColor, data, n, "colors");
}

namespace
{
uint8_t ColorComponentToByte(float c)
{
    // NaN fails both comparisons and gives 0.
    if (c > 1.0f)
        return 255;
    if (!(c > 0.0f))
        return 0;
    // Adding 0.5 rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. An input of 1.0 gives
    // 255.5, which is cut to 255, so the cast cannot overflow.
    return uint8_t(c * 255.0f + 0.5f);
}
} // namespace

void Mesh::SetColors(const ColorRGBAf* data, size_t n)
{
    // Passed on as null so that SetChannel removes the color channel, and no temporary array is
    // made.
    if (data == nullptr || n == 0)
    {
        SetColors32(nullptr, 0);
        return;
    }
    dynamic_array<ColorRGBA32> bytes(kMemGeometryTemp);
    bytes.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = ColorRGBA32(ColorComponentToByte(data[i].r), ColorComponentToByte(data[i].g),
                               ColorComponentToByte(data[i].b), ColorComponentToByte(data[i].a));
    SetColors32(bytes.data(), n);
}

void Mesh::GetColors32(ColorRGBA32* out) const
{
    StrideIterator<ColorRGBA32> it = m_VertexData.ChannelIteratorAs<ColorRGBA32>(kVertexChannelColor);
    // Without a color channel the output is left untouched, so a caller must not read it unless it
    // filled it beforehand.
    if (it.IsNull())
        return;
    for (uint32_t i = 0; i < GetVertexCount(); ++i)
        out[i] = it[i];
}

void Mesh::GetColors(ColorRGBAf* out) const
{
    StrideIterator<ColorRGBA32> it = m_VertexData.ChannelIteratorAs<ColorRGBA32>(kVertexChannelColor);
    if (it.IsNull())
        return;
    for (uint32_t i = 0; i < GetVertexCount(); ++i)
        out[i] = ColorRGBAf(it[i]);
}

// Gathers the strided positions into a tightly packed array. RecalculateNormals uses this to get
// plain input for its calculation.
void Mesh::CopyVertices(Vector3f* out) const
{
    StrideIterator<Vector3f> it = m_VertexData.ChannelIteratorAs<Vector3f>(kVertexChannelVertex);
    if (it.IsNull())
        return;
    for (uint32_t i = 0; i < GetVertexCount(); ++i)
        out[i] = it[i];
}

void Mesh::CopyUvs(int set, Vector2f* out) const
{
    StrideIterator<Vector2f> it =
        m_VertexData.ChannelIteratorAs<Vector2f>(set == 0 ? kVertexChannelTexCoord0 : kVertexChannelTexCoord1);
    if (it.IsNull())
        return;
    for (uint32_t i = 0; i < GetVertexCount(); ++i)
        out[i] = it[i];
}

// --- bounds and normals ------------------------------------------------------

void Mesh::RecalculateBoundsNoNotify()
{
    StrideIterator<Vector3f> it = m_VertexData.ChannelIteratorAs<Vector3f>(kVertexChannelVertex);
    // The box starts empty and grows over each vertex. With no vertices there would be nothing to
    // take a center from, so the bounds become zero instead. Unused vertices count too, since
    // indices are not consulted here.
    if (GetVertexCount() > 0 && !it.IsNull())
    {
        MinMaxAABB box;
        for (uint32_t i = 0; i < GetVertexCount(); ++i)
            box.Encapsulate(it[i]);
        m_LocalAABB = AABB(box.GetCenter(), box.GetExtent());
    }
    else
        m_LocalAABB = ZeroAABB;
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        RecalculateSubMeshBounds(s);
}

void Mesh::RecalculateBounds()
{
    RecalculateBoundsNoNotify();
    NotifyBoundsChanged();
}

void Mesh::SetBounds(const AABB& box)
{
    m_LocalAABB = box;
    NotifyBoundsChanged();
}

void Mesh::RecalculateNormals()
{
    if (m_StreamCompression != 0)
        return;
    // Users are told of changed normals even when the mesh has nothing to compute from.
    WaitOnCpuFence();
    const uint32_t n = GetVertexCount();
    // A loaded mesh may have vertices without positions: nothing to compute from.
    if (n > 0 && HasVertexBytes() && m_VertexData.HasChannel(kVertexChannelVertex))
    {
        // The channel is added before any pointer is taken, since resizing may move the storage.
        // The normals iterator below is fetched afterwards for the same reason.
        if (!m_VertexData.HasChannel(kVertexChannelNormal))
            ResizeVertexDataForSettings(n, GetChannelMask() | kVertexChannelNormalMask);
        dynamic_array<int32_t> triangles(kMemGeometryTemp);
        GetAllTriangles(triangles);
        dynamic_array<Vector3f> positions(kMemGeometryTemp);
        positions.resize_uninitialized(n);
        CopyVertices(positions.data());
        StrideIterator<uint8_t> normals = m_VertexData.ChannelIterator(kVertexChannelNormal);
        // The triangle list is flat, three indices each, so 12 entries make 4 triangles. Results
        // go straight into the vertex stream, which is why the stride is passed.
        CalculateNormals(positions.data(), triangles.data(), int(n), int(triangles.size() / 3), normals.pointer,
                         normals.stride);
    }
    MarkChanged(kVertexChannelNormalMask, false);
}

// --- whole-mesh changes ------------------------------------------------------

void Mesh::ClearContents(bool keepVertexLayout)
{
    WaitOnCpuFence();
    // Saved before the storage is emptied; afterwards the mask may be 0, and MarkChanged would not
    // see that the vertices changed.
    const uint32_t oldMask = GetChannelMask();
    m_SubMeshes.resize_uninitialized(0);
    m_SubMeshes.push_back(SubMesh());
    m_Shapes.clear();
    m_IndexBuffer.resize_uninitialized(0);
    if (GetVertexCount() > 0)
    {
        // Keeping the layout leaves the same channels with zero vertices, ready to be filled
        // again. Otherwise the swap drops the channels too, and the old bytes go with the local
        // object.
        if (keepVertexLayout)
            ResizeVertexDataForSettings(0, oldMask);
        else
        {
            VertexData empty;
            m_VertexData.Swap(empty);
        }
    }
    m_Skin.clear();
    ClearSkinCaches();
    MarkChanged(oldMask, true);
}

void Mesh::CopyTransformedFrom(const Mesh& source, const Matrix4x4f& m)
{
    const uint32_t n = source.GetVertexCount();
    const uint32_t mask = source.GetChannelMask();
    // The skin first, so the layout chosen below already follows it.
    m_Skin = source.m_Skin;
    ResizeVertexDataForSettings(n, mask);

    StrideIterator<Vector3f> srcPos = source.m_VertexData.ChannelIteratorAs<Vector3f>(kVertexChannelVertex);
    StrideIterator<Vector3f> dstPos = m_VertexData.ChannelIteratorAs<Vector3f>(kVertexChannelVertex);
    if (!srcPos.IsNull() && !dstPos.IsNull())
        for (uint32_t i = 0; i < n; ++i)
            dstPos[i] = m.MultiplyPoint3(srcPos[i]);

    // Normals need the inverse transpose to stay perpendicular under uneven scale. With x scaled
    // by 2, the direction (1, 1, 0) becomes (0.5, 1, 0) before normalizing, whereas the plain
    // matrix would tilt it to (2, 1, 0).
    Matrix3x3f normalMatrix(m);
    normalMatrix.InvertTranspose();
    auto transformDirection = [&](const Vector3f& d)
    {
        const Vector3f t = normalMatrix.MultiplyVector3(d);
        const float length = Magnitude(t);
        // A direction that collapses to almost nothing becomes zero instead of being divided by a
        // tiny length.
        return length > 1e-5f ? t / length : Vector3f::zero;
    };
    StrideIterator<Vector3f> srcNormal = source.m_VertexData.ChannelIteratorAs<Vector3f>(kVertexChannelNormal);
    StrideIterator<Vector3f> dstNormal = m_VertexData.ChannelIteratorAs<Vector3f>(kVertexChannelNormal);
    // The iterators read and write whole floats, so a channel in another format on either side
    // would be misread. Such normals are skipped.
    const bool floatNormals = source.m_VertexData.GetChannel(kVertexChannelNormal).format == kChannelFormatFloat &&
                              m_VertexData.GetChannel(kVertexChannelNormal).format == kChannelFormatFloat;
    if (!srcNormal.IsNull() && !dstNormal.IsNull() && floatNormals)
        for (uint32_t i = 0; i < n; ++i)
            dstNormal[i] = transformDirection(srcNormal[i]);
    StrideIterator<Vector4f> srcTangent = source.m_VertexData.ChannelIteratorAs<Vector4f>(kVertexChannelTangent);
    StrideIterator<Vector4f> dstTangent = m_VertexData.ChannelIteratorAs<Vector4f>(kVertexChannelTangent);
    const bool floatTangents = source.m_VertexData.GetChannel(kVertexChannelTangent).format == kChannelFormatFloat &&
                               m_VertexData.GetChannel(kVertexChannelTangent).format == kChannelFormatFloat;
    if (!srcTangent.IsNull() && !dstTangent.IsNull() && floatTangents)
        for (uint32_t i = 0; i < n; ++i)
            dstTangent[i] = Vector4f(transformDirection(srcTangent[i].xyz()), srcTangent[i].w);

    // These channels do not depend on the transform, so they are copied as stored. Both sides must
    // have bytes: a source closed to scripts may have freed its own after upload.
    const uint32_t copied =
        mask & (kVertexChannelTexCoord0Mask | kVertexChannelTexCoord1Mask | kVertexChannelColorMask);
    if (source.HasVertexBytes() && HasVertexBytes())
        VertexData::CopyChannels(n, copied, source.m_VertexData.GetChannels(), source.m_VertexData.GetStreams(),
                                 source.m_VertexData.GetDataPtr(), m_VertexData.GetChannels(),
                                 m_VertexData.GetStreams(), m_VertexData.GetDataPtr());

    m_IndexBuffer = source.m_IndexBuffer;
    m_SubMeshes = source.m_SubMeshes;
    m_LocalAABB = source.m_LocalAABB;
    // Comes after every member is copied, because users are messaged from inside it and may look
    // at the new indices and bounds.
    MarkChanged(mask, true);
    ClearSkinCaches();
}
