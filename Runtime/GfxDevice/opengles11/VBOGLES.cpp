/*
 * Draws ES 1.1 geometry from client arrays, either out of a mesh's GL buffer or straight from CPU
 * memory. Both buffer classes turn their channels into pointers, strides and formats, pass them to
 * SetupClientArraysGLES, flush the device state and then issue the draw. They share one
 * enabled-array mask, which describes the default vertex array object; a mesh draw that binds an
 * object of its own puts the mask back afterwards. A mesh drops its cached vertex array objects
 * when its vertices are reloaded or its buffer is replaced.
 */
#include "Runtime/GfxDevice/opengles11/VBOGLES.h"
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Ticks.h"

namespace
{
// One bit per target slot (1 << slot). It has to match GL: a stale set bit makes the next set-up
// skip an enable it needs, and a stale clear bit leaves an array switched on with an old pointer.
uint32_t g_EnabledArrays = 0;

const uint32_t kInitialVertexBytes = 32768;
// Both sizes are in bytes, so the index block starts with room for 4048 16-bit indices.
const uint32_t kInitialIndexBytes = 8096;

bool VertexArraysAvailable()
{
    // The entry points are tested as well as the capability, because calling a null one would
    // crash. Without them a draw sets up its arrays each time.
    return GetGfxDeviceCaps().gles1HasVertexArrayObject && Gles().BindVertexArrayOES != nullptr &&
           Gles().GenVertexArraysOES != nullptr;
}

int UnitCount()
{
    return std::clamp(GetGfxDeviceCaps().maxTexImageUnits, 1, int(kTextureUnitCountGLES));
}

// The client array of a target slot: 1 vertex, 2 colour, 3 normal, 5..12
// the texture coordinates of units 0..7.
GLenum ArrayOfSlot(int slot)
{
    switch (slot)
    {
    case 1: return GL_VERTEX_ARRAY;
    case 2: return GL_COLOR_ARRAY;
    case 3: return GL_NORMAL_ARRAY;
    default: return GL_TEXTURE_COORD_ARRAY;
    }
}

void PointArray(int slot, int channel, const uintptr_t* pointers, const uint32_t* strides, const int* components,
                const GLenum* types)
{
    // The value is a byte offset while a GL buffer is bound and a real address while none is, so
    // the right buffer must be bound before this runs.
    const void* pointer = reinterpret_cast<const void*>(pointers[channel]);
    const GLsizei stride = GLsizei(strides[channel]);
    switch (slot)
    {
    case 1: GLES_CALL(VertexPointer, components[channel], types[channel], stride, pointer); break;
    case 2: GLES_CALL(ColorPointer, components[channel], types[channel], stride, pointer); break;
    case 3: GLES_CALL(NormalPointer, types[channel], stride, pointer); break;
    default: GLES_CALL(TexCoordPointer, components[channel], types[channel], stride, pointer); break;
    }
}

void UploadStats(uint32_t bytes)
{
    AddUploadStatsGLES(true, bytes);
}
} // namespace

uint32_t EnabledClientArrayMaskGLES()
{
    return g_EnabledArrays;
}

void ResetClientArraysGLES()
{
    // The default object is bound first, because the disables below act on whichever vertex array
    // object is current.
    if (VertexArraysAvailable())
        GLES_CALL(BindVertexArrayOES, 0);
    GLES_CALL(DisableClientState, GL_VERTEX_ARRAY);
    GLES_CALL(DisableClientState, GL_COLOR_ARRAY);
    GLES_CALL(DisableClientState, GL_NORMAL_ARRAY);
    const int units = UnitCount();
    for (int i = 0; i < units; ++i)
    {
        GLES_CALL(ClientActiveTexture, GLenum(GL_TEXTURE0 + i));
        GLES_CALL(DisableClientState, GL_TEXTURE_COORD_ARRAY);
    }
    GLES_CALL(ClientActiveTexture, GL_TEXTURE0);
    g_EnabledArrays = 0;
}

