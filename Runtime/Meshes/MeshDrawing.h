#pragma once
// How every mesh-drawing renderer draws one submesh of a mesh.
#include <cstdint>

class Mesh;
class VBO;
struct ChannelBindings;

// The submesh index clamped to the mesh's last submesh; -1 when the mesh has none.
int ClampSubMeshIndex(const Mesh& mesh, int subMeshIndex);
// Draws the (clamped) submesh's index range from the buffer; nothing when
// the mesh has no submesh.
void DrawSubMesh(VBO& vbo, const Mesh& mesh, const ChannelBindings& channels, int subMeshIndex);
// Draws from the mesh's shared buffer holding the bindings' source channels;
// nothing when the mesh has none.
void DrawMeshSubMesh(const ChannelBindings& channels, Mesh& mesh, int subMeshIndex);
