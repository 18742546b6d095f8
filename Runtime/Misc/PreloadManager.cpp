/*
 * Runs level loads and unused-asset collections through a queue shared by the main thread and one
 * loading thread. The loading thread picks an operation and does its reading part; if a
 * main-thread part is needed, it parks the operation in m_Waiting and sleeps until Step has run
 * that part. The operation then goes to m_Finished, where the main thread makes its callback and
 * drops the queue's reference. m_QueueMutex guards both lists and m_Performed. Both threads sleep
 * on one wake-up signal and read its generation before they look for work, so a wake in between is
 * not lost.
 */
#include "Runtime/Misc/PreloadManager.h"
#include <atomic>
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/UnusedAssets.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Threads/WakeupSignal.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
PreloadManager* g_PreloadManager = nullptr;
const size_t kLoadingThreadStackSize = 524288;

// Does nothing while there is no persistent manager, so a step taken before or after its lifetime
// can still complete operations.
void IntegrateWithPersistentManager(double budgetSeconds)
{
    if (PersistentManager* pm = PersistentManagerInstanceIfAny())
        pm->IntegrateLoadedObjects(budgetSeconds);
}
} // namespace

// ---------------------------------------------------------------------------
// Operations

PreloadLevelOperation::PreloadLevelOperation()
    : m_MayActivateScene(true), m_PreloadAssets(kMemDynamicArray), m_LevelIndex(-1), m_LoadMode(kLoadLevelReplace),
      m_MustFinishNextFrame(false), m_AwakeQueue(kMemSerialization)
{
}

PreloadLevelOperation::~PreloadLevelOperation() = default;

// Gathers the ids first so that the progress total is known, then reads the preload assets, the
// shared assets file and the level's objects, in that order. Progress stops at 0.9 because the
// rest belongs to the main-thread part. With an empty level path there is no such part, and the
// operation finishes here.
void PreloadLevelOperation::RunOnLoadingThread()
{
    PersistentManager& pm = PersistentManagerInstance();

    if (!m_AssetPath.empty())
    {
        pm.Lock();
        const bool opened = pm.SerializedFileForPath(m_AssetPath) != nullptr;
        pm.Unlock();
        // The level's objects refer into it: without it they load broken.
        if (!opened)
            ErrorStringMsg("The shared assets file '%s' of the level '%s' could not be opened: the level loads without "
                           "its shared assets",
                           m_AssetPath.c_str(), m_LevelPath.c_str());
        // The preload list is looked for at local id 1. The class check below ignores whatever
        // else may be stored there.
        const int id = pm.InstanceIDForPathAndLocalID(m_AssetPath, 1);
        Object* object = FindObjectByInstanceID(id);
        if (object == nullptr)
            object = pm.ReadObjectOnLoadingThread(id);
        if (object != nullptr && object->GetClassIDOfInstance() == CLASS_PreloadData)
            for (const PPtr<Object>& asset : static_cast<PreloadData*>(object)->m_Assets)
                m_PreloadAssets.push_back(asset.GetInstanceID());
    }

    dynamic_array<int32_t> localIDs(kMemSerializationTemp);
    if (!m_LevelPath.empty())
    {
        pm.Lock();
        if (SerializedFile* file = pm.SerializedFileForPath(m_LevelPath))
        {
            const bool additive = m_LoadMode == kLoadLevelAdditive || m_LoadMode == kLoadLevelAdditiveAsync;
            dynamic_array<int32_t> all(kMemSerializationTemp);
            file->ListObjects(all);
            for (int32_t localID : all)
            {
                const int classID = file->ClassIDOfObject(localID);
                // The global managers come from "mainData" only.
                if (IsDerivedFromClassID(classID, CLASS_GlobalGameManager))
                    continue;
                // An additive load joins a level that already has its managers, so the new level's
                // own are skipped, except its lightmap settings. Replace and startup loads keep
                // them.
                if (IsDerivedFromClassID(classID, CLASS_LevelGameManager) && additive &&
                    classID != CLASS_LightmapSettings)
                    continue;
                localIDs.push_back(localID);
            }
        }
        pm.Unlock();
    }

    LoadProgressCounter progress;
    float published = 0.0f;
    progress.progress = &published;
    progress.weight = 0.9f;
    // 10 preload assets and 30 level objects give a total of 40. Other objects in the shared
    // assets file are not counted, though its read gets the same counter.
    progress.total = float(m_PreloadAssets.size() + localIDs.size());
    progress.done = 0.0f;
    // The counter writes to a local variable; pollers see a new value only when this copies it,
    // capped at 0.9, into the operation.
    auto publish = [&]() { SetProgress(published > 0.9f ? 0.9f : published); };

    pm.ReadObjectsOnLoadingThread(m_PreloadAssets.data(), int(m_PreloadAssets.size()), &progress);
    publish();

    if (!m_LevelPath.empty())
    {
        if (!m_AssetPath.empty())
            pm.ReadWholeFile(m_AssetPath, nullptr, nullptr, -1, false, &progress);
        publish();
        // The level's objects refer to the shared assets, so those must be taken in first. The
        // main thread has to keep stepping meanwhile, or this wait does not end.
        pm.WaitForIntegration();

        // The lock spans both the read and the move, so the level's objects reach this operation's
        // own queue as one step. They are then completed by the main-thread part, not by the
        // budgeted integration.
        pm.Lock();
        dynamic_array<int> instanceIDs(kMemSerializationTemp);
        instanceIDs.resize_initialized(localIDs.size(), 0);
        if (!localIDs.empty())
            pm.ReadWholeFile(m_LevelPath, localIDs.data(), instanceIDs.data(), int(localIDs.size()), true, &progress);
        pm.MoveThreadLoadedObjectsToQueue(m_AwakeQueue);
        pm.Unlock();
        // Progress rests at this value until the main-thread part runs, which can take long while
        // scene activation is held back.
        SetProgress(0.9f);
    }
    else
    {
        pm.WaitForIntegration();
        SetProgress(1.0f);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        SetDone();
    }
}

