#include "Runtime/GfxDevice/opengles20/ImmediateGLES20.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/opengles20/GlesProgramState.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const uint32_t kQuadIndexCount = kImmediateQuadCount * 6;
// Enough indices for the largest batch (2046 vertices).
const uint32_t kQuadIndexUploadBytes = 0x3000;

uint8_t ColorByte(float v)
{
    if (v >= 1.0f)
        return 255;
    if (!(v > 0.0f))
        return 0;
    return uint8_t(std::floor(v * 255.0f));
}
} // namespace

ImmediateBuffer::ImmediateBuffer() : m_Vertices(kMemImmediateGeometry)
{
    std::memset(&m_Current, 0, sizeof(m_Current));
    m_QuadIndices = static_cast<uint16_t*>(RAROD_MALLOC_ALIGNED(kMemImmediateGeometry, kQuadIndexCount * 2, 16));
    for (uint32_t k = 0; k < kImmediateQuadCount; ++k)
    {
        uint16_t* q = m_QuadIndices + k * 6;
        const uint16_t v = uint16_t(k * 4);
        q[0] = uint16_t(v + 1);
        q[1] = uint16_t(v + 2);
        q[2] = v;
        q[3] = uint16_t(v + 2);
        q[4] = uint16_t(v + 3);
        q[5] = v;
    }
}

ImmediateBuffer::~ImmediateBuffer()
{
    if (m_QuadIndexBuffer != 0 && Gles().DeleteBuffers != nullptr)
        GLES_CALL(DeleteBuffers, 1, &m_QuadIndexBuffer);
    RAROD_FREE(kMemImmediateGeometry, m_QuadIndices);
}

void ImmediateBuffer::Reset()
{
    if (m_QuadIndexBuffer != 0)
        GLES_CALL(DeleteBuffers, 1, &m_QuadIndexBuffer);
    m_QuadIndexBuffer = 0;
    m_Vertices.resize_uninitialized(0);
    std::memset(&m_Current, 0, sizeof(m_Current));
}

void ImmediateBuffer::Open(int primitive)
{
    m_Primitive = primitive;
    m_Vertices.resize_uninitialized(0);
}

void ImmediateBuffer::PutVertex(GfxDevice& device, float x, float y, float z)
{
    const size_t count = m_Vertices.size();
    if (count > kImmediateFlushThreshold && count % (m_Primitive == kImmediateTriangles ? 3 : 4) == 0)
        Draw(device, m_Primitive == kImmediateTriangleStrip);
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    m_Vertices.push_back(m_Current);
}

void ImmediateBuffer::PutNormal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void ImmediateBuffer::PutColor(float r, float g, float b, float a)
{
    m_Current.color[0] = ColorByte(r);
    m_Current.color[1] = ColorByte(g);
    m_Current.color[2] = ColorByte(b);
    m_Current.color[3] = ColorByte(a);
}

void ImmediateBuffer::PutTexCoordAll(float x, float y, float z)
{
    const int sets = std::clamp(GetGfxDeviceCaps().maxTexCoords, 0, int(kImmediateTexCoordSets));
    for (int i = 0; i < sets; ++i)
    {
        m_Current.texCoords[i][0] = x;
        m_Current.texCoords[i][1] = y;
        m_Current.texCoords[i][2] = z;
    }
}

void ImmediateBuffer::PutTexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit >= kImmediateTexCoordSets)
    {
        ErrorString("Invalid unit for texcoord");
        return;
    }
    m_Current.texCoords[unit][0] = x;
    m_Current.texCoords[unit][1] = y;
    m_Current.texCoords[unit][2] = z;
}

void ImmediateBuffer::Close(GfxDevice& device)
{
    Draw(device, false);
}

void ImmediateBuffer::Draw(GfxDevice& device, bool carryStrip)
{
    const uint32_t n = uint32_t(m_Vertices.size());
    if (n == 0)
        return;
    ResetVertexAttributesGLES20();
    const uint32_t bytes = n * sizeof(ImmediateVertexGLES20);
    void* window = LockSharedDynamicBufferGLES20(GL_ARRAY_BUFFER, bytes, false);
    if (window == nullptr)
    {
        m_Vertices.resize_uninitialized(0);
        return;
    }
    std::memcpy(window, m_Vertices.data(), bytes);
    const bool quads = m_Primitive == kImmediateQuads;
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
    for (int i = 0; i < std::min(caps.maxTexImageUnits, int(kImmediateTexCoordSets)); ++i)
        if (3 + i < caps.gles20MaxAttributes)
            point(GLuint(3 + i), 3, GL_FLOAT, GL_FALSE, offsetof(ImmediateVertexGLES20, texCoords) + 12 * size_t(i));
    SetVertexColorPresentGLES20(true);
    device.FlushStateForDraw(1);

    int primitives = 0;
    switch (m_Primitive)
    {
    case kImmediateTriangles:
        GLES_CALL(DrawArrays, GL_TRIANGLES, 0, GLsizei(n));
        primitives = int(n / 3);
        break;
    case kImmediateTriangleStrip:
        GLES_CALL(DrawArrays, GL_TRIANGLE_STRIP, 0, GLsizei(n));
        primitives = std::max(int(n) - 2, 0);
        break;
    case kImmediateQuads:
        // Whole quads only: a trailing partial quad is not drawn.
        GLES_CALL(DrawElements, GL_TRIANGLES, GLsizei(n / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
        primitives = int(n / 4 * 2);
        break;
    case kImmediateLines:
        GLES_CALL(DrawArrays, GL_LINES, 0, GLsizei(n));
        primitives = int(n / 2);
        break;
    default: break;
    }
    GfxFrameStats& stats = device.GetFrameStats();
    ++stats.drawCalls;
    stats.triangles += primitives;
    stats.primitives += primitives;
    stats.vertices += int32_t(n);

    GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, 0);
    GLES_CALL(BindBuffer, GL_ELEMENT_ARRAY_BUFFER, 0);
    ResetVertexAttributesGLES20();
    if (carryStrip && n >= 2)
    {
        // The next batch goes on from the last edge; n is even here, so the
        // winding carries on too.
        const ImmediateVertexGLES20 a = m_Vertices[n - 2], b = m_Vertices[n - 1];
        m_Vertices.resize_uninitialized(0);
        m_Vertices.push_back(a);
        m_Vertices.push_back(b);
        return;
    }
    m_Vertices.resize_uninitialized(0);
}
