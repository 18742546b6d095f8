/*
 * Brings the engine up in stages and takes it down again. InitializeEngine registers classes and
 * messages, and InitializeEngineGraphics starts the jobs and builds what rests on those classes.
 * The manager loaders then fill a shared table of slots from a file in which slot n is the object
 * with local ID n + 1, so slot 0 is object 1. One manager may be loaded before its turn; it waits
 * in g_LoadedAhead until PlayerLoadGlobalManagers reaches its slot. Shutdown destroys the objects
 * first, then runs the class cleanups, and stops the job scheduler after both.
 */
#include "Runtime/Misc/EngineStartup.h"
#include <vector>
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
bool g_EngineInitialized = false;
bool g_GraphicsInitialized = false;

// A manager LoadGlobalManagerAhead loaded, with what it reported.
struct ManagerLoadedAhead
{
    // -1 means that nothing was loaded ahead; a slot of 0 or more blocks a second
    // LoadGlobalManagerAhead.
    int slot = -1;
    EngineString path;
    int instanceID = 0;
    HeldLog reports;
};
ManagerLoadedAhead g_LoadedAhead;

const int kEarlyManagerSlots[] = {kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings};

// A negative result marks a slot without a class, which the loaders leave empty. The index is not
// checked here.
int SlotClassID(int slot)
{
    return GetManagerSlotTable().managerClassIDs[slot];
}

// Destroys each live object that passes the filter, looked up again by ID
// since destroying one may take others with it.
template <class Filter>
void DestroyLiveObjects(Filter&& filter)
{
    // The pointers serve only to run the filter, before anything is destroyed. From then on the
    // IDs are used, so an object that went along with an earlier one is found as null and skipped.
    dynamic_array<Object*> live;
    FindObjectsOfClass(CLASS_Object, &live, true);
    dynamic_array<int> ids;
    for (Object* object : live)
        if (filter(*object))
            ids.push_back(object->GetInstanceID());
    for (int id : ids)
        if (Object* object = FindObjectByInstanceIDUnlocked(id))
            DestroyObjectNow(object);
}

void DestroyAllObjectsForShutdown()
{
    const EngineServiceHooks& hooks = GetEngineServiceHooks();
    DestroyGameObjectsRootsFirst(true, true);
    DestroyGameObjectsRootsFirst(false, true);

    // The lock is held to the end of the function, across the hooks as well, because
    // DestroyLiveObjects looks objects up with the unlocked call.
    LockObjectMap();
    if (hooks.purgeTextMeshLayouts)
        hooks.purgeTextMeshLayouts();
    if (hooks.destroyPooledRenderTextures)
        hooks.destroyPooledRenderTextures();
    if (hooks.forgetGrabPassTextures)
        hooks.forgetGrabPassTextures();
    // Managers are spared here, and objects marked kDontSave wait for the next pass, so ordinary
    // objects go before them.
    DestroyLiveObjects([](Object& o)
                       { return !o.IsDerivedFrom<GameManager>() && (o.GetHideFlags() & kDontSave) == 0; });
    DestroyLiveObjects([](Object& o) { return !o.IsDerivedFrom<GameManager>(); });
    PersistentManager* pm = PersistentManagerInstanceIfAny();
    // Managers go from the highest slot down to 1. The manager of slot 0 is left to the sweep
    // below, which takes every object still alive.
    for (int slot = kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerSlotOrNull(slot);
        if (manager == nullptr)
            continue;
        if (pm != nullptr)
            pm->DetachObjectFromFile(manager->GetInstanceID(), false);
        // The slot is emptied before the manager is destroyed, so code that runs during the
        // destruction finds null there and not a dying object.
        SetManagerSlot(slot, nullptr);
        DestroyObjectNow(manager);
    }
    DestroyLiveObjects([](Object&) { return true; });
    if (hooks.dropMaterialPropertySheets)
        hooks.dropMaterialPropertySheets();
    if (hooks.waitForScreenshotWriter)
        hooks.waitForScreenshotWriter();
    UnlockObjectMap();
}
} // namespace

