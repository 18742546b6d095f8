#pragma once
// The vertex buffer interface of the device: what meshes hand over, what
// the device keeps in its list of buffers, and the one dynamic scratch
// buffer. The ES buffers derive from these.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum
{
    kMaxVertexStreams = 4
};

struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0; // 0: channel absent
};

struct StreamInfo
{
    uint32_t channelMask = 0; // 0: empty stream
    uint32_t offset = 0;
    uint16_t frequency = 0;
    uint8_t stride = 0;
    uint8_t dividerOp = 0;
};

struct VertexBufferData
{
    ChannelInfo channels[kVertexChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint32_t vertexCount = 0;

    uint32_t StreamByteSize(int stream) const { return vertexCount * streams[stream].stride; }
};

// Vertex format codes of a channel.
enum VertexChannelFormat
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16 = 1,
    kChannelFormatColor = 2, // one 4-byte RGBA component
    kChannelFormatByte = 3
};

enum PrimitiveTopology
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5
};
// What the statistics count for `indexCount` indices; 0 for an unknown code.
int PrimitiveCountForTopology(int topology, int indexCount);

enum DynamicChunkMode
{
    kChunkIndexedTriangles = 0,
    kChunkTriangleStrip = 1,
    kChunkQuads = 2,
    kChunkIndexedTriangleStrip = 3
};
int PrimitiveCountForChunk(int mode, int vertexCount, int indexCount);

// The byte size of a channel in a dynamic chunk (12, 12, 4, 8, 8, 16).
int DefaultChannelByteSize(int channel);
// Bytes per component of a vertex format code; 0 for an unknown code.
int VertexFormatComponentSize(int format);
// The chunk stride of a channel mask.
uint32_t ChunkStrideForMask(uint32_t channelMask);

// Writes min(capacityBytes / 12, quadCount) quads as two triangles each;
// answers the quads written.
uint32_t ExpandQuadIndices(uint16_t* out, uint32_t capacityBytes, const uint16_t* quads, uint32_t quadCount);

// The list both ES devices draw quad chunks with: quad q over vertices
// 4q..4q+3 as (a+1, a+2, a) and (a+2, a+3, a).
enum
{
    kSharedQuadCount = 16380,
    kSharedQuadIndexCount = kSharedQuadCount * 6
};
// The first quadCount quads of that list (quadCount x 6 entries), as the
// immediate-mode quads draw too.
void FillQuadIndices(uint16_t* out, uint32_t quadCount);
// Fills `out` (kSharedQuadIndexCount entries).
void FillSharedQuadIndices(uint16_t* out);

struct IndexBufferData
{
    const uint16_t* indices = nullptr;
    uint32_t count = 0;
    uint32_t topologyMask = 0;
};

struct VertexStreamMapping
{
    void* data = nullptr;
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
};

// The links of the device's circular list of buffers.
struct VBOListNode
{
    VBOListNode* prev = nullptr;
    VBOListNode* next = nullptr;
    bool IsInList() const { return next != nullptr; }
    void Unlink();
};

class VBO : public VBOListNode
{
public:
    VBO();
    virtual ~VBO(); // unlinks itself from the device list

    virtual void LoadVertexData(const VertexBufferData& data) = 0;
    virtual void LoadIndexData(const IndexBufferData& data) = 0;
    virtual void DrawSubMeshRange(const ChannelBindings& bindings, uint32_t firstIndexByte, uint32_t indexCount,
                                  int topology, uint32_t firstVertex, uint32_t vertexCount) = 0;
    virtual void DrawWithIndices(const ChannelBindings& bindings, const uint16_t* indices, uint32_t indexCount,
                                 int topology, uint32_t lowestVertex, uint32_t highestVertex,
                                 uint32_t vertexCount) = 0;
    virtual void DropGpuBuffers() {}
    virtual bool MapVertexStream(VertexStreamMapping& out, int stream) = 0;
    virtual void UnmapVertexStream(int stream) = 0;
    virtual bool IsVertexStreamMapped(int stream) const { return m_StreamMapped[stream]; }
    virtual bool VertexBufferMissing() const = 0;
    virtual bool UnnamedQuery10() const { return false; }
    virtual bool HasNoVertexBuffer() const { return false; }
    virtual bool HasNoIndexBuffer() const { return false; }
    virtual void FreeCpuVertexCopy() {}
    virtual void UnnamedSetter14(bool) {}
    virtual void SetStreamDynamic(int stream, uint8_t mode) { m_StreamMode[stream] = mode; }
    virtual void SetIndicesDynamic(bool dynamic) { m_IndicesDynamic = dynamic; }
    virtual uint32_t CpuCopySize() const = 0;
    virtual void Unnamed18() {}

    // True when some non-empty stream has the mode (2: rewritten often).
    bool HasStreamWithMode(uint8_t mode) const;

protected:
    StreamInfo m_SourceStreams[kMaxVertexStreams];
    uint8_t m_StreamMode[kMaxVertexStreams] = {0, 0, 0, 0};
    bool m_StreamMapped[kMaxVertexStreams] = {false, false, false, false};
    bool m_IndicesDynamic = false;

    friend class GfxDevice;
};

// A buffer that keeps a packed copy of its vertex streams in CPU memory,
// every stream on a 16-byte boundary, from which GL buffers are filled.
class BufferedVBO : public VBO
{
public:
    BufferedVBO() = default;
    ~BufferedVBO() override;

    bool MapVertexStream(VertexStreamMapping& out, int stream) override;
    void UnmapVertexStream(int stream) override;
    void FreeCpuVertexCopy() override;
    uint32_t CpuCopySize() const override { return m_AllocatedSize; }

    // False (and nothing changed) when the data carries no bytes: a mesh
    // that dropped its CPU copy keeps drawing what it had.
    bool CopyVertexData(const VertexBufferData& data);
    void ChannelPointers(const void* pointers[kVertexChannelCount], uint32_t strides[kVertexChannelCount]) const;
    void ChannelOffsets(uintptr_t offsets[kVertexChannelCount], uint32_t strides[kVertexChannelCount]) const;

    const uint8_t* CpuCopy() const { return m_CpuCopy; }
    uint32_t UsedSize() const { return m_UsedSize; }
    uint32_t AllocatedSize() const { return m_AllocatedSize; }
    uint32_t VertexCount() const { return m_VertexCount; }
    const StreamInfo& PackedStream(int stream) const { return m_PackedStreams[stream]; }

protected:
    ChannelInfo m_Channels[kVertexChannelCount];
    StreamInfo m_PackedStreams[kMaxVertexStreams];
    uint8_t* m_CpuCopy = nullptr;
    uint32_t m_UsedSize = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_AllocatedSize = 0;
};

class DynamicVBO
{
public:
    virtual ~DynamicVBO() {}
    virtual bool TakeChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int mode,
                           void** outVertices, void** outIndices) = 0;
    virtual void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) = 0;
    virtual void DrawChunk(const ChannelBindings& bindings) = 0;
    virtual void DropGpuBuffers() {}

protected:
    uint32_t m_ChannelMask = 0;
    uint32_t m_Stride = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
    bool m_ChunkTaken = false;
};
