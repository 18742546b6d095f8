/*
 * Holds the device-independent half of the vertex buffers. CopyVertexData packs the mesh's streams
 * into one CPU allocation and records their layout; the pointer, offset and mapping methods then
 * only read that layout. The free functions before it count primitives, give channel sizes and
 * turn quads into triangle indices.
 */
#include "Runtime/GfxDevice/VBO.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"

VBO::VBO()
{
}

VBO::~VBO()
{
    Unlink();
}

// A null next means the node is in no list. Both links are cleared on leaving, so a second call,
// for example from the destructor, does nothing. Neighbours are used without a null check, so a
// linked node needs both.
void VBOListNode::Unlink()
{
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

// Streams without channels are skipped, because a mode can be set on a stream that holds no data.
// The masks come from m_SourceStreams, which the derived class has to fill; CopyVertexData does
// not.
bool VBO::HasStreamWithMode(uint8_t mode) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (m_SourceStreams[s].channelMask != 0 && m_StreamMode[s] == mode)
            return true;
    return false;
}

// Incomplete primitives are dropped, and a quad counts as two triangles: 10 indices give (10 / 4)
// * 2 = 4. The strip cases subtract without clamping, so they expect at least 2 indices, or 1 for
// lines.
int PrimitiveCountForTopology(int topology, int n)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return n / 3;
    case kPrimitiveTriangleStrip: return n - 2;
    case kPrimitiveQuads: return (n / 4) * 2;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return n - 1;
    case kPrimitivePoints: return n;
    default: return 0;
    }
}

int PrimitiveCountForChunk(int mode, int vertexCount, int indexCount)
{
    switch (mode)
    {
    case kChunkIndexedTriangles: return indexCount / 3;
    case kChunkTriangleStrip: return vertexCount - 2;
    // Two triangles for every four vertices, so 8 vertices give 4.
    case kChunkQuads: return vertexCount / 2;
    case kChunkIndexedTriangleStrip: return indexCount - 2;
    default: return 0;
    }
}

int DefaultChannelByteSize(int channel)
{
    static const int kSizes[kVertexChannelCount] = {12, 12, 4, 8, 8, 16};
    return channel >= 0 && channel < kVertexChannelCount ? kSizes[channel] : 0;
}

int VertexFormatComponentSize(int format)
{
    static const int kSizes[4] = {4, 2, 4, 1};
    return format >= 0 && format < 4 ? kSizes[format] : 0;
}

// Adds up the default sizes of the channels in the mask, so chunk vertices are tightly packed.
// Position and colour give 12 + 4 = 16.
uint32_t ChunkStrideForMask(uint32_t channelMask)
{
    uint32_t stride = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (channelMask & (1u << c))
            stride += DefaultChannelByteSize(c);
    return stride;
}

// Splits each quad 0, 1, 2, 3 into the triangles 0, 1, 2 and 0, 2, 3. Returns the number of quads
// written, which may be less than asked. The buffers must not overlap, since six indices are
// written for every four read.
uint32_t ExpandQuadIndices(uint16_t* out, uint32_t capacityBytes, const uint16_t* quads, uint32_t quadCount)
{
    // Six 16-bit indices take 12 bytes; a remainder too small for a whole quad stays unused.
    const uint32_t count = std::min(capacityBytes / 12, quadCount);
    for (uint32_t q = 0; q < count; ++q, quads += 4, out += 6)
    {
        out[0] = quads[0];
        out[1] = quads[1];
        out[2] = quads[2];
        out[3] = quads[0];
        out[4] = quads[2];
        out[5] = quads[3];
    }
    return count;
}

void FillSharedQuadIndices(uint16_t* out)
{
    FillQuadIndices(out, kSharedQuadCount);
}

// Keeps the winding of ExpandQuadIndices, but each triangle ends with the quad's first vertex: 1,
// 2, 0 and 2, 3, 0. Indices are 16 bits wide, so at most 16384 quads can be numbered before they
// wrap.
void FillQuadIndices(uint16_t* out, uint32_t quadCount)
{
    for (uint32_t q = 0; q < quadCount; ++q, out += 6)
    {
        const uint16_t a = uint16_t(q * 4);
        out[0] = uint16_t(a + 1);
        out[1] = uint16_t(a + 2);
        out[2] = a;
        out[3] = uint16_t(a + 2);
        out[4] = uint16_t(a + 3);
        out[5] = a;
    }
}

// ---------------------------------------------------------------------------
// BufferedVBO

