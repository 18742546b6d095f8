/*
 * Draws meshes and short-lived geometry chunks from GL buffers or, where the device caps ask for
 * it, straight from client memory. A mesh uploads its CPU copy into one buffer when static and
 * three when dynamic, then draws through DrawBuffers, which may reuse a cached vertex array
 * object. Chunks go through TakeChunk, ReleaseChunk and DrawChunk in that order, writing into
 * scratch memory or into rings of stream buffers. Both paths share g_EnabledAttributes, a record
 * of which attribute arrays GL has enabled, so code that changes those arrays must keep it in
 * step. After a lost context, DropGpuBuffers forgets the old names and rebuilds what it can.
 */
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles20/GlesProgramState.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Ticks.h"

namespace
{
// One bit per target slot, not per attribute location: location 0 is bit 1 and location 3 is bit
// 5. It describes the vertex array object bound at the time, so DrawBuffers swaps it when it binds
// another.
uint32_t g_EnabledAttributes = 0;

// The limit is inclusive: 1024 bytes stay in client memory, 1025 go to a GL buffer.
const uint32_t kClientArrayLimit = 1024; // bytes that stay in client memory
const uint32_t kQuadIndexBytes = kSharedQuadIndexCount * 2;
const uint32_t kScratchSize = 8096;

// Buffer names are tracked with the two top bits set, apart from heap blocks.
void* GfxMemoryKey(GLuint name)
{
    // For example, name 5 is tracked under 0xC0000005.
    return reinterpret_cast<void*>(uintptr_t(name | 0xC0000000u));
}

void TrackBuffer(GLuint name, uint32_t bytes, void* owner)
{
    // Dropping the earlier record first means a buffer given new storage is counted once, at its
    // latest size.
    UntrackGfxMemory(GfxMemoryKey(name));
    TrackGfxMemory(GfxMemoryKey(name), bytes, owner, __FILE_NAME__, __LINE__);
}

void UntrackBuffer(GLuint name)
{
    if (name != 0)
        UntrackGfxMemory(GfxMemoryKey(name));
}

// The entry points are checked as well as the cap, since calling through a null pointer would
// crash.
bool MappingAvailable()
{
    return GetGfxDeviceCaps().gles20HasMapBuffer && Gles().MapBufferOES != nullptr &&
           Gles().UnmapBufferOES != nullptr;
}

bool VertexArraysAvailable()
{
    return GetGfxDeviceCaps().gles20HasVertexArrayObject && Gles().BindVertexArrayOES != nullptr &&
           Gles().GenVertexArraysOES != nullptr;
}

int TextureUnitCount()
{
    // Eight is the number of texture coordinate slots, 5 to 12, that
    // AttributeLocationForTargetSlot maps.
    return std::clamp(GetGfxDeviceCaps().maxTexImageUnits, 0, 8);
}

uint32_t RoundUp(uint32_t value, uint32_t multiple)
{
    // 2400 rounded to 1024 gives 3072; an exact multiple stays as it is and 0 stays 0. The
    // multiple must not be 0.
    return (value + multiple - 1) / multiple * multiple;
}

// True only if slot 2 is a target, reads the colour channel and the mesh has that channel. A
// colour slot fed from some other channel does not count.
bool ColorFedByColorChannel(const ChannelBindings& bindings, uint32_t missing)
{
    return (bindings.targetMask & (1u << 2)) != 0 && bindings.channels[2] == kVertexChannelColor &&
           (missing & (1u << kVertexChannelColor)) == 0;
}

void PointAttribute(int location, int channel, const uintptr_t* pointers, const uint32_t* strides,
                    const int* components, const GLenum* types, bool normalized)
{
    // The pointer is a byte offset while a buffer is bound to GL_ARRAY_BUFFER and a client address
    // while none is. GL captures that binding in this call, so the right buffer must be bound
    // beforehand.
    GLES_CALL(VertexAttribPointer, GLuint(location), components[channel], types[channel],
              GLboolean(normalized ? GL_TRUE : GL_FALSE), GLsizei(strides[channel]),
              reinterpret_cast<const void*>(pointers[channel]));
}
} // namespace

// Slots 1 to 3 become locations 0 to 2 and slots 5 to 12 become 3 to 10, so texture unit n sits at
// location 3 + n. Slots 0 and 4 have no attribute and give -1.
int AttributeLocationForTargetSlot(int slot)
{
    if (slot >= 1 && slot <= 3)
        return slot - 1;
    if (slot >= 5 && slot <= 12)
        return slot - 2;
    return -1;
}

uint32_t EnabledAttributeMaskGLES20()
{
    return g_EnabledAttributes;
}