// Hands the objects read by the loading thread to the completion routine for the load mode, after
// uploading any textures still queued. The loading thread is blocked meanwhile, so m_AwakeQueue
// needs no lock here.
void PreloadLevelOperation::RunOnMainThread()
{
    const EngineServiceHooks& hooks = GetEngineServiceHooks();
    if (hooks.uploadQueuedTextures)
        hooks.uploadQueuedTextures();
    switch (m_LoadMode)
    {
    case kLoadLevelReplace:
        PlayerFinishLevelLoad(m_LevelIndex, m_LevelPath, m_AwakeQueue);
        break;
    case kLoadLevelAdditive:
    case kLoadLevelAdditiveAsync:
        CompleteAdditiveLevelLoad(m_LevelPath, m_AwakeQueue);
        break;
    case kLoadLevelStartup:
        CompleteStartupLevelLoad(m_AwakeQueue);
        break;
    // The operation still ends as done after an unknown mode, so neither the loading thread nor a
    // caller polling it waits forever.
    default:
        ErrorStringMsg("Unknown level load mode %d", m_LoadMode);
        break;
    }
    m_PreloadAssets.clear();
    m_AwakeQueue.Clear();
    SetProgress(1.0f);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    SetDone();
}

// Going through the queue keeps the collection apart from loads: the loading thread sits blocked
// on the semaphore while this runs, so no queued operation is reading objects.
void UnloadUnusedAssetsOperation::RunOnMainThread()
{
    UnloadUnusedAssets(kUnloadScanScripts);
    SetProgress(1.0f);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    SetDone();
}

// ---------------------------------------------------------------------------
// The manager

