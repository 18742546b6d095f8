#pragma once
// Small meshes the engine's tools and tests build in code: an axis-aligned
// cube with a flat normal and the full texture on each face, triangles wound
// so that the face vector (b - a) x (c - a) points out of the cube.
class Mesh;

// 24 vertices (four a face) and 36 indices in one submesh; bounds set.
void FillCubeMesh(Mesh& mesh, float size);
