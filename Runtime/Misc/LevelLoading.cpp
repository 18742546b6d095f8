/*
 * Finishes level loads on the main thread: tears down the old scene, puts the newly loaded objects
 * into the object map, fills the manager slots and awakes what was loaded. Replacing, additive and
 * start-up loads share the first steps, registering the queue's objects and then checking their
 * consistency, and differ in what happens to the managers and in which services run afterwards. A
 * replacing load in the player enters through PlayerFinishLevelLoad, which destroys the scene
 * before completing the load. The service hooks, the current level and two sets of instance IDs
 * are shared state at file level.
 */
#include "Runtime/Misc/LevelLoading.h"
#include <cstring>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Misc/UnusedAssets.h"
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Ticks.h"

namespace
{
EngineServiceHooks g_ServiceHooks;
// Stays -1 until PlayerFinishLevelLoad records a level, and returns to -1 in ResetLoadedLevel.
int g_LoadedLevelIndex = -1;
EngineString g_LoadedLevelPath;
// Lasts across loads: PlayerFinishLevelLoad copies the IDs that are still alive into the set below
// before each scene destruction and drops the dead ones.
std::set<int> g_DontDestroyOnLoad;
// Good for one destruction only; DestroySceneForLevelLoad empties it after the game objects are
// gone.
std::unordered_set<int> g_KeptThroughSceneDestruction;
LevelFinishFunction* g_LevelFinish = nullptr;

void DestroyLevelManagersInSlots()
{
    // Starting at kGlobalManagerCount leaves the global managers alone, since they outlive a
    // level.
    for (int slot = kGlobalManagerCount; slot < kManagerCount; ++slot)
    {
        Object* manager = GetManagerSlotOrNull(slot);
        if (manager != nullptr && manager->IsDerivedFrom<LevelGameManager>())
        {
            // The slot is emptied before the object dies, so code running during the destruction
            // can't reach the manager through its slot.
            SetManagerSlot(slot, nullptr);
            DestroyObjectNowLocked(manager);
        }
    }
}

// Close the level's file (unless it lives in memory blocks) and awake its objects.
void CloseLevelFileAndAwake(const EngineString& levelPath, LoadedObjectAwakeQueue& queue)
{
    PersistentManager& pm = PersistentManagerInstance();
    if (!levelPath.empty() && !pm.IsStreamedFile(levelPath))
        pm.CloseFileByPath(levelPath);
    pm.AwakeThreadLoadedQueue(queue);
}

// Steps that follow every replacing or start-up load: physics, delayed calls
// of the level-loaded mask, quality level.
void FinishLoadManagers()
{
    if (Object* physics = GetManagerSlotOrNull(kPhysicsManager))
        physics->AwakeAfterLoad(kDefaultAwakeFromLoad);
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->Update(16);
    // The class is compared before the cast, so an empty slot or an object of another class just
    // skips this step.
    Object* quality = GetManagerSlotOrNull(kQualitySettings);
    if (quality != nullptr && quality->GetClassIDOfInstance() == CLASS_QualitySettings)
        static_cast<QualitySettings*>(quality)->ApplyCurrentLevel();
}

void FinishLevelLoadServices()
{
    // A hook left null is skipped, so a program without that subsystem still gets through the
    // load.
    const EngineServiceHooks& hooks = g_ServiceHooks;
    UnloadUnusedAssets(kUnloadScanScripts);
    if (hooks.purgeTextMeshLayouts)
        hooks.purgeTextMeshLayouts();
    if (hooks.releaseRenderTextureResources)
        hooks.releaseRenderTextureResources();
    if (hooks.collectManagedGarbage)
        hooks.collectManagedGarbage();
    if (hooks.updateParticlesAfterLoad)
        hooks.updateParticlesAfterLoad();
    FinishLoadManagers();
}
} // namespace

void SetEngineServiceHooks(const EngineServiceHooks& hooks)
{
    g_ServiceHooks = hooks;
}

const EngineServiceHooks& GetEngineServiceHooks()
{
    return g_ServiceHooks;
}

