#pragma once
// The renderer of a game object's shared mesh (class 23). This form keeps
// the mesh reference the filter hands it, follows the mesh as one of its
// users and takes the mesh's bounds as its local bounds; drawing, batching,
// static batches and scaled copies come with the rendering pipeline.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"

class Mesh;

class MeshRenderer : public Renderer
{
    RAROD_DECLARE_CLASS(MeshRenderer, Renderer)
  public:
    MeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    static void RegisterMessageHandlers();

    void SetMeshReference(int meshInstanceID);
    int GetMeshReference() const { return m_MeshReference; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void UpdateCachedMesh();
    void UpdateLocalBounds() override;
    // Drawing meshes is not available yet: reports so once.
    void Render(int subsetIndex, const ChannelBindings& channels) override;
    // The mesh is going away.
    void ForgetMesh();

  private:
    ListNode<Object> m_MeshNode;
    Mesh* m_CachedMesh;
    int m_MeshReference;
};
