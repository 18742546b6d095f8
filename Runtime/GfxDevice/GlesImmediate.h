#pragma once
// Immediate mode as both ES devices collect it: vertices given one by one
// with the current normal, colour and texture coordinates, drawn once a
// batch is closed or grows past its limit at a primitive boundary. A strip
// cut in two keeps its last edge for the next batch. How the vertices reach
// GL is the device's (ImmediateGLES.cpp, ImmediateGLES20.cpp). Main thread
// only.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/dynamic_array.h"

// What the device base forwards the immediate-mode operations to.
class GlesImmediateBatch
{
public:
    virtual ~GlesImmediateBatch() = default;
    virtual void Open(int primitive) = 0;
    virtual void PutVertex(GfxDevice& device, float x, float y, float z) = 0;
    virtual void PutNormal(float x, float y, float z) = 0;
    // Channels clamped to 0..1 and rounded down to bytes.
    virtual void PutColor(float r, float g, float b, float a) = 0;
    virtual void PutTexCoordAll(float x, float y, float z) = 0;
    virtual void PutTexCoord(int unit, float x, float y, float z) = 0;
    // Draws what was collected; nothing (and no GL call) without vertices.
    virtual void Close(GfxDevice& device) = 0;
};

// A colour channel as an immediate-mode byte (NaN is 0).
uint8_t ImmediateColorByte(float value);
// Issues the draw of n collected vertices; quads are drawn as indexed
// triangles from the quad indices (whole quads only). Answers the number of
// primitives.
int DrawImmediatePrimitiveGLES(int primitive, uint32_t n, const void* quadIndices);
// The frame statistics of one immediate draw.
void CountImmediateDraw(GfxDevice& device, uint32_t n, int primitives);

enum
{
    kImmediateTexCoordSets = 8
};

// One immediate-mode vertex with texture coordinates of 2 or 3 components;
// also the layout the device draws it from.
template <int TexCoordComponents> struct GlesImmediateVertex
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    float texCoords[kImmediateTexCoordSets][TexCoordComponents];
};

// VertexT: a GlesImmediateVertex.
template <class VertexT> class GlesImmediateVertices : public GlesImmediateBatch
{
public:
    enum
    {
        kTexCoordSets = int(sizeof(VertexT::texCoords) / sizeof(VertexT::texCoords[0])),
        kTexCoordComponents = int(sizeof(VertexT::texCoords[0]) / sizeof(float))
    };

    void Open(int primitive) override
    {
        m_Primitive = primitive;
        m_Vertices.resize_uninitialized(0);
    }

    void PutVertex(GfxDevice& device, float x, float y, float z) override
    {
        const size_t count = m_Vertices.size();
        if (count >= m_FlushAt && count % (m_Primitive == kImmediateTriangles ? 3 : 4) == 0)
            Draw(device, m_Primitive == kImmediateTriangleStrip);
        m_Current.position[0] = x;
        m_Current.position[1] = y;
        m_Current.position[2] = z;
        m_Vertices.push_back(m_Current);
    }

    void PutNormal(float x, float y, float z) override
    {
        m_Current.normal[0] = x;
        m_Current.normal[1] = y;
        m_Current.normal[2] = z;
    }

    void PutColor(float r, float g, float b, float a) override
    {
        m_Current.color[0] = ImmediateColorByte(r);
        m_Current.color[1] = ImmediateColorByte(g);
        m_Current.color[2] = ImmediateColorByte(b);
        m_Current.color[3] = ImmediateColorByte(a);
    }

    void PutTexCoordAll(float x, float y, float z) override
    {
        const int sets = m_AllSetsFromCaps ? std::clamp(GetGfxDeviceCaps().maxTexCoords, 0, int(kTexCoordSets))
                                           : int(kTexCoordSets);
        for (int i = 0; i < sets; ++i)
            SetTexCoord(i, x, y, z);
    }

    void PutTexCoord(int unit, float x, float y, float z) override
    {
        if (unit < 0 || unit >= kTexCoordSets)
        {
            ErrorString("Invalid unit for texcoord");
            return;
        }
        SetTexCoord(unit, x, y, z);
    }

    void Close(GfxDevice& device) override { Draw(device, false); }

    size_t VertexCount() const { return m_Vertices.size(); }
    const VertexT& Vertex(size_t i) const { return m_Vertices[i]; }
    const VertexT& Current() const { return m_Current; }

protected:
    // flushAt: a batch of this many vertices is drawn before the next one
    // is added (at a primitive boundary); allSetsFromCaps: PutTexCoordAll
    // sets only the device's texture-coordinate sets.
    GlesImmediateVertices(size_t flushAt, bool allSetsFromCaps)
        : m_Vertices(kMemImmediateGeometry), m_FlushAt(flushAt), m_AllSetsFromCaps(allSetsFromCaps)
    {
        ClearCurrent();
    }

    // Hands the n collected vertices to GL and draws them; false when they
    // could not be drawn (they are dropped).
    virtual bool DrawVertices(GfxDevice& device, uint32_t n) = 0;

    void ClearCurrent() { std::memset(&m_Current, 0, sizeof(m_Current)); }

    dynamic_array<VertexT> m_Vertices;
    VertexT m_Current;
    int m_Primitive = kImmediateTriangles;

private:
    void SetTexCoord(int unit, float x, float y, float z)
    {
        float* coords = m_Current.texCoords[unit];
        coords[0] = x;
        coords[1] = y;
        if constexpr (kTexCoordComponents > 2)
            coords[2] = z;
    }

    // Draws and empties the collected vertices, keeping the last two of a
    // strip (so the triangles that join the batches are drawn) when asked.
    void Draw(GfxDevice& device, bool carryStrip)
    {
        const uint32_t n = uint32_t(m_Vertices.size());
        if (n == 0)
            return;
        if (DrawVertices(device, n) && carryStrip && n >= 2)
        {
            // The next batch goes on from the last edge; n is even here, so
            // the winding carries on too.
            const VertexT a = m_Vertices[n - 2], b = m_Vertices[n - 1];
            m_Vertices.resize_uninitialized(0);
            m_Vertices.push_back(a);
            m_Vertices.push_back(b);
            return;
        }
        m_Vertices.resize_uninitialized(0);
    }

    size_t m_FlushAt;
    bool m_AllSetsFromCaps;
};