Object* MakeDefaultManager(int classID)
{
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    // A class that can't be created yields null, which SetupLevelManagers then stores as an empty
    // slot.
    if (object == nullptr)
        return nullptr;
    // Defaults come before the awake, which would otherwise work on fields not yet set.
    object->SetDefaults();
    object->AwakeAfterLoad(kDefaultAwakeFromLoad);
    object->SetName(GetClassNameForID(classID));
    return object;
}

bool IsSceneGameObject(const Object& object)
{
    // An object with any bit of the kDontSave mask in its hide flags does not belong to the scene.
    return object.GetClassIDOfInstance() == CLASS_GameObject && !object.IsPersistent() &&
           (object.GetHideFlags() & kDontSave) == 0 && g_KeptThroughSceneDestruction.count(object.GetInstanceID()) == 0;
}

void DestroyGameObjectsRootsFirst(bool sceneOnly, bool sortedByID)
{
    dynamic_array<Object*> gameObjects;
    FindObjectsOfClass(CLASS_GameObject, &gameObjects, sortedByID);
    // IDs are collected instead of pointers because destroying a root takes its children along; a
    // fresh look-up by ID then returns null for those instead of a dangling pointer.
    dynamic_array<int> ids;
    for (Object* object : gameObjects)
        if (sceneOnly ? IsSceneGameObject(*object) : !object->IsPersistent())
            ids.push_back(object->GetInstanceID());
    // Roots first, so that each hierarchy goes down as one.
    for (int id : ids)
        if (GameObject* go = static_cast<GameObject*>(FindObjectByInstanceID(id)))
        {
            Transform* transform = go->QueryComponent<Transform>();
            if (transform == nullptr || transform->GetParent() == nullptr)
                DestroyObjectChecked(go);
        }
    // Takes what the first pass left alive, such as a listed child whose parent is not itself in
    // the list.
    for (int id : ids)
        if (Object* go = FindObjectByInstanceID(id))
            DestroyObjectChecked(go);
}

void SetupLevelManagers(LoadedObjectAwakeQueue& queue)
{
    // Managers awake ahead of the other queues. Emptying their queue keeps the later
    // AwakeThreadLoadedQueue from meeting them a second time.
    queue.AwakeQueueByInstanceID(LoadedObjectAwakeQueue::kManagerQueue, kDidLoadThreadedAndIntegrated);
    queue.ClearQueue(LoadedObjectAwakeQueue::kManagerQueue);

    dynamic_array<Object*> managers;
    FindObjectsOfClass(CLASS_GameManager, &managers, true);
    std::map<int, std::vector<Object*>> byClass;
    for (Object* manager : managers)
        byClass[manager->GetClassIDOfInstance()].push_back(manager);

    ManagerSlotTable& table = GetManagerSlotTable();
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        // Every slot is refilled from the live objects, so a global manager from an earlier load
        // is found by class and returns to its place. A negative class ID marks a slot that stays
        // empty.
        const int classID = table.managerClassIDs[slot];
        SetManagerSlot(slot, nullptr);
        if (classID < 0)
            continue;
        auto found = byClass.find(classID);
        if (found != byClass.end() && !found->second.empty())
        {
            // Duplicates are reported but not destroyed here. The list was requested sorted, so
            // the first by instance ID gets the slot.
            if (found->second.size() > 1)
                ErrorString((EngineString("Multiple managers are loaded of type: ") + GetClassNameForID(classID)).c_str());
            SetManagerSlot(slot, found->second.front());
        }
        else
            SetManagerSlot(slot, MakeDefaultManager(classID));
    }
}

void CompleteLevelLoad(const EngineString& levelPath, LoadedObjectAwakeQueue& queue)
{
    queue.RegisterAllInObjectMap();
    queue.CheckConsistencyAfterLoad();
    SetupLevelManagers(queue);
    CloseLevelFileAndAwake(levelPath, queue);
    FinishLevelLoadServices();
}

// SetupLevelManagers is not called, so the current managers keep their slots; of the loaded
// managers only the lightmap settings are treated specially, after the awake.
void CompleteAdditiveLevelLoad(const EngineString& levelPath, LoadedObjectAwakeQueue& queue)
{
    queue.RegisterAllInObjectMap();
    queue.CheckConsistencyAfterLoad();
    CloseLevelFileAndAwake(levelPath, queue);
    MergeLoadedLightmapSettings(queue);
}

