// Static and dynamic batches of the device base: one process-wide record of
// each kind, open from its Start... operation to its Draw... operation.
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Ticks.h"

namespace
{
// 0xC000 is 49152 indices. With the one slack index the buffer takes 49153 * 2 = 98306 bytes,
// allocated once and reused by later batches.
const uint32_t kStaticBatchIndexCapacity = 0xC000;
// Callers bound their appends without the first strip's odd-length repeat:
// the buffers keep room for that one index more.
const uint32_t kBoundSlack = 1;

// The index buffer outlives a batch, while StartStaticBatch resets the counts and the vertex
// range. The counts therefore stay readable after the draw, until the next start.
struct StaticBatch
{
    uint16_t* indices = nullptr;
    ChannelBindings bindings;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    int itemCount = 0;
    int topology = 0;
    // Starts at the largest value so that the first std::min takes the first range's vertex. Its
    // partner highestVertexEnd is one past the last vertex and starts at 0 for std::max.
    uint32_t lowestVertex = std::numeric_limits<uint32_t>::max();
    uint32_t highestVertexEnd = 0;
    uint64_t startTicks = 0;
    bool open = false;
} g_Static;

// vertexWrite and indexWrite are cursors into the memory TakeChunk hands out, and they are written
// through only while chunkTaken is true. Each successful append moves both on, in step with
// verticesWritten and indicesWritten.
struct DynamicBatch
{
    ChannelBindings bindings;
    uint32_t channelMask = 0;
    uint32_t maxVertices = 0;
    uint32_t maxIndices = 0;
    int topology = 0;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    uint32_t verticesWritten = 0;
    uint32_t indicesWritten = 0;
    int itemCount = 0;
    uint32_t stride = 0;
    uint64_t startTicks = 0;
    bool chunkTaken = false;
} g_Dynamic;

// The indices a range adds: joining indices, the range, the odd-strip repeat.
uint32_t IndicesNeeded(bool strip, bool join, uint32_t count)
{
    if (!strip)
        return count;
    // Must cover what AppendIndices writes: a joined strip of 5 needs 2 + 5 + 1 = 8. For an empty
    // joined strip it counts 2 although nothing is written, so the result is an upper bound there.
    return (join ? 2 : 0) + count + (count & 1);
}

// Appends `count` indices, each plus `offset` (modulo 65536), joining strips
// with degenerate triangles and repeating an odd strip's last index so the
// next strip keeps its winding.
uint16_t* AppendIndices(uint16_t* out, const uint16_t* in, uint32_t count, uint16_t offset, bool strip, bool join)
{
    // Leaves before in[0] is read, so an empty range adds no joining indices either.
    if (count == 0)
        return out;
    // Reading out[-1] relies on join being set only when indices were already written. Strips 0 1
    // 2 3 and 4 5 6 7 become 0 1 2 3 3 4 4 5 6 7, and the four triangles across the joint each
    // repeat an index and so cover no area.
    if (strip && join)
    {
        out[0] = out[-1];
        out[1] = uint16_t(in[0] + offset);
        out += 2;
    }
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint16_t(in[i] + offset);
    out += count;
    // Keeps the total even, so each strip starts at an even position, where the winding is
    // unchanged. The strip 0 1 2 is stored as 0 1 2 2, the joint takes two more places, and the
    // next strip begins at position 6.
    if (strip && (count & 1))
    {
        out[0] = out[-1];
        ++out;
    }
    return out;
}

// Called after the draw, so the ticks run from the Start... call through the appends and the draw
// itself. The index count includes the joining and repeated indices of strips.
void AddDrawStats(GfxDevice& device, int items, uint64_t startTicks, int topology, uint32_t indexCount,
                  uint32_t vertexCount)
{
    GfxFrameStats& stats = device.GetFrameStats();
    ++stats.batches;
    stats.batchedDrawCalls += items;
    stats.batchingTicks += int64_t(CurrentTicks() - startTicks);
    stats.batchedTriangles += PrimitiveCountForTopology(topology, int(indexCount));
    stats.batchedVertices += int32_t(vertexCount);
}

// --- the copy of one mesh's vertices into the chunk ---------------------------

float HalfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F;
    const uint32_t mantissa = h & 0x3FFu;
    uint32_t bits;
    // Zero and subnormal halves have no implicit leading one: the value is the mantissa times
    // 2^-24, so 0x0200 gives 512 * 2^-24 = 2^-15.
    if (exponent == 0)
    {
        const float value = std::ldexp(float(mantissa), -24);
        return sign ? -value : value;
    }
    // Exponent 31 marks infinity or NaN and maps to the float's all-ones exponent. Otherwise the
    // bias changes from 15 to 127, hence the 112: 0x3C00 has exponent 15, which becomes 127 and
    // gives 1.0.
    if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Up to four components of a channel of vertex `v`, as floats (missing
// components 0, w 1).
void ReadChannel(const VertexBufferData& data, int channel, uint32_t v, float out[4])
{
    // The defaults come first, so an absent channel, a short one or a format the switch does not
    // handle still yields defined values.
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    const ChannelInfo& info = data.channels[channel];
    if (info.dimension == 0)
        return;
    const StreamInfo& stream = data.streams[info.stream];
    // Streams may interleave channels: with stream offset 0, stride 32 and channel offset 12,
    // vertex 3 is read at byte 108.
    const uint8_t* p = data.data + stream.offset + size_t(v) * stream.stride + info.offset;
    const int n = std::min<int>(info.dimension, 4);
    for (int c = 0; c < n; ++c)
    {
        switch (info.format)
        {
        case kChannelFormatFloat: std::memcpy(&out[c], p + 4 * c, 4); break;
        case kChannelFormatFloat16:
        {
            uint16_t h;
            std::memcpy(&h, p + 2 * c, 2);
            out[c] = HalfToFloat(h);
            break;
        }
        // Maps 0 to 255 onto -1 to 1, so 0 gives -1 and 255 gives 1. Vertex colours do not pass
        // through here; they are copied as raw bytes.
        case kChannelFormatByte: out[c] = p[c] / 255.0f * 2.0f - 1.0f; break;
        default: break;
        }
    }
}

// Takes the cursor by reference and moves it past what it wrote, so the order of the calls is the
// vertex layout.
void PutFloats(uint8_t*& out, const float* values, int count)
{
    std::memcpy(out, values, size_t(count) * 4);
    out += count * 4;
}

// Position (3 floats, transformed), normal (3), colour (4 bytes), uv (2), uv2
// (2), tangent (3 transformed and the source w): the channels of the mask,
// in that order. Directions use the upper 3x3 divided by the length of the
// first column.
void TransformVerticesIntoBatch(const VertexBufferData& data, uint32_t firstVertex, uint32_t count,
                                const Matrix4x4f& m, uint32_t mask, uint8_t* out)
{
    const Vector4f c0 = m.GetColumn(0);
    const float length = std::sqrt(c0.x * c0.x + c0.y * c0.y + c0.z * c0.z);
    // Under a rotation with a uniform scale of 2, a unit normal comes out of the matrix with
    // length 2 and the factor 0.5 makes it unit again. A first column of almost no length keeps
    // the factor 1, which avoids dividing by zero.
    const float inverse = length > 1e-6f ? 1.0f / length : 1.0f;
    for (uint32_t v = firstVertex; v < firstVertex + count; ++v)
    {
        float in[4];
        if (mask & (1u << kVertexChannelVertex))
        {
            ReadChannel(data, kVertexChannelVertex, v, in);
            const Vector3f p = m.MultiplyPoint3(Vector3f(in[0], in[1], in[2]));
            const float f[3] = {p.x, p.y, p.z};
            PutFloats(out, f, 3);
        }
        if (mask & (1u << kVertexChannelNormal))
        {
            ReadChannel(data, kVertexChannelNormal, v, in);
            const Vector3f n = m.MultiplyVector3(Vector3f(in[0], in[1], in[2]));
            const float f[3] = {n.x * inverse, n.y * inverse, n.z * inverse};
            PutFloats(out, f, 3);
        }
        if (mask & (1u << kVertexChannelColor))
        {
            const ChannelInfo& info = data.channels[kVertexChannelColor];
            // A mesh without colours still has to fill the four bytes when the mask asks for them,
            // and gets opaque white.
            uint8_t rgba[4] = {255, 255, 255, 255};
            if (info.dimension != 0)
            {
                const StreamInfo& stream = data.streams[info.stream];
                std::memcpy(rgba, data.data + stream.offset + size_t(v) * stream.stride + info.offset, 4);
            }
            std::memcpy(out, rgba, 4);
            out += 4;
        }
        for (int uv : {int(kVertexChannelTexCoord0), int(kVertexChannelTexCoord1)})
        {
            if (mask & (1u << uv))
            {
                ReadChannel(data, uv, v, in);
                PutFloats(out, in, 2);
            }
        }
        if (mask & (1u << kVertexChannelTangent))
        {
            ReadChannel(data, kVertexChannelTangent, v, in);
            const Vector3f t = m.MultiplyVector3(Vector3f(in[0], in[1], in[2]));
            const float f[4] = {t.x * inverse, t.y * inverse, t.z * inverse, in[3]};
            PutFloats(out, f, 4);
        }
    }
}
} // namespace

uint32_t StaticBatchIndexCapacity()
{
    return kStaticBatchIndexCapacity;
}

uint32_t StaticBatchIndexCount()
{
    return g_Static.indexCount;
}

const uint16_t* StaticBatchIndices()
{
    return g_Static.indices;
}

uint32_t DynamicBatchIndexCount()
{
    return g_Dynamic.indicesWritten;
}

uint32_t DynamicBatchVertexCount()
{
    return g_Dynamic.verticesWritten;
}

void FreeStaticBatchBuffer()
{
    // Clearing the pointer after the free makes the next StartStaticBatch allocate a new buffer.
    if (g_Static.indices != nullptr)
        RAROD_FREE(kMemGfxDevice, g_Static.indices);
    g_Static.indices = nullptr;
    g_Static.open = false;
}

bool GfxDevice::StartStaticBatch(const ChannelBindings& bindings, int topology)
{
    if (g_Static.indices == nullptr)
        g_Static.indices = static_cast<uint16_t*>(
            RAROD_MALLOC_ALIGNED(kMemGfxDevice, (kStaticBatchIndexCapacity + kBoundSlack) * sizeof(uint16_t), 32));
    g_Static.startTicks = CurrentTicks();
    g_Static.bindings = bindings;
    g_Static.indexCount = 0;
    g_Static.vertexCount = 0;
    g_Static.itemCount = 0;
    g_Static.lowestVertex = std::numeric_limits<uint32_t>::max();
    g_Static.highestVertexEnd = 0;
    g_Static.topology = topology;
    g_Static.open = true;
    return true;
}

int GfxDevice::AppendStaticBatchRange(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndexByte,
                                      const uint16_t* indices, uint32_t indexCount)
{
    const bool strip = g_Static.topology == kPrimitiveTriangleStrip;
    const bool join = g_Static.indexCount > 0;
    const uint32_t needed = IndicesNeeded(strip, join, indexCount);
    // The check comes before any change, so a refused range leaves the batch as it was. With 49150
    // used, a joined strip of 3 needs 6 and would reach 49156, past 49153. The caller can tell a
    // refusal by the returned item count, which has not grown.
    if (g_Static.indexCount + needed > kStaticBatchIndexCapacity + kBoundSlack)
    {
        ErrorStringMsg("Static batch cannot hold %u more indices (%u of %u used)", needed, g_Static.indexCount,
                       kStaticBatchIndexCapacity);
        return g_Static.itemCount;
    }
    // The count is a sum over the ranges, while the bounds span them: vertices 100 to 149 and 20
    // to 49 give a count of 80, lowest 20 and end 150.
    g_Static.vertexCount += vertexCount;
    g_Static.lowestVertex = std::min(g_Static.lowestVertex, firstVertex);
    g_Static.highestVertexEnd = std::max(g_Static.highestVertexEnd, firstVertex + vertexCount);
    // The start is given in bytes, not indices: 12 means the seventh 16-bit index.
    const uint16_t* source = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(indices) + firstIndexByte);
    // The offset is 0 because all ranges index the same vertex buffer, whose vertices stay where
    // they are.
    uint16_t* end = AppendIndices(g_Static.indices + g_Static.indexCount, source, indexCount, 0, strip, join);
    g_Static.indexCount = uint32_t(end - g_Static.indices);
    return ++g_Static.itemCount;
}