void SetupVertexAttributesGLES20(const ChannelBindings& bindings, const uintptr_t pointers[kVertexChannelCount],
                                 const uint32_t strides[kVertexChannelCount],
                                 const int components[kVertexChannelCount], const GLenum types[kVertexChannelCount],
                                 uint32_t missingChannels)
{
    // Targets whose source channel is missing are left out, so their arrays end up disabled
    // instead of reading from an address that means nothing.
    const uint32_t targets = DropMissingChannelTargets(bindings.targetMask, missingChannels);
    // Only the differences from the recorded state are sent. With slots 1 and 2 enabled and slots
    // 1 and 5 wanted, slot 5 is enabled, slot 2 disabled and slot 1 left on.
    const uint32_t toEnable = targets & ~g_EnabledAttributes;
    const uint32_t toDisable = g_EnabledAttributes & ~targets;
    for (int slot = 1; slot <= 12; ++slot)
    {
        const int location = AttributeLocationForTargetSlot(slot);
        if (location < 0)
            continue;
        const uint32_t bit = 1u << slot;
        if (targets & bit)
        {
            if (toEnable & bit)
                GLES_CALL(EnableVertexAttribArray, GLuint(location));
            const int channel = bindings.channels[slot];
            // Slot 2 is normalized whatever its type, slot 1 never is, and the other slots only
            // when they hold signed bytes, which GL then maps to the range -1 to 1.
            const bool normalized = slot == 2 || (slot != 1 && types[channel] == GL_BYTE);
            // Pointers are set even for arrays that were enabled already, because the buffer,
            // offset or stride may differ from the last draw.
            PointAttribute(location, channel, pointers, strides, components, types, normalized);
        }
        else if (toDisable & bit)
            GLES_CALL(DisableVertexAttribArray, GLuint(location));
    }
    // Must come before the generated coordinates below, which add their own bits to this mask.
    g_EnabledAttributes = targets;

    // Generated texture coordinates read positions or normals through the
    // texture coordinate attributes; the texture matrices do the rest.
    FeedTexGenChannelsGLES(CurrentGfxDevice(), bindings, TextureUnitCount(), [&](int unit, int channel) {
        GLES_CALL(EnableVertexAttribArray, GLuint(3 + unit));
        PointAttribute(3 + unit, channel, pointers, strides, components, types, false);
        // Recording the unit's slot (5 + unit, the one that maps to location 3 + unit) lets the
        // next setup disable this array if it is no longer wanted.
        g_EnabledAttributes |= 1u << (5 + unit);
    });
}

// Brings both GL and the recorded mask to nothing enabled, without relying on what the mask said
// before.
void ResetVertexAttributesGLES20()
{
    // Enable flags belong to the bound vertex array object, so the default one is bound first;
    // otherwise the calls below would change a cached object.
    if (VertexArraysAvailable())
        GLES_CALL(BindVertexArrayOES, 0);
    GLES_CALL(DisableVertexAttribArray, 0);
    GLES_CALL(DisableVertexAttribArray, 2);
    GLES_CALL(DisableVertexAttribArray, 1);
    const int units = TextureUnitCount();
    // Locations at or above the context's attribute limit are skipped, as GL raises an error for
    // them.
    for (int unit = 0; unit < units; ++unit)
        if (3 + unit < GetGfxDeviceCaps().gles20MaxAttributes)
            GLES_CALL(DisableVertexAttribArray, GLuint(3 + unit));
    g_EnabledAttributes = 0;
}

DynamicGLES2VBO* SharedDynamicBufferGLES20()
{
    // The cast gives null when the device's shared buffer is of another type. The lock and unlock
    // wrappers below turn that into null and 0.
    DynamicGLES2VBO* buffer = dynamic_cast<DynamicGLES2VBO*>(&CurrentGfxDevice().SharedDynamicBuffer());
    if (buffer == nullptr)
        ErrorString("The graphics device has no OpenGLES 2.0 dynamic buffer");
    return buffer;
}

void* LockSharedDynamicBufferGLES20(GLenum target, uint32_t bytes, bool forceGL)
{
    DynamicGLES2VBO* buffer = SharedDynamicBufferGLES20();
    return buffer ? buffer->Lock(target, bytes, forceGL) : nullptr;
}

// A result of 0 does not always mean failure: it also stands for a window in client memory, which
// the caller then passes to GL by address.
GLuint UnlockSharedDynamicBufferGLES20(uint32_t bytes, bool forceGL)
{
    DynamicGLES2VBO* buffer = SharedDynamicBufferGLES20();
    return buffer ? buffer->Unlock(bytes, forceGL) : 0;
}

// ---------------------------------------------------------------------------
// GLES2VBO

GLES2VBO::GLES2VBO() : m_VertexUsage(GL_STATIC_DRAW), m_IndexUsage(GL_STATIC_DRAW)
{
}

GLES2VBO::~GLES2VBO()
{
    DeleteGlBuffers();
}

// Vertex array objects keep buffer names, offsets and strides from the time they were recorded, so
// they are stale once the vertices are loaded anew. Entries are dropped even when the delete
// function is absent.
void GLES2VBO::ClearVAOCaches()
{
    for (VAOCache& cache : m_VAOs)
    {
        for (const auto& entry : cache)
            if (Gles().DeleteVertexArraysOES != nullptr)
                GLES_CALL(DeleteVertexArraysOES, 1, &entry.second);
        cache.clear();
    }
}

void GLES2VBO::TrackVertexBuffer(int i, uint32_t bytes)
{
    TrackBuffer(m_VertexBuffers[i], bytes, this);
}

void GLES2VBO::UntrackVertexBuffer(int i)
{
    UntrackBuffer(m_VertexBuffers[i]);
}

void GLES2VBO::VerticesLoaded(uint32_t previousUsedSize)
{
    // Growth needs new storage, since a partial update cannot enlarge a buffer. Going from 2048 to
    // 4096 bytes asks for a full upload; going back to 2048 can reuse the storage.
    UploadVertices(previousUsedSize < m_UsedSize);
    ClearVAOCaches();
}

