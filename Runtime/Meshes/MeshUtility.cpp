/*
 * Turns triangle strips into plain index lists and computes smooth vertex normals. The strip
 * overloads forward to shared templates, so 16-bit and 32-bit indices follow the same rules.
 * Appending a strip takes two passes: a count sizes the list, then the expansion fills it, so both
 * passes must drop exactly the same triangles. Normals are summed and normalised directly in the
 * caller's memory, and no state is kept between calls.
 */
#include "Runtime/Meshes/MeshUtility.h"
#include <cmath>

namespace
{
template <class In> int CountStrip(const In* s, int n)
{
    int count = 0;
    // Fewer than three indices give no triangles.
    for (int t = 0; t + 2 < n; ++t)
        if (s[t] != s[t + 1] && s[t] != s[t + 2] && s[t + 1] != s[t + 2])
            ++count;
    return count;
}

template <class In, class Out> void ExpandStrip(const In* s, int n, Out* out)
{
    for (int t = 0; t + 2 < n; ++t)
    {
        const In a = s[t], b = s[t + 1], c = s[t + 2];
        if (a == b || a == c || b == c)
            continue;
        // The parity comes from the position in the strip, not from the triangles written, so
        // dropped ones still count. Strip 0, 1, 2, 3 gives (0, 1, 2) and (2, 1, 3).
        if (t & 1)
        {
            *out++ = Out(b);
            *out++ = Out(a);
        }
        else
        {
            *out++ = Out(a);
            *out++ = Out(b);
        }
        *out++ = Out(c);
    }
}

template <class In> void AppendStrip(const In* strip, int n, dynamic_array<int32_t>& triangles)
{
    const size_t old = triangles.size();
    // The output pointer is taken after this resize, since growing can move the storage.
    triangles.resize_uninitialized(old + 3 * size_t(CountStrip(strip, n)));
    ExpandStrip(strip, n, triangles.data() + old);
}
} // namespace

int TriangleStripCount(const uint16_t* strip, int n)
{
    return CountStrip(strip, n);
}
int TriangleStripCount(const int32_t* strip, int n)
{
    return CountStrip(strip, n);
}
void ExpandTriangleStrip(const uint16_t* strip, int n, uint16_t* out)
{
    ExpandStrip(strip, n, out);
}
void ExpandTriangleStrip(const uint16_t* strip, int n, int32_t* out)
{
    ExpandStrip(strip, n, out);
}
void ExpandTriangleStrip(const int32_t* strip, int n, int32_t* out)
{
    ExpandStrip(strip, n, out);
}
void AppendStripAsTriangles(const uint16_t* strip, int n, dynamic_array<int32_t>& triangles)
{
    AppendStrip(strip, n, triangles);
}
void AppendStripAsTriangles(const int32_t* strip, int n, dynamic_array<int32_t>& triangles)
{
    AppendStrip(strip, n, triangles);
}

// The normals serve as running sums while positions are still being read, so the two must not
// overlap.
void CalculateNormals(const Vector3f* p, const int32_t* triangles, int vertexCount, int triangleCount, uint8_t* normals,
                      uint32_t stride)
{
    auto normal = [&](int i) -> Vector3f& { return *reinterpret_cast<Vector3f*>(normals + size_t(i) * stride); };
    for (int i = 0; i < vertexCount; ++i)
        normal(i) = Vector3f(0, 0, 0);
    for (int t = 0; t < triangleCount; ++t)
    {
        const int32_t a = triangles[3 * t], b = triangles[3 * t + 1], c = triangles[3 * t + 2];
        // As unsigned, a negative index becomes huge (-1 is 4294967295), so one comparison rejects
        // both ends.
        if (uint32_t(a) >= uint32_t(vertexCount) || uint32_t(b) >= uint32_t(vertexCount) ||
            uint32_t(c) >= uint32_t(vertexCount))
            continue;
        // The cross product is twice the triangle's area long, which gives larger faces more
        // weight.
        const Vector3f face = Cross(p[b] - p[a], p[c] - p[a]);
        normal(a) += face;
        normal(b) += face;
        normal(c) += face;
    }
    for (int i = 0; i < vertexCount; ++i)
    {
        const float sq = SqrMagnitude(normal(i));
        // Vertices without faces, or whose faces cancel out, keep a zero normal instead of
        // dividing by zero.
        if (sq != 0.0f)
            normal(i) = normal(i) / std::sqrt(sq);
    }
}

void CalculateNormals(const Vector3f* positions, const int32_t* triangles, int vertexCount, int triangleCount,
                      Vector3f* normals)
{
    CalculateNormals(positions, triangles, vertexCount, triangleCount, reinterpret_cast<uint8_t*>(normals),
                     sizeof(Vector3f));
}
