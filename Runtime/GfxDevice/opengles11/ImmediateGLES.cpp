/*
 * Draws a batch of collected immediate-mode vertices straight from CPU memory. It aims the
 * fixed-pipeline client arrays at the interleaved vertices, lets the device flush its pending
 * state, issues the draw, then switches the arrays off again.
 */
#include "Runtime/GfxDevice/opengles11/ImmediateGLES.h"
#include <GLES/gl.h>
#include <algorithm>
#include <cstddef>
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"

ImmediateBufferGLES::ImmediateBufferGLES() : GlesImmediateVertices(kFlushAt, false)
{
    FillQuadIndices(m_QuadIndices, kQuadCount);
}

bool ImmediateBufferGLES::DrawVertices(GfxDevice& device, uint32_t n)
{
    // With a buffer bound, GL would read the pointers below as offsets into it instead of memory
    // addresses.
    GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, 0);
    const GLsizei stride = sizeof(ImmediateVertexGLES);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(m_Vertices.data());
    GLES_CALL(EnableClientState, GL_VERTEX_ARRAY);
    GLES_CALL(VertexPointer, 3, GL_FLOAT, stride, base + offsetof(ImmediateVertexGLES, position));
    GLES_CALL(EnableClientState, GL_NORMAL_ARRAY);
    GLES_CALL(NormalPointer, GL_FLOAT, stride, base + offsetof(ImmediateVertexGLES, normal));
    GLES_CALL(EnableClientState, GL_COLOR_ARRAY);
    GLES_CALL(ColorPointer, 4, GL_UNSIGNED_BYTE, stride, base + offsetof(ImmediateVertexGLES, color));
    const int units = std::clamp(GetGfxDeviceCaps().maxTexImageUnits, 1, int(kTextureUnitCountGLES));
    for (int i = 0; i < units; ++i)
    {
        GLES_CALL(ClientActiveTexture, GLenum(GL_TEXTURE0 + i));
        GLES_CALL(EnableClientState, GL_TEXTURE_COORD_ARRAY);
        // Each unit has its own pair of floats, 8 bytes apart: unit 3 reads 24 bytes past the
        // first pair.
        GLES_CALL(TexCoordPointer, 2, GL_FLOAT, stride, base + offsetof(ImmediateVertexGLES, texCoords) + 8 * size_t(i));
    }
    device.FlushStateForDraw(1);
    CountImmediateDraw(device, n, DrawImmediatePrimitiveGLES(m_Primitive, n, m_QuadIndices));
    ResetClientArraysGLES();
    return true;
}
