#pragma once
// The renderer of a mesh deformed by a skeleton (class 137): once a frame it
// composes one skinning matrix per bone and hands a CPU skinning job per
// visible renderer to the device; the jobs write the deformed stream into
// the renderer's own vertex buffer, which it then draws. Its bounds are a
// fixed box around the root bone or, with m_UpdateWhenOffscreen, follow the
// bones every frame. Main thread; the jobs run on the worker threads.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/SkinningRequest.h"
#include "Runtime/Math/AABB.h"

class Mesh;
class Transform;
class VBO;

// What the renderer asks of a cloth attached to it; the physics layer's
// cloth implements it.
class SkinnedCloth
{
  public:
    // 0 lowers the cloth's visible count by one, 1 raises it.
    virtual void AdjustVisibleCount(int raise) = 0;
    virtual int VisibleCount() const = 0;
    // The skinned stream of the cloth pass (normals and tangents may be null).
    virtual void SetSkinnedConstraints(const void* positions, const void* normals, const void* tangents,
                                       int stride) = 0;

  protected:
    ~SkinnedCloth() = default;
};

class SkinnedMeshRenderer : public Renderer
{
    RAROD_DECLARE_CLASS(SkinnedMeshRenderer, Renderer)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    // Flags of PrepareSkinningRequest.
    enum
    {
        kSkinLeaveBuffer = 1,     // baking: the vertex buffer is not touched
        kSkinToCpuVertices = 2,   // into the CPU skinned vertices
        kSkinRootPositionOnly = 4, // matrices relative to the root's world position only
        kSkinAllowGpu = 8
    };
    typedef dynamic_array<PPtr<Transform>> Bones;

    SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    void SetDefaults() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void HandleDeactivation(DeactivateOperation operation) override;
    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const ChannelBindings& channels) override;
    static void RegisterMessageHandlers();

    void SetSharedMesh(Mesh* mesh);
    Mesh* GetMesh() const;
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void UpdateCachedMesh();
    void SetBones(const Bones& bones);
    const Bones& GetBones() const { return m_Bones; }
    PPtr<Transform> GetRootBone() const { return m_RootBone; }
    void SetRootBone(PPtr<Transform> root) { m_RootBone = root; }
    Transform* GetRootBoneOrSelf();
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality) { m_Quality = quality; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool update);
    void SetLocalBounds(const AABB& box);
    AABB GetLocalBounds();
    // Out of range: "Array index (%d) is out of bounds (size=%d)", nothing stored.
    void SetShapeWeight(int index, float weight);
    const dynamic_array<float>& GetShapeWeights() const { return m_BlendShapeWeights; }
    void SetCloth(SkinnedCloth* cloth) { m_Cloth = cloth; }
    bool IsVisible() const { return m_Visible; }
    VBO* GetSkinnedBuffer() const { return m_VBO; }
    const dynamic_array<uint8_t>& GetCpuSkinnedVertices() const { return m_SkinnedVertices; }
    bool IsRegisteredForSkinning() const { return m_SkinnedListNode.IsInList(); }

    // Skins the current pose into the mesh, in the renderer's unscaled local space.
    void BakeIntoMesh(Mesh& target);
    // Skins the registered renderers of a pass (1 render, 0 cloth); the
    // kept renderers go to the list when one is given.
    static void SkinAllRegistered(int pass, dynamic_array<SkinnedMeshRenderer*>* out);
    // Copies the cloth pass's CPU skinned vertices into the renderers' buffers.
    static void UploadSkinnedVertices(const dynamic_array<SkinnedMeshRenderer*>& renderers);
    // The render frames in which any skinned mesh renderer drew, over the process.
    static int FramesDrawn();
    bool PrepareSkinningRequest(SkinningRequest& request, uint32_t channelMask, int flags);
    // The world box of the bones' per-bone boxes under the matrices; false
    // when the mesh's bones do not fit them.
    bool BoundsFromBones(const Matrix4x4f* boneMatrices, int boneCount, MinMaxAABB& out);
    int BonesPerVertex() const;

    // Message effects.
    void OnBecameVisible();
    void OnBecameInvisible();
    void MeshDeleted();
    void MeshChanged() { m_MeshChanged = true; }
    void ResizeShapeWeights();

  private:
    template <class TransferFunction> void TransferFields(TransferFunction& transfer);
    void UpdateSkinningRegistration(bool active);
    bool IsActive() const;
    bool NeedsPerFrameRefresh() const;
    bool SkinNow(uint32_t channelMask);
    void QueueSkinningJob(SkinningRequest& request, int flags);
    // Local-to-world of every bone (identity for a missing one); the count that resolved.
    int GatherBoneMatrices(Matrix4x4f* out);

    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh;
    Bones m_Bones;
    PPtr<Transform> m_RootBone;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB;
    int m_Quality;
    bool m_UpdateWhenOffscreen;
    bool m_DirtyAABB;
    bool m_Visible;
    VBO* m_VBO;
    dynamic_array<uint8_t> m_SkinnedVertices;
    uint32_t m_SkinChannelMask;
    bool m_MeshChanged;
    bool m_SkinDirty;
    SkinnedCloth* m_Cloth;
    GpuSkin* m_GpuSkin;
    ListNode<Object> m_MeshNode;
    ListNode<SkinnedMeshRenderer> m_SkinnedListNode;
};
