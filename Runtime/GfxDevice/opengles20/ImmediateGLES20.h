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

    // After a state reset: the vertices and the current vertex are cleared.
    // The GL element buffer stays: its indices never change, and making it
    // again at every reset (the tracker's background resets each frame) only
    // churned the driver's memory.
    void Reset();
    // After a lost context: the element buffer's name is forgotten, not
    // deleted, and the next Quads batch makes it again.
    void ForgetGlBuffer() { m_QuadIndexBuffer = 0; }

    GLuint QuadIndexBuffer() const { return m_QuadIndexBuffer; }

private:
    bool DrawVertices(GfxDevice& device, uint32_t n) override;

    uint16_t* m_QuadIndices = nullptr;
    GLuint m_QuadIndexBuffer = 0;
};
