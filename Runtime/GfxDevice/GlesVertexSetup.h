#pragma once
// What the vertex buffers of both ES devices share: a mesh's CPU copy with
// its draw channels and index list, and, when they point GL at a buffer's
// channels, the targets that a missing channel no longer feeds, the GL
// component counts and types of the draw channels, the channel addresses in
// a GL buffer or in the CPU copy, the chunk layout of the dynamic buffers and
// the draw and upload statistics.
#include <cstdint>
#include <map>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/VBO.h"

// Component counts and GL types of a dynamic chunk's channels.
extern const int kChunkComponentsGLES[kVertexChannelCount];
extern const GLenum kChunkTypesGLES[kVertexChannelCount];
// GL mode of a PrimitiveTopology (triangles for an unknown code).
GLenum TopologyModeGLES(int topology);

// The target mask without the slots that missing channels would feed:
// vertex 1, normal 3, colour 2, texture coordinates 5 and 6, tangent 7.
uint32_t DropMissingChannelTargets(uint32_t targetMask, uint32_t missingChannels);
// The channels the bindings read that none of the streams holds.
uint32_t MissingChannels(const ChannelBindings& bindings, const StreamInfo streams[kMaxVertexStreams]);

// Components and GL types of the draw channels (a colour is 4 unsigned
// bytes). A present channel of a format above 3 reports "Vertex channel has
// invalid type for GLES" and joins the missing mask (nothing points at it).
void DrawChannelFormatsGLES(const ChannelInfo channels[kVertexChannelCount], int components[kVertexChannelCount],
                            GLenum types[kVertexChannelCount], uint32_t& missingChannels);
// Channel addresses: offsets into the GL buffer, or pointers into the CPU copy.
void ChannelAddressesGLES(const BufferedVBO& vbo, bool inGlBuffer, uintptr_t pointers[kVertexChannelCount],
                          uint32_t strides[kVertexChannelCount]);

// A buffer's vertex array objects, by the source channel mask of the bindings.
typedef std::map<uint32_t, GLuint> VertexArrayCacheGLES;
enum VertexArrayUse
{
    kVertexArrayNotUsed, // object 0 bound: the arrays are set up outside any object
    kVertexArrayFound,   // the cached object is bound and already set up
    kVertexArrayMade     // a new object is bound and cached: set it up
};
// When `usable` and given a cache, binds the cached object of the mask or a
// new one; otherwise object 0. Only with the vertex-array-object entries loaded.
VertexArrayUse BindCachedVertexArrayGLES(VertexArrayCacheGLES* cache, uint32_t sourceMask, bool usable);

// A mesh's vertex buffer on either ES device: the packed CPU copy with the
// channels it draws and the mesh's index list (which stays the mesh's). What
// goes to GL, and how a draw reads it, is the device's buffer's.
class GlesVBO : public BufferedVBO
{
public:
    typedef VertexArrayCacheGLES VAOCache;

    void LoadVertexData(const VertexBufferData& data) final;
    void LoadIndexData(const IndexBufferData& data) final;

protected:
    // The new copy is in place; previousUsedSize is the copy's size before.
    virtual void VerticesLoaded(uint32_t previousUsedSize) = 0;
    virtual void IndicesLoaded() {}

    ChannelInfo m_DrawChannels[kVertexChannelCount];
    const uint16_t* m_Indices = nullptr;
    uint32_t m_IndexCount = 0;
    uint32_t m_TopologyMask = 0;
};

// A quad list's indices as triangles, in memory of its own for as long as it
// lives; empty (Count() 0) for fewer than four indices.
class ExpandedQuadIndices
{
public:
    ExpandedQuadIndices(const uint16_t* quadIndices, uint32_t indexCount);
    ~ExpandedQuadIndices();
    ExpandedQuadIndices(const ExpandedQuadIndices&) = delete;
    ExpandedQuadIndices& operator=(const ExpandedQuadIndices&) = delete;

    const uint16_t* Indices() const { return m_Indices; }
    uint32_t Count() const { return m_Count; }

private:
    uint16_t* m_Indices = nullptr;
    uint32_t m_Count = 0;
};

// Generated texture coordinates: for each unit below `units` whose texgen
// reads positions or normals while the bindings use that channel,
// feed(unit, channel) points the unit's coordinates at it (position feeds
// first, then normal feeds).
template <class Feed> void FeedTexGenChannelsGLES(GfxDevice& device, const ChannelBindings& bindings, int units,
                                                  Feed feed)
{
    struct Source
    {
        bool any;
        int channel;
        bool (GfxDevice::*uses)(int) const;
    };
    const Source sources[2] = {
        {device.AnyUnitUsesPositionTexGen(), kVertexChannelVertex, &GfxDevice::UnitUsesPositionTexGen},
        {device.AnyUnitUsesNormalTexGen(), kVertexChannelNormal, &GfxDevice::UnitUsesNormalTexGen}};
    for (const Source& source : sources)
    {
        if (!source.any || (bindings.sourceMask & (1u << source.channel)) == 0)
            continue;
        for (int unit = 0; unit < units; ++unit)
            if ((device.*source.uses)(unit))
                feed(unit, source.channel);
    }
}

// A released dynamic chunk's channel starts from its first vertex byte; an
// empty chunk (no vertices, or no indices where its mode draws indexed)
// keeps no channels.
void LayOutChunkChannelsGLES(uintptr_t start, int chunkMode, uint32_t vertexCount, uint32_t indexCount,
                             uint32_t& channelMask, uintptr_t channelStarts[kVertexChannelCount]);

// What both devices' dynamic buffers share: the chunk's mode and channel
// starts, taking and releasing a chunk, and the shared quads' indices in
// client memory.
class GlesDynamicVBO : public DynamicVBO
{
public:
    ~GlesDynamicVBO() override;

protected:
    // A chunk of that mode and those channels is being taken.
    void BeginChunk(uint32_t channelMask, int mode);
    // The chunk could not be given: none is taken. Answers false.
    bool RefuseChunk();
    // The released chunk's counts, its channels laid out from `start` (0:
    // offsets into the GL buffer it was written to).
    void EndChunk(uintptr_t start, uint32_t vertexCount, uint32_t indexCount);
    // kSharedQuadIndexCount indices, made on first use.
    uint16_t* QuadIndices();

    uintptr_t m_ChannelStarts[kVertexChannelCount] = {};
    int m_ChunkMode = 0;

private:
    uint16_t* m_QuadIndices = nullptr;
};

// Where the buffer uploads are counted among the further counters of
// GfxFrameStats.
enum
{
    kStatVertexBufferUploads = 0,
    kStatVertexBufferUploadBytes = 1,
    kStatIndexBufferUploads = 2,
    kStatIndexBufferUploadBytes = 3
};
// One draw on the device in use: primitives to triangles and primitives.
void AddDrawStatsGLES(int primitives, uint32_t vertices, uint64_t ticks);
void AddUploadStatsGLES(bool vertices, uint32_t bytes);
