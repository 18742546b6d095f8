/*
 * Stands in for the graphics device so that a test can compare what the drawing code asked for
 * with what it expected. Vertex buffers made by the device are also listed in it; draws from a
 * buffer are noted in that buffer, while batch calls go as text lines into the device's log. A
 * test thus reads batched work from the log and unbatched work from SingleDraws. The device must
 * be current before a mesh or renderer asks for a buffer, and must outlive them.
 */
#pragma once
// What the mesh and skinned mesh renderer tests share: a pixel-less device
// whose vertex buffers keep a CPU copy of what they were given and write
// down what they drew, and which records the batches it was asked for;
// meshes built from positions; game objects with the renderer components.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"

// Keeps stream 0's bytes so that mapping gives them back.
class RecordingVBO : public VBO
{
  public:
    void LoadVertexData(const VertexBufferData& data) override
    {
        ++vertexLoads;
        layout = data;
        // Sized and zeroed first, so a load without data still leaves a mappable buffer of the
        // right size.
        stream0.assign(data.StreamByteSize(0), 0);
        if (data.data != nullptr)
            std::memcpy(stream0.data(), data.data + data.streams[0].offset, stream0.size());
        // The caller's memory is not owned here; only the sizes, strides and masks of the layout
        // are kept for mapping.
        layout.data = nullptr;
    }
    void LoadIndexData(const IndexBufferData& data) override { indexCount = data.count; }
    void DrawSubMeshRange(const ChannelBindings&, uint32_t firstIndexByte, uint32_t count, int topology,
                          uint32_t, uint32_t) override
    {
        draws.push_back(Draw{firstIndexByte, count, topology});
    }
    // Leaves no trace, so draws with caller-supplied indices do not show up in SingleDraws.
    void DrawWithIndices(const ChannelBindings&, const uint16_t*, uint32_t, int, uint32_t, uint32_t,
                         uint32_t) override
    {
    }
    // Hands out the kept bytes themselves, so writes through the mapping change stream0 directly.
    // It fails for other streams, for a buffer without bytes and when a test sets refuseMapping;
    // out is then left untouched.
    bool MapVertexStream(VertexStreamMapping& out, int stream) override
    {
        if (stream != 0 || refuseMapping || stream0.empty())
            return false;
        out.data = stream0.data();
        out.stride = layout.streams[0].stride;
        out.channelMask = layout.streams[0].channelMask;
        out.vertexCount = layout.vertexCount;
        m_StreamMapped[0] = true;
        ++maps;
        return true;
    }
    void UnmapVertexStream(int stream) override { m_StreamMapped[stream] = false; }
    bool VertexBufferMissing() const override { return missing; }
    uint32_t CpuCopySize() const override { return uint32_t(stream0.size()); }

    struct Draw
    {
        uint32_t firstByte, count;
        int topology;
    };
    std::vector<Draw> draws;
    VertexBufferData layout;
    std::vector<uint8_t> stream0;
    uint32_t indexCount = 0;
    int vertexLoads = 0;
    int maps = 0;
    bool refuseMapping = false;
    bool missing = false;
};

