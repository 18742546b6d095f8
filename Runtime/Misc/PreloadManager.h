#pragma once
// Levels and unused-asset collections as queued operations. One loading
// thread, "RarodPreload", performs the reading part of the highest-priority
// operation; the main thread integrates what it read within a per-frame
// budget, runs the main-thread part and completes finished operations.
#include <atomic>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

class PreloadManagerOperation : public AsyncOperation
{
public:
    PreloadManagerOperation() : m_Priority(0), m_IsDone(false), m_Progress(0.0f) {}

    bool IsFinished() const override { return m_IsDone.load(std::memory_order_acquire); }
    float Progress() const override { return m_Progress.load(std::memory_order_acquire); }
    int GetPriority() const override { return m_Priority; }
    void SetPriority(int priority) override { m_Priority = priority; }

    virtual void RunOnLoadingThread() = 0;
    virtual void RunOnMainThread() = 0;
    virtual bool NeedsMainThreadStep() const = 0;
    virtual bool MustFinishNextFrame() const = 0;

protected:
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }
    // Progress is published before the done flag.
    void SetDone() { m_IsDone.store(true, std::memory_order_release); }
    std::atomic<float>* ProgressField() { return &m_Progress; }

private:
    int m_Priority;
    std::atomic<bool> m_IsDone;
    std::atomic<float> m_Progress;
};

class PreloadLevelOperation : public PreloadManagerOperation
{
public:
    PreloadLevelOperation();
    ~PreloadLevelOperation() override;

    bool MayActivateScene() const override { return m_MayActivateScene.load(std::memory_order_acquire); }
    void SetMayActivateScene(bool value) override { m_MayActivateScene.store(value, std::memory_order_release); }
    void RunOnLoadingThread() override;
    void RunOnMainThread() override;
    bool NeedsMainThreadStep() const override { return !m_LevelPath.empty(); }
    bool MustFinishNextFrame() const override { return m_MustFinishNextFrame; }

    std::atomic<bool> m_MayActivateScene;
    dynamic_array<int> m_PreloadAssets;
    int m_LevelIndex;
    EngineString m_LevelPath;
    EngineString m_AssetPath;
    int m_LoadMode;
    bool m_MustFinishNextFrame;
    LoadedObjectAwakeQueue m_AwakeQueue;
};

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    void RunOnLoadingThread() override {}
    void RunOnMainThread() override;
    bool NeedsMainThreadStep() const override { return true; }
    bool MustFinishNextFrame() const override { return false; }
};

// Seconds the main thread integrates per step at a background-loading priority.
double IntegrationBudgetForPriority(int priority);

class PreloadManager
{
public:
    typedef void IntegrateFunction(double budgetSeconds);

    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    void AddOperation(PreloadManagerOperation* operation);
    // With takeIn false the frame takes in nothing the thread has read (the
    // operations that must finish next frame still finish; finishing every
    // operation each frame waits for the next such frame), so a frame that
    // must be on screen soon waits for no background load.
    void FrameUpdate(bool takeIn = true);
    void Step(bool force);
    void WaitForAllOperations();
    bool IsLoading();
    int GetThreadPriority() const { return m_ThreadPriority; }
    void SetThreadPriority(int priority);
    void StopThread();
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }

    // The integration step, the persistent manager's by default.
    void SetIntegrateFunction(IntegrateFunction* function) { m_Integrate = function; }
    // Every frame's update finishes all operations, as if each had to finish
    // next frame: a repeatable run loads in the same frames on any machine.
    // Process-wide, so it holds from before the manager is made.
    static void SetFinishOperationsEachFrame(bool finish) { s_FinishEachFrame = finish; }

private:
    static int ThreadEntry(void* self);
    static void StopThreadOf(void* self);
    void ThreadLoop();
    void CompleteFinishedOperations();
    void StartThreadForQueuedWork();

    Thread m_Thread;
    Semaphore m_Semaphore;
    Mutex m_QueueMutex;
    Mutex m_OperationMutex;
    std::vector<PreloadManagerOperation*, stl_allocator<PreloadManagerOperation*, kMemManagerId>> m_Queue;
    std::vector<PreloadManagerOperation*, stl_allocator<PreloadManagerOperation*, kMemManagerId>> m_Finished;
    PreloadManagerOperation* m_Performed;
    std::atomic<PreloadManagerOperation*> m_Waiting;
    int m_ThreadPriority;
    IntegrateFunction* m_Integrate;
    bool m_Stopping = false; // main thread only
    static inline bool s_FinishEachFrame = false;
};

PreloadManager& PreloadManagerInstance();
void DestroyPreloadManager();
void StopPreloadThread();

PreloadLevelOperation* LoadLevelAsync(const EngineString& levelPath, const EngineString& assetPath, int levelIndex,
                                      int loadMode, bool mustFinishNextFrame);
UnloadUnusedAssetsOperation* UnloadUnusedAssetsAsync();
