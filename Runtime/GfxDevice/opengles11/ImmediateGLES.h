#pragma once
// Immediate mode of the ES 1.1 device: the collected vertices are drawn
// from client arrays, quads through a small index array of its own. Main
// thread only.
#include <cstdint>
#include "Runtime/GfxDevice/GlesImmediate.h"

// The client-array layout of the draw.
typedef GlesImmediateVertex<2> ImmediateVertexGLES;
static_assert(sizeof(ImmediateVertexGLES) == 92, "the client-array layout");

class ImmediateBufferGLES : public GlesImmediateVertices<ImmediateVertexGLES>
{
public:
    enum
    {
        kQuadCount = 256,
        kFlushAt = 252 // a batch is drawn once this many are collected (at a primitive boundary)
    };
    ImmediateBufferGLES();

    void Clear() { m_Vertices.resize_uninitialized(0); }

private:
    bool DrawVertices(GfxDevice& device, uint32_t n) override;

    uint16_t m_QuadIndices[kQuadCount * 6];
};
