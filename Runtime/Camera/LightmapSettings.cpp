/*
 * Keeps a level's lightmap list and a flat table of texture IDs in step, and merges the list of an
 * additively loaded level into the current one. Loading, replacing and appending all end in
 * RebuildTextureTable, so code that changes the list by another route must call it too. The merge
 * is reached through an engine hook that class initialization installs and class cleanup clears.
 * It moves the loaded objects' lightmap indices first and grows the current list last.
 */
#include "Runtime/Camera/LightmapSettings.h"
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(LightmapSettings, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

namespace
{
int TextureIDOf(const PPtr<Texture2D>& reference)
{
    Texture2D* texture = reference.Resolve();
    return texture != nullptr ? int(texture->GetTextureID()) : 0;
}
} // namespace

void LightmapSettings::DeclareClass()
{
    // Takes over from the stand-in manager of the class table.
    ReplaceClassCallbacks(kClassID, &RegisterClass, &InitializeClass, nullptr, &CleanupClass);
}

void LightmapSettings::InitializeClass()
{
    // The hook set is copied, changed in one member and stored whole, so hooks that were already
    // installed survive.
    EngineServiceHooks hooks = GetEngineServiceHooks();
    hooks.mergeAdditiveLightmaps = &MergeAdditiveLightmaps;
    SetEngineServiceHooks(hooks);
}

void LightmapSettings::CleanupClass()
{
    EngineServiceHooks hooks = GetEngineServiceHooks();
    hooks.mergeAdditiveLightmaps = nullptr;
    SetEngineServiceHooks(hooks);
}

// The table pointer has to start null, because RebuildTextureTable and the destructor hand
// whatever it holds to RAROD_FREE.
LightmapSettings::LightmapSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_TextureTable(nullptr), m_TextureTableCount(0),
      m_LightmapsMode(kDualLightmapsMode), m_BakedColorSpace(0), m_UseDualLightmapsInForward(false)
{
}

LightmapSettings::~LightmapSettings()
{
    RAROD_FREE(kMemRenderer, m_TextureTable);
}

template <class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    // Reading and writing share this one function, so the order of the calls is the order of the
    // fields in the stream. The texture table is left out because it is derived from m_Lightmaps.
    Super::Transfer(transfer);
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Transfer(m_BakedColorSpace, "m_BakedColorSpace");
    transfer.Transfer(m_UseDualLightmapsInForward, "m_UseDualLightmapsInForward");
    transfer.AlignField();
}

void LightmapSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The table can only be built once the lightmap references have been read.
    RebuildTextureTable();
}

void LightmapSettings::SetLightmaps(const Lightmaps& lightmaps)
{
    m_Lightmaps = lightmaps;
    RebuildTextureTable();
}

void LightmapSettings::RebuildTextureTable()
{
    // Frees the old block first, so a pointer taken earlier from GetTextureTable dangles after
    // this call. An empty list leaves a null table with a count of 0.
    RAROD_FREE(kMemRenderer, m_TextureTable);
    m_TextureTable = nullptr;
    const size_t count = m_Lightmaps.size();
    if (count > 0)
    {
        m_TextureTable = static_cast<int*>(RAROD_MALLOC(kMemRenderer, sizeof(int) * 3 * count));
        std::memset(m_TextureTable, 0, sizeof(int) * 3 * count);
        for (size_t i = 0; i < count; ++i)
        {
            // The IDs are copies: a texture that gets another ID later shows up only after the
            // next rebuild. With two lightmaps the table has six ints, and the indirect map of the
            // second is at 3 * 1 + 1 = 4.
            m_TextureTable[3 * i] = TextureIDOf(m_Lightmaps[i].m_Lightmap);
            m_TextureTable[3 * i + 1] = TextureIDOf(m_Lightmaps[i].m_IndirectLightmap);
            m_TextureTable[3 * i + 2] = TextureIDOf(m_Lightmaps[i].m_ThirdLightmap);
        }
    }
    m_TextureTableCount = int(count);
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    return m_LightProbes.Resolve();
}

bool LightmapSettings::UseDualLightmapsInForward() const
{
    // The flag keeps its stored value in the other modes but counts only in dual mode.
    return m_LightmapsMode == kDualLightmapsMode && m_UseDualLightmapsInForward;
}

