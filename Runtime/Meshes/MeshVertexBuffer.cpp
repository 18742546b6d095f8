// The mesh's copy on the graphics device: made on first draw, refreshed for
// what changed (dirty flags and the channels already in it).
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"

// Adds colours to the mesh's own vertex data, not just to the device copy, when the mask asks for
// them and the mesh still has bytes. The resize makes room first; then only the colour channel is
// given default values.
void Mesh::EnsureColorChannel(uint32_t mask)
{
    if (!HasVertexBytes() || (mask & kVertexChannelColorMask) == 0 || m_VertexData.HasChannel(kVertexChannelColor))
        return;
    ResizeVertexDataForSettings(GetVertexCount(), GetChannelMask() | kVertexChannelColorMask);
    InitChannelsToDefault(0, GetVertexCount(), kVertexChannelColorMask);
}

// Describes the vertex data without copying the bytes: out.data points into the mesh, so it must
// be used before the vertex data is resized. Colours come first because adding them changes the
// layout copied below.
void Mesh::FillVertexBufferData(VertexBufferData& out, uint32_t mask)
{
    EnsureColorChannel(mask);
    std::memcpy(out.channels, m_VertexData.GetChannels(), sizeof(out.channels));
    std::memcpy(out.streams, m_VertexData.GetStreams(), sizeof(out.streams));
    // The second uv set falls back to the first one on the device.
    if ((mask & kVertexChannelTexCoord1Mask) && !m_VertexData.HasChannel(kVertexChannelTexCoord1) &&
        m_VertexData.HasChannel(kVertexChannelTexCoord0))
    {
        const ChannelInfo& uv0 = out.channels[kVertexChannelTexCoord0];
        // Both channels now read the same bytes. Only the description in out changes; the mesh
        // itself gains no second uv set.
        out.channels[kVertexChannelTexCoord1] = uv0;
        out.streams[uv0.stream].channelMask |= kVertexChannelTexCoord1Mask;
    }
    out.data = m_VertexData.GetDataPtr();
    out.dataSize = m_VertexData.GetDataSize();
    out.vertexCount = GetVertexCount();
}

void Mesh::FillIndexBufferData(IndexBufferData& out) const
{
    out.indices = m_IndexBuffer.empty() ? nullptr : m_IndexBuffer.data();
    out.count = uint32_t(m_IndexBuffer.size());
    out.topologyMask = GetTopologyMask();
}

// Brings m_VBO up to date, where a is the set of channels wanted now and b the set it already has.
void Mesh::UploadToVBO(uint32_t a)
{
    if (m_IndexBuffer.empty())
    {
        // Indices dropped after upload (an unreadable mesh) stay on the device.
        bool dropped = false;
        for (const SubMesh& sub : m_SubMeshes)
            dropped |= sub.indexCount > 0;
        if (dropped && m_VBO != nullptr)
            return;
        if (m_VBO != nullptr)
        {
            CurrentGfxDeviceOrNull().FreeVertexBuffer(m_VBO);
            m_VBO = nullptr;
        }
        return;
    }
    if (m_VBO == nullptr)
    {
        m_VBO = CurrentGfxDeviceOrNull().NewVertexBuffer();
        if (m_VBO == nullptr)
            return; // a device without buffers
    }
    const uint32_t b = m_ChannelsInVBO;
    // A wanted channel that the buffer lacks forces a reload even when no vertex changed. The load
    // asks for a | b, so channels requested earlier are kept: with b = 1 and a = 2 it asks for 3.
    if (m_VerticesDirty || (a & ~b) != 0)
    {
        if (m_IsDynamic)
            m_VBO->SetStreamDynamic(0, 2);
        VertexBufferData data;
        FillVertexBufferData(data, a | b);
        m_VBO->LoadVertexData(data);
    }
    if (m_IndicesDirty)
    {
        if (m_IsDynamic)
            m_VBO->SetIndicesDynamic(true);
        IndexBufferData indices;
        FillIndexBufferData(indices);
        m_VBO->LoadIndexData(indices);
    }
    // The early returns above skip this, so changes that were not loaded stay marked for a later
    // call.
    m_VerticesDirty = false;
    m_IndicesDirty = false;
    m_ChannelsInVBO = a | b;
}

// Returns the mesh's buffer with at least the asked channels, where a mask of 0 means positions.
// The result can be null, for instance when there are no indices or the device creates no buffer.
VBO* Mesh::GetSharedVBO(uint32_t a)
{
    const uint32_t asked = a != 0 ? a : uint32_t(kVertexChannelVertexMask);
    const uint32_t b = m_ChannelsInVBO;
    const uint32_t c = b | asked;
    if (m_IsReadable || m_KeepVertices || m_VBO == nullptr)
    {
        // A dynamic buffer can report its vertex data missing; marking the vertices dirty makes
        // the upload below load them again.
        if (m_IsDynamic && m_VBO != nullptr && m_VBO->VertexBufferMissing())
            m_VerticesDirty = true;
        if (c != b || m_VerticesDirty || m_IndicesDirty)
            UploadToVBO(asked);
    }
    else if (c != b)
    {
        // The vertex bytes are gone: the device learns the wider layout only.
        VertexBufferData data;
        FillVertexBufferData(data, c);
        data.data = nullptr;
        m_VBO->LoadVertexData(data);
        m_ChannelsInVBO = c;
    }
    return m_VBO;
}

// Loads everything into a buffer the caller supplies. The dirty flags and m_ChannelsInVBO describe
// m_VBO alone and are left untouched. Without indices nothing is loaded and the result is false.
bool Mesh::CopyToVBO(uint32_t mask, VBO& vbo)
{
    if (m_IndexBuffer.empty())
        return false;
    VertexBufferData data;
    FillVertexBufferData(data, mask);
    vbo.LoadVertexData(data);
    IndexBufferData indices;
    FillIndexBufferData(indices);
    vbo.LoadIndexData(indices);
    return true;
}
