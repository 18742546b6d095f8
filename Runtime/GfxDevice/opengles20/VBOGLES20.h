#pragma once
// The vertex buffers of the ES 2.0 device: the per-mesh GLES2VBO over a
// packed CPU copy, the device's one dynamic buffer over rings of GL buffers
// (or client memory where the caps say so), and the attribute set-up both
// share. Main thread only.
#include <cstddef>
#include <map>
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesVertexSetup.h"
#include "Runtime/GfxDevice/VBO.h"

// Fixed attribute locations of the GLSL programs, by ChannelBindings target slot.
int AttributeLocationForTargetSlot(int slot); // -1 for a slot without one

// Points the attribute arrays at the channels, enabling and disabling only
// the difference against the enabled-attribute mask.
void SetupVertexAttributesGLES20(const ChannelBindings& bindings, const uintptr_t pointers[kVertexChannelCount],
                                 const uint32_t strides[kVertexChannelCount],
                                 const int components[kVertexChannelCount], const GLenum types[kVertexChannelCount],
                                 uint32_t missingChannels);
// Vertex array object 0, every attribute array off, mask 0.
void ResetVertexAttributesGLES20();
// Bit (1 << target slot) for every attribute array enabled outside a VAO.
uint32_t EnabledAttributeMaskGLES20();

// A write window in the device's dynamic buffer; only one at a time.
void* LockSharedDynamicBufferGLES20(GLenum target, uint32_t bytes, bool forceGL);
// Answers the GL buffer to bind, 0 for client memory. bytes 0: the locked size.
GLuint UnlockSharedDynamicBufferGLES20(uint32_t bytes, bool forceGL);

class GLES2VBO : public GlesVBO
{
public:
    GLES2VBO();
    ~GLES2VBO() override;

    void DrawSubMeshRange(const ChannelBindings& bindings, uint32_t firstIndexByte, uint32_t indexCount, int topology,
                          uint32_t firstVertex, uint32_t vertexCount) override;
    void DrawWithIndices(const ChannelBindings& bindings, const uint16_t* indices, uint32_t indexCount, int topology,
                         uint32_t lowestVertex, uint32_t highestVertex, uint32_t vertexCount) override;
    void DropGpuBuffers() override;
    bool MapVertexStream(VertexStreamMapping& out, int stream) override;
    void UnmapVertexStream(int stream) override;
    bool VertexBufferMissing() const override;
    bool HasNoVertexBuffer() const override { return m_VertexBuffers[0] == 0; }
    bool HasNoIndexBuffer() const override { return m_IndexBuffer == 0; }
    uint32_t CpuCopySize() const override { return 0; }
    virtual void DeleteGlBuffers();

    void DrawBuffers(GLuint vertexBuffer, GLuint indexBuffer, const ChannelBindings& bindings, const void* indices,
                     uint32_t indexCount, int topology, uint32_t vertexCount, VAOCache* cache);
    void UploadVertices(bool full);
    void UploadIndices();

    GLuint VertexBufferName(int i) const { return m_VertexBuffers[i]; }
    int CurrentVertexBuffer() const { return m_CurrentVertexBuffer; }
    GLuint IndexBufferName() const { return m_IndexBuffer; }
    bool VerticesInGL() const { return m_VerticesInGL; }
    bool IndicesInGL() const { return m_IndicesInGL; }
    bool VAOAllowed() const { return m_VAOAllowed; }
    size_t CachedVAOCount() const { return m_VAOs[0].size() + m_VAOs[1].size(); }

private:
    bool IsDynamic() const { return HasStreamWithMode(2); }
    void VerticesLoaded(uint32_t previousUsedSize) override;
    void IndicesLoaded() override { UploadIndices(); }
    void ClearVAOCaches();
    void TrackVertexBuffer(int i, uint32_t bytes);
    void UntrackVertexBuffer(int i);

    GLuint m_VertexBuffers[3] = {0, 0, 0};
    int m_CurrentVertexBuffer = 0;
    GLuint m_IndexBuffer = 0;
    uint32_t m_IndexBufferBytes = 0;
    GLenum m_VertexUsage;
    GLenum m_IndexUsage;
    VAOCache m_VAOs[2]; // indices from a GL buffer, from memory
    bool m_VAOAllowed = true;
    bool m_VerticesInGL = false;
    bool m_IndicesInGL = false;
};

// A round-robin set of GL buffers of one target.
class DynamicBufferRing
{
public:
    DynamicBufferRing(GLenum target, uint32_t size, int count, bool mapped);
    ~DynamicBufferRing();
    DynamicBufferRing(const DynamicBufferRing&) = delete;
    DynamicBufferRing& operator=(const DynamicBufferRing&) = delete;

    void CreateGlBuffers();
    void* BeginWrite(uint32_t bytes);
    void EndWrite(uint32_t bytes); // 0: the pending size
    GLuint CurrentBuffer() const;
    uint32_t NextBufferSize() const { return m_Sizes[m_Next]; }
    GLenum Target() const { return m_Target; }
    int BufferCount() const { return m_Count; }
    int NextIndex() const { return m_Next; }

private:
    GLenum m_Target;
    GLuint* m_Names = nullptr;
    uint32_t* m_Sizes = nullptr;
    int m_Count = 0;
    bool m_Mapped = false;
    int m_Next = 0;
    int m_Current = -1;
    uint8_t* m_Staging = nullptr;
    uint32_t m_StagingSize = 0;
    uint32_t m_Pending = 0;
};

class DynamicGLES2VBO : public GlesDynamicVBO
{
public:
    DynamicGLES2VBO();
    ~DynamicGLES2VBO() override;

    bool TakeChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int mode, void** outVertices,
                   void** outIndices) override;
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const ChannelBindings& bindings) override;
    void DropGpuBuffers() override;

    void* Lock(GLenum target, uint32_t bytes, bool forceGL);
    GLuint Unlock(uint32_t bytes, bool forceGL);

    // What the last take asked of its rings (for the statistics and tests).
    uint32_t LastVertexRequest() const { return m_LastVertexRequest; }
    const DynamicBufferRing* ChosenVertexRing() const { return m_ChosenVertexRing; }
    bool UsesClientMemory() const { return m_VertexScratch != nullptr; }
    bool HasRings() const { return m_SmallVertexRing != nullptr; }

private:
    DynamicBufferRing* ChooseRing(DynamicBufferRing* small, DynamicBufferRing* large, uint32_t bytes) const;
    uint8_t* GrowScratch(uint8_t*& scratch, uint32_t& capacity, uint32_t bytes);
    GLuint QuadIndexBuffer();

    DynamicBufferRing* m_SmallVertexRing = nullptr;
    DynamicBufferRing* m_LargeVertexRing = nullptr;
    DynamicBufferRing* m_ChosenVertexRing = nullptr;
    DynamicBufferRing* m_SmallIndexRing = nullptr;
    DynamicBufferRing* m_LargeIndexRing = nullptr;
    DynamicBufferRing* m_ChosenIndexRing = nullptr;
    GLuint m_QuadIndexBuffer = 0;
    uint8_t* m_VertexScratch = nullptr;
    uint32_t m_VertexScratchSize = 0;
    uint8_t* m_IndexScratch = nullptr;
    uint32_t m_IndexScratchSize = 0;
    DynamicBufferRing* m_LockedRing = nullptr;
    uint32_t m_LastVertexRequest = 0;
};

// The device's dynamic buffer; null (and an error) when the device in use
// is no ES 2.0 device.
DynamicGLES2VBO* SharedDynamicBufferGLES20();
