#pragma once
// Immediate mode of the ES 2.0 device: the collected vertices are drawn
// through the shared dynamic buffer with the program the device prepares for
// the draw. Main thread only.
#include <cstdint>
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesImmediate.h"

enum
{
    kImmediateQuadCount = 2048,
    // A batch is drawn and a new one started once more than this many are
    // collected (at a primitive boundary).
    kImmediateFlushThreshold = 2043
};

// The GL attribute layout of the draw (stride 124).
typedef GlesImmediateVertex<3> ImmediateVertexGLES20;
static_assert(sizeof(ImmediateVertexGLES20) == 124, "the attribute layout");

class ImmediateBuffer : public GlesImmediateVertices<ImmediateVertexGLES20>
{
public:
    ImmediateBuffer();
    ~ImmediateBuffer() override;
    ImmediateBuffer(const ImmediateBuffer&) = delete;
    ImmediateBuffer& operator=(const ImmediateBuffer&) = delete;

    // After a state reset: the GL element buffer goes (it is made again by
    // the next Quads batch), the vertices and the current vertex are cleared.
    void Reset();

    GLuint QuadIndexBuffer() const { return m_QuadIndexBuffer; }

private:
    bool DrawVertices(GfxDevice& device, uint32_t n) override;

    uint16_t* m_QuadIndices = nullptr;
    GLuint m_QuadIndexBuffer = 0;
};