// With full set, storage is allocated anew; otherwise existing storage is overwritten. The checks
// below switch to a full upload whenever a buffer lacks storage or a static mesh has become
// dynamic.
void GLES2VBO::UploadVertices(bool full)
{
    const bool dynamic = IsDynamic();
    // A dynamic mesh has three copies so that MapVertexStream can write one while GL may still be
    // drawing from another.
    const int bufferCount = dynamic ? 3 : 1;
    if (m_VertexBuffers[0] != 0)
    {
        if (dynamic && m_VertexBuffers[1] == 0)
            full = true;
        else if (!dynamic && m_VertexBuffers[1] != 0)
        {
            // The mesh has turned static: buffer 0 is kept and the two spare copies are released.
            for (int i = 1; i < 3; ++i)
            {
                UntrackVertexBuffer(i);
                GLES_CALL(DeleteBuffers, 1, &m_VertexBuffers[i]);
                m_VertexBuffers[i] = 0;
            }
        }
    }
    else
        full = true;
    m_VertexUsage = dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    // Client memory is chosen only for a dynamic mesh of at most 1024 bytes on a device with the
    // client-array cap; other meshes go to GL.
    m_VerticesInGL = !(dynamic && GetGfxDeviceCaps().gles20UseClientArrays) || m_UsedSize > kClientArrayLimit;
    if (m_VerticesInGL)
    {
        for (int i = 0; i < bufferCount; ++i)
        {
            if (m_VertexBuffers[i] == 0)
            {
                GLES_CALL(GenBuffers, 1, &m_VertexBuffers[i]);
                // A new name has no storage yet, so a partial update would fail. The flag stays
                // set for the remaining buffers of the loop.
                full = true;
            }
            GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, m_VertexBuffers[i]);
            if (full)
            {
                GLES_CALL(BufferData, GL_ARRAY_BUFFER, GLsizeiptr(m_UsedSize), m_CpuCopy, m_VertexUsage);
                TrackVertexBuffer(i, m_UsedSize);
            }
            else
                GLES_CALL(BufferSubData, GL_ARRAY_BUFFER, 0, GLsizeiptr(m_UsedSize), m_CpuCopy);
            // Counted per buffer: 2000 bytes of a dynamic mesh add 6000 to the statistics.
            AddUploadStatsGLES(true, m_UsedSize);
        }
    }
    // Left bound, the buffer would make GL take later client addresses as offsets into it.
    GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, 0);
    // Uploaded buffers now hold the same data, so the rotation can restart at the first.
    m_CurrentVertexBuffer = 0;
}

