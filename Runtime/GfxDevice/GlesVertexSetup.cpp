/*
 * Holds a mesh's vertex and index data for the device's buffers and works out what GL must be told
 * to draw it. Loading copies the vertices, then calls a hook in which the device acts on the new
 * copy. For a draw, the channels that no stream holds are found, those without a GL type join
 * them, and the targets they would feed are dropped. Dynamic chunks go from BeginChunk to either
 * EndChunk or RefuseChunk, which settle the channels left to draw.
 */
#include "Runtime/GfxDevice/GlesVertexSetup.h"
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"

// Indexed by channel, like the type and slot tables: the third entry is the colour, four bytes;
// the others are floats.
const int kChunkComponentsGLES[kVertexChannelCount] = {3, 3, 4, 2, 2, 4};
const GLenum kChunkTypesGLES[kVertexChannelCount] = {GL_FLOAT, GL_FLOAT, GL_UNSIGNED_BYTE,
                                                     GL_FLOAT, GL_FLOAT, GL_FLOAT};

namespace
{
const int kMissingChannelSlots[kVertexChannelCount] = {1, 3, 2, 5, 6, 7};
const GLenum kTopologyModes[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLES,
                                  GL_LINES,     GL_LINE_STRIP,     GL_POINTS};
} // namespace

void GlesVBO::LoadVertexData(const VertexBufferData& data)
{
    // Read first because the copy may change it, and the hook needs the size before.
    const uint32_t previousUsedSize = m_UsedSize;
    // On failure the old streams and channels stay and the hook is not called.
    if (!CopyVertexData(data))
        return;
    std::memcpy(m_SourceStreams, data.streams, sizeof(m_SourceStreams));
    std::memcpy(m_DrawChannels, data.channels, sizeof(m_DrawChannels));
    VerticesLoaded(previousUsedSize);
}

void GlesVBO::LoadIndexData(const IndexBufferData& data)
{
    // Only the pointer is kept, so the mesh must load its indices again when that memory moves.
    m_Indices = data.indices;
    m_IndexCount = data.count;
    m_TopologyMask = data.topologyMask;
    IndicesLoaded();
}

ExpandedQuadIndices::ExpandedQuadIndices(const uint16_t* quadIndices, uint32_t indexCount)
{
    // ES has no quad mode, so 4 indices become 6, or 12 bytes. 10 indices make 2 quads, 24 bytes
    // and 12 indices; the last two are left out.
    const uint32_t quads = indexCount / 4;
    if (quads == 0)
        return;
    const uint32_t bytes = 12 * quads;
    m_Indices = static_cast<uint16_t*>(RAROD_MALLOC_ALIGNED(kMemDynamicGeometry, bytes, 16));
    ExpandQuadIndices(m_Indices, bytes, quadIndices, quads);
    m_Count = 6 * quads;
}

ExpandedQuadIndices::~ExpandedQuadIndices()
{
    if (m_Indices != nullptr)
        RAROD_FREE(kMemDynamicGeometry, m_Indices);
}

GLenum TopologyModeGLES(int topology)
{
    return topology >= 0 && topology < 6 ? kTopologyModes[topology] : GL_TRIANGLES;
}

uint32_t DropMissingChannelTargets(uint32_t targetMask, uint32_t missingChannels)
{
    // With targets 0xA (slots 1 and 3) and the normal channel missing, slot 3 is cleared and 0x2
    // remains.
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (missingChannels & (1u << c))
            targetMask &= ~(1u << kMissingChannelSlots[c]);
    return targetMask;
}

uint32_t MissingChannels(const ChannelBindings& bindings, const StreamInfo streams[kMaxVertexStreams])
{
    uint32_t available = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        available |= streams[s].channelMask;
    return bindings.sourceMask & ~available;
}

void DrawChannelFormatsGLES(const ChannelInfo channels[kVertexChannelCount], int components[kVertexChannelCount],
                            GLenum types[kVertexChannelCount], uint32_t& missingChannels)
{
    static const GLenum kFormatTypes[4] = {GL_FLOAT, GL_HALF_FLOAT_OES, GL_UNSIGNED_BYTE, GL_BYTE};
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& channel = channels[c];
        components[c] = channel.format == kChannelFormatColor ? 4 : channel.dimension;
        types[c] = channel.format <= kChannelFormatByte ? kFormatTypes[channel.format] : 0;
        // A channel of dimension 0 is absent and raises no error. The bit is added to the caller's
        // mask, which must already hold a value.
        if (channel.format > kChannelFormatByte && channel.dimension != 0)
        {
            ErrorString("Vertex channel has invalid type for GLES");
            missingChannels |= 1u << c; // no GL type to give it: its array stays off
        }
    }
}