// Static batch calls are logged and passed on to the null device; dynamic ones are logged and
// answered here.
class BatchRecordingDevice : public NullGfxDevice
{
  public:
    VBO* NewVertexBuffer() override
    {
        RecordingVBO* vbo = new RecordingVBO();
        RegisterVBO(vbo);
        buffers.push_back(vbo);
        return vbo;
    }
    // The entry goes before the base class frees the buffer, or SingleDraws would follow a
    // dangling pointer.
    void FreeVertexBuffer(VBO* vbo) override
    {
        for (size_t i = 0; i < buffers.size(); ++i)
            if (buffers[i] == vbo)
                buffers.erase(buffers.begin() + long(i));
        NullGfxDevice::FreeVertexBuffer(vbo);
    }
    bool StartStaticBatch(const ChannelBindings& bindings, int topology) override
    {
        log.push_back("static");
        return NullGfxDevice::StartStaticBatch(bindings, topology);
    }
    int AppendStaticBatchRange(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndexByte,
                               const uint16_t* indices, uint32_t indexCount) override
    {
        log.push_back("range " + std::to_string(indexCount));
        return NullGfxDevice::AppendStaticBatchRange(firstVertex, vertexCount, firstIndexByte, indices, indexCount);
    }
    void DrawStaticBatch(VBO& vbo, const Matrix4x4f& matrix, int kind) override
    {
        log.push_back("draw static");
        NullGfxDevice::DrawStaticBatch(vbo, matrix, kind);
    }
    // Accepts every dynamic batch, so whether one starts is up to the calling code alone.
    bool StartDynamicBatch(const ChannelBindings&, uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices,
                           int) override
    {
        log.push_back("dynamic " + std::to_string(maxVertices) + " " + std::to_string(maxIndices) + " mask " +
                      std::to_string(channelMask));
        return true;
    }
    // Logs the vertex count but writes no vertices; tests can check what was merged, not the
    // transformed positions.
    int AppendDynamicBatchMesh(const Matrix4x4f&, const VertexBufferData&, uint32_t, uint32_t vertexCount,
                               const uint16_t*, uint32_t, uint32_t) override
    {
        log.push_back("mesh " + std::to_string(vertexCount));
        return 0;
    }
    void DrawDynamicBatch(int kind) override { log.push_back("draw dynamic " + std::to_string(kind)); }
    // The base call keeps the matrix readable through ModelMatrix().
    void SetModelMatrixWithKind(const Matrix4x4f& matrix, int kind) override
    {
        NullGfxDevice::SetModelMatrixWithKind(matrix, kind);
        ++modelMatrixSets;
    }
    bool AnyUnitUsesPositionTexGen() const override { return positionTexGen; }
    bool AnyUnitUsesNormalTexGen() const override { return normalTexGen; }
    uint32_t PlaceCpuFence() override { return ++fence; }
    // The number the next PlaceCpuFence will return: with fence at 0 this gives 1, and so does the
    // placing.
    uint32_t UpcomingCpuFence() const override { return fence + 1; }

    // Single draws of every buffer, in order of the buffers.
    size_t SingleDraws() const
    {
        // Counts add up over the whole test, and a freed buffer takes its draws out of the sum.
        size_t n = 0;
        for (RecordingVBO* b : buffers)
            n += b->draws.size();
        return n;
    }

    std::vector<RecordingVBO*> buffers;
    std::vector<std::string> log;
    int modelMatrixSets = 0;
    uint32_t fence = 0;
    bool positionTexGen = false;
    bool normalTexGen = false;
};

// The caller must destroy the mesh.
inline Mesh* NewTestMesh()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemGeometry, kCreateObjectDefault));
    mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return mesh;
}

// A mesh of `vertices` positions along x and one submesh per list of indices.
inline Mesh* NewGridMesh(uint32_t vertices, const std::vector<std::vector<int32_t>>& subMeshes,
                         int topology = kMeshTopologyTriangles)
{
    Mesh* mesh = NewTestMesh();
    std::vector<Vector3f> positions(vertices);
    // Rows hold 17 vertices, so larger meshes also extend along y: vertex 20 lies at (3, 1, 0),
    // vertex 39 at (5, 2, 0).
    for (uint32_t v = 0; v < vertices; ++v)
        positions[v] = Vector3f(float(v % 17), float(v / 17), 0);
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetSubMeshCount(uint32_t(subMeshes.size()));
    for (size_t s = 0; s < subMeshes.size(); ++s)
        mesh->SetSubMeshIndices(subMeshes[s].data(), uint32_t(subMeshes[s].size()), uint32_t(s), topology);
    return mesh;
}

// Counts up and wraps at the vertex count, so a small mesh can have a long index list: 30000
// indices over 60 vertices repeat 0 to 59 five hundred times. `vertices` must not be zero when
// count is above zero.
inline std::vector<int32_t> TriangleIndices(uint32_t count, uint32_t vertices)
{
    std::vector<int32_t> indices(count);
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = int32_t(i % vertices);
    return indices;
}
