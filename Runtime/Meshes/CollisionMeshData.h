#pragma once
// The physics kit's collision meshes made from one mesh, and whether the
// mesh changed after they were made. The kit lives in the physics layer
// above: it releases its meshes through the hooks it installs at start-up.
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;
class NxConvexMesh;
class NxTriangleMesh;

// Merges positions that compare equal (0 and -0 may hash apart and stay
// separate), compacting them in place; `remap` gets each old vertex's new
// index. True (positions shrunk, triangles remapped) when any merged.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& triangles,
                  dynamic_array<uint16_t>& remap);

// The positions and the triangles of every submesh (strips as lists),
// welded. False, with an error where there is a reason to give, for a mesh
// without vertices, one whose vertex bytes were dropped, one with lines,
// quads or points, or one whose indices name vertices it does not have.
bool ExtractCollisionData(const Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& triangles,
                          dynamic_array<uint16_t>& remap);

struct CollisionMeshKitHooks
{
    void (*releaseTriangleMesh)(NxTriangleMesh* mesh);
    void (*releaseConvexMesh)(NxConvexMesh* mesh);
};
// Null uninstalls them.
void SetCollisionMeshKitHooks(const CollisionMeshKitHooks* hooks);
const CollisionMeshKitHooks* GetCollisionMeshKitHooks();

class CollisionMeshData
{
  public:
    CollisionMeshData() = default;
    ~CollisionMeshData() { Release(); }
    CollisionMeshData(const CollisionMeshData&) = delete;
    CollisionMeshData& operator=(const CollisionMeshData&) = delete;

    // Outdated once the mesh's vertices or indices change while a kit mesh exists.
    void MarkOutdated();
    // Releases both kit meshes through the kit.
    void Release();

    NxConvexMesh* GetConvexMesh() const { return m_ConvexMesh; }
    NxTriangleMesh* GetTriangleMesh() const { return m_TriangleMesh; }
    // Takes ownership of kit meshes made from this mesh.
    void SetKitMeshes(NxConvexMesh* convex, NxTriangleMesh* triangles)
    {
        m_ConvexMesh = convex;
        m_TriangleMesh = triangles;
    }
    bool IsOutdated() const { return m_Outdated; }
    void ClearOutdated() { m_Outdated = false; }

  private:
    NxConvexMesh* m_ConvexMesh = nullptr;
    NxTriangleMesh* m_TriangleMesh = nullptr;
    bool m_Outdated = false;
};
