// The mesh's file form (version 8): submeshes, blend shapes, settings, the
// index buffer, skin, bind poses and vertex data, or their compressed form.
#include <algorithm>
#include <cstring>
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const uint32_t kMeshFieldFlag = 1;
} // namespace

// These specializations must come before the transfer templates below that use them, because C++
// does not allow one to be declared after its first implicit instantiation.
template <> struct SerializeTraits<BoneInfluence4>
{
    static const char* GetTypeString() { return "BoneInfluence"; }
    static constexpr bool MightContainPPtr() { return false; }
    // Four weights and four bone indices of 4 bytes each.
    static constexpr size_t MinimumStreamSize() { return 32; }
    static constexpr bool IsPlainBytes() { return false; }
    static constexpr bool IsStructure() { return true; }
    template <class TransferFunction> static void Transfer(BoneInfluence4& data, TransferFunction& transfer)
    {
        static const char* kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* kIndices[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        for (int k = 0; k < 4; ++k)
            transfer.Transfer(data.weight[k], kWeights[k]);
        for (int k = 0; k < 4; ++k)
            transfer.Transfer(data.boneIndex[k], kIndices[k]);
    }
};

template <> struct SerializeTraits<ChannelInfo>
{
    static const char* GetTypeString() { return "ChannelInfo"; }
    static constexpr bool MightContainPPtr() { return false; }
    // One byte for each of the four fields.
    static constexpr size_t MinimumStreamSize() { return 4; }
    static constexpr bool IsPlainBytes() { return false; }
    static constexpr bool IsStructure() { return true; }
    template <class TransferFunction> static void Transfer(ChannelInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.stream, "stream", kMeshFieldFlag);
        transfer.Transfer(data.offset, "offset", kMeshFieldFlag);
        transfer.Transfer(data.format, "format", kMeshFieldFlag);
        transfer.Transfer(data.dimension, "dimension", kMeshFieldFlag);
    }
};

template <> struct SerializeTraits<StreamInfo>
{
    static const char* GetTypeString() { return "StreamInfo"; }
    static constexpr bool MightContainPPtr() { return false; }
    // The two 32-bit fields take 8 bytes and the other three share the remaining 4.
    static constexpr size_t MinimumStreamSize() { return 12; }
    static constexpr bool IsPlainBytes() { return false; }
    static constexpr bool IsStructure() { return true; }
    template <class TransferFunction> static void Transfer(StreamInfo& data, TransferFunction& transfer)
    {
        // The file's order differs from the memory order.
        transfer.TransferWithTypeString(data.channelMask, "channelMask", "UInt32", kMeshFieldFlag);
        transfer.TransferWithTypeString(data.offset, "offset", "UInt32", kMeshFieldFlag);
        transfer.Transfer(data.stride, "stride", kMeshFieldFlag);
        transfer.Transfer(data.dividerOp, "dividerOp", kMeshFieldFlag);
        transfer.Transfer(data.frequency, "frequency", kMeshFieldFlag);
    }
};

// The order of the calls is the order of the fields in the stream. Reading, writing and type tree
// building share this one function, so a field moved or added here changes all three together.
template <class TransferFunction> void SubMesh::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(2);
    transfer.TransferWithTypeString(firstByte, "firstByte", "UInt32");
    transfer.TransferWithTypeString(indexCount, "indexCount", "UInt32");
    transfer.Transfer(topology, "topology");
    transfer.TransferWithTypeString(firstVertex, "firstVertex", "UInt32");
    transfer.TransferWithTypeString(vertexCount, "vertexCount", "UInt32");
    transfer.TransferWithTypeString(localAABB, "localAABB", "AABB");
}

// The two flags at the end are not followed by an alignment here; Mesh::Transfer aligns once after
// the whole array of shapes.
template <class TransferFunction> void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.TransferWithTypeString(firstVertex, "firstVertex", "UInt32");
    transfer.TransferWithTypeString(vertexCount, "vertexCount", "UInt32");
    transfer.Transfer(aabbMinDelta, "aabbMinDelta");
    transfer.Transfer(aabbMaxDelta, "aabbMaxDelta");
    transfer.Transfer(hasNormals, "hasNormals");
    transfer.Transfer(hasTangents, "hasTangents");
}

