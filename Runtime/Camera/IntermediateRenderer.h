#pragma once
// A drawable that lives for one frame in a list of the renderer scene or of
// a camera: a base renderer with its own scene node, optionally drawing a
// mesh (then one of the mesh's intermediate users). They come from one
// fixed-block pool because many are made and destroyed every frame; a
// derived class may add at most kIntermediateRendererExtraBytes of its own.
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Meshes/Mesh.h"

class IntermediateRenderer : public BaseRenderer, public IntermediateMeshUser
{
public:
    static constexpr size_t kIntermediateRendererExtraBytes = 64;

    IntermediateRenderer(RendererKind kind, int layer, const Matrix4x4f& matrix, const AABB& localBounds);
    ~IntermediateRenderer() override;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    // The mesh it draws; null forgets it.
    void SetMesh(Mesh* mesh);
    Mesh* GetMesh() const { return m_Mesh; }
    void ForgetMesh() override;
    void MeshChanged() override {}

    const SceneNode& GetSceneNode() const { return m_Node; }
    SceneNode& GetSceneNode() { return m_Node; }

    void UpdateTransformInfo() override;
    int GetLayer() const override { return m_Node.layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Object> GetMaterial(int) const override { return m_Material; }
    void SetMaterial(PPtr<Object> material) { m_Material = material; }

    // The pool's start-up and shutdown callbacks.
    static void CreatePool();
    static void DestroyPool();

private:
    SceneNode m_Node;
    Mesh* m_Mesh;
    Mesh::IntermediateUserNode m_MeshNode;
    PPtr<Object> m_Material;
};

typedef dynamic_array<IntermediateRenderer*> IntermediateRenderers;
