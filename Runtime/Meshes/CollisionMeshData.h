#pragma once
// The physics kit's collision meshes made from one mesh, and whether the
// mesh changed after they were made. The kit lives in the physics layer
// above: it releases its meshes through the hooks it installs at start-up.
class NxConvexMesh;
class NxTriangleMesh;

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
