#pragma once
// The physics kit's collision meshes made from one mesh, and whether the
// mesh changed after they were made. The kit lives in the physics layer
// above: it cooks, makes and releases its meshes through the hooks it
// installs at start-up; only the kit's description records are shared.
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;
class MemoryStream;
class NxConvexMesh;
class NxTriangleMesh;
struct NxConvexMeshDesc;
struct NxTriangleMeshDesc;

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
    // The cooked bytes in a new memory stream; null when the kit refuses the
    // description. Callable from the loading thread.
    MemoryStream* (*cookTriangleMesh)(const NxTriangleMeshDesc& desc);
    MemoryStream* (*cookConvexMesh)(const NxConvexMeshDesc& desc);
    // The kit's mesh made from a cooked stream; null when it cannot be made.
    NxTriangleMesh* (*createTriangleMesh)(MemoryStream& cooked);
    NxConvexMesh* (*createConvexMesh)(MemoryStream& cooked);
    void (*releaseStream)(MemoryStream* cooked);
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
    // Releases both kit meshes, and streams still waiting, through the kit.
    void Release();

    // The kit's mesh made from `mesh`: the kept one, else one made now from
    // a precooked stream or cooked now (identity, no options) and kept. Null
    // when the mesh gives no collision data or the kit refuses it.
    NxTriangleMesh* GetTriangleMesh(Mesh& mesh);
    NxConvexMesh* GetConvexMesh(Mesh& mesh);
    NxConvexMesh* GetConvexMesh() const { return m_ConvexMesh; }
    NxTriangleMesh* GetTriangleMesh() const { return m_TriangleMesh; }

    // Loading thread: cooks the kinds that the mesh's usage flags ask for
    // (4 the triangle mesh, 2 the convex mesh) into kept streams.
    void Precook(const Mesh& mesh);
    // Main thread, after loading: existing data goes outdated unless the
    // mode has bit 1; with bit 2 the kept streams become the kit's meshes.
    void FinishPrecooked(int awakeMode);
    bool HasPrecookedStreams() const { return m_TriangleStream != nullptr || m_ConvexStream != nullptr; }

    // Takes ownership of kit meshes made from this mesh.
    void SetKitMeshes(NxConvexMesh* convex, NxTriangleMesh* triangles)
    {
        m_ConvexMesh = convex;
        m_TriangleMesh = triangles;
    }
    bool IsOutdated() const { return m_Outdated; }
    void ClearOutdated() { m_Outdated = false; }

  private:
    void MakeFromStreams();
    void ReleaseStreams();

    NxConvexMesh* m_ConvexMesh = nullptr;
    NxTriangleMesh* m_TriangleMesh = nullptr;
    // Cooked on the loading thread, waiting for the main thread.
    MemoryStream* m_ConvexStream = nullptr;
    MemoryStream* m_TriangleStream = nullptr;
    bool m_Outdated = false;
};