void ChannelAddressesGLES(const BufferedVBO& vbo, bool inGlBuffer, uintptr_t pointers[kVertexChannelCount],
                          uint32_t strides[kVertexChannelCount])
{
    // With a buffer bound GL reads the pointer as an offset, so the caller's binding must match
    // this flag.
    if (inGlBuffer)
    {
        vbo.ChannelOffsets(pointers, strides);
        return;
    }
    const void* cpu[kVertexChannelCount];
    vbo.ChannelPointers(cpu, strides);
    for (int c = 0; c < kVertexChannelCount; ++c)
        pointers[c] = reinterpret_cast<uintptr_t>(cpu[c]);
}

VertexArrayUse BindCachedVertexArrayGLES(VertexArrayCacheGLES* cache, uint32_t sourceMask, bool usable)
{
    if (!usable || cache == nullptr)
    {
        GLES_CALL(BindVertexArrayOES, 0);
        return kVertexArrayNotUsed;
    }
    // The mask is the whole key, so the cache has to be emptied when anything else the object
    // records changes, such as the buffer or its layout.
    auto found = cache->find(sourceMask);
    if (found != cache->end())
    {
        GLES_CALL(BindVertexArrayOES, found->second);
        return kVertexArrayFound;
    }
    GLES_CALL(BindVertexArrayOES, 0);
    GLuint vao = 0;
    GLES_CALL(GenVertexArraysOES, 1, &vao);
    (*cache)[sourceMask] = vao;
    GLES_CALL(BindVertexArrayOES, vao);
    return kVertexArrayMade;
}

void AddDrawStatsGLES(int primitives, uint32_t vertices, uint64_t ticks)
{
    GfxFrameStats& stats = CurrentGfxDevice().GetFrameStats();
    stats.drawCalls += 1;
    stats.triangles += primitives;
    stats.primitives += primitives;
    stats.vertices += int32_t(vertices);
    stats.drawingTicks += int64_t(ticks);
}

void AddUploadStatsGLES(bool vertices, uint32_t bytes)
{
    GfxFrameStats& stats = CurrentGfxDevice().GetFrameStats();
    stats.furtherCounters[vertices ? kStatVertexBufferUploads : kStatIndexBufferUploads] += 1;
    stats.furtherCounters[vertices ? kStatVertexBufferUploadBytes : kStatIndexBufferUploadBytes] += int32_t(bytes);
}

void LayOutChunkChannelsGLES(uintptr_t start, int chunkMode, uint32_t vertexCount, uint32_t indexCount,
                             uint32_t& channelMask, uintptr_t channelStarts[kVertexChannelCount])
{
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        // Channels are interleaved within one vertex. If position takes 12 bytes and colour 4,
        // from 0 they start at 0 and 12; an absent channel just takes the running offset.
        channelStarts[c] = start;
        if (channelMask & (1u << c))
            start += DefaultChannelByteSize(c);
    }
    const bool needsIndices = chunkMode == kChunkIndexedTriangles || chunkMode == kChunkIndexedTriangleStrip;
    if (vertexCount == 0 || (needsIndices && indexCount == 0))
        channelMask = 0;
}

GlesDynamicVBO::~GlesDynamicVBO()
{
    RAROD_FREE(kMemDynamicGeometry, m_QuadIndices);
}

void GlesDynamicVBO::BeginChunk(uint32_t channelMask, int mode)
{
    m_ChunkTaken = true;
    m_ChunkMode = mode;
    m_ChannelMask = channelMask;
    m_Stride = ChunkStrideForMask(channelMask);
}

bool GlesDynamicVBO::RefuseChunk()
{
    // Clearing the mask below leaves no channels from the BeginChunk before.
    m_ChunkTaken = false;
    m_ChannelMask = 0;
    return false;
}

void GlesDynamicVBO::EndChunk(uintptr_t start, uint32_t vertexCount, uint32_t indexCount)
{
    m_ChunkTaken = false;
    m_VertexCount = vertexCount;
    m_IndexCount = indexCount;
    // Relies on the mode and mask BeginChunk set, and clears the mask for an empty chunk.
    LayOutChunkChannelsGLES(start, m_ChunkMode, vertexCount, indexCount, m_ChannelMask, m_ChannelStarts);
}

uint16_t* GlesDynamicVBO::QuadIndices()
{
    // The indices do not depend on the chunk, so they are filled once and kept until destruction.
    if (m_QuadIndices == nullptr)
    {
        m_QuadIndices = static_cast<uint16_t*>(
            RAROD_MALLOC_ALIGNED(kMemDynamicGeometry, kSharedQuadIndexCount * sizeof(uint16_t), 32));
        FillSharedQuadIndices(m_QuadIndices);
    }
    return m_QuadIndices;
}
