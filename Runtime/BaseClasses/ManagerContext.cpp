/*
 * Keeps one process-wide table of manager pointers and class IDs, plus the flag that says whether
 * the game runs. Managers are stored and fetched by slot number, while the class IDs come from
 * looking up the slot names in the class registry, so the classes have to be registered before
 * InitManagerSlotClassIDs runs.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ClassRegistry.h"

namespace
{
ManagerSlotTable g_ManagerSlots; // all slots empty from program start
bool g_IsGameRunning = true;

// Entries must stay in ManagerSlot order, since the slot number is the index: entry 17 is
// SceneSettings, as kGlobalManagerCount shares that value without adding a slot.
const char* const kManagerSlotClassNames[kManagerCount] = {
    "PlayerSettings",   "InputManager",   "TagManager",      "AudioManager",          "ScriptMapper",
    "MonoManager",      "GraphicsSettings", "TimeManager",   "AnimationManager",      "DelayedCallManager",
    "PhysicsManager",   "BuildSettings",  "QualitySettings", "ResourceManager",       "NetworkManager",
    "MasterServerInterface", "NavMeshLayers", "SceneSettings", "RenderSettings",     "HaloManager",
    "LightmapSettings", "NavMeshSettings"};
} // namespace

ManagerSlotTable& GetManagerSlotTable()
{
    return g_ManagerSlots;
}

const char* GetManagerSlotClassName(int slot)
{
    return (slot >= 0 && slot < kManagerCount) ? kManagerSlotClassNames[slot] : "";
}

Object* GetManagerSlot(int slot)
{
    // There is no range check here, so the slot must lie in 0..21.
    return g_ManagerSlots.managers[slot];
}

Object* GetManagerSlotOrNull(int slot)
{
    if (slot < 0 || slot >= kManagerCount)
        return nullptr;
    return g_ManagerSlots.managers[slot];
}

void SetManagerSlot(int slot, Object* manager)
{
    if (slot >= 0 && slot < kManagerCount)
        g_ManagerSlots.managers[slot] = manager;
}

void FillManagerSlotClassIDs(ManagerSlotTable& table)
{
    for (int i = 0; i < kManagerCount; ++i)
        table.managerClassIDs[i] = -1;
    for (int i = 0; i < kManagerCount; ++i)
        table.managerClassIDs[i] = GetClassIDForName(kManagerSlotClassNames[i]);
}

void InitManagerSlotClassIDs()
{
    FillManagerSlotClassIDs(g_ManagerSlots);
}

bool IsGameRunning()
{
    return g_IsGameRunning;
}

void SetIsGameRunning(bool running)
{
    g_IsGameRunning = running;
}