template <class TransferFunction> void MeshBlendShapeVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex");
    transfer.Transfer(normal, "normal");
    transfer.Transfer(tangent, "tangent");
    transfer.Transfer(index, "index");
}

// The layout comes before the raw bytes. Reading first rebuilds the channel and stream tables and
// then loads a buffer of the stored size, without comparing the two; CheckReadData does that
// later.
template <class TransferFunction> void VertexData::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(m_CurrentChannels, "m_CurrentChannels", "UInt32", kMeshFieldFlag);
    transfer.TransferWithTypeString(m_VertexCount, "m_VertexCount", "UInt32", kMeshFieldFlag);
    // The fixed member arrays go through temporary dynamic arrays, so the file stores them with a
    // length that can be checked on reading.
    dynamic_array<ChannelInfo> channels(kMemDynamicArray);
    dynamic_array<StreamInfo> streams(kMemDynamicArray);
    if constexpr (!TransferFunction::IsReading())
    {
        channels.assign(m_Channels, m_Channels + kVertexChannelCount);
        streams.assign(m_Streams, m_Streams + kMaxVertexStreams);
    }
    transfer.Transfer(channels, "m_Channels", kMeshFieldFlag);
    transfer.Transfer(streams, "m_Streams", kMeshFieldFlag);
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.TransferRawBytes("m_DataSize", kMeshFieldFlag);
        transfer.EndRawBytes();
    }
    else if constexpr (TransferFunction::IsReading())
    {
        // A table of another length is not copied, since the memcpy takes the full size of the
        // member array. Streams are then reset to their defaults, and the layout falls back on the
        // channel mask if no stream names a channel.
        if (channels.size() == kVertexChannelCount)
            std::memcpy(m_Channels, channels.data(), sizeof(m_Channels));
        if (streams.size() == kMaxVertexStreams)
            std::memcpy(m_Streams, streams.data(), sizeof(m_Streams));
        else
            for (StreamInfo& s : m_Streams)
                s = StreamInfo();
        VertexStreamsLayout layout;
        uint32_t all = 0;
        // Stores each stream's channel mask in the layout and gathers the union of them in the
        // same statement.
        for (int s = 0; s < kMaxVertexStreams; ++s)
            all |= layout.channelMasks[s] = m_Streams[s].channelMask;
        // If any stream names channels, their union decides the layout, not m_CurrentChannels.
        // Otherwise the mask read above is laid out in the default streams with float formats.
        if (all != 0)
            SetLayout(all, m_VertexCount, layout, GetChannelFormats());
        else
            SetLayout(m_CurrentChannels, m_VertexCount, kDefaultStreamLayout, kFloatChannelFormats);
        uint32_t size = 0;
        transfer.TransferRawBytesCount(size);
        // The buffer held so far must be released before m_Data is overwritten.
        FreeData();
        m_DataSize = size;
        // The 16 extra bytes are zeroed and not counted in m_DataSize. Widening the size before
        // the addition keeps a stored count near the 32-bit limit from wrapping to a tiny
        // allocation.
        m_Data = static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(kMemVertexData, size_t(size) + 16, 32));
        std::memset(m_Data + size, 0, 16);
        transfer.TransferRawBytes(size, m_Data);
    }
    else
    {
        transfer.TransferRawBytesCount(m_DataSize);
        transfer.TransferRawBytes(m_DataSize, m_Data);
    }
}

// Each field is transferred whether or not the mesh carries its own data, so the stream keeps one
// shape. Without ownData, empty temporaries take the place of the indices, skin and vertices; the
// bind poses are the mesh's own in both cases.
template <class TransferFunction> void Mesh::TransferVertexArrays(TransferFunction& transfer, bool ownData)
{
    // The index buffer is stored as its little-endian bytes.
    dynamic_array<uint8_t> indexBytes(kMemDynamicArray);
    dynamic_array<BoneInfluence> emptySkin(kMemDynamicArray);
    VertexData emptyVertices;
    if constexpr (TransferFunction::IsWriting())
        if (ownData)
        {
            indexBytes.resize_uninitialized(m_IndexBuffer.size() * 2);
            if (!m_IndexBuffer.empty())
                std::memcpy(indexBytes.data(), m_IndexBuffer.data(), indexBytes.size());
        }
    transfer.Transfer(indexBytes, "m_IndexBuffer", kMeshFieldFlag);
    transfer.AlignField();
    transfer.Transfer(ownData ? m_Skin : emptySkin, "m_Skin", kMeshFieldFlag);
    transfer.Transfer(m_BindPose, "m_BindPose", kMeshFieldFlag);
    transfer.Transfer(ownData ? m_VertexData : emptyVertices, "m_VertexData", kMeshFieldFlag);
    if constexpr (TransferFunction::IsReading())
        if (ownData)
        {
            // Indices are two bytes each, so an odd count cannot be split into them. Clearing the
            // bytes here makes the resize below leave an empty index buffer.
            if (indexBytes.size() & 1)
            {
                ReportError(FormatToString("The mesh '%s' has an index buffer of an odd byte count; its indices are "
                                           "dropped",
                                           GetName())
                                .c_str());
                indexBytes.clear();
            }
            m_IndexBuffer.resize_uninitialized(indexBytes.size() / 2);
            if (!indexBytes.empty())
                std::memcpy(m_IndexBuffer.data(), indexBytes.data(), indexBytes.size());
        }
}

