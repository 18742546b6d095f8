#pragma once
// The renderer of a game object's shared mesh (class 23): draws one submesh
// per material through the mesh's vertex buffer, merges runs of queued draws
// into static and dynamic batches, and under a non-uniform scale draws a
// private copy of the mesh with the scale baked in.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Matrix4x4.h"

class Mesh;
struct BatchInstance;

// Whether a submesh of the mesh may be copied into a dynamic batch: not for
// compressed streams or a mesh without indices; at most 300 vertices and
// 900 vertex-channel values.
bool MeshAllowsDynamicBatching(const Mesh& mesh, uint32_t channelMask, uint32_t vertexCount);

class MeshRenderer : public Renderer
{
    RAROD_DECLARE_CLASS(MeshRenderer, Renderer)
  public:
    // Dynamic batches hold at most this many vertices and indices.
    enum
    {
        kDynamicBatchMaxVertices = 65535,
        kDynamicBatchMaxIndices = 32000
    };

    MeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void HandleDeactivation(DeactivateOperation operation) override;
    static void RegisterMessageHandlers();

    void SetMeshReference(int meshInstanceID);
    int GetMeshReference() const { return m_MeshReference; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void UpdateCachedMesh();
    // The mesh to draw: the scaled copy under a non-uniform scale, else the
    // cached mesh; null without one.
    Mesh* GetScaledMesh();
    bool HasScaledMesh() const { return m_ScaledMesh != nullptr; }
    void UpdateLocalBounds() override;
    void Render(int subsetIndex, const ChannelBindings& channels) override;
    // 0 unless the renderer draws part of a static batch: then the combined mesh's instance ID.
    int StaticBatchKey() const;
    // The cached mesh's internal ID; 0 without a mesh.
    uint32_t MeshIndex() const;
    int GetStaticBatchIndex() const override { return StaticBatchKey(); }
    uint32_t GetMeshSortKey() const override { return MeshIndex(); }
    // Draws the entries in order, merging runs into static and dynamic batches.
    static void RenderBatch(const BatchInstance* instances, size_t count, const ChannelBindings& channels);

    // Message effects.
    void TransformChanged(int changeMask);
    void MeshBoundsChanged();
    void MeshContentChanged();
    // The mesh is going away.
    void ForgetMesh();

  private:
    struct ScaledMesh
    {
        Matrix4x4f scale;
        Mesh* mesh;
    };
    void FreeScaledMesh();

    ListNode<Object> m_MeshNode;
    Mesh* m_CachedMesh;
    int m_MeshReference;
    ScaledMesh* m_ScaledMesh;
    bool m_ScaledMeshDirty;
    bool m_SourceMeshChanged;
};
