#pragma once
// The build's description, written into the main data file: the levels in
// build order (and the data file of each), the feature flags the renderer and
// the player loop consult, and the engine version the data was built with.
#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/EngineString.h"

class BuildSettings : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(BuildSettings, GlobalGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::vector<EngineString, stl_allocator<EngineString, kMemStringId>> StringList;
    typedef std::vector<std::pair<int32_t, uint32_t>> ClassHashList;

    BuildSettings(MemLabelId label, ObjectCreationMode mode);
    ~BuildSettings() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    int GetLevelCount() const { return int(levels.size()); }
    // "mainData" for level 0, "level0" for level 1 and so on; "" out of range.
    EngineString GetLevelPath(int index) const;
    // The scene path's file name without extension, compared ignoring case.
    int FindLevelIndex(const EngineString& name) const;
    EngineString GetLevelName(int index) const;
    const StringList& GetLevelFileNames() const { return m_LevelFileNames; }
    uint32_t GetPackedVersion() const { return m_PackedVersion; }

    StringList levels;
    ClassHashList runtimeClassHashes;
    bool hasRenderTexture;
    bool hasShadows;
    bool hasSoftShadows;
    bool hasLocalLightShadows;
    bool enableDynamicBatching;
    bool usesOnMouseEvents;
    // Stored and written back unchanged; nothing reads them.
    bool m_ReservedFlags[8];
    EngineString m_AuthToken;
    EngineString m_Version;

private:
    StringList m_LevelFileNames;
    uint32_t m_PackedVersion;
};

BuildSettings& BuildSettingsInstance();
BuildSettings* BuildSettingsInstanceIfAny();