void GLES2VBO::UploadIndices()
{
    m_IndexUsage = m_IndicesDynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    if (m_IndicesDynamic && GetGfxDeviceCaps().gles20UseClientArrays)
    {
        // Indices are 16-bit: 512 of them make 1024 bytes and stay in client memory, 513 go to GL.
        m_IndicesInGL = 2 * m_IndexCount > kClientArrayLimit;
        if (!m_IndicesInGL)
        {
            // The old buffer has to go, because DrawSubMeshRange takes a nonzero m_IndexBuffer as
            // the sign that the indices are in GL.
            if (m_IndexBuffer != 0)
            {
                UntrackBuffer(m_IndexBuffer);
                GLES_CALL(DeleteBuffers, 1, &m_IndexBuffer);
                m_IndexBuffer = 0;
                m_IndexBufferBytes = 0;
            }
            return;
        }
    }
    else
        m_IndicesInGL = true;
    // Without indices the buffer is still made, with empty storage.
    const uint32_t bytes = m_Indices != nullptr ? 2 * m_IndexCount : 0;
    if (m_IndexBuffer == 0)
        GLES_CALL(GenBuffers, 1, &m_IndexBuffer);
    GLES_CALL(BindBuffer, GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer);
    GLES_CALL(BufferData, GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(bytes), m_Indices, m_IndexUsage);
    TrackBuffer(m_IndexBuffer, bytes, this);
    AddUploadStatsGLES(false, bytes);
    // DropGpuBuffers reads this to decide whether the index buffer must be rebuilt.
    m_IndexBufferBytes = bytes;
    GLES_CALL(BindBuffer, GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The common end of the mesh draws. indices is a byte offset when indexBuffer is nonzero and a
// client address when it is 0; a null cache rules out vertex array objects for this draw.
void GLES2VBO::DrawBuffers(GLuint vertexBuffer, GLuint indexBuffer, const ChannelBindings& bindings,
                           const void* indices, uint32_t indexCount, int topology, uint32_t vertexCount,
                           VAOCache* cache)
{
    uint32_t missing = MissingChannels(bindings, m_SourceStreams);
    // The mask of the default vertex array object, put back once that object is bound again.
    const uint32_t rememberedAttributes = g_EnabledAttributes;
    GfxDevice& device = CurrentGfxDevice();

    bool vaoBound = false;
    bool setUp = true;
    if (VertexArraysAvailable() && cache != nullptr)
    {
        // The cache is keyed by the source mask alone, which cannot tell texture generation or
        // custom bindings apart. Such draws, and draws from client vertices, therefore set up
        // their attributes directly.
        const bool usable = vertexBuffer != 0 && !device.AnyUnitUsesPositionTexGen() &&
                            !device.AnyUnitUsesNormalTexGen() && bindings.isDefault;
        const VertexArrayUse use = BindCachedVertexArrayGLES(cache, bindings.sourceMask, usable);
        if (use == kVertexArrayFound)
        {
            // The vertex-colour flag is not part of a vertex array object, so it is set here
            // although attribute setup is skipped.
            SetVertexColorPresentGLES20(ColorFedByColorChannel(bindings, missing));
            // The element buffer binding does belong to the object, and draws sharing it may use
            // different index buffers, so it is set again on a hit.
            GLES_CALL(BindBuffer, GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
            setUp = false;
        }
        else if (use == kVertexArrayMade)
            g_EnabledAttributes = 0;
        vaoBound = use != kVertexArrayNotUsed;
    }

    if (setUp)
    {
        GLES_CALL(BindBuffer, GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        // Has to precede SetupVertexAttributesGLES20, whose attribute pointers refer to the array
        // buffer bound at that moment.
        GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, vertexBuffer);
        uintptr_t pointers[kVertexChannelCount];
        uint32_t strides[kVertexChannelCount];
        ChannelAddressesGLES(*this, vertexBuffer != 0, pointers, strides);
        int components[kVertexChannelCount];
        GLenum types[kVertexChannelCount];
        DrawChannelFormatsGLES(m_DrawChannels, components, types, missing);
        SetVertexColorPresentGLES20(ColorFedByColorChannel(bindings, missing));
        SetupVertexAttributesGLES20(bindings, pointers, strides, components, types, missing);
    }

    // Runs after both paths have set the vertex-colour flag, so the flushed state can take it into
    // account.
    device.FlushStateForDraw(0);
    const uint64_t start = CurrentTicks();
    const GLenum mode = TopologyModeGLES(topology);
    GLES_CALL(DrawElements, mode, GLsizei(indexCount), GL_UNSIGNED_SHORT, indices);
    // Quads arrive expanded to triangles: count those, not quads of the expanded list.
    const int primitives = topology == kPrimitiveQuads ? int(indexCount) / 3
                                                       : PrimitiveCountForTopology(topology, int(indexCount));
    // Two quads arrive as 12 indices and count as 4 triangles. The measured time covers the draw
    // call, not the attribute setup or state flush.
    AddDrawStatsGLES(primitives, vertexCount, CurrentTicks() - start);

    if (vaoBound)
    {
        // Without this, later buffer and attribute calls would alter the cached object. The
        // default object's arrays were not touched meanwhile, so the remembered mask is right
        // again.
        GLES_CALL(BindVertexArrayOES, 0);
        g_EnabledAttributes = rememberedAttributes;
    }
}

// Draws part of the mesh's own index list. Quads are first expanded to triangles from the CPU copy
// of the indices; other topologies use the index buffer or the client indices as they are.
void GLES2VBO::DrawSubMeshRange(const ChannelBindings& bindings, uint32_t firstIndexByte, uint32_t indexCount,
                                int topology, uint32_t, uint32_t vertexCount)
{
    const uint8_t* meshIndices = reinterpret_cast<const uint8_t*>(m_Indices);
    GLuint indexBuffer = m_IndexBuffer;
    // With an index buffer bound, GL takes this pointer as a byte offset; without one it is
    // replaced by a real address below.
    const void* indexSource = reinterpret_cast<const void*>(uintptr_t(firstIndexByte));
    if (indexBuffer == 0)
    {
        if (meshIndices == nullptr)
            return; // nothing to draw from
        indexSource = meshIndices + firstIndexByte;
    }
    const GLuint vertexBuffer = m_VerticesInGL ? m_VertexBuffers[m_CurrentVertexBuffer] : 0;

    if (topology == kPrimitiveQuads)
    {
        // Expansion reads the indices on the CPU, so an index buffer alone is not enough for
        // quads.
        if (meshIndices == nullptr)
            return;
        const uint32_t quads = indexCount / 4;
        // Each quad's 4 indices become 6 of two bytes, hence 12 bytes. For 10 indices that is 2
        // quads and 24 bytes; the 2 left over are ignored.
        const uint32_t bytes = 12 * quads;
        if (quads == 0)
            return;
        const uint16_t* quadIndices = reinterpret_cast<const uint16_t*>(meshIndices + firstIndexByte);
        if (GetGfxDeviceCaps().gles20UseClientArrays)
        {
            // Owns the expanded list and must live until the draw returns, since GL reads client
            // indices during the call.
            const ExpandedQuadIndices expanded(quadIndices, indexCount);
            DrawBuffers(vertexBuffer, 0, bindings, expanded.Indices(), expanded.Count(), kPrimitiveQuads,
                        vertexCount, m_VAOAllowed ? &m_VAOs[1] : nullptr);
            return;
        }
        void* window = LockSharedDynamicBufferGLES20(GL_ELEMENT_ARRAY_BUFFER, bytes, false);
        if (window == nullptr)
            return;
        ExpandQuadIndices(static_cast<uint16_t*>(window), bytes, quadIndices, quads);
        const GLuint windowBuffer = UnlockSharedDynamicBufferGLES20(bytes, false);
        // A zero name means the window is client memory, so its address is passed; otherwise the
        // indices start at offset 0 of the buffer. The choice of vertex array cache follows the
        // same test.
        DrawBuffers(vertexBuffer, windowBuffer, bindings, windowBuffer != 0 ? nullptr : window, 6 * quads,
                    kPrimitiveQuads, vertexCount, m_VAOAllowed ? &m_VAOs[windowBuffer != 0 ? 0 : 1] : nullptr);
        return;
    }
    DrawBuffers(vertexBuffer, indexBuffer, bindings, indexSource, indexCount, topology, vertexCount,
                m_VAOAllowed ? &m_VAOs[indexBuffer != 0 ? 0 : 1] : nullptr);
}

// Draws the mesh's vertices with a caller's index list, either read in place or copied through the
// shared dynamic buffer. In this path quads are not expanded, so the list must already suit
// DrawBuffers.
void GLES2VBO::DrawWithIndices(const ChannelBindings& bindings, const uint16_t* indices, uint32_t indexCount,
                               int topology, uint32_t, uint32_t, uint32_t vertexCount)
{
    const GLuint vertexBuffer = m_VerticesInGL ? m_VertexBuffers[m_CurrentVertexBuffer] : 0;
    VAOCache* cache = m_VAOAllowed ? &m_VAOs[1] : nullptr;
    if (GetGfxDeviceCaps().gles20UseClientMemoryIndices)
    {
        DrawBuffers(vertexBuffer, 0, bindings, indices, indexCount, topology, vertexCount, cache);
        return;
    }
    const uint32_t bytes = 2 * indexCount;
    // Passing true insists on a GL buffer even if the shared buffer keeps scratch memory, because
    // this device does not take client indices. The unlock has to pass the same value.
    void* window = LockSharedDynamicBufferGLES20(GL_ELEMENT_ARRAY_BUFFER, bytes, true);
    if (window == nullptr)
        return;
    std::memcpy(window, indices, bytes);
    const GLuint windowBuffer = UnlockSharedDynamicBufferGLES20(bytes, true);
    DrawBuffers(vertexBuffer, windowBuffer, bindings, nullptr, indexCount, topology, vertexCount, cache);
}

// Gives write access to one stream, directly in the GL buffer when it can be mapped and otherwise
// through the base class's CPU copy. UnmapVertexStream must follow before the data is drawn.
bool GLES2VBO::MapVertexStream(VertexStreamMapping& out, int stream)
{
    if (IsDynamic())
    {
        // Moves on to the copy used longest ago (0, 1, 2, then 0 again), so the write is less
        // likely to wait for draws still in flight.
        m_CurrentVertexBuffer = (m_CurrentVertexBuffer + 1) % 3;
        // Cached vertex array objects refer to the buffer they were recorded with and would go on
        // drawing that copy after the rotation.
        m_VAOAllowed = false;
    }
    else
        m_CurrentVertexBuffer = 0;
    if (!m_VerticesInGL || !MappingAvailable())
        return BufferedVBO::MapVertexStream(out, stream);
    GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, m_VertexBuffers[m_CurrentVertexBuffer]);
    uint8_t* mapped = static_cast<uint8_t*>(GLES_CALL(MapBufferOES, GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES));
    if (mapped == nullptr)
    {
        GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, 0);
        return false;
    }
    const StreamInfo& packed = m_PackedStreams[stream];
    // The whole buffer is mapped, so the stream starts at its packed offset.
    out.data = mapped + packed.offset;
    out.channelMask = packed.channelMask;
    out.stride = packed.stride;
    out.vertexCount = m_VertexCount;
    FreeCpuVertexCopy(); // the GL buffers hold the only copy from now on
    m_StreamMapped[stream] = true;
    return true;
}

void GLES2VBO::UnmapVertexStream(int stream)
{
    // Cleared before the early return, so streams in client memory are released as well.
    m_StreamMapped[stream] = false;
    if (!m_VerticesInGL)
        return;
    // Relies on m_CurrentVertexBuffer being unchanged since the map, as GL unmaps whichever buffer
    // is bound.
    GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, m_VertexBuffers[m_CurrentVertexBuffer]);
    if (MappingAvailable())
        GLES_CALL(UnmapBufferOES, GL_ARRAY_BUFFER);
    else if (m_CpuCopy != nullptr)
        GLES_CALL(BufferSubData, GL_ARRAY_BUFFER, 0, GLsizeiptr(m_UsedSize), m_CpuCopy);
    GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, 0);
}