double IntegrationBudgetForPriority(int priority)
{
    switch (priority)
    {
    case Thread::kLowPriority:
        return 0.002;
    case Thread::kBelowNormalPriority:
        return 0.004;
    case Thread::kNormalPriority:
        return 0.010;
    // 50 ms is about three frames at 60 Hz, so this priority gives up frame rate for faster
    // loading.
    case Thread::kHighPriority:
        return 0.050;
    // Any other value gets the same 4 ms as below normal, the priority the manager starts with.
    default:
        return 0.004;
    }
}

// No thread is started here; that waits until an update or step finds work in the queue.
PreloadManager::PreloadManager()
    : m_Performed(nullptr), m_Waiting(nullptr), m_ThreadPriority(Thread::kBelowNormalPriority),
      m_Integrate(&IntegrateWithPersistentManager)
{
    m_Thread.SetName("RarodPreload");
}

PreloadManager::~PreloadManager()
{
    StopThread();
}

// The queue holds its own reference until the operation's callback has run or a stop discards it.
// The wake reaches only a running thread; starting one is left to the next update or step.
void PreloadManager::AddOperation(PreloadManagerOperation* operation)
{
    {
        Mutex::AutoLock lock(m_QueueMutex);
        operation->AddReference();
        m_Queue.push_back(operation);
    }
    LoadingWakeup().Wake();
}

void PreloadManager::SetThreadPriority(int priority)
{
    m_Thread.ChangePriority(priority);
    // Kept here as well because Step derives its integration budget from it.
    m_ThreadPriority = priority;
}

// Operations already in m_Finished do not count, so this can return false while their callbacks
// are still due in a later step.
bool PreloadManager::IsLoading()
{
    // The operation being performed (also while it waits for its main-thread
    // part, when the thread does not hold the operation mutex) counts.
    Mutex::AutoLock lock(m_QueueMutex);
    return !m_Queue.empty() || m_Performed != nullptr || m_Waiting.load(std::memory_order_acquire) != nullptr;
}

void PreloadManager::StartThreadForQueuedWork()
{
    // A stop's own steps must not start again the thread it stops.
    if (m_Stopping)
        return;
    bool start = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        start = !m_Thread.IsRunning() && !m_Queue.empty();
    }
    if (start)
    {
        // A thread that ended earlier is joined before the same object is started again.
        m_Thread.WaitUntilFinished(false);
        // Each start puts the priority back to below normal, and with it the budget to 4 ms,
        // whatever was set before.
        SetThreadPriority(Thread::kBelowNormalPriority);
        // Registered only after a successful start, so that an engine-wide stop can reach this
        // thread. After a failed start the queue is untouched and the next call tries again.
        if (m_Thread.Start(&PreloadManager::ThreadEntry, this, kLoadingThreadStackSize))
            AddEngineThreadOwner(kStopLoadingThreads, "RarodPreload", &StopThreadOf, this);
    }
}

// One turn of the main thread's share of the work, running at most one operation's main-thread
// part. With force set, that part runs even if its scene may not activate yet, which a stop needs
// to get the loading thread out of its wait.
void PreloadManager::Step(bool force)
{
    StartThreadForQueuedWork();

    const EngineServiceHooks& hooks = GetEngineServiceHooks();
    if (hooks.uploadQueuedTextures)
        hooks.uploadQueuedTextures();

    // Taken before the integration: an operation that the thread finishes
    // after this step's integration (a level read once its shared assets
    // were taken in) runs in a later step, so a frame comes in between.
    PreloadManagerOperation* waiting = m_Waiting.load(std::memory_order_acquire);
    if (m_Integrate != nullptr)
        m_Integrate(IntegrationBudgetForPriority(m_ThreadPriority));

    if (waiting != nullptr && (waiting->MayActivateScene() || force))
    {
        // Clearing this first is sound because the loading thread cannot park another operation
        // before the signal below. m_Performed stays set, so IsLoading still returns true during
        // the call.
        m_Waiting.store(nullptr, std::memory_order_release);
        waiting->RunOnMainThread();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_Semaphore.Signal();
        LoadingWakeup().Wake();
    }

    CompleteFinishedOperations();
}

