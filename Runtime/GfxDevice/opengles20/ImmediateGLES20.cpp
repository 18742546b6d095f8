/*
 * Draws batches of collected immediate-mode vertices by copying them into the shared dynamic
 * vertex buffer and pointing the GL attributes at the copy. The constructor fills a client-side
 * table of quad indices, and the first quad batch uploads part of it to a GL element buffer that
 * later batches reuse. A draw runs in a fixed order: lock, copy, unlock, bind, set attributes,
 * flush device state, draw, unbind.
 */
#include "Runtime/GfxDevice/opengles20/ImmediateGLES20.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles20/GlesProgramState.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"

namespace
{
// Six indices per quad give 2048 * 6 = 12288 indices, or 24576 bytes; the upload takes the first
// 12288 bytes, enough for 1024 quads.
const uint32_t kQuadIndexCount = kImmediateQuadCount * 6;
// Enough indices for the largest batch (2046 vertices).
const uint32_t kQuadIndexUploadBytes = 0x3000;
} // namespace

ImmediateBuffer::ImmediateBuffer() : GlesImmediateVertices(kImmediateFlushThreshold + 1, true)
{
    m_QuadIndices = static_cast<uint16_t*>(RAROD_MALLOC_ALIGNED(kMemImmediateGeometry, kQuadIndexCount * 2, 16));
    FillQuadIndices(m_QuadIndices, kImmediateQuadCount);
}

ImmediateBuffer::~ImmediateBuffer()
{
    if (m_QuadIndexBuffer != 0 && Gles().DeleteBuffers != nullptr)
        GLES_CALL(DeleteBuffers, 1, &m_QuadIndexBuffer);
    RAROD_FREE(kMemImmediateGeometry, m_QuadIndices);
}

void ImmediateBuffer::Reset()
{
    m_Vertices.resize_uninitialized(0);
    ClearCurrent();
}

bool ImmediateBuffer::DrawVertices(GfxDevice& device, uint32_t n)
{
    ResetVertexAttributesGLES20();
    const uint32_t bytes = n * sizeof(ImmediateVertexGLES20);
    void* window = LockSharedDynamicBufferGLES20(GL_ARRAY_BUFFER, bytes, false);
    // Without a window nothing is drawn, and false tells the caller so.
    if (window == nullptr)
        return false;
    std::memcpy(window, m_Vertices.data(), bytes);
    const bool quads = m_Primitive == kImmediateQuads;
    // Zero means not made yet or forgotten after a lost context, so the upload happens once per
    // context.
    if (quads && m_QuadIndexBuffer == 0)
    {
        GLES_CALL(GenBuffers, 1, &m_QuadIndexBuffer);
        GLES_CALL(BindBuffer, GL_ELEMENT_ARRAY_BUFFER, m_QuadIndexBuffer);
        GLES_CALL(BufferData, GL_ELEMENT_ARRAY_BUFFER, kQuadIndexUploadBytes, m_QuadIndices, GL_STATIC_DRAW);
    }
    const GLuint buffer = UnlockSharedDynamicBufferGLES20(bytes, false);
    GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, buffer);
    if (quads)
        GLES_CALL(BindBuffer, GL_ELEMENT_ARRAY_BUFFER, m_QuadIndexBuffer);
    // Client memory: the attributes point into the window itself.
    const uint8_t* base = buffer == 0 ? static_cast<const uint8_t*>(window) : nullptr;
    const GLsizei stride = sizeof(ImmediateVertexGLES20);
    auto point = [&](GLuint index, GLint size, GLenum type, GLboolean normalized, size_t offset) {
        GLES_CALL(EnableVertexAttribArray, index);
        GLES_CALL(VertexAttribPointer, index, size, type, normalized, stride, base + offset);
    };
    point(0, 3, GL_FLOAT, GL_FALSE, offsetof(ImmediateVertexGLES20, position));
    point(2, 3, GL_FLOAT, GL_FALSE, offsetof(ImmediateVertexGLES20, normal));
    point(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(ImmediateVertexGLES20, color));
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    // Texture coordinate sets follow the three fixed attributes: set 2 goes to attribute 5, 24
    // bytes into texCoords. Sets beyond the device's attribute limit are dropped.
    for (int i = 0; i < std::min(caps.maxTexImageUnits, int(kImmediateTexCoordSets)); ++i)
        if (3 + i < caps.gles20MaxAttributes)
            point(GLuint(3 + i), 3, GL_FLOAT, GL_FALSE, offsetof(ImmediateVertexGLES20, texCoords) + 12 * size_t(i));
    SetVertexColorPresentGLES20(true);
    device.FlushStateForDraw(1);
    CountImmediateDraw(device, n, DrawImmediatePrimitiveGLES(m_Primitive, n, nullptr));

    // With a buffer still bound, GL would read a later client pointer as an offset into it.
    GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, 0);
    GLES_CALL(BindBuffer, GL_ELEMENT_ARRAY_BUFFER, 0);
    ResetVertexAttributesGLES20();
    return true;
}