void GfxDevice::DrawStaticBatch(VBO& vbo, const Matrix4x4f& matrix, int matrixKind)
{
    // One matrix serves the whole batch, so ranges that need different model matrices cannot share
    // it.
    SetModelMatrixWithKind(matrix, matrixKind);
    vbo.DrawWithIndices(g_Static.bindings, g_Static.indices, g_Static.indexCount, g_Static.topology,
                        g_Static.lowestVertex, g_Static.highestVertexEnd, g_Static.vertexCount);
    AddDrawStats(*this, g_Static.itemCount, g_Static.startTicks, g_Static.topology, g_Static.indexCount,
                 g_Static.vertexCount);
    g_Static.open = false;
}

bool GfxDevice::StartDynamicBatch(const ChannelBindings& bindings, uint32_t channelMask, uint32_t maxVertices,
                                  uint32_t maxIndices, int topology)
{
    g_Dynamic.startTicks = CurrentTicks();
    g_Dynamic.bindings = bindings;
    g_Dynamic.channelMask = channelMask;
    g_Dynamic.maxVertices = maxVertices;
    // The enlarged limit is used both for the chunk request and for the check in
    // AppendDynamicBatchMesh, so the two agree.
    g_Dynamic.maxIndices = maxIndices + kBoundSlack;
    g_Dynamic.topology = topology;
    g_Dynamic.verticesWritten = 0;
    g_Dynamic.indicesWritten = 0;
    g_Dynamic.itemCount = 0;
    g_Dynamic.stride = ChunkStrideForMask(channelMask);
    void* vertices = nullptr;
    void* indices = nullptr;
    const int mode = topology == kPrimitiveTriangleStrip ? kChunkIndexedTriangleStrip : kChunkIndexedTriangles;
    // If no chunk is had, the result is false, later appends return the count 0 and
    // DrawDynamicBatch does nothing.
    g_Dynamic.chunkTaken = SharedDynamicBuffer().TakeChunk(channelMask, maxVertices, g_Dynamic.maxIndices, mode,
                                                           &vertices, &indices);
    g_Dynamic.vertexWrite = static_cast<uint8_t*>(vertices);
    g_Dynamic.indexWrite = static_cast<uint16_t*>(indices);
    return g_Dynamic.chunkTaken;
}

