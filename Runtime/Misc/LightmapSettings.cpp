/*
 * Holds a level's lightmap list and lightmaps mode as a serialized level manager, and finds the
 * current one through its manager slot. One Transfer template describes the stored fields for
 * reading, writing, type trees and reference remapping. Additive loads can extend the list, while
 * a mode number is turned into its display name separately.
 */
#include "Runtime/Misc/LightmapSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

RAROD_IMPLEMENT_CLASS(LightmapSettings, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

void LightmapSettings::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

LightmapSettings::LightmapSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_LightmapsMode(kSingleLightmapsMode)
{
}

LightmapSettings::~LightmapSettings() = default;

template <class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Fields are streamed in this order after the base class's, so reordering them changes the
    // data layout.
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
}

void LightmapSettings::AppendLightmaps(const Lightmaps& lightmaps)
{
    // Added at the end so existing indices stay valid: with 3 lightmaps present, 2 new ones become
    // 3 and 4.
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
}

const char* LightmapsModeName(int mode)
{
    static const char* const kNames[LightmapSettings::kLightmapsModeCount] = {"Single Lightmaps", "Dual Lightmaps",
                                                                              "Directional Lightmaps", "RNM"};
    // The range test guards the table, since SetLightmapsMode stores any integer unchecked.
    return mode >= 0 && mode < LightmapSettings::kLightmapsModeCount ? kNames[mode] : "";
}

LightmapSettings* GetLightmapSettingsPtr()
{
    Object* slot = GetManagerSlotOrNull(kLightmapSettings);
    return slot != nullptr && slot->GetClassIDOfInstance() == CLASS_LightmapSettings ? static_cast<LightmapSettings*>(slot)
                                                                                      : nullptr;
}