// The list is swapped out under the lock and the callbacks run without it, since a callback may
// queue a new operation, which takes the same mutex.
void PreloadManager::CompleteFinishedOperations()
{
    std::vector<PreloadManagerOperation*, stl_allocator<PreloadManagerOperation*, kMemManagerId>> finished;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        finished.swap(m_Finished);
    }
    for (PreloadManagerOperation* operation : finished)
    {
        operation->InvokeCoroutineCallback();
        operation->DropReference();
    }
}

void PreloadManager::FrameUpdate(bool takeIn)
{
    // A frame that takes nothing in waits for no background load on the
    // pinned clock either: a repeatable run shows its first frame (the
    // start-up scene's) before the load it asked for, as a fast machine does.
    bool mustFinish = s_FinishEachFrame && takeIn;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_Queue)
            mustFinish = mustFinish || operation->MustFinishNextFrame();
        if (m_Performed != nullptr)
            mustFinish = mustFinish || m_Performed->MustFinishNextFrame();
    }
    // One operation that must finish makes the frame finish all the others too. A frame that takes
    // nothing in otherwise only starts the thread, so callbacks of finished operations wait for a
    // later frame.
    if (mustFinish)
        WaitForAllOperations();
    else if (takeIn)
        Step(false);
    else
        StartThreadForQueuedWork();
}

// Steps until nothing is queued or being performed. The steps are not forced, so a scene that is
// held back must be allowed to activate before this returns.
void PreloadManager::WaitForAllOperations()
{
    WakeupSignal& wakeup = LoadingWakeup();
    for (;;)
    {
        // Read before looking: a hand-over after the look ends the sleep.
        const uint64_t seen = wakeup.Generation();
        if (!IsLoading())
            break;
        Step(false);
        PersistentManager* pm = PersistentManagerInstanceIfAny();
        // With nothing to take in, this sleeps for up to 20 ms or until woken. With loaded objects
        // that may be integrated, it does not sleep and steps again at once.
        if (pm == nullptr || !pm->HasThreadLoadedObjects())
            wakeup.SleepUnlessWoken(seen, 0.02);
        else if (!pm->IsIntegrationAllowed())
            wakeup.SleepUnlessWoken(seen, 0.001); // the thread is still reading: spinning here only takes its CPU
    }
}

int PreloadManager::ThreadEntry(void* self)
{
    static_cast<PreloadManager*>(self)->ThreadLoop();
    return 0;
}

void PreloadManager::ThreadLoop()
{
    WakeupSignal& wakeup = LoadingWakeup();
    // Quit is checked only between operations, so one that has begun is carried through to
    // m_Finished.
    while (!m_Thread.IsQuitSignaled())
    {
        const uint64_t seen = wakeup.Generation();
        PreloadManagerOperation* operation = nullptr;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            if (!m_Queue.empty())
            {
                auto best = m_Queue.begin();
                // The strict comparison keeps the earliest among equals: with priorities 0, 5, 5
                // the second entry is taken.
                for (auto it = m_Queue.begin(); it != m_Queue.end(); ++it)
                    if ((*it)->GetPriority() > (*best)->GetPriority())
                        best = it;
                operation = *best;
                m_Queue.erase(best);
                // Set under the same lock as the removal, so IsLoading cannot catch the operation
                // in neither place.
                m_Performed = operation;
            }
        }
        if (operation == nullptr)
        {
            wakeup.SleepUnlessWoken(seen, 0.1);
            continue;
        }

        m_OperationMutex.Lock();
        const EngineServiceHooks& hooks = GetEngineServiceHooks();
        void* entered = hooks.enterScriptingOnLoadingThread ? hooks.enterScriptingOnLoadingThread() : nullptr;
        operation->RunOnLoadingThread();
        if (hooks.leaveScriptingOnLoadingThread)
            hooks.leaveScriptingOnLoadingThread(entered);
        if (operation->NeedsMainThreadStep())
        {
            // The release store pairs with the acquire load in Step, so the main thread sees all
            // that the loading part wrote, such as the awake queue.
            m_Waiting.store(operation, std::memory_order_release);
            m_OperationMutex.Unlock();
            wakeup.Wake();
            m_Semaphore.WaitForSignal();
            m_OperationMutex.Lock();
        }
        {
            Mutex::AutoLock lock(m_QueueMutex);
            // From here the operation belongs to the main thread, which may drop the last
            // reference; this thread must not touch it again.
            m_Finished.push_back(operation);
            m_Performed = nullptr;
        }
        m_OperationMutex.Unlock();
        wakeup.Wake();
    }
    // A stop that waits for this thread to end looks again at once.
    wakeup.Wake();
}

