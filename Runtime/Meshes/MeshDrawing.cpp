/*
 * Turns a request to draw a submesh into a range draw on a vertex buffer. DrawMeshSubMesh fetches
 * the mesh's shared buffer and passes it to DrawSubMesh, which settles the index through
 * ClampSubMeshIndex and hands over the stored range.
 */
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Meshes/Mesh.h"

int ClampSubMeshIndex(const Mesh& mesh, int subMeshIndex)
{
    const int count = int(mesh.GetSubMeshCount());
    if (count == 0)
        return -1;
    // With 3 submeshes, -2 gives 0 and 7 gives 2.
    return subMeshIndex < 0 ? 0 : (subMeshIndex >= count ? count - 1 : subMeshIndex);
}

void DrawSubMesh(VBO& vbo, const Mesh& mesh, const ChannelBindings& channels, int subMeshIndex)
{
    const int index = ClampSubMeshIndex(mesh, subMeshIndex);
    if (index < 0)
        return;
    const SubMesh& sub = mesh.GetSubMesh(uint32_t(index));
    vbo.DrawSubMeshRange(channels, sub.firstByte, sub.indexCount, sub.topology, sub.firstVertex, sub.vertexCount);
}

void DrawMeshSubMesh(const ChannelBindings& channels, Mesh& mesh, int subMeshIndex)
{
    VBO* vbo = mesh.GetSharedVBO(channels.sourceMask);
    if (vbo != nullptr)
        DrawSubMesh(*vbo, mesh, channels, subMeshIndex);
}