void SetupClientArraysGLES(const ChannelBindings& bindings, const uintptr_t pointers[kVertexChannelCount],
                           const uint32_t strides[kVertexChannelCount], const int components[kVertexChannelCount],
                           const GLenum types[kVertexChannelCount], uint32_t missingChannels)
{
    const uint32_t targets = DropMissingChannelTargets(bindings.targetMask, missingChannels);
    // With vertex and normal enabled (binary 1010) and vertex and colour wanted (0110), colour is
    // enabled (0100) and normal is disabled (1000), while vertex just gets a new pointer.
    const uint32_t toEnable = targets & ~g_EnabledArrays;
    const uint32_t toDisable = g_EnabledArrays & ~targets;
    const int units = UnitCount();
    // Texture slots start at 5, so eight units end at slot 12; one or two units both end at slot
    // 6. The same bound trims the stored mask further down: (2u << 6) - 1 is 127, which keeps bits
    // 0 to 6.
    const int lastSlot = units > 2 ? 4 + units : 6;
    for (int slot = 1; slot <= lastSlot; ++slot)
    {
        if (slot == 4)
            continue;
        const uint32_t bit = 1u << slot;
        const bool texture = slot >= 5;
        if (targets & bit)
        {
            if (texture)
                GLES_CALL(ClientActiveTexture, GLenum(GL_TEXTURE0 + slot - 5));
            if (toEnable & bit)
                GLES_CALL(EnableClientState, ArrayOfSlot(slot));
            // The pointer is sent even when the array was already on, since the last draw may have
            // used another address, stride or format.
            PointArray(slot, bindings.channels[slot], pointers, strides, components, types);
        }
        else if (toDisable & bit)
        {
            if (texture)
                GLES_CALL(ClientActiveTexture, GLenum(GL_TEXTURE0 + slot - 5));
            GLES_CALL(DisableClientState, ArrayOfSlot(slot));
        }
    }
    // Slots past the unit count were never enabled here; keep them out of the mask.
    g_EnabledArrays = targets & ((2u << lastSlot) - 1u);

    // Generated texture coordinates: positions or normals through the units'
    // coordinate arrays; the texture matrices do the rest.
    FeedTexGenChannelsGLES(CurrentGfxDevice(), bindings, units, [&](int unit, int channel) {
        // This comes after the ordinary slots, so it replaces a coordinate pointer set above for
        // the same unit. Three components suit positions and normals alike.
        GLES_CALL(ClientActiveTexture, GLenum(GL_TEXTURE0 + unit));
        GLES_CALL(EnableClientState, GL_TEXTURE_COORD_ARRAY);
        GLES_CALL(TexCoordPointer, 3, types[channel], GLsizei(strides[channel]),
                  reinterpret_cast<const void*>(pointers[channel]));
        // Recorded so that the next set-up can switch this array off again when it is not among
        // its targets.
        g_EnabledArrays |= 1u << (5 + unit);
    });
}

// ---------------------------------------------------------------------------
// GLESVBO

GLESVBO::~GLESVBO()
{
    // Inside the destructor this virtual call reaches GLESVBO's own version, not an override.
    DeleteGlBuffers();
}

bool GLESVBO::WantsGlBuffer() const
{
    return !HasStreamWithMode(2) || GetGfxDeviceCaps().gles1IsAdreno;
}

void GLESVBO::ClearVAOCache()
{
    if (!m_VAOs.empty() && VertexArraysAvailable())
    {
        // The default object is made current before the cached ones are deleted.
        GLES_CALL(BindVertexArrayOES, 0);
        for (const auto& entry : m_VAOs)
            GLES_CALL(DeleteVertexArraysOES, 1, &entry.second);
    }
    m_VAOs.clear();
}

void GLESVBO::Upload()
{
    GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, m_VertexBuffer);
    // Sends the whole used part of the CPU copy and replaces the old storage. The buffer keeps its
    // name, so vertex array objects that refer to it stay usable.
    GLES_CALL(BufferData, GL_ARRAY_BUFFER, GLsizeiptr(m_UsedSize), m_CpuCopy, GL_STATIC_DRAW);
    UploadStats(m_UsedSize);
    GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, 0);
}

void GLESVBO::VerticesLoaded(uint32_t)
{
    // A reload can change the streams' mode, so the buffer is created or deleted to match before
    // the upload.
    const bool wanted = WantsGlBuffer();
    if (m_VertexBuffer != 0 && !wanted)
    {
        GLES_CALL(DeleteBuffers, 1, &m_VertexBuffer);
        m_VertexBuffer = 0;
    }
    else if (m_VertexBuffer == 0 && wanted)
        GLES_CALL(GenBuffers, 1, &m_VertexBuffer);
    if (m_VertexBuffer != 0)
        Upload();
    // Cached objects hold the offsets and formats of the old layout, and perhaps the name of a
    // deleted buffer, so they must not outlive a reload.
    ClearVAOCache();
}

void GLESVBO::UnmapVertexStream(int stream)
{
    // Whichever stream was mapped, the whole copy is sent again. The cached vertex array objects
    // are kept.
    m_StreamMapped[stream] = false;
    if (m_VertexBuffer != 0)
        Upload();
    GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, 0);
}

bool GLESVBO::VertexBufferMissing() const
{
    return m_VertexBuffer == 0 && !HasStreamWithMode(2);
}

void GLESVBO::DropGpuBuffers()
{
    // In both paths the cached objects are forgotten without GL deletes, since their names
    // belonged to the lost context.
    if (!WantsGlBuffer())
    {
        m_VAOs.clear();
        return;
    }
    // The context that owned the old name is gone: forget it, do not delete.
    m_VertexBuffer = 0;
    GLES_CALL(GenBuffers, 1, &m_VertexBuffer);
    Upload();
    m_VAOs.clear();
}