// Field order matters beyond the file format: m_MeshCompression has to be read before the choice
// between plain and compressed data, and the checks have to come after both.
template <class TransferFunction> void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(8);
    transfer.Transfer(m_SubMeshes, "m_SubMeshes", kMeshFieldFlag);
    transfer.Transfer(m_Shapes, "m_Shapes", kMeshFieldFlag);
    transfer.AlignField();
    transfer.Transfer(m_ShapeVertices, "m_ShapeVertices", kMeshFieldFlag);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kMeshFieldFlag);
    transfer.Transfer(m_StreamCompression, "m_StreamCompression", kMeshFieldFlag);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kMeshFieldFlag);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMeshFieldFlag);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMeshFieldFlag);
    transfer.AlignField();

    // Clones (object state only) and uncompressed meshes carry their own data.
    const bool compressed = m_MeshCompression != 0 && !transfer.IsObjectStateOnly();
    // The type tree describes the fields and not one mesh, so it is built from the real members
    // whatever the compression setting.
    TransferVertexArrays(transfer, !compressed || TransferFunction::IsBuildingTypeTree());
    transfer.AlignField();
    // Transferred for uncompressed meshes too, but then left unfilled on writing and unused on
    // reading.
    CompressedMesh packed;
    if constexpr (TransferFunction::IsWriting())
        if (compressed)
            packed.Compress(*this, m_MeshCompression);
    transfer.Transfer(packed, "m_CompressedMesh", kMeshFieldFlag);
    if constexpr (TransferFunction::IsReading())
        if (compressed)
            packed.Decompress(*this);
    // Comes after decompression, so the stored bounds are the ones that remain.
    transfer.TransferWithTypeString(m_LocalAABB, "m_LocalAABB", "AABB", kMeshFieldFlag);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMeshFieldFlag);
    // Runs last, when indices, skin and vertices are in place from either form.
    if constexpr (TransferFunction::IsReading())
        CheckReadData();
}