bool GLES2VBO::VertexBufferMissing() const
{
    // Vertices kept in client memory do not count as missing, as they need no buffer.
    return m_VerticesInGL && m_VertexBuffers[m_CurrentVertexBuffer] == 0;
}

// Needs the context that owns the names. The vertex array objects go first because they refer to
// these buffers.
void GLES2VBO::DeleteGlBuffers()
{
    ClearVAOCaches();
    for (int i = 0; i < 3; ++i)
    {
        if (m_VertexBuffers[i] == 0)
            continue;
        UntrackVertexBuffer(i);
        GLES_CALL(DeleteBuffers, 1, &m_VertexBuffers[i]);
        m_VertexBuffers[i] = 0;
    }
    if (m_IndexBuffer != 0)
    {
        UntrackBuffer(m_IndexBuffer);
        GLES_CALL(DeleteBuffers, 1, &m_IndexBuffer);
        m_IndexBuffer = 0;
    }
    GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, 0);
    GLES_CALL(BindBuffer, GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GLES2VBO::DropGpuBuffers()
{
    // The context that owned the names is gone: forget them, do not delete.
    for (int i = 0; i < 3; ++i)
    {
        // Untracking needs the old name, so it comes before the name is cleared.
        UntrackVertexBuffer(i);
        m_VertexBuffers[i] = 0;
    }
    // A mapped stream freed the CPU copy; without it the names stay 0 so the
    // mesh sees its vertex buffer missing and loads its vertices again.
    if (m_UsedSize > 0 && m_CpuCopy != nullptr)
        UploadVertices(true);
    UntrackBuffer(m_IndexBuffer);
    m_IndexBuffer = 0;
    // The size of the last index upload tells whether there was anything to restore.
    if (m_IndexBufferBytes > 0)
        UploadIndices();
    // Emptied without delete calls: the new context may hand out the same names for other objects.
    for (VAOCache& cache : m_VAOs)
        cache.clear();
}

// ---------------------------------------------------------------------------
// DynamicBufferRing

DynamicBufferRing::DynamicBufferRing(GLenum target, uint32_t size, int count, bool mapped)
    : m_Target(target), m_Count(count), m_Mapped(mapped)
{
    size = RoundUp(size, 8);
    // Staging memory is needed unless writes really go to a mapped buffer, so a ring asked to map
    // on a device that cannot still gets it.
    if (!(mapped && MappingAvailable()))
    {
        m_Staging = static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(kMemDynamicGeometry, size, 32));
        // Zeroed because CreateGlBuffers uploads this block as the buffers' first contents.
        std::memset(m_Staging, 0, size);
        m_StagingSize = size;
    }
    // Value-initialized to 0, which lets CreateGlBuffers untrack the old names even on its first
    // run.
    m_Names = new GLuint[count]();
    m_Sizes = new uint32_t[count];
    std::fill(m_Sizes, m_Sizes + count, size);
    CreateGlBuffers();
}

