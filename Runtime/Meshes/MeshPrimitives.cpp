/*
 * Builds a cube face by face from a table of normals and axes, then hands the arrays to the mesh.
 * Corners are not shared between faces, since each face needs its own normal and UVs. Vertices are
 * set before indices because the mesh checks indices against its vertex count.
 */
#include "Runtime/Meshes/MeshPrimitives.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"

void FillCubeMesh(Mesh& mesh, float size)
{
    const float h = size * 0.5f;
    // Each face: its outward normal and two axes across it.
    const Vector3f faces[6][3] = {
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},  {Vector3f(-1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
        {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},  {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)},
        {Vector3f(0, 0, 1), Vector3f(-1, 0, 0), Vector3f(0, 1, 0)}, {Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
    };
    Vector3f positions[24], normals[24];
    Vector2f uvs[24];
    int32_t indices[36];
    for (int f = 0; f < 6; ++f)
    {
        const Vector3f& n = faces[f][0];
        const Vector3f& u = faces[f][1];
        const Vector3f& v = faces[f][2];
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int c = 0; c < 4; ++c)
        {
            // The normal moves the corner out to the face and the two axes spread it. At size 2, h
            // is 1 and corner 0 of the first face is (1, -1, -1).
            positions[f * 4 + c] = (n + u * corners[c][0] + v * corners[c][1]) * h;
            normals[f * 4 + c] = n;
            uvs[f * 4 + c] = Vector2f((corners[c][0] + 1) * 0.5f, (corners[c][1] + 1) * 0.5f);
        }
        // (b - a) x (c - a) of (0, 1, 2) is along v x u; flip the order when that points inwards.
        const bool outward = Dot(Cross(v, u), n) > 0;
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; i += 3)
        {
            indices[f * 6 + i] = f * 4 + order[i];
            indices[f * 6 + i + 1] = f * 4 + order[outward ? i + 1 : i + 2];
            indices[f * 6 + i + 2] = f * 4 + order[outward ? i + 2 : i + 1];
        }
    }
    mesh.SetVertices(positions, 24);
    mesh.SetNormals(normals, 24);
    mesh.SetUvChannel(0, uvs, 24);
    mesh.SetSubMeshCount(1);
    mesh.SetSubMeshIndices(indices, 36, 0, kMeshTopologyTriangles);
    mesh.RecalculateBounds();
}
