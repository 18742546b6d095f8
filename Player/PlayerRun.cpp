#include "Player/PlayerRun.h"
#include <cstdio>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
const double kFrameSeconds = 1.0 / 60.0;
// A class ID no engine class uses: the player's own native test behaviour.
const int kFrameCounterClassID = 219;

struct RunStats
{
    int framesRun = 0;
    int behaviourUpdates = 0;
    int delayedCalls = 0;
    int levelsLoaded = 0;
};
RunStats g_Stats;

// Counts the frames it is updated in.
class FrameCounterBehaviour : public Behaviour
{
public:
    FrameCounterBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    int GetClassIDOfInstance() const override { return kFrameCounterClassID; }
    void AddToManager() override { BehaviourManagerInstance().AddBehaviourAtOrder(m_Node, 0); }
    void RemoveFromManager() override { m_Node.RemoveFromList(); }
    void Update() override { ++g_Stats.behaviourUpdates; }

    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        return RAROD_NEW(FrameCounterBehaviour, label, label, mode);
    }
    static void Register()
    {
        if (FindClassRecord(CLASS_Behaviour) == nullptr)
            Behaviour::RegisterClass();
        RegisterObjectClass(kFrameCounterClassID, CLASS_Behaviour, "FrameCounterBehaviour",
                            int(sizeof(FrameCounterBehaviour)), &Produce, false);
    }

private:
    BehaviourListNode m_Node;
};

void OnDelayedCall(Object*, void*)
{
    ++g_Stats.delayedCalls;
}

void RedirectDataFolder(PersistentManager& pm, const std::string& folder)
{
    PathSet entries;
    ListDirectoryEntries(folder, entries);
    for (const auto& entry : entries)
    {
        EngineString name(entry.c_str());
        const size_t slash = name.find_last_of('/');
        if (slash != EngineString::npos)
            name = name.substr(slash + 1);
        pm.SetPathRedirect(name, EngineString(folder.c_str()) + "/" + name);
    }
}

void AdvanceClock()
{
    DelayedCallClock& clock = GetDelayedCallClock();
    clock.currentTime += kFrameSeconds;
    ++clock.frameCount;
}

void RunFrame()
{
    AdvanceClock();
    PreloadManagerInstance().FrameUpdate();
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->Update(kRunDynamicFrameRate);
    BehaviourManagerInstance().Update();
    ++g_Stats.framesRun;
}

void AttachTestBehaviour()
{
    dynamic_array<Object*> gameObjects;
    FindObjectsOfClass(CLASS_GameObject, &gameObjects, true);
    GameObject* host = nullptr;
    for (Object* object : gameObjects)
        if (IsSceneGameObject(*object))
        {
            host = static_cast<GameObject*>(object);
            break;
        }
    if (host == nullptr)
        host = CreateGameObjectWithComponents("Player Test", "Transform", nullptr);
    EngineString error;
    Component* behaviour = ProduceAndAttachComponent(*host, kFrameCounterClassID, nullptr, &error);
    if (behaviour == nullptr)
        ErrorStringMsg("Could not attach the test behaviour: %s", error.c_str());
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->AddDelayedCall(&OnDelayedCall, PPtr<Object>(behaviour), 0.25f, nullptr, 0.5f, nullptr, kRunDynamicFrameRate);
}

void ShutdownPlayer()
{
    StopPreloadThread();
    ShutdownEngine();
    DestroyPreloadManager();
    ReleasePersistentManager();
}
} // namespace

int RunPlayer(const PlayerOptions& options)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();

    if (!IsDirectoryAtPath(options.dataFolder))
    {
        std::printf("Data folder not found: %s\n", options.dataFolder.c_str());
        return 1;
    }
    CreatePathNamePersistentManager();
    PersistentManager& pm = PersistentManagerInstance();
    RedirectDataFolder(pm, options.dataFolder);

    SetClassCallbacks(kFrameCounterClassID, &FrameCounterBehaviour::Register, nullptr, nullptr, nullptr);
    InitializeEngine();
    EngineString error;
    PreloadEarlyGlobalManagers(error, "mainData");
    if (!error.empty())
    {
        std::printf("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        std::fflush(stdout);
        return 1;
    }
    InitializeEngineGraphics();
    PlayerLoadGlobalManagers(error, "mainData");
    if (!error.empty())
    {
        std::printf("PlayerInitEngineGraphics settings: %s\n", error.c_str());
        std::fflush(stdout);
        return 1;
    }

    // The start-up level, loaded through the preload manager and waited for.
    ResetLoadedLevel();
    {
        LoadedObjectAwakeQueue empty(kMemSerialization);
        SetupLevelManagers(empty);
    }
    PreloadLevelOperation* startup = LoadLevelAsync("mainData", "sharedassets0.assets", 0, kLoadLevelStartup, true);
    PreloadManagerInstance().WaitForAllOperations();
    const bool startupDone = startup->IsFinished();
    startup->DropReference();
    if (!startupDone)
    {
        std::printf("The start-up level did not finish loading\n");
        ShutdownPlayer();
        return 1;
    }
    ++g_Stats.levelsLoaded;
    GetDelayedCallClock() = DelayedCallClock();

    AttachTestBehaviour();
    const int nextLevelFrame = options.nextLevelFrame >= 0 ? options.nextLevelFrame : options.frames / 2;
    PreloadLevelOperation* next = nullptr;
    for (int frame = 0; frame < options.frames; ++frame)
    {
        if (frame == nextLevelFrame && next == nullptr)
            next = LoadLevelAsync("level1", "", 1, kLoadLevelReplace, false);
        RunFrame();
    }
    // A run shorter than the load still ends with the level in place.
    if (next == nullptr)
        next = LoadLevelAsync("level1", "", 1, kLoadLevelReplace, false);
    // Frames run unpaced; while the load is still in flight they leave the
    // loading thread time, for at most 30 seconds.
    const int requestedFrames = g_Stats.framesRun;
    for (int waited = 0; !next->IsFinished() && waited < 30000; ++waited)
    {
        RunFrame();
        SleepSeconds(0.001);
    }
    const bool nextDone = next->IsFinished();
    if (nextDone)
        ++g_Stats.levelsLoaded;
    std::printf("Loading level1: progress %.2f, %s\n", double(next->Progress()), nextDone ? "done" : "not finished");
    next->DropReference();

    const int liveObjects = GetLiveObjectCount();
    std::printf("\nRun summary: %d frames run (%d more until level1 was in), %d levels loaded (last: level %d), %d "
                "behaviour updates, %d delayed calls, %d objects live\n",
                requestedFrames, g_Stats.framesRun - requestedFrames, g_Stats.levelsLoaded, GetLoadedLevelIndex(), g_Stats.behaviourUpdates,
                g_Stats.delayedCalls, liveObjects);
    std::fflush(stdout);
    ShutdownPlayer();
    return nextDone ? 0 : 1;
}