void LightmapSettings::AppendLightmaps(const Lightmaps& lightmaps)
{
    const int current = int(m_Lightmaps.size());
    int append = int(lightmaps.size());
    if (current + append > kMaxLightmaps)
    {
        // With 250 lightmaps present and 10 to add, 260 exceeds 254, so 4 are allowed. A list
        // already at the limit gives 0, and the function returns below without touching the table.
        const int allowed = current >= kMaxLightmaps ? 0 : kMaxLightmaps - current;
        ErrorStringMsg("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. Appending only %i "
                       "lightmaps. Objects that use lightmaps past that limit won't get proper lightmaps.",
                       append, int(kMaxLightmaps), allowed);
        append = allowed;
    }
    if (append <= 0)
        return;
    // The argument must not be this object's own list, since inserting a vector's own range into
    // itself is undefined.
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.begin() + append);
    RebuildTextureTable();
}

const char* LightmapsModeName(int mode)
{
    static const char* const kNames[LightmapSettings::kLightmapsModeCount] = {"Single Lightmaps", "Dual Lightmaps",
                                                                              "Directional Lightmaps", "RNM"};
    // The mode is a plain int that the setter and the stream store unchecked, so it is tested
    // before it indexes the names.
    return mode >= 0 && mode < LightmapSettings::kLightmapsModeCount ? kNames[mode] : "";
}

LightmapSettings* GetLightmapSettingsPtr()
{
    Object* slot = GetManagerSlotOrNull(kLightmapSettings);
    // The slot can hold a manager of another class, so the class ID is compared before the cast.
    return slot != nullptr && slot->GetClassIDOfInstance() == CLASS_LightmapSettings ? static_cast<LightmapSettings*>(slot)
                                                                                      : nullptr;
}

void MergeAdditiveLightmaps(Object& loadedObject, LoadedObjectAwakeQueue& queue)
{
    LightmapSettings* loaded = dynamic_cast<LightmapSettings*>(&loadedObject);
    LightmapSettings* current = GetLightmapSettingsPtr();
    // A set is never merged into itself, and a loaded set without lightmaps leaves all indices
    // alone and skips the mode warning.
    if (loaded == nullptr || current == loaded || current == nullptr || loaded->GetLightmaps().empty())
        return;
    // A mismatch only warns: the lightmaps are still appended and the current mode stays.
    if (loaded->GetLightmapsMode() != current->GetLightmapsMode())
        WarningStringMsg("The loaded level has a different lightmaps mode than the current one. Current: %s. "
                         "Loaded: %s. Will use: %s.",
                         LightmapsModeName(current->GetLightmapsMode()), LightmapsModeName(loaded->GetLightmapsMode()),
                         LightmapsModeName(current->GetLightmapsMode()));

    // Must be read before the append, while it is still the position the first loaded lightmap
    // will take. With 3 current lightmaps, a loaded renderer's index 1 becomes 4.
    const int shift = int(current->GetLightmaps().size());
    for (const LoadedObjectAwakeQueue::Item& item : queue.GetQueue(LoadedObjectAwakeQueue::kGameObjectAndComponentQueue))
        if (item.object != nullptr && item.object->IsDerivedFromClassID(CLASS_Renderer))
        {
            Renderer& renderer = *static_cast<Renderer*>(item.object);
            if (renderer.IsLightmapped())
                renderer.SetLightmapIndex(renderer.GetLightmapIndex() + shift);
        }

    const ScriptComponentHooks* scripts = GetScriptComponentHooks();
    for (const LoadedObjectAwakeQueue::Item& item : queue.GetQueue(LoadedObjectAwakeQueue::kMonoBehaviourQueue))
    {
        // The class ID check must pass before the item is cast to a component below.
        if (item.object == nullptr || item.classID != CLASS_MonoBehaviour || scripts == nullptr ||
            scripts->scriptName == nullptr)
            continue;
        MonoScript* script = ScriptOfBehaviour(*static_cast<Rarod::Component*>(item.object));
        const char* name = script != nullptr ? scripts->scriptName(script) : nullptr;
        // These behaviours are recognised by script name alone and receive the shift as a message
        // instead of having an index set here.
        if (name != nullptr && std::strcmp(name, "Terrain") == 0)
        {
            MessageData data(kMessageParameterInt, shift);
            SendMessageToObject(item.object, kShiftLightmapIndex, data);
        }
    }
    // Copies the references, so the current list does not depend on the loaded object afterwards.
    current->AppendLightmaps(loaded->GetLightmaps());
}