// Checks what was read and drops or repairs what does not fit, with an error for each kind of
// problem. The order counts: vertices first, then submesh ranges, topologies, indices and skin,
// because the later checks rely on the results of the earlier ones.
void Mesh::CheckReadData()
{
    const uint32_t n = GetVertexCount();
    bool badFormat = false;
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (m_VertexData.HasChannel(c) &&
            (m_VertexData.GetChannel(c).format > kChannelFormatByte || m_VertexData.GetChannel(c).dimension > 4))
            badFormat = true;
    // What the layout needs, without the 32-bit wrap a huge stored count would give.
    uint64_t need = 0;
    // Each used stream starts at the next multiple of 16 after the one before. With 3 vertices and
    // strides 12 and 8, the first stream ends at 36, the second starts at 48, and 72 bytes are
    // needed.
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (m_VertexData.GetStream(s).channelMask != 0)
            need = ((need + 15) & ~uint64_t(15)) + uint64_t(n) * m_VertexData.GetStream(s).stride;
    const char* problem = badFormat                           ? "a vertex channel of an unknown format"
                          : n > 65535                         ? "more vertices than a mesh may have"
                          : m_VertexData.GetDataSize() < need ? "fewer vertex bytes than its layout needs"
                                                              : nullptr;
    if (problem != nullptr)
    {
        ReportError(FormatToString("The mesh '%s' has %s; its vertices are dropped", GetName(), problem).c_str());
        VertexData empty;
        m_VertexData.Swap(empty);
    }
    const uint64_t indexBytes = uint64_t(m_IndexBuffer.size()) * 2;
    // The sum is done in 64 bits, since an indexCount of 0x80000000 doubled in 32 bits would wrap
    // to 0 and pass. An odd firstByte is refused because it would point into the middle of an
    // index.
    for (SubMesh& sub : m_SubMeshes)
        if (uint64_t(sub.firstByte) + uint64_t(sub.indexCount) * 2 > indexBytes || (sub.firstByte & 1))
        {
            ReportError(
                FormatToString("The mesh '%s' has a submesh past its index buffer; its indices are dropped", GetName())
                    .c_str());
            sub = SubMesh();
            // The reset submesh is placed at the end of the buffer. Its slot stays, so the numbers
            // of the other submeshes do not shift.
            sub.firstByte = uint32_t(indexBytes);
        }
    for (SubMesh& sub : m_SubMeshes)
        if (!IsKnownMeshTopology(sub.topology))
        {
            ReportError(FormatToString("The mesh '%s' has a submesh of an unknown topology (%d); it draws nothing",
                                       GetName(), sub.topology)
                            .c_str());
            // The error above prints the stored topology, so the replacement has to come after it.
            // With an indexCount of 0 the substituted triangles draw nothing.
            sub.topology = kMeshTopologyTriangles;
            sub.indexCount = 0;
        }
    // Every index must name a vertex, and lie in its submesh's stored vertex
    // range (batching draws that range only): the device reads no further.
    const uint32_t vertices = GetVertexCount();
    bool indicesInRange = CheckIndicesInRange(vertices);
    for (const SubMesh& sub : m_SubMeshes)
    {
        // The loop assigns the flag anew for each submesh, so without this break a later good
        // submesh would hide an earlier failure.
        if (!indicesInRange)
            break;
        // Added in 64 bits so that a huge stored start or count cannot wrap back into range. A
        // firstVertex of 10 with 5 vertices gives 15, which allows indices 10 to 14.
        const uint64_t rangeEnd = uint64_t(sub.firstVertex) + sub.vertexCount;
        // A submesh without indices still has its stored vertex range checked against the mesh.
        if (sub.indexCount == 0)
        {
            indicesInRange = rangeEnd <= vertices;
            continue;
        }
        // The pointer and count stay inside the buffer because the range check above has already
        // reset submeshes that reach past it.
        const uint16_t* indices = m_IndexBuffer.data() + sub.firstByte / 2;
        indicesInRange = rangeEnd <= vertices && std::all_of(indices, indices + sub.indexCount, [&](uint16_t i) {
                             return i >= sub.firstVertex && i < rangeEnd;
                         });
    }
    if (!indicesInRange)
    {
        ReportError(
            FormatToString("The mesh '%s' has indices past its vertices; its indices are dropped", GetName()).c_str());
        // One bad index or range drops the whole buffer, so each submesh is reset too; otherwise
        // their ranges would point into an empty buffer. The number of submeshes stays the same.
        m_IndexBuffer.clear();
        for (SubMesh& sub : m_SubMeshes)
            sub = SubMesh();
    }
    // Skin is looked up by vertex number, so it needs one entry per vertex. An empty skin is fine
    // and means the mesh is not skinned.
    if (!m_Skin.empty() && m_Skin.size() != GetVertexCount())
    {
        ReportError(
            FormatToString("The mesh '%s' has bone weights for another vertex count; they are dropped", GetName())
                .c_str());
        m_Skin.clear();
    }
    // The weights are corrected in place, and the returned count only decides whether an error is
    // reported.
    if (const int clamped = ClampBoneWeights(m_Skin.data(), m_Skin.size()))
        ReportError(FormatToString("The mesh '%s' has %d bone weights that are not finite or are below 0; they are "
                                   "read as 0",
                                   GetName(), clamped)
                        .c_str());
}

// The three functions from here on each run the shared Transfer template with one concrete
// transfer type, which instantiates it in the file that defines it.
void Mesh::TransferWrite(StreamWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Mesh::TransferRead(StreamReadTransfer& transfer)
{
    Transfer(transfer);
}

void Mesh::TransferTypeTree(TypeTreeBuildTransfer& transfer)
{
    Transfer(transfer);
}
