#pragma once
// The level's lightmap set (level manager slot 20, class 157): the lightmaps a
// renderer's lightmap index points into, the lightmaps mode, the level's light
// probes, and a flat table of the lightmaps' device texture IDs that the
// render loops read, rebuilt whenever the list changes. Additive level loads
// merge theirs into the current one, up to 254 lightmaps.
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Textures/Texture2D.h"

class LightProbes;
class LoadedObjectAwakeQueue;

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;
    PPtr<Texture2D> m_ThirdLightmap; // never serialized: stays null

    static const char* GetTypeString() { return "LightmapData"; }
    static constexpr size_t kMinimumStreamSize = 16;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
};

enum
{
    // Indices 254 and 255 are the renderers' special lightmap indices.
    kMaxLightmaps = 254
};

class LightmapSettings : public LevelGameManager
{
    RAROD_DECLARE_CLASS(LightmapSettings, LevelGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    enum LightmapsMode
    {
        kSingleLightmapsMode = 0,
        kDualLightmapsMode = 1,
        kDirectionalLightmapsMode = 2,
        kRNMMode = 3,
        kLightmapsModeCount = 4
    };
    typedef std::vector<LightmapData, stl_allocator<LightmapData, kMemRendererId>> Lightmaps;

    LightmapSettings(MemLabelId label, ObjectCreationMode mode);
    ~LightmapSettings() override;
    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    const Lightmaps& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const Lightmaps& lightmaps);
    void AppendLightmaps(const Lightmaps& lightmaps);
    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
    int GetBakedColorSpace() const { return m_BakedColorSpace; }
    void SetBakedColorSpace(int space) { m_BakedColorSpace = space; }
    void SetUseDualLightmapsInForward(bool use) { m_UseDualLightmapsInForward = use; }
    bool UseDualLightmapsInForward() const;
    LightProbes* GetLightProbes() const;
    void SetLightProbesReference(const PPtr<LightProbes>& probes) { m_LightProbes = probes; }

    // Three device texture IDs per lightmap (lightmap, indirect, third); 0 for a
    // reference that resolves to no texture.
    void RebuildTextureTable();
    const int* GetTextureTable() const { return m_TextureTable; }
    int GetTextureTableLightmapCount() const { return m_TextureTableCount; }

private:
    int* m_TextureTable;
    int m_TextureTableCount;
    PPtr<LightProbes> m_LightProbes;
    Lightmaps m_Lightmaps;
    int m_LightmapsMode;
    int m_BakedColorSpace;
    bool m_UseDualLightmapsInForward;
};

// "Single Lightmaps", "Dual Lightmaps", "Directional Lightmaps", "RNM"; "" out of range.
const char* LightmapsModeName(int mode);
// Manager-context slot 20, or null.
LightmapSettings* GetLightmapSettingsPtr();
// The additive load's merge of a loaded level's lightmap set into the current
// one (the level loader calls it through its hook; the loader destroys the
// loaded set afterwards).
void MergeAdditiveLightmaps(Object& loaded, LoadedObjectAwakeQueue& queue);
