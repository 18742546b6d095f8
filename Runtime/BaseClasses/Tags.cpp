/*
 * Maps tag and layer names to numbers and back in tables global to the program. Tags use one map
 * per direction; layers use a map from name to number and an array indexed by layer. Registration
 * creates the maps when the start-up callback has not yet done so, while map lookups create
 * nothing and report a miss as -1 or an empty name.
 */
#include "Runtime/BaseClasses/Tags.h"
#include <map>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
typedef std::map<EngineString, int32_t, std::less<EngineString>,
                 stl_allocator<std::pair<const EngineString, int32_t>, kMemManagerId>>
    NameToNumber;
typedef std::map<uint32_t, EngineString, std::less<uint32_t>,
                 stl_allocator<std::pair<const uint32_t, EngineString>, kMemManagerId>>
    NumberToName;

NameToNumber* g_NameToTag = nullptr;
NumberToName* g_TagToName = nullptr;
NameToNumber* g_NameToLayer = nullptr;
EngineString g_LayerNames[kNumLayers];
// Lets TagNameForIndex return a reference even when there is no such tag.
const EngineString g_EmptyTagName;
EngineString g_OutOfRangeLayerName;

void EnsureTables()
{
    if (g_NameToTag == nullptr)
        InitializeTagTables();
}

// The "already registered" lines are plain log messages about the tag manager.
void LogAlreadyRegistered(const EngineString& message)
{
    Object* tagManager = GetManagerSlotOrNull(kTagManager);
    EmitLogMessage(message.c_str(), 0, "", __LINE__, kLogModeLog, tagManager ? tagManager->GetInstanceID() : 0, 0);
}
} // namespace

void InitializeTagTables()
{
    // Makes a second call harmless: entries registered before the start-up callback survive it.
    if (g_NameToTag != nullptr)
        return;
    g_NameToTag = RAROD_NEW(NameToNumber, kMemManager);
    g_TagToName = RAROD_NEW(NumberToName, kMemManager);
    g_NameToLayer = RAROD_NEW(NameToNumber, kMemManager);
}

void CleanupTagTables()
{
    RAROD_DELETE(g_NameToTag, kMemManager);
    RAROD_DELETE(g_TagToName, kMemManager);
    RAROD_DELETE(g_NameToLayer, kMemManager);
    g_NameToTag = nullptr;
    g_TagToName = nullptr;
    g_NameToLayer = nullptr;
    // These strings are statics and outlive the cleanup, so each swaps its contents into a
    // temporary that is destroyed at once.
    for (EngineString& name : g_LayerNames)
        EngineString().swap(name);
    EngineString().swap(g_OutOfRangeLayerName);
}

static RegisterRuntimeInitializeAndCleanup s_TagTableCallbacks(InitializeTagTables, CleanupTagTables);

// Clearing comes first because registration keeps what it finds and would log every default as a
// duplicate. Layers 3, 6 and 7 get no name here.
void RegisterDefaultTagsAndLayers()
{
    EnsureTables();
    g_NameToTag->clear();
    g_TagToName->clear();
    g_NameToLayer->clear();
    for (EngineString& name : g_LayerNames)
        name.clear();
    RegisterTag(kUntaggedTag, "Untagged");
    RegisterTag(kRespawnTag, "Respawn");
    RegisterTag(kFinishTag, "Finish");
    RegisterTag(kEditorOnlyTag, "EditorOnly");
    RegisterTag(kMainCameraTag, "MainCamera");
    RegisterTag(kGameControllerTag, "GameController");
    RegisterTag(kPlayerTag, "Player");
    RegisterLayer(0, "Default");
    RegisterLayer(1, "TransparentFX");
    RegisterLayer(2, "Ignore Raycast");
    RegisterLayer(4, "Water");
}

void RegisterTag(uint32_t tag, const EngineString& name)
{
    EnsureTables();
    // The two inserts are independent and the first entry wins in each. Registering "B" under a
    // number that already names "A" still maps "B" to that number, while the number goes on naming
    // "A". Repeated empty names are not logged here, since loaded lists may hold several.
    if (!g_NameToTag->insert(std::make_pair(name, int32_t(tag))).second && !name.empty())
        LogAlreadyRegistered("Default GameObject Tag: " + name + " already registered");
    if (!g_TagToName->insert(std::make_pair(tag, name)).second)
        LogAlreadyRegistered("Default GameObject Tag for name: " + name + " already registered");
}

void RegisterLayer(uint32_t layer, const EngineString& name)
{
    EnsureTables();
    if (!g_NameToLayer->insert(std::make_pair(name, int32_t(layer))).second && !name.empty())
        LogAlreadyRegistered("Default GameObject BitMask: " + name + " already registered");
    if (layer >= uint32_t(kNumLayers))
        return;
    // An empty slot counts as free, so a layer registered without a name can still be given one
    // later.
    if (g_LayerNames[layer].empty())
        g_LayerNames[layer] = name;
    else
        LogAlreadyRegistered("Default GameObject BitMask for name: " + name + " already registered");
}

int32_t TagIndexForName(const EngineString& name)
{
    if (g_NameToTag == nullptr)
        return -1;
    NameToNumber::const_iterator it = g_NameToTag->find(name);
    return it == g_NameToTag->end() ? -1 : it->second;
}

const EngineString& TagNameForIndex(uint32_t tag)
{
    if (g_TagToName == nullptr)
        return g_EmptyTagName;
    NumberToName::const_iterator it = g_TagToName->find(tag);
    return it == g_TagToName->end() ? g_EmptyTagName : it->second;
}

const EngineString& LayerToName(uint32_t layer)
{
    if (layer >= uint32_t(kNumLayers))
    {
        ErrorString("Layer index out of bounds");
        return g_OutOfRangeLayerName;
    }
    return g_LayerNames[layer];
}

int32_t LayerFromName(const EngineString& name)
{
    if (g_NameToLayer == nullptr)
        return -1;
    NameToNumber::const_iterator it = g_NameToLayer->find(name);
    return it == g_NameToLayer->end() ? -1 : it->second;
}

void ForEachUserTag(void (*callback)(void* user, uint32_t tag, const EngineString& name), void* user)
{
    if (g_TagToName == nullptr)
        return;
    // Visits the range in ascending tag order, both ends included. The callback must not clear the
    // tag tables, which would invalidate the iterator.
    for (NumberToName::const_iterator it = g_TagToName->lower_bound(kFirstUserTag);
         it != g_TagToName->end() && it->first <= uint32_t(kLastUserTag); ++it)
        callback(user, it->first, it->second);
}