void CompleteStartupLevelLoad(LoadedObjectAwakeQueue& queue)
{
    // The old level managers must go before SetupLevelManagers searches by class, or they would
    // compete with the loaded ones as duplicates.
    DestroyLevelManagersInSlots();
    queue.RegisterAllInObjectMap();
    queue.CheckConsistencyAfterLoad();
    SetupLevelManagers(queue);
    CloseLevelFileAndAwake("mainData", queue);
    FinishLoadManagers();
}

void KeepThroughSceneDestruction(int instanceID)
{
    g_KeptThroughSceneDestruction.insert(instanceID);
}

void DestroySceneForLevelLoad()
{
    const uint64_t start = CurrentTicks();

    DestroyGameObjectsRootsFirst(true, false);
    // Cleared only now because IsSceneGameObject consults the set during the destruction above.
    g_KeptThroughSceneDestruction.clear();

    // The level managers go, and no slot may keep pointing at one of them.
    DestroyLevelManagersInSlots();
    for (int slot = kGlobalManagerCount; slot < kManagerCount; ++slot)
        SetManagerSlot(slot, nullptr);

    if (g_ServiceHooks.recreatePhysicsScene)
        g_ServiceHooks.recreatePhysicsScene();

    // Nanoseconds times 1e-6 gives milliseconds: 2,500,000 ns prints as 2.500000 ms.
    const double ms = double(TicksToNanoseconds(CurrentTicks() - start)) * 1e-6;
    ConsolePrintf("UnloadTime: %f ms\n", ms);
}

void MergeLoadedLightmapSettings(LoadedObjectAwakeQueue& queue)
{
    Object* loaded = nullptr;
    // Only the first lightmap settings object in the queue is merged.
    for (const LoadedObjectAwakeQueue::Item& item : queue.GetQueue(LoadedObjectAwakeQueue::kManagerQueue))
        if (item.object != nullptr && item.classID == CLASS_LightmapSettings)
        {
            loaded = item.object;
            break;
        }
    if (loaded == nullptr)
        return;
    if (g_ServiceHooks.mergeAdditiveLightmaps)
        g_ServiceHooks.mergeAdditiveLightmaps(*loaded, queue);
    // The loaded object never takes the slot, so it is destroyed once merged, and also when no
    // merge hook is set.
    DestroyObjectNowLocked(loaded);
}

void MarkDontDestroyOnLoad(Object& object)
{
    g_DontDestroyOnLoad.insert(object.GetInstanceID());
}

int GetLoadedLevelIndex()
{
    return g_LoadedLevelIndex;
}

const EngineString& GetLoadedLevelPath()
{
    return g_LoadedLevelPath;
}

void ResetLoadedLevel()
{
    g_LoadedLevelIndex = -1;
    g_LoadedLevelPath = EngineString();
}

void SetLevelFinishFunction(LevelFinishFunction* function)
{
    g_LevelFinish = function;
}

void PlayerFinishLevelLoad(int levelIndex, const EngineString& levelPath, LoadedObjectAwakeQueue& queue)
{
    // A replacement takes over the whole step: nothing below runs, so neither the kept objects nor
    // the recorded level are handled here.
    if (g_LevelFinish != nullptr)
        return g_LevelFinish(levelIndex, levelPath, queue);
    for (auto it = g_DontDestroyOnLoad.begin(); it != g_DontDestroyOnLoad.end();)
    {
        if (FindObjectByInstanceID(*it) == nullptr)
        {
            it = g_DontDestroyOnLoad.erase(it);
            continue;
        }
        KeepThroughSceneDestruction(*it);
        ++it;
    }
    DestroySceneForLevelLoad();

    // Recorded before the load completes, so objects awakened by CompleteLevelLoad already read
    // the new index and path.
    g_LoadedLevelIndex = levelIndex;
    g_LoadedLevelPath = levelPath;
    CompleteLevelLoad(levelPath, queue);

    // Sent last, when the loaded objects are awake; loading level 3 passes the integer 3.
    MessageData data(kMessageParameterInt, levelIndex);
    BroadcastMessageToActiveGameObjects(kLevelWasLoaded, data);
}