BufferedVBO::~BufferedVBO()
{
    // Names the class explicitly: by now the derived part is gone, and only this class's version
    // can apply.
    BufferedVBO::FreeCpuVertexCopy();
}

void BufferedVBO::FreeCpuVertexCopy()
{
    if (m_CpuCopy != nullptr)
        RAROD_FREE(kMemVertexData, m_CpuCopy);
    m_CpuCopy = nullptr;
    // CopyVertexData never needs fewer than 16 bytes, so a size of 0 always differs and forces a
    // new allocation. The layout and vertex count are kept.
    m_AllocatedSize = 0;
}

bool BufferedVBO::CopyVertexData(const VertexBufferData& data)
{
    // Returns before anything is changed, so the earlier copy and its layout stay valid together.
    if (data.data == nullptr)
        return false;
    std::memcpy(m_Channels, data.channels, sizeof(m_Channels));
    uint32_t offset = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        if (data.streams[s].channelMask == 0)
        {
            m_PackedStreams[s] = StreamInfo();
            continue;
        }
        m_PackedStreams[s] = data.streams[s];
        m_PackedStreams[s].offset = offset;
        // Rounds the end of each stream up to 16. With 7 vertices, a 12-byte stream ends at 84 and
        // the next starts at 96; at 24 bytes each that one ends at 264, giving 272.
        offset = (offset + data.StreamByteSize(s) + 15) & ~15u;
    }
    // An allocation of the same size is reused, so pointers into it stay valid across such a
    // reload. Any other size, even a smaller one, frees it and makes a new one.
    if (offset + 16 != m_AllocatedSize)
    {
        FreeCpuVertexCopy();
        m_CpuCopy = static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(kMemVertexData, offset + 16, 32));
        m_AllocatedSize = offset + 16;
    }
    m_UsedSize = offset;
    m_VertexCount = data.vertexCount;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        if (m_PackedStreams[s].channelMask == 0)
            continue;
        // A stream that reaches past the mesh's bytes copies what there is.
        const uint64_t begin = data.streams[s].offset;
        uint64_t size = data.StreamByteSize(s);
        // A dataSize of 0 means the size is not given, and the full stream is copied. Otherwise
        // begin is compared first, so the subtraction cannot wrap: begin 84, size 168 and 200
        // bytes of data copy 116.
        if (data.dataSize != 0)
            size = begin >= data.dataSize ? 0 : std::min<uint64_t>(size, data.dataSize - begin);
        std::memcpy(m_CpuCopy + m_PackedStreams[s].offset, data.data + begin, size_t(size));
    }
    return true;
}

void BufferedVBO::ChannelPointers(const void* pointers[kVertexChannelCount],
                                  uint32_t strides[kVertexChannelCount]) const
{
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& channel = m_Channels[c];
        if (channel.dimension == 0 || m_CpuCopy == nullptr)
        {
            pointers[c] = nullptr;
            strides[c] = 0;
            continue;
        }
        const StreamInfo& stream = m_PackedStreams[channel.stream];
        // Points into the CPU copy and so lasts only until that is freed or reallocated.
        pointers[c] = m_CpuCopy + stream.offset + channel.offset;
        strides[c] = stream.stride;
    }
}

void BufferedVBO::ChannelOffsets(uintptr_t offsets[kVertexChannelCount], uint32_t strides[kVertexChannelCount]) const
{
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& channel = m_Channels[c];
        // Unlike ChannelPointers, this needs no CPU copy and does not test the dimension, so
        // absent channels get values too and callers must check for them. The mask keeps the
        // stream index inside the array.
        const StreamInfo& stream = m_PackedStreams[channel.stream & (kMaxVertexStreams - 1)];
        offsets[c] = stream.offset + channel.offset;
        strides[c] = stream.stride;
    }
}

bool BufferedVBO::MapVertexStream(VertexStreamMapping& out, int stream)
{
    // Needs a nonzero stream mode and an existing copy; on failure neither the output nor the
    // mapped flag is touched. The caller must pass a valid stream index.
    if (m_StreamMode[stream] == 0 || m_CpuCopy == nullptr)
        return false;
    const StreamInfo& packed = m_PackedStreams[stream];
    out.data = m_CpuCopy + packed.offset;
    out.channelMask = packed.channelMask;
    out.stride = packed.stride;
    out.vertexCount = m_VertexCount;
    m_StreamMapped[stream] = true;
    return true;
}

void BufferedVBO::UnmapVertexStream(int stream)
{
    // Writes made through the mapping went straight into the CPU copy, so nothing is left to copy
    // back here.
    m_StreamMapped[stream] = false;
}
