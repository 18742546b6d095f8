/*
 * Stores the build's levels, feature flags and version, and answers lookups between level indices,
 * names and data files. Transfer moves the stored fields, and AwakeAfterLoad then derives the
 * level file names and the packed version from them. The lookups by path read the derived list
 * while those by name read the stored one, so both lists must keep the same length and order. Code
 * that changes the levels or the version later has to derive these values again.
 */
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

RAROD_IMPLEMENT_CLASS(BuildSettings, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

void BuildSettings::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

BuildSettings::BuildSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), hasRenderTexture(true), hasShadows(true), hasSoftShadows(true),
      hasLocalLightShadows(true), enableDynamicBatching(true), usesOnMouseEvents(true), m_ReservedFlags{},
      m_Version("1.6.0")
{
    m_PackedVersion = ParseEngineVersionNumber(m_Version.c_str());
}

BuildSettings::~BuildSettings() {}

template <class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the stored fields, which is why the reserved flags
    // sit between the live ones; moving a line changes the layout of the data.
    Super::Transfer(transfer);
    transfer.Transfer(levels, "levels");
    transfer.Transfer(hasRenderTexture, "hasRenderTexture");
    transfer.Transfer(m_ReservedFlags[0], "reservedFlag0");
    transfer.Transfer(m_ReservedFlags[1], "reservedFlag1");
    transfer.Transfer(m_ReservedFlags[2], "reservedFlag2");
    transfer.Transfer(m_ReservedFlags[3], "reservedFlag3");
    transfer.Transfer(m_ReservedFlags[4], "reservedFlag4");
    transfer.Transfer(m_ReservedFlags[5], "reservedFlag5");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(m_ReservedFlags[6], "reservedFlag6");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(m_ReservedFlags[7], "reservedFlag7");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    // Fourteen bools come before this point, so the stream is aligned again before the strings.
    transfer.AlignField();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    transfer.TransferWithTypeString(runtimeClassHashes, "runtimeClassHashes", "map");
}

void BuildSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The copy gives the list its length; its scene paths are then overwritten slot by slot. Three
    // levels become mainData, level0 and level1.
    m_LevelFileNames = levels;
    if (levels.empty())
    {
        // The build always has a level 0.
        m_LevelFileNames.assign(1, EngineString("mainData"));
        // The blank entry keeps both lists at one element, so GetLevelCount returns 1 and index 0
        // is valid in either.
        levels.assign(1, EngineString());
    }
    else
    {
        m_LevelFileNames[0] = "mainData";
        for (size_t i = 1; i < m_LevelFileNames.size(); ++i)
            m_LevelFileNames[i] = FormatToString("level%d", int(i - 1)).c_str();
    }
    // Loading may have replaced the version that the constructor parsed.
    m_PackedVersion = ParseEngineVersionNumber(m_Version.c_str());
}

EngineString BuildSettings::GetLevelPath(int index) const
{
    if (index < 0 || size_t(index) >= m_LevelFileNames.size())
        return EngineString();
    return m_LevelFileNames[index];
}

EngineString BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || size_t(index) >= levels.size())
        return EngineString();
    return RemovePathExtension(PathLeafName(levels[index]));
}

int BuildSettings::FindLevelIndex(const EngineString& name) const
{
    // The lowest index wins when scenes in different folders share a file name. The argument is
    // compared as given, so it must come without folder or extension.
    for (size_t i = 0; i < levels.size(); ++i)
        if (CompareStringsIgnoreCase(GetLevelName(int(i)).c_str(), name.c_str()) == 0)
            return int(i);
    return -1;
}

BuildSettings& BuildSettingsInstance()
{
    return *static_cast<BuildSettings*>(GetManagerSlot(kBuildSettings));
}

BuildSettings* BuildSettingsInstanceIfAny()
{
    // Yields null for an empty slot or a manager of another type, whereas BuildSettingsInstance
    // needs the slot to be filled.
    return dynamic_cast<BuildSettings*>(GetManagerSlotOrNull(kBuildSettings));
}
