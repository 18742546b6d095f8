#pragma once
// The component base of everything that draws from the scene (class 25,
// abstract): a Component with a BaseRenderer part. It keeps the material list
// and static-batch data, decides whether it belongs in the renderer scene,
// keeps its scene node current and turns the scene's visibility notices into
// "OnBecameVisible" and "OnBecameInvisible".
//
// A renderer enters the scene only through the update queue (loading,
// enabling, re-activation and a raised visibility request queue it; the
// frame's flush registers it) and leaves it at once when disabled, hidden or
// deactivated. Transform info is recomputed lazily when bounds are read.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/SceneNode.h"

class Transform;
class LODGroup;

typedef PPtr<Rarod::Material> MaterialReference;

// The supported-messages bit of a game object with an "OnWillRenderObject" receiver.
enum
{
    kSupportsWillRenderObject = 0x10
};

class Renderer : public Component, public BaseRenderer
{
    RAROD_DECLARE_CLASS(Renderer, Component)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<MaterialReference> Materials;
    typedef dynamic_array<uint32_t> SubsetIndices;

    Renderer(MemLabelId label, ObjectCreationMode mode, RendererKind kind = kRendererMesh);
    ~Renderer() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void FitDefaultsToContext() override { SetMaterialCount(1); }
    void SetSupportedMessages(uint32_t flags) override;
    void HandleDeactivation(DeactivateOperation operation) override;

    // Class set-up: the two message handlers, the identity transform.
    static void InitializeClass();
    // Also called again when a test's message registry is made anew.
    static void RegisterMessageHandlers();
    static void PostInitializeClass();
    static void CleanupClass();
    // The hidden transform at the identity that combined meshes in world space use.
    static Transform* GetIdentityTransform();

    // Operations of the renderer classes.
    void BecameVisible() override;
    void BecameInvisible() override;
    virtual int Layer() const;
    void UpdateTransformInfo() override;
    // Writes the local bounds into the transform info (each subclass does).
    virtual void UpdateLocalBounds() {}
    virtual int MaterialCount() const { return int(m_Materials.size()); }
    virtual MaterialReference MaterialAt(int index) const { return m_Materials[size_t(index)]; }
    virtual int SubsetIndex(int materialIndex) const;
    virtual void UpdateSceneRegistration();

    // The BaseRenderer operations, forwarded.
    int GetLayer() const override { return Layer(); }
    int GetMaterialCount() const override { return MaterialCount(); }
    PPtr<Object> GetMaterial(int index) const override
    {
        return PPtr<Object>::FromInstanceID(MaterialAt(index).GetInstanceID());
    }
    int GetSubsetIndex(int materialIndex) const override { return SubsetIndex(materialIndex); }

    // Materials.
    const Materials& GetMaterials() const { return m_Materials; }
    void SetMaterialCount(int count);
    // The caller keeps index below the count.
    void SetMaterialAt(MaterialReference material, int index);
    // The renderer's own copy of material index (scripts' renderer.material).
    MaterialReference InstantiateMaterial(int index, bool quiet = false);
    const SubsetIndices& GetSubsetIndices() const { return m_SubsetIndices; }
    void SetSubsetIndices(const SubsetIndices& indices);
    void ClearSubsetIndices();
    void FitSubsetIndicesToMaterials();
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }

    // Enabling and visibility.
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    void SetVisibleFlag(bool visible);
    bool GetVisibleFlag() const { return m_VisibleRequest; }
    bool ShouldBeInScene() const;

    // Scene registration.
    SceneHandle GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(SceneHandle handle) { m_SceneHandle = handle; }
    bool IsQueuedForUpdate() const { return m_UpdateNode.IsInList(); }
    void SetQueuedForUpdate(bool queued);
    static void UpdateAllQueuedRenderers();
    void RemoveFromScene();
    void UpdateSceneNode();
    void UpdateLODGroupNodeInfo();
    // The group that lists this renderer (set by the group while it is registered).
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }
    void MarkTransformDirty();
    void MarkBoundsDirty();

    // Transform.
    Transform* EffectiveTransform();
    bool GetUseLightProbes() const { return m_UseLightProbes; }
    void SetUseLightProbes(bool use) { m_UseLightProbes = use; }
    PPtr<Transform> GetLightProbeAnchor() const { return m_LightProbeAnchor; }
    void SetLightProbeAnchor(PPtr<Transform> anchor) { m_LightProbeAnchor = anchor; }
    int& GetLastLightProbeCell() { return m_LastLightProbeCell; }
    Vector3f GetLightProbePosition(const TransformInfo* info);

private:
    void UpdateNodeWillRender();

    SceneHandle m_SceneHandle;
    ListNode<Renderer> m_UpdateNode;
    Materials m_Materials;
    SubsetIndices m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    bool m_Enabled;
    bool m_VisibleRequest;
    bool m_UseLightProbes;
    PPtr<Transform> m_LightProbeAnchor;
    int m_LastLightProbeCell;
    LODGroup* m_LODGroup;
};
