#pragma once
// Immediate mode of the ES 2.0 device: vertices given one by one are
// collected in memory and drawn through the shared dynamic buffer with the
// program the device prepares for the draw. Main thread only.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/Utilities/dynamic_array.h"

enum
{
    kImmediateTexCoordSets = 8,
    kImmediateQuadCount = 2048,
    // A batch is drawn and a new one started once this many are collected
    // (at a primitive boundary).
    kImmediateFlushThreshold = 2043
};

// One vertex, also the GL attribute layout of the draw (stride 124).
struct ImmediateVertexGLES20
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    float texCoords[kImmediateTexCoordSets][3];
};
static_assert(sizeof(ImmediateVertexGLES20) == 124, "the attribute layout");

class ImmediateBuffer
{
public:
    ImmediateBuffer();
    ~ImmediateBuffer();
    ImmediateBuffer(const ImmediateBuffer&) = delete;
    ImmediateBuffer& operator=(const ImmediateBuffer&) = delete;

    // After a state reset: the GL element buffer goes (it is made again by
    // the next Quads batch), the vertices and the current vertex are cleared.
    void Reset();

    void Open(int primitive);
    void PutVertex(GfxDevice& device, float x, float y, float z);
    void PutNormal(float x, float y, float z);
    // Channels clamped to 0..1 and rounded down to bytes.
    void PutColor(float r, float g, float b, float a);
    void PutTexCoordAll(float x, float y, float z);
    void PutTexCoord(int unit, float x, float y, float z);
    // Draws what was collected; nothing (and no GL call) without vertices.
    void Close(GfxDevice& device);

    size_t VertexCount() const { return m_Vertices.size(); }
    const ImmediateVertexGLES20& Vertex(size_t i) const { return m_Vertices[i]; }
    const ImmediateVertexGLES20& Current() const { return m_Current; }
    GLuint QuadIndexBuffer() const { return m_QuadIndexBuffer; }

private:
    // Draws and empties the collected vertices, keeping the last two of a
    // strip (so the triangles that join the batches are drawn) when asked.
    void Draw(GfxDevice& device, bool carryStrip);

    dynamic_array<ImmediateVertexGLES20> m_Vertices;
    ImmediateVertexGLES20 m_Current;
    int m_Primitive = kImmediateTriangles;
    uint16_t* m_QuadIndices = nullptr;
    GLuint m_QuadIndexBuffer = 0;
};