bool InitializeEngine()
{
    SetCurrentThreadAsMain();
    // The executable's list of libraries has declared their classes; a start
    // without it would read every object as a class without code.
    if (!ClassCallbacksDeclared())
    {
        ErrorString("No engine classes were declared before the engine started");
        return false;
    }
    RegisterEngineClassCallbacks();
    RunClassRegistrations();
    if (!MessageRegistryExists())
        CreateMessageRegistry();
    InitManagerSlotClassIDs();
    const EngineServiceHooks& hooks = GetEngineServiceHooks();
    if (hooks.createEngineServices)
        hooks.createEngineServices();
    RunClassInitializers();
    g_EngineInitialized = true;
    return true;
}

bool InitializeEngineGraphics()
{
    if (g_GraphicsInitialized)
        return true;
    ConsolePrintf("Initialize engine version: %s\n", "4.2.2f1 (54f0fc09defb)");
    StartJobScheduler();
    const EngineServiceHooks& hooks = GetEngineServiceHooks();
    if (hooks.initializeShaderGlobals)
        hooks.initializeShaderGlobals();
    RunClassPostInitializers();
    BuildMessageTables();
    RegisterBuiltinResources();
    if (hooks.ensureDefaultShader)
        hooks.ensureDefaultShader();
    g_GraphicsInitialized = true;
    return true;
}

// Stops at the first slot that fails: that slot is emptied, the ones bound before it stay bound,
// and the later ones are not tried. An empty error means that all of them were bound.
void PreloadEarlyGlobalManagers(EngineString& error, const EngineString& path)
{
    error = EngineString();
    PersistentManager& pm = PersistentManagerInstance();
    for (int slot : kEarlyManagerSlots)
    {
        const int id = pm.InstanceIDForPathAndLocalID(path, slot + 1);
        Object* manager = ResolveInstanceID(id);
        SetManagerSlot(slot, manager);
        const int classID = SlotClassID(slot);
        if (manager == nullptr || classID < 0 || !manager->IsDerivedFromClassID(classID))
        {
            SetManagerSlot(slot, nullptr);
            error = FormatToString("Could not preload global game manager #%i", slot).c_str();
            return;
        }
    }
}

// Rebuilds the whole table from the live managers, whatever the slots held before. A manager
// counts for a slot when its class is or derives from the slot's class. With two matches the count
// is 2, the slot stays null and " Too many instances of " plus the class name is added.
EngineString BindUniqueGlobalManagers()
{
    dynamic_array<Object*> managers;
    FindObjectsOfClass(CLASS_GameManager, &managers, true);
    EngineString problems;
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        SetManagerSlot(slot, nullptr);
        const int classID = SlotClassID(slot);
        if (classID < 0)
            continue;
        Object* found = nullptr;
        int count = 0;
        for (Object* manager : managers)
            if (manager->IsDerivedFromClassID(classID))
            {
                found = manager;
                ++count;
            }
        // Slots from kGlobalManagerCount up may stay empty without a complaint.
        if (count == 1)
            SetManagerSlot(slot, found);
        else if (slot < kGlobalManagerCount)
        {
            problems += count == 0 ? " Missing " : " Too many instances of ";
            problems += GetClassNameForID(classID);
        }
    }
    return problems;
}

bool LoadGlobalManagerAhead(const EngineString& path, int slot)
{
    if (slot < 0 || slot >= kGlobalManagerCount || g_LoadedAhead.slot >= 0)
        return false;
    PersistentManager& pm = PersistentManagerInstance();
    const int slotClass = SlotClassID(slot);
    const int classID = pm.ClassIDForPathAndLocalID(path, slot + 1);
    // Only what the slot's turn would load from the file.
    if (slotClass < 0 || classID < 0 || !IsDerivedFromClassID(classID, CLASS_GlobalGameManager) ||
        !IsDerivedFromClassID(classID, slotClass))
        return false;
    // The slot is recorded before the load, so a load that yields null still counts as done ahead
    // and returns true. PlayerLoadGlobalManagers then finds no object under the ID and sets the
    // error at the slot's turn.
    g_LoadedAhead.slot = slot;
    g_LoadedAhead.path = path;
    g_LoadedAhead.reports.Open();
    g_LoadedAhead.instanceID = pm.InstanceIDForPathAndLocalID(path, slot + 1);
    ResolveInstanceID(g_LoadedAhead.instanceID);
    g_LoadedAhead.reports.Close();
    return true;
}

