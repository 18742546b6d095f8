#pragma once
// Navigation tiles checked before Detour takes them: Detour trusts every
// count and index of a tile's data, and a bad one makes it read and write
// outside the data (dtNavMesh::init crashed in addTile).
#include <string>
#include <recastnavigation/DetourNavMesh.h>

// Whether the bytes are one tile Detour can take: its header's magic and
// version, every section within the bytes, every coordinate finite, and
// every index (polygon vertices and neighbours, detail meshes and their
// triangles, bounding-volume nodes, off-mesh connections) within what the
// tile holds. reason (when given) says what is wrong.
bool CheckNavMeshTile(const unsigned char* data, int size, std::string* reason = nullptr);

// dtNavMesh::init of one tile, after CheckNavMeshTile: DT_FAILURE |
// DT_INVALID_PARAM (the data not taken, nor freed) for a tile it refuses.
dtStatus InitNavMeshWithCheckedTile(dtNavMesh& mesh, unsigned char* data, int size, int flags);
