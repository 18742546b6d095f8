/*
 * Turns colour channels into bytes, issues the GL draw for a collected immediate batch and adds it
 * to the frame statistics.
 */
#include "Runtime/GfxDevice/GlesImmediate.h"
#include <GLES2/gl2.h>
#include <cmath>
#include "Runtime/GfxDevice/GlesCalls.h"

uint8_t ImmediateColorByte(float value)
{
    if (value >= 1.0f)
        return 255;
    // Written as a negated comparison so that NaN, which fails every comparison, also ends here
    // and never reaches the integer cast. Below, 0.5 gives 127.5 and is stored as 127.
    if (!(value > 0.0f))
        return 0;
    return uint8_t(std::floor(value * 255.0f));
}

int DrawImmediatePrimitiveGLES(int primitive, uint32_t n, const void* quadIndices)
{
    switch (primitive)
    {
    case kImmediateTriangles: GLES_CALL(DrawArrays, GL_TRIANGLES, 0, GLsizei(n)); return int(n / 3);
    case kImmediateTriangleStrip: GLES_CALL(DrawArrays, GL_TRIANGLE_STRIP, 0, GLsizei(n)); return std::max(int(n) - 2, 0);
    case kImmediateQuads:
        // Whole quads only: a trailing part of a quad has no indices to read.
        GLES_CALL(DrawElements, GL_TRIANGLES, GLsizei(n / 4 * 6), GL_UNSIGNED_SHORT, quadIndices);
        // Ten vertices make two whole quads: 12 indices, 4 triangles.
        return int(n / 4 * 2);
    case kImmediateLines: GLES_CALL(DrawArrays, GL_LINES, 0, GLsizei(n)); return int(n / 2);
    default: return 0;
    }
}

void CountImmediateDraw(GfxDevice& device, uint32_t n, int primitives)
{
    GfxFrameStats& stats = device.GetFrameStats();
    ++stats.drawCalls;
    stats.triangles += primitives;
    stats.primitives += primitives;
    stats.vertices += int32_t(n);
}
