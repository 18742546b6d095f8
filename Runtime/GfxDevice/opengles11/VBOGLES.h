#pragma once
// The vertex buffers of the ES 1.1 device: the per-mesh GLESVBO over a packed
// CPU copy (one GL buffer, or none for a dynamic mesh on most GPUs), the
// device's one dynamic buffer in client memory, and the client-array set-up
// both share. Indices always stay in client memory. Main thread only.
#include <cstddef>
#include <map>
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesVertexSetup.h"
#include "Runtime/GfxDevice/VBO.h"

// Points the client arrays at the channels (enabling and disabling only the
// difference against the enabled-array mask), then feeds positions or normals
// as texture coordinates to the units that generate them.
void SetupClientArraysGLES(const ChannelBindings& bindings, const uintptr_t pointers[kVertexChannelCount],
                           const uint32_t strides[kVertexChannelCount], const int components[kVertexChannelCount],
                           const GLenum types[kVertexChannelCount], uint32_t missingChannels);
// Bit (1 << target slot) for every client array enabled outside a VAO.
uint32_t EnabledClientArrayMaskGLES();

class GLESVBO : public GlesVBO
{
public:
    GLESVBO() = default;
    ~GLESVBO() override;

    void DrawSubMeshRange(const ChannelBindings& bindings, uint32_t firstIndexByte, uint32_t indexCount, int topology,
                          uint32_t firstVertex, uint32_t vertexCount) override;
    void DrawWithIndices(const ChannelBindings& bindings, const uint16_t* indices, uint32_t indexCount, int topology,
                         uint32_t lowestVertex, uint32_t highestVertex, uint32_t vertexCount) override;
    void DropGpuBuffers() override;
    void UnmapVertexStream(int stream) override;
    bool VertexBufferMissing() const override;
    bool HasNoIndexBuffer() const override { return true; }
    virtual void DeleteGlBuffers();

    void DrawBuffers(const ChannelBindings& bindings, const void* indices, uint32_t indexCount, int topology,
                     uint32_t vertexCount, VAOCache* cache);

    GLuint VertexBufferName() const { return m_VertexBuffer; }
    size_t CachedVAOCount() const { return m_VAOs.size(); }

private:
    // Whether the vertices belong in a GL buffer: not for a dynamic mesh
    // (drawn from its CPU copy) unless the GPU is an Adreno.
    bool WantsGlBuffer() const;
    void VerticesLoaded(uint32_t previousUsedSize) override;
    void Upload();
    void ClearVAOCache();

    GLuint m_VertexBuffer = 0;
    VAOCache m_VAOs;
};

// The vertex bytes a chunk asks for: stride x vertices (8 when 0), kept a
// multiple of 8 by 4 extra bytes.
uint32_t ChunkVertexBytesGLES(uint32_t stride, uint32_t maxVertices);

class DynamicGLESVBO : public GlesDynamicVBO
{
public:
    DynamicGLESVBO();
    ~DynamicGLESVBO() override;
    DynamicGLESVBO(const DynamicGLESVBO&) = delete;
    DynamicGLESVBO& operator=(const DynamicGLESVBO&) = delete;

    bool TakeChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int mode, void** outVertices,
                   void** outIndices) override;
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const ChannelBindings& bindings) override;

    uint32_t VertexCapacity() const { return m_VertexCapacity; }
    uint32_t IndexCapacity() const { return m_IndexCapacity; }

private:
    uint8_t* m_Vertices = nullptr;
    uint32_t m_VertexCapacity = 0;
    uint16_t* m_Indices = nullptr;
    uint32_t m_IndexCapacity = 0;
};