DynamicBufferRing::~DynamicBufferRing()
{
    for (int i = 0; i < m_Count; ++i)
        UntrackBuffer(m_Names[i]);
    GLES_CALL(DeleteBuffers, m_Count, m_Names);
    delete[] m_Names;
    delete[] m_Sizes;
    if (m_Staging != nullptr)
        RAROD_FREE(kMemDynamicGeometry, m_Staging);
}

// Used by the constructor and again after a lost context. Old names are untracked and overwritten,
// not deleted, so calling this while they are still live would leak them.
void DynamicBufferRing::CreateGlBuffers()
{
    for (int i = 0; i < m_Count; ++i)
        UntrackBuffer(m_Names[i]);
    GLES_CALL(GenBuffers, m_Count, m_Names);
    // A mapped ring gets its storage in BeginWrite instead.
    if (m_Mapped)
        return;
    // Storage is made at the size each buffer had grown to, read from the staging block, which
    // does not shrink.
    for (int i = 0; i < m_Count; ++i)
    {
        GLES_CALL(BindBuffer, m_Target, m_Names[i]);
        GLES_CALL(BufferData, m_Target, GLsizeiptr(m_Sizes[i]), m_Staging, GL_STREAM_DRAW);
        TrackBuffer(m_Names[i], m_Sizes[i], this);
    }
    GLES_CALL(BindBuffer, m_Target, 0);
}

// Returns memory for at least this many bytes, to be filled and handed over with EndWrite. The
// pointer ends with that write, since a later call may move the staging block. Null is possible if
// mapping fails.
void* DynamicBufferRing::BeginWrite(uint32_t bytes)
{
    m_Pending = bytes;
    if (m_Staging != nullptr && m_StagingSize < bytes)
    {
        const uint32_t grown = RoundUp(bytes, 8);
        m_Staging = static_cast<uint8_t*>(RAROD_REALLOC_ALIGNED(kMemDynamicGeometry, m_Staging, grown, 32));
        m_StagingSize = grown;
    }
    if (!m_Mapped)
        return m_Staging;
    GLES_CALL(BindBuffer, m_Target, m_Names[0]);
    if (MappingAvailable())
    {
        // Fresh storage without data spares the driver from waiting for draws that still read the
        // old contents.
        GLES_CALL(BufferData, m_Target, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
        return GLES_CALL(MapBufferOES, m_Target, GL_WRITE_ONLY_OES);
    }
    GLES_CALL(BufferData, m_Target, 0, nullptr, GL_STREAM_DRAW);
    return m_Staging;
}

// Uploads or unmaps what was written and makes that buffer current. The byte count must not exceed
// what BeginWrite was asked for, as it is read from the staging block; 0 stands for that whole
// amount.
void DynamicBufferRing::EndWrite(uint32_t bytes)
{
    if (bytes == 0)
        bytes = m_Pending;
    if (m_Mapped)
    {
        GLES_CALL(BindBuffer, m_Target, m_Names[0]);
        if (MappingAvailable())
            GLES_CALL(UnmapBufferOES, m_Target);
        else
            GLES_CALL(BufferData, m_Target, GLsizeiptr(bytes), m_Staging, GL_STREAM_DRAW);
        GLES_CALL(BindBuffer, m_Target, 0);
        m_Next = m_Current = 0;
    }
    else
    {
        // The buffer written now becomes current and the next one is lined up. With a count of 32,
        // buffer 31 is followed by 0, leaving 31 other writes before one is reused.
        m_Current = m_Next;
        m_Next = (m_Next + 1) % m_Count;
        GLES_CALL(BindBuffer, m_Target, m_Names[m_Current]);
        // Storage is replaced only when too small; a smaller write overwrites the front and keeps
        // the larger size.
        if (m_Sizes[m_Current] < bytes)
        {
            GLES_CALL(BufferData, m_Target, GLsizeiptr(bytes), m_Staging, GL_STREAM_DRAW);
            m_Sizes[m_Current] = bytes;
            TrackBuffer(m_Names[m_Current], bytes, this);
        }
        else
            GLES_CALL(BufferSubData, m_Target, 0, GLsizeiptr(bytes), m_Staging);
        GLES_CALL(BindBuffer, m_Target, 0);
    }
    m_Pending = 0;
}

GLuint DynamicBufferRing::CurrentBuffer() const
{
    // An index outside the ring gives 0, which binds no buffer.
    return m_Current >= 0 && m_Current < m_Count ? m_Names[m_Current] : 0;
}

// ---------------------------------------------------------------------------
// DynamicGLES2VBO

DynamicGLES2VBO::DynamicGLES2VBO()
{
    // Picks one of three set-ups: client scratch, one mapped buffer per target, or small and large
    // rings.
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    if (caps.gles20UseClientArrays)
    {
        GrowScratch(m_VertexScratch, m_VertexScratchSize, kScratchSize);
        GrowScratch(m_IndexScratch, m_IndexScratchSize, 4096);
        // If indices must come from GL, the rings below are still made, for locks that force a GL
        // buffer.
        if (caps.gles20UseClientMemoryIndices)
            return;
    }
    if (caps.gles20UseOneMappedBuffer)
    {
        // No large rings are made here, so ChooseRing settles for the small one.
        m_SmallVertexRing = new DynamicBufferRing(GL_ARRAY_BUFFER, 32768, 1, true);
        m_SmallIndexRing = new DynamicBufferRing(GL_ELEMENT_ARRAY_BUFFER, kScratchSize, 1, true);
        return;
    }
    m_SmallVertexRing = new DynamicBufferRing(GL_ARRAY_BUFFER, kScratchSize, 32, false);
    m_SmallIndexRing = new DynamicBufferRing(GL_ELEMENT_ARRAY_BUFFER, 4096, 16, false);
    m_LargeVertexRing = new DynamicBufferRing(GL_ARRAY_BUFFER, 32768, 32, false);
    m_LargeIndexRing = new DynamicBufferRing(GL_ELEMENT_ARRAY_BUFFER, 16384, 32, false);
}

DynamicGLES2VBO::~DynamicGLES2VBO()
{
    delete m_SmallVertexRing;
    delete m_LargeVertexRing;
    delete m_SmallIndexRing;
    delete m_LargeIndexRing;
    if (m_QuadIndexBuffer != 0)
    {
        UntrackBuffer(m_QuadIndexBuffer);
        GLES_CALL(DeleteBuffers, 1, &m_QuadIndexBuffer);
    }
    for (void* block : {static_cast<void*>(m_VertexScratch), static_cast<void*>(m_IndexScratch)})
        if (block != nullptr)
            RAROD_FREE(kMemDynamicGeometry, block);
}

// The returned pointer holds until a later call needs more room, when the block is freed and
// replaced.
uint8_t* DynamicGLES2VBO::GrowScratch(uint8_t*& scratch, uint32_t& capacity, uint32_t bytes)
{
    if (scratch == nullptr || capacity < bytes)
    {
        // The old contents are not kept: every take writes its chunk anew.
        if (scratch != nullptr)
            RAROD_FREE(kMemDynamicGeometry, scratch);
        scratch = static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(kMemDynamicGeometry, bytes, 32));
        capacity = bytes;
    }
    return scratch;
}