void PreloadManager::StopThreadOf(void* self)
{
    static_cast<PreloadManager*>(self)->StopThread();
}

// Runs on the main thread and keeps stepping until the thread has ended, because the thread may be
// waiting for integration or for a main-thread part. Operations it never picked up are cancelled.
void PreloadManager::StopThread()
{
    RemoveEngineThreadOwner(this);
    m_Stopping = true;
    if (m_Thread.IsRunning())
    {
        WakeupSignal& wakeup = LoadingWakeup();
        m_Thread.SignalQuit();
        // Wakes an idle thread so that it sees the quit now instead of sleeping out its 0.1
        // seconds.
        wakeup.Wake();
        for (;;)
        {
            const uint64_t seen = wakeup.Generation();
            if (!m_Thread.IsRunning())
                break;
            Step(true);
            wakeup.SleepUnlessWoken(seen, 0.001);
        }
    }
    m_Thread.WaitUntilFinished(false);
    m_Stopping = false;
    // What the thread finished last still gets its callback. Anything such a callback queues is
    // cancelled below with the rest.
    CompleteFinishedOperations();
    std::vector<PreloadManagerOperation*, stl_allocator<PreloadManagerOperation*, kMemManagerId>> queued;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        queued.swap(m_Queue);
        m_Finished.clear();
    }
    for (PreloadManagerOperation* operation : queued)
    {
        operation->CancelCoroutineCallback();
        operation->DropReference();
    }
}

PreloadManager& PreloadManagerInstance()
{
    if (g_PreloadManager == nullptr)
        g_PreloadManager = RAROD_NEW(PreloadManager, kMemManager);
    return *g_PreloadManager;
}

void DestroyPreloadManager()
{
    if (g_PreloadManager == nullptr)
        return;
    RAROD_DELETE(g_PreloadManager, kMemManager);
    g_PreloadManager = nullptr;
}

// Makes no manager just to stop it. The manager remains usable, and a later step with queued work
// starts the thread again.
void StopPreloadThread()
{
    if (g_PreloadManager != nullptr)
        g_PreloadManager->StopThread();
}

PreloadLevelOperation* LoadLevelAsync(const EngineString& levelPath, const EngineString& assetPath, int levelIndex,
                                      int loadMode, bool mustFinishNextFrame)
{
    PreloadLevelOperation* operation = RAROD_NEW(PreloadLevelOperation, kMemManager);
    operation->m_LevelPath = levelPath;
    operation->m_AssetPath = assetPath;
    operation->m_LevelIndex = levelIndex;
    operation->m_LoadMode = loadMode;
    operation->m_MustFinishNextFrame = mustFinishNextFrame;
    // Queued only after the fields are set, since a running loading thread may pick the operation
    // up at once.
    PreloadManagerInstance().AddOperation(operation);
    return operation;
}

UnloadUnusedAssetsOperation* UnloadUnusedAssetsAsync()
{
    UnloadUnusedAssetsOperation* operation = RAROD_NEW(UnloadUnusedAssetsOperation, kMemManager);
    PreloadManagerInstance().AddOperation(operation);
    return operation;
}