void DropGlobalManagerReportsHeld()
{
    g_LoadedAhead.reports.Close();
    g_LoadedAhead.reports.Drop();
}

// Fills the slots in order and returns at the first manager that cannot be loaded. A slot for
// which the file has no global manager gets a default one instead.
void PlayerLoadGlobalManagers(EngineString& error, const EngineString& path)
{
    error = EngineString();
    PersistentManager& pm = PersistentManagerInstance();
    // A manager loaded ahead reports at its turn; a turn that never comes drops it.
    struct ForgetLoadedAhead
    {
        ~ForgetLoadedAhead()
        {
            g_LoadedAhead.reports.Drop();
            g_LoadedAhead.slot = -1;
        }
    } forget;
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        // The path must match too. A manager loaded ahead from another file is not used for the
        // slot, and its reports are dropped on return.
        const bool loadedAhead = slot == g_LoadedAhead.slot && path == g_LoadedAhead.path;
        if (loadedAhead)
            g_LoadedAhead.reports.Replay();
        const int slotClass = SlotClassID(slot);
        if (slotClass < 0)
        {
            SetManagerSlot(slot, nullptr);
            continue;
        }
        const int classID = pm.ClassIDForPathAndLocalID(path, slot + 1);
        if (classID >= 0 && IsDerivedFromClassID(classID, CLASS_GlobalGameManager))
        {
            // A load that failed ahead is not tried (and reported) again.
            Object* manager = loadedAhead ? FindObjectByInstanceID(g_LoadedAhead.instanceID)
                                          : ResolveInstanceID(pm.InstanceIDForPathAndLocalID(path, slot + 1));
            if (manager == nullptr || !manager->IsDerivedFromClassID(slotClass))
            {
                error = FormatToString("Could not load global game manager #%i\n", slot).c_str();
                return;
            }
            SetManagerSlot(slot, manager);
        }
        else
            SetManagerSlot(slot, MakeDefaultManager(slotClass));
    }

    // Binding again from the live objects catches what the loop cannot see, such as a second
    // manager of the same class that was already alive.
    EngineString problems = BindUniqueGlobalManagers();
    if (!problems.empty())
    {
        error = FormatToString("PlayerLoadGlobalManagers: %s\n", problems.c_str()).c_str();
        return;
    }
    // Reached only when each global slot with a class found exactly one manager.
    pm.ClampInstanceIDRanges();
}

void ShutdownEngine()
{
    const EngineServiceHooks& hooks = GetEngineServiceHooks();
    // The wait needs both hooks and an existing device. It comes before any object is destroyed,
    // while the GPU may still be using their resources.
    if (hooks.graphicsDeviceExists && hooks.graphicsDeviceExists() && hooks.waitForGpuIdle)
        hooks.waitForGpuIdle();
    if (hooks.purgeTextMeshLayouts)
        hooks.purgeTextMeshLayouts();
    DestroyAllObjectsForShutdown();

    FreeEngineMessageList();
    RunClassCleanups();
    if (hooks.shutdownShaderSystem)
        hooks.shutdownShaderSystem();
    if (hooks.destroyEngineServices)
        hooks.destroyEngineServices();
    StopJobScheduler();
    DestroyEventManagerPool();
    FreeLogCallbackList();
    // Clearing the flags lets a later InitializeEngineGraphics run in full again and keeps
    // ShutdownEngineAtExit from repeating the whole shutdown.
    g_GraphicsInitialized = false;
    g_EngineInitialized = false;
}

void ShutdownEngineAtExit()
{
    if (g_EngineInitialized)
        ShutdownEngine();
    else if (ObjectMapExists())
        DestroyAllObjectsForShutdown();
}