DynamicBufferRing* DynamicGLES2VBO::ChooseRing(DynamicBufferRing* small, DynamicBufferRing* large,
                                               uint32_t bytes) const
{
    if (large == nullptr)
        return small;
    const uint32_t s = small->NextBufferSize();
    const uint32_t l = large->NextBufferSize();
    // The small ring serves requests up to twice its next buffer, as long as that buffer has not
    // grown to a quarter of the large one. With sizes 8096 and 32768, 15360 bytes go to the small
    // ring and 16384 to the large one.
    return (2 * s < bytes || 2 * s >= l / 2) ? large : small;
}

// Reserves room for the vertices and, in the indexed modes, for the indices. The caller fills it
// and then calls ReleaseChunk with the counts really written. On false, nothing is left to
// release.
bool DynamicGLES2VBO::TakeChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int mode,
                                void** outVertices, void** outIndices)
{
    BeginChunk(channelMask, mode);
    *outVertices = nullptr;
    if (outIndices != nullptr)
        *outIndices = nullptr;

    // A maximum of 0 is taken as 8 vertices. With a stride of 24, 100 vertices need 2400 bytes,
    // rounded up to 3072.
    const uint32_t vertexBytes = RoundUp(m_Stride * (maxVertices != 0 ? maxVertices : 8), 1024);
    m_LastVertexRequest = vertexBytes;
    void* vertices = nullptr;
    if (m_VertexScratch != nullptr)
    {
        vertices = GrowScratch(m_VertexScratch, m_VertexScratchSize, vertexBytes);
        m_ChosenVertexRing = nullptr;
    }
    else
    {
        m_ChosenVertexRing = ChooseRing(m_SmallVertexRing, m_LargeVertexRing, vertexBytes);
        vertices = m_ChosenVertexRing != nullptr ? m_ChosenVertexRing->BeginWrite(vertexBytes) : nullptr;
    }
    // Cleared for modes without indices too, so that ReleaseChunk and DrawChunk do not pick up the
    // ring of an earlier chunk.
    m_ChosenIndexRing = nullptr;
    if (vertices == nullptr)
        return RefuseChunk();
    *outVertices = vertices;

    if ((mode == kChunkIndexedTriangles || mode == kChunkIndexedTriangleStrip) && maxIndices > 0)
    {
        const uint32_t indexBytes = RoundUp(2 * maxIndices, 1024);
        void* indices = nullptr;
        if (m_IndexScratch != nullptr)
            indices = GrowScratch(m_IndexScratch, m_IndexScratchSize, indexBytes);
        else
        {
            m_ChosenIndexRing = ChooseRing(m_SmallIndexRing, m_LargeIndexRing, indexBytes);
            indices = m_ChosenIndexRing != nullptr ? m_ChosenIndexRing->BeginWrite(indexBytes) : nullptr;
        }
        if (indices == nullptr)
        {
            if (m_ChosenVertexRing != nullptr)
                m_ChosenVertexRing->EndWrite(0); // leaves no ring mapped
            m_ChosenIndexRing = nullptr;
            return RefuseChunk();
        }
        if (outIndices != nullptr)
            *outIndices = indices;
    }
    return true;
}

// Ends the ring writes with the real counts, which may be below the reserved ones. A count of 0
// makes EndWrite fall back to the whole reserved size.
void DynamicGLES2VBO::ReleaseChunk(uint32_t vertexCount, uint32_t indexCount)
{
    if (m_VertexScratch == nullptr && m_ChosenVertexRing != nullptr)
        m_ChosenVertexRing->EndWrite(vertexCount * m_Stride);
    if (m_IndexScratch == nullptr && m_ChosenIndexRing != nullptr)
        m_ChosenIndexRing->EndWrite(2 * indexCount);
    // The first argument is the base address of the vertices: the scratch block, or 0 when they
    // lie in a GL buffer and are addressed by offset.
    EndChunk(m_VertexScratch != nullptr ? reinterpret_cast<uintptr_t>(m_VertexScratch) : 0, vertexCount, indexCount);
}