int GfxDevice::AppendDynamicBatchMesh(const Matrix4x4f& world, const VertexBufferData& vertices, uint32_t firstVertex,
                                      uint32_t vertexCount, const uint16_t* indices, uint32_t firstIndexByte,
                                      uint32_t indexCount)
{
    if (!g_Dynamic.chunkTaken)
        return g_Dynamic.itemCount;
    const bool strip = g_Dynamic.topology == kPrimitiveTriangleStrip;
    const bool join = g_Dynamic.verticesWritten > 0 && g_Dynamic.indicesWritten > 0;
    const uint32_t needed = IndicesNeeded(strip, join, indexCount);
    // All limits are tested before anything is written, so a refused mesh leaves no partial data
    // in the chunk. The last test keeps the copy from reading past the end of the source mesh.
    if (g_Dynamic.indicesWritten + needed > g_Dynamic.maxIndices ||
        g_Dynamic.verticesWritten + vertexCount > g_Dynamic.maxVertices ||
        (vertexCount > 0 && firstVertex + vertexCount > vertices.vertexCount))
    {
        ErrorStringMsg("Dynamic batch cannot hold %u more vertices and %u more indices", vertexCount, needed);
        return g_Dynamic.itemCount;
    }
    // Must be taken before verticesWritten grows. The difference may be negative and then wraps:
    // with 10 vertices written and firstVertex 100 it is 65446, and index 105 becomes 65551 modulo
    // 65536 = 15, the sixth vertex of this mesh in the chunk.
    const uint16_t offset = uint16_t(g_Dynamic.verticesWritten - firstVertex);
    const uint16_t* source = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(indices) + firstIndexByte);
    uint16_t* end = AppendIndices(g_Dynamic.indexWrite, source, indexCount, offset, strip, join);
    g_Dynamic.indicesWritten += uint32_t(end - g_Dynamic.indexWrite);
    g_Dynamic.indexWrite = end;
    TransformVerticesIntoBatch(vertices, firstVertex, vertexCount, world, g_Dynamic.channelMask, g_Dynamic.vertexWrite);
    // TransformVerticesIntoBatch moves only its own copy of the pointer, so the cursor advances
    // here. The bytes it writes per vertex must equal the stride, or the next mesh would start at
    // the wrong place.
    g_Dynamic.vertexWrite += size_t(vertexCount) * g_Dynamic.stride;
    g_Dynamic.verticesWritten += vertexCount;
    return ++g_Dynamic.itemCount;
}

