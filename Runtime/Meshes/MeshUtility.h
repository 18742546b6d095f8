#pragma once
// Index-list helpers shared by meshes and their users: triangle strips
// turned into triangle lists, and area-weighted vertex normals.
//
// A strip s of n indices describes triangles t = 0 .. n - 3 over s[t],
// s[t+1], s[t+2]; one with two equal indices is degenerate and dropped. A
// real triangle at an even t keeps the winding (s[t], s[t+1], s[t+2]), one
// at an odd t is written (s[t+1], s[t], s[t+2]).
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

int TriangleStripCount(const uint16_t* strip, int indexCount);
int TriangleStripCount(const int32_t* strip, int indexCount);
// Writes 3 x TriangleStripCount indices to `out`.
void ExpandTriangleStrip(const uint16_t* strip, int indexCount, uint16_t* out);
void ExpandTriangleStrip(const uint16_t* strip, int indexCount, int32_t* out);
void ExpandTriangleStrip(const int32_t* strip, int indexCount, int32_t* out);
// Grows the list by the strip's triangles.
void AppendStripAsTriangles(const uint16_t* strip, int indexCount, dynamic_array<int32_t>& triangles);
void AppendStripAsTriangles(const int32_t* strip, int indexCount, dynamic_array<int32_t>& triangles);

// Every normal is the normalised sum of the unnormalised face vectors of
// the triangles that use its vertex; zero when none does. Triangle indices
// at or above the vertex count are skipped.
void CalculateNormals(const Vector3f* positions, const int32_t* triangles, int vertexCount, int triangleCount,
                      Vector3f* normals);
// Over a strided normal channel.
void CalculateNormals(const Vector3f* positions, const int32_t* triangles, int vertexCount, int triangleCount,
                      uint8_t* normals, uint32_t normalStride);