// Made on the first quad chunk and kept, since the index pattern is the same for all of them.
// DropGpuBuffers zeroes the name, so the next call builds it again.
GLuint DynamicGLES2VBO::QuadIndexBuffer()
{
    if (m_QuadIndexBuffer == 0)
    {
        GLES_CALL(GenBuffers, 1, &m_QuadIndexBuffer);
        GLES_CALL(BindBuffer, GL_ELEMENT_ARRAY_BUFFER, m_QuadIndexBuffer);
        GLES_CALL(BufferData, GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(kQuadIndexBytes), QuadIndices(), GL_STATIC_DRAW);
        TrackBuffer(m_QuadIndexBuffer, kQuadIndexBytes, this);
    }
    return m_QuadIndexBuffer;
}

// Draws the chunk last released, with the bindings saying which channels feed which attributes.
void DynamicGLES2VBO::DrawChunk(const ChannelBindings& bindings)
{
    if (m_ChannelMask == 0)
        return;
    const GLuint vertexBuffer =
        m_VertexScratch == nullptr && m_ChosenVertexRing != nullptr ? m_ChosenVertexRing->CurrentBuffer() : 0;
    GLuint indexBuffer = 0;
    // Stays null when an index buffer is used, meaning offset 0.
    const void* indices = nullptr;
    if (m_ChunkMode == kChunkQuads)
        indexBuffer = QuadIndexBuffer();
    else if (m_ChosenIndexRing != nullptr)
        indexBuffer = m_ChosenIndexRing->CurrentBuffer();
    else
        indices = m_IndexScratch;
    // Binding 0 matters as much as binding a name: GL then reads the scratch pointers as
    // addresses.
    GLES_CALL(BindBuffer, GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, vertexBuffer);
    SetVertexColorPresentGLES20((m_ChannelMask & (1u << kVertexChannelColor)) != 0);
    GfxDevice& device = CurrentGfxDevice();
    device.FlushStateForDraw(0);
    uint32_t strides[kVertexChannelCount];
    // Chunk vertices are interleaved, so the channels share one stride and differ in their start.
    std::fill(strides, strides + kVertexChannelCount, m_Stride);
    // Channels the bindings read but the chunk does not supply are passed as missing.
    SetupVertexAttributesGLES20(bindings, m_ChannelStarts, strides, kChunkComponentsGLES, kChunkTypesGLES,
                                bindings.sourceMask & ~m_ChannelMask);

    const uint64_t start = CurrentTicks();
    switch (m_ChunkMode)
    {
    case kChunkIndexedTriangles:
        GLES_CALL(DrawElements, GL_TRIANGLES, GLsizei(m_IndexCount), GL_UNSIGNED_SHORT, indices);
        break;
    case kChunkTriangleStrip:
        GLES_CALL(DrawArrays, GL_TRIANGLE_STRIP, 0, GLsizei(m_VertexCount));
        break;
    case kChunkQuads:
        // Four vertices give 6 indices and eight give 12. The result must stay within
        // kSharedQuadIndexCount, the length of the shared index buffer.
        GLES_CALL(DrawElements, GL_TRIANGLES, GLsizei(m_VertexCount / 2 * 3), GL_UNSIGNED_SHORT, nullptr);
        break;
    case kChunkIndexedTriangleStrip:
        GLES_CALL(DrawElements, GL_TRIANGLE_STRIP, GLsizei(m_IndexCount), GL_UNSIGNED_SHORT, indices);
        break;
    default:
        break;
    }
    AddDrawStatsGLES(PrimitiveCountForChunk(m_ChunkMode, int(m_VertexCount), int(m_IndexCount)), m_VertexCount,
                 CurrentTicks() - start);
}

// Rings remake their buffers at once, while the quad index buffer waits for its next use. Scratch
// blocks are plain memory and survive.
void DynamicGLES2VBO::DropGpuBuffers()
{
    UntrackBuffer(m_QuadIndexBuffer);
    m_QuadIndexBuffer = 0;
    for (DynamicBufferRing* ring : {m_SmallVertexRing, m_LargeVertexRing, m_SmallIndexRing, m_LargeIndexRing})
        if (ring != nullptr)
            ring->CreateGlBuffers();
}

// Hands out a window for indices or vertices outside the chunk path. One ring lock is remembered
// at a time, and scratch windows reuse the memory of TakeChunk, so a pending chunk must be drawn
// first.
void* DynamicGLES2VBO::Lock(GLenum target, uint32_t bytes, bool forceGL)
{
    if (m_VertexScratch != nullptr && !forceGL)
    {
        if (target == GL_ARRAY_BUFFER)
            return GrowScratch(m_VertexScratch, m_VertexScratchSize, bytes);
        if (target == GL_ELEMENT_ARRAY_BUFFER)
            return GrowScratch(m_IndexScratch, m_IndexScratchSize, bytes);
        return nullptr;
    }
    if (target == GL_ARRAY_BUFFER)
        m_LockedRing = ChooseRing(m_SmallVertexRing, m_LargeVertexRing, bytes);
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        m_LockedRing = ChooseRing(m_SmallIndexRing, m_LargeIndexRing, bytes);
    return m_LockedRing != nullptr ? m_LockedRing->BeginWrite(bytes) : nullptr;
}

// Returns the buffer holding the window, or 0 if it was client memory or nothing was locked.
// forceGL must match the Lock call, or a locked ring would not be finished.
GLuint DynamicGLES2VBO::Unlock(uint32_t bytes, bool forceGL)
{
    if ((m_VertexScratch != nullptr && !forceGL) || m_LockedRing == nullptr)
        return 0;
    m_LockedRing->EndWrite(bytes);
    // Read after EndWrite, which is what moves the ring to the buffer just filled.
    const GLuint name = m_LockedRing->CurrentBuffer();
    m_LockedRing = nullptr;
    return name;
}