void GfxDevice::DrawDynamicBatch(int matrixKind)
{
    if (!g_Dynamic.chunkTaken)
        return;
    DynamicVBO& buffer = SharedDynamicBuffer();
    // Hands back the chunk with the counts really written, which may be below the maxima it was
    // taken with, before DrawChunk draws it.
    buffer.ReleaseChunk(g_Dynamic.verticesWritten, g_Dynamic.indicesWritten);
    // The appends already applied each mesh's world matrix to its vertices, so a model matrix
    // other than the identity would transform them twice.
    Matrix4x4f identity;
    identity.SetIdentity();
    SetModelMatrixWithKind(identity, matrixKind);
    buffer.DrawChunk(g_Dynamic.bindings);
    AddDrawStats(*this, g_Dynamic.itemCount, g_Dynamic.startTicks, g_Dynamic.topology, g_Dynamic.indicesWritten,
                 g_Dynamic.verticesWritten);
    // Until the next successful StartDynamicBatch, further appends and draws return early. The
    // written counts stay readable.
    g_Dynamic.chunkTaken = false;
}

// Counts one batch from the caller's own figures. Unlike AddDrawStats it leaves batchingTicks
// alone.
void GfxDevice::AddBatchStats(int triangles, int vertices, int draws)
{
    ++m_Stats.batches;
    m_Stats.batchedDrawCalls += draws;
    m_Stats.batchedTriangles += triangles;
    m_Stats.batchedVertices += vertices;
}