void GLESVBO::DeleteGlBuffers()
{
    if (m_VertexBuffer != 0)
    {
        GLES_CALL(DeleteBuffers, 1, &m_VertexBuffer);
        m_VertexBuffer = 0;
    }
    ClearVAOCache();
}

void GLESVBO::DrawSubMeshRange(const ChannelBindings& bindings, uint32_t firstIndexByte, uint32_t indexCount,
                               int topology, uint32_t, uint32_t vertexCount)
{
    if (m_Indices == nullptr)
        return;
    // The offset counts bytes, not indices: 12 skips six 16-bit indices, hence the addition on a
    // byte pointer.
    const uint16_t* indices =
        reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(m_Indices) + firstIndexByte);
    if (topology == kPrimitiveQuads)
    {
        // ES has no quad primitive, so quads are rewritten as triangles. The expanded list must
        // live until the draw returns, because GL reads the indices from client memory.
        const ExpandedQuadIndices expanded(indices, indexCount);
        if (expanded.Count() != 0)
            DrawBuffers(bindings, expanded.Indices(), expanded.Count(), kPrimitiveQuads, vertexCount, &m_VAOs);
        return;
    }
    DrawBuffers(bindings, indices, indexCount, topology, vertexCount, &m_VAOs);
}

void GLESVBO::DrawWithIndices(const ChannelBindings& bindings, const uint16_t* indices, uint32_t indexCount,
                              int topology, uint32_t, uint32_t, uint32_t vertexCount)
{
    DrawBuffers(bindings, indices, indexCount, topology, vertexCount, &m_VAOs);
}

void GLESVBO::DrawBuffers(const ChannelBindings& bindings, const void* indices, uint32_t indexCount, int topology,
                          uint32_t vertexCount, VAOCache* cache)
{
    uint32_t missing = MissingChannels(bindings, m_SourceStreams);
    const uint32_t remembered = g_EnabledArrays;
    GfxDevice& device = CurrentGfxDevice();

    bool vaoBound = false;
    bool setUp = true;
    if (VertexArraysAvailable())
    {
        // Generated coordinates and non-default bindings change the arrays in ways that the source
        // mask, the key given to the cache, does not tell apart, so such draws do not use a cached
        // object.
        const bool usable = m_VertexBuffer != 0 && !device.AnyUnitUsesPositionTexGen() &&
                            !device.AnyUnitUsesNormalTexGen() && bindings.isDefault;
        const VertexArrayUse use = BindCachedVertexArrayGLES(cache, bindings.sourceMask, usable);
        setUp = use != kVertexArrayFound;
        // A new object starts with its arrays disabled, so the set-up recorded into it must start
        // from an empty mask.
        if (use == kVertexArrayMade)
            g_EnabledArrays = 0;
        vaoBound = use != kVertexArrayNotUsed;
    }
    if (setUp)
    {
        // Binds 0 for a mesh without a buffer, which makes GL take the pointers as client
        // addresses.
        GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, m_VertexBuffer);
        uintptr_t pointers[kVertexChannelCount];
        uint32_t strides[kVertexChannelCount];
        ChannelAddressesGLES(*this, m_VertexBuffer != 0, pointers, strides);
        int components[kVertexChannelCount];
        GLenum types[kVertexChannelCount];
        DrawChannelFormatsGLES(m_DrawChannels, components, types, missing);
        SetupClientArraysGLES(bindings, pointers, strides, components, types, missing);
    }

    // Flushed before the clock starts, so the measured ticks cover the draw call and not the state
    // changes.
    device.FlushStateForDraw(0);
    const uint64_t start = CurrentTicks();
    GLES_CALL(DrawElements, TopologyModeGLES(topology), GLsizei(indexCount), GL_UNSIGNED_SHORT, indices);
    // Quads arrive expanded to triangles: count those.
    const int primitives = topology == kPrimitiveQuads ? int(indexCount) / 3
                                                       : PrimitiveCountForTopology(topology, int(indexCount));
    AddDrawStatsGLES(primitives, vertexCount, CurrentTicks() - start);

    if (vaoBound)
    {
        // With the default object current again, the remembered mask is the one that matches GL.
        GLES_CALL(BindVertexArrayOES, 0);
        g_EnabledArrays = remembered;
    }
}

// ---------------------------------------------------------------------------
// DynamicGLESVBO

uint32_t ChunkVertexBytesGLES(uint32_t stride, uint32_t maxVertices)
{
    // Stride 12 with 3 vertices gives 36, raised to 40; with 0 vertices it gives 96. Adding 4 is
    // enough as long as the stride is a multiple of 4.
    uint32_t bytes = stride * (maxVertices != 0 ? maxVertices : 8);
    if (bytes % 8 != 0)
        bytes += 4;
    return bytes;
}

