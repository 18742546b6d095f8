#pragma once
// The collider whose shape is made from a Mesh: its convex hull or its
// triangles. On an unscaled Transform it uses the kit mesh the Mesh keeps for
// sharing (until the mesh changes); otherwise it cooks a private copy with the
// Transform's scale baked in, which it releases with its shape. It stays in the
// mesh's list of users while it has a shape, so that it drops the shape when
// the mesh is destroyed.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Collider.h"

class MeshCollider : public Collider
{
    RAROD_DECLARE_CLASS(MeshCollider, Collider)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    MeshCollider(MemLabelId label, ObjectCreationMode mode);
    ~MeshCollider() override;
    static void RegisterMessageHandlers();

    void SetDefaults() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void ReCreate() override;
    void TransformChanged(int flags) override;

    void SetMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetMeshRef() const { return m_Mesh; }
    bool GetConvex() const { return m_Convex; }
    void SetConvexField(bool convex) { m_Convex = convex; }
    bool GetSmoothSphereCollisions() const { return m_SmoothSphereCollisions; }
    void SetSmoothSphereCollisionsField(bool smooth) { m_SmoothSphereCollisions = smooth; }
    // Whether the shape's kit mesh belongs to the Mesh (true) or to this collider.
    bool IsShared() const { return m_Shared; }
    int GetBuiltFromMeshID() const { return m_BuiltFromMesh; }
    bool IsInMeshUserList() const { return m_MeshNode.IsInList(); }

  private:
    // The convex or triangle-mesh description over the kit mesh.
    void CreateMeshShape(void* kitMesh, Rigidbody* ignore);
    bool IsActiveAndEnabled() const;

    bool m_SmoothSphereCollisions;
    bool m_Convex;
    bool m_Shared;
    PPtr<Mesh> m_Mesh;
    int m_BuiltFromMesh;
    Mesh::UserNode m_MeshNode;
};
