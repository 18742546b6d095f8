#pragma once
// Levels of detail: the LOD group component (class 205) lists up to eight
// levels, each with the screen-relative height below which it gives way to
// the next and the renderers that draw it; the registry keeps one flat record
// per enabled group and works out, before every cull, which level (or which
// two levels while a transition fades) each group shows, as a byte mask per
// group. Record 0 is a dummy whose mask is always 0: the renderers of a
// disabled group carry index 0 and are never drawn.
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Renderer;
struct SceneCullingParameters;

struct LODRenderer
{
    PPtr<Renderer> renderer;

    static const char* GetTypeString() { return "LODRenderer"; }
    static constexpr size_t kMinimumStreamSize = 8;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
    }
};

struct LOD
{
    float screenRelativeHeight = 0;
    dynamic_array<LODRenderer> renderers{kMemDynamicArray}; // spelled out: list-initialized records need it

    static const char* GetTypeString() { return "LOD"; }
    static constexpr size_t kMinimumStreamSize = 8;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(renderers, "renderers");
    }
};

enum
{
    kMaximumLODLevels = 8
};

class LODGroup : public Component
{
    RAROD_DECLARE_CLASS(LODGroup, Component)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<LOD> LODs;

    LODGroup(MemLabelId label, ObjectCreationMode mode);
    ~LODGroup() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void SetDefaults() override;
    void FitDefaultsToContext() override;
    void HandleDeactivation(DeactivateOperation operation) override;

    void Register();
    void Unregister();
    void CacheRenderers();
    void ClearCachedRenderers();
    float GetWorldScale() const;
    void SetRegistryIndex(int index);
    // Bit i for every LOD i (below 32) that lists the renderer.
    void GetLODGroupIndexAndMask(const Renderer& renderer, int& index, int& mask) const;
    void RemoveFromCachedRenderers(Renderer* renderer);
    void HandleTransformChanged(int flags);

    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point) { m_LocalReferencePoint = point; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    float GetScreenRelativeTransitionHeight() const { return m_ScreenRelativeTransitionHeight; }
    void SetScreenRelativeTransitionHeight(float height) { m_ScreenRelativeTransitionHeight = height; }
    const LODs& GetLODs() const { return m_LODs; }
    LODs& GetLODsForEdit() { return m_LODs; }
    bool GetEnabled() const { return m_Enabled != 0; }
    void SetEnabled(bool enabled) { m_Enabled = enabled ? 1 : 0; }
    int GetRegistryIndex() const { return m_RegistryIndex; }
    const dynamic_array<Renderer*>& GetCachedRenderers() const { return m_CachedRenderers; }

private:
    void WorldPlacement(Vector3f& referencePoint, float& size) const;

    Vector3f m_LocalReferencePoint;
    float m_Size;
    LODs m_LODs;
    int m_RegistryIndex; // -1 not registered, 0 registered while disabled, else the record
    uint8_t m_Enabled;
    float m_ScreenRelativeTransitionHeight;
    dynamic_array<Renderer*> m_CachedRenderers;
};

struct LODGroupRecord
{
    Vector3f worldReferencePoint;
    float squaredCullDistance;
    float switchDistances[kMaximumLODLevels];
    int lodCount;
    float fadeDistance;
    LODGroup* group;
    int forcedLODMask; // 0: none (nothing sets it)
};

class LODGroupRegistry
{
public:
    LODGroupRegistry();

    void AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void UpdateLODGroup(int index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void RemoveLODGroup(LODGroup& group);
    void SetWorldReferencePoint(int index, const Vector3f& point) { m_Records[size_t(index)].worldReferencePoint = point; }

    // One byte per record, for the cull that the parameters describe.
    const uint8_t* ComputeLODMasks(const SceneCullingParameters& params);
    float GetLODFade(int index, int rendererLODMask) const;

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }

    size_t GetRecordCount() const { return m_Records.size(); }
    const LODGroupRecord& GetRecord(int index) const { return m_Records[size_t(index)]; }
    uint8_t GetLODMask(int index) const { return m_LODMasks[size_t(index)]; }

private:
    void SelectPerspective(size_t index, float squaredViewScale, const Vector3f& position, int startLevel);
    void SelectOrthographic(size_t index, float viewSize, int startLevel);
    void SetFromSwitch(size_t index, float remaining, int bit);
    bool TakeForcedOrClear(size_t index);

    dynamic_array<uint8_t> m_LODMasks;
    dynamic_array<float> m_LODFades;
    dynamic_array<LODGroupRecord> m_Records;
    float m_LODBias;
    int m_MaximumLODLevel;
};

// The registry while the LOD group class is initialised, or null.
LODGroupRegistry* LODGroupRegistryInstanceUnchecked();
LODGroupRegistry& LODGroupRegistryInstance();
