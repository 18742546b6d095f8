#pragma once
// The manager context: 22 slots, one per singleton manager class, reached by
// slot number, with each slot's class ID beside it; and the play flag.
class Object;

enum ManagerSlot
{
    kPlayerSettings = 0,
    kInputManager = 1,
    kTagManager = 2,
    kAudioManager = 3,
    kScriptMapper = 4,
    kMonoManager = 5,
    kGraphicsSettings = 6,
    kTimeManager = 7,
    kAnimationManager = 8,
    kDelayedCallManager = 9,
    kPhysicsManager = 10,
    kBuildSettings = 11,
    kQualitySettings = 12,
    kResourceManager = 13,
    kNetworkManager = 14,
    kMasterServerInterface = 15,
    kNavMeshLayers = 16,
    kGlobalManagerCount = 17,
    kSceneSettings = 17,
    kRenderSettings = 18,
    kHaloManager = 19,
    kLightmapSettings = 20,
    kNavMeshSettings = 21,
    kManagerCount = 22
};

struct ManagerSlotTable
{
    Object* managers[kManagerCount];
    int managerClassIDs[kManagerCount]; // -1 when no class of the slot's name is registered
};

ManagerSlotTable& GetManagerSlotTable();
// The slot's class name as looked up in the class registry.
const char* GetManagerSlotClassName(int slot);

Object* GetManagerSlot(int slot);
// Null for an empty slot or an index outside 0..21.
Object* GetManagerSlotOrNull(int slot);
// Null empties the slot.
void SetManagerSlot(int slot, Object* manager);
void FillManagerSlotClassIDs(ManagerSlotTable& table);
void InitManagerSlotClassIDs();

bool IsGameRunning();
// The player always runs; tools and tests may say otherwise.
void SetIsGameRunning(bool running);
