#pragma once
// The level's lightmap set (level manager slot 20): the lightmaps and the
// lightmaps mode. Additive level loads merge theirs into the current one.
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

struct LightmapData
{
    PPtr<Object> m_Lightmap;
    PPtr<Object> m_IndirectLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    static constexpr size_t kMinimumStreamSize = 16;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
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

    const Lightmaps& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const Lightmaps& lightmaps) { m_Lightmaps = lightmaps; }
    void AppendLightmaps(const Lightmaps& lightmaps);
    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }

private:
    Lightmaps m_Lightmaps;
    int m_LightmapsMode;
};

// "Single Lightmaps", "Dual Lightmaps", "Directional Lightmaps", "RNM"; "" out of range.
const char* LightmapsModeName(int mode);
// Manager-context slot 20, or null.
LightmapSettings* GetLightmapSettingsPtr();