DynamicGLESVBO::DynamicGLESVBO()
{
    m_Vertices = static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(kMemDynamicGeometry, kInitialVertexBytes, 32));
    // A failed allocation records capacity 0, so the next chunk that needs bytes tries to grow the
    // block instead of handing out null.
    m_VertexCapacity = m_Vertices != nullptr ? kInitialVertexBytes : 0;
    m_Indices = static_cast<uint16_t*>(RAROD_MALLOC_ALIGNED(kMemDynamicGeometry, kInitialIndexBytes, 4));
    m_IndexCapacity = m_Indices != nullptr ? kInitialIndexBytes : 0;
}

DynamicGLESVBO::~DynamicGLESVBO()
{
    RAROD_FREE(kMemDynamicGeometry, m_Vertices);
    RAROD_FREE(kMemDynamicGeometry, m_Indices);
}

bool DynamicGLESVBO::TakeChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int mode,
                               void** outVertices, void** outIndices)
{
    BeginChunk(channelMask, mode);
    const uint32_t vertexBytes = ChunkVertexBytesGLES(m_Stride, maxVertices);
    // The block grows to the exact need and is reused by later chunks, so a pointer handed out
    // earlier can go stale. Member and capacity change after a successful growth, which keeps them
    // in step.
    if (vertexBytes > m_VertexCapacity)
    {
        void* grown = RAROD_REALLOC_ALIGNED(kMemDynamicGeometry, m_Vertices, vertexBytes, 32);
        if (grown == nullptr)
            return RefuseChunk();
        m_Vertices = static_cast<uint8_t*>(grown);
        m_VertexCapacity = vertexBytes;
    }
    *outVertices = m_Vertices;
    // For the modes without indices, outIndices is left untouched.
    if ((mode == kChunkIndexedTriangles || mode == kChunkIndexedTriangleStrip) && maxIndices > 0)
    {
        const uint32_t indexBytes = 2 * maxIndices;
        if (indexBytes > m_IndexCapacity)
        {
            void* grown = RAROD_REALLOC_ALIGNED(kMemDynamicGeometry, m_Indices, indexBytes, 4);
            if (grown == nullptr)
                return RefuseChunk();
            m_Indices = static_cast<uint16_t*>(grown);
            m_IndexCapacity = indexBytes;
        }
        if (outIndices != nullptr)
            *outIndices = m_Indices;
    }
    return true;
}

void DynamicGLESVBO::ReleaseChunk(uint32_t vertexCount, uint32_t indexCount)
{
    EndChunk(reinterpret_cast<uintptr_t>(m_Vertices), vertexCount, indexCount);
}

void DynamicGLESVBO::DrawChunk(const ChannelBindings& bindings)
{
    if (m_ChannelMask == 0)
        return;
    // The chunk lies in client memory; with a buffer still bound, its addresses would be taken as
    // offsets into that buffer.
    GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, 0);
    uint32_t strides[kVertexChannelCount];
    // The channels are interleaved in one vertex, so they share a stride.
    std::fill(strides, strides + kVertexChannelCount, m_Stride);
    SetupClientArraysGLES(bindings, m_ChannelStarts, strides, kChunkComponentsGLES, kChunkTypesGLES,
                          bindings.sourceMask & ~m_ChannelMask);
    GfxDevice& device = CurrentGfxDevice();
    device.FlushStateForDraw(0);
    const uint64_t start = CurrentTicks();
    switch (m_ChunkMode)
    {
    case kChunkIndexedTriangles:
        GLES_CALL(DrawElements, GL_TRIANGLES, GLsizei(m_IndexCount), GL_UNSIGNED_SHORT, m_Indices);
        break;
    case kChunkTriangleStrip:
        GLES_CALL(DrawArrays, GL_TRIANGLE_STRIP, 0, GLsizei(m_VertexCount));
        break;
    case kChunkQuads:
        // Four vertices make six indices: 10 vertices give 2 quads and 12 indices, and the 2 left
        // over are not drawn.
        GLES_CALL(DrawElements, GL_TRIANGLES, GLsizei(m_VertexCount / 4 * 6), GL_UNSIGNED_SHORT, QuadIndices());
        break;
    case kChunkIndexedTriangleStrip:
        GLES_CALL(DrawElements, GL_TRIANGLE_STRIP, GLsizei(m_IndexCount), GL_UNSIGNED_SHORT, m_Indices);
        break;
    default: break;
    }
    AddDrawStatsGLES(PrimitiveCountForChunk(m_ChunkMode, int(m_VertexCount), int(m_IndexCount)), m_VertexCount,
                     CurrentTicks() - start);
}
