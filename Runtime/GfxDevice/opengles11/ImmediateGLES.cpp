#include <GLES/gl.h>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
uint8_t ColorByte(float v)
{
    if (v < 0.0f)
        return 0;
    if (v > 1.0f)
        return 255;
    return uint8_t(v * 255.0f);
}
} // namespace

ImmediateBufferGLES::ImmediateBufferGLES() : m_Vertices(kMemImmediateGeometry)
{
    std::memset(&m_Current, 0, sizeof(m_Current));
    for (int q = 0; q < kQuadCount; ++q)
    {
        uint16_t* out = m_QuadIndices + q * 6;
        const uint16_t a = uint16_t(q * 4);
        out[0] = uint16_t(a + 1);
        out[1] = uint16_t(a + 2);
        out[2] = a;
        out[3] = uint16_t(a + 2);
        out[4] = uint16_t(a + 3);
        out[5] = a;
    }
}

void ImmediateBufferGLES::Open(int primitive)
{
    m_Primitive = primitive;
    m_Vertices.resize_uninitialized(0);
}

void ImmediateBufferGLES::Clear()
{
    m_Vertices.resize_uninitialized(0);
}

void ImmediateBufferGLES::PutVertex(GfxDevice& device, float x, float y, float z)
{
    const size_t count = m_Vertices.size();
    if (count >= kFlushAt && count % (m_Primitive == kImmediateTriangles ? 3 : 4) == 0)
        Draw(device, m_Primitive == kImmediateTriangleStrip);
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    m_Vertices.push_back(m_Current);
}

void ImmediateBufferGLES::PutNormal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void ImmediateBufferGLES::PutColor(float r, float g, float b, float a)
{
    m_Current.color[0] = ColorByte(r);
    m_Current.color[1] = ColorByte(g);
    m_Current.color[2] = ColorByte(b);
    m_Current.color[3] = ColorByte(a);
}

void ImmediateBufferGLES::PutTexCoordAll(float x, float y)
{
    for (auto& set : m_Current.texCoords)
    {
        set[0] = x;
        set[1] = y;
    }
}

void ImmediateBufferGLES::PutTexCoord(int unit, float x, float y)
{
    if (unit < 0 || unit >= kTextureUnitCountGLES)
    {
        ErrorString("Invalid unit for texcoord");
        return;
    }
    m_Current.texCoords[unit][0] = x;
    m_Current.texCoords[unit][1] = y;
}

void ImmediateBufferGLES::Draw(GfxDevice& device, bool carryStrip)
{
    const uint32_t n = uint32_t(m_Vertices.size());
    if (n == 0)
        return;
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
        GLES_CALL(TexCoordPointer, 2, GL_FLOAT, stride, base + offsetof(ImmediateVertexGLES, texCoords) + 8 * size_t(i));
    }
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
        primitives = n >= 2 ? int(n) - 2 : 0;
        break;
    case kImmediateQuads:
        // Whole quads only: a trailing part of a quad has no indices to read.
        GLES_CALL(DrawElements, GL_TRIANGLES, GLsizei(n / 4 * 6), GL_UNSIGNED_SHORT, m_QuadIndices);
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
    ResetClientArraysGLES();
    if (carryStrip && n >= 2)
    {
        // The next batch goes on from the last edge (n is even, so the winding does too).
        const ImmediateVertexGLES a = m_Vertices[n - 2], b = m_Vertices[n - 1];
        m_Vertices.resize_uninitialized(0);
        m_Vertices.push_back(a);
        m_Vertices.push_back(b);
        return;
    }
    m_Vertices.resize_uninitialized(0);
}
