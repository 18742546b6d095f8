#pragma once
// The broker between procedural materials and the procedural-texture kit:
// materials waiting to be packed, input changes and generation requests of
// packed materials, finished outputs the main thread applies, and the
// animated materials. The player never makes one here (nothing renders
// outputs), so Get answers null and every caller tests for that; tests make
// one directly. Packing links the packages of materials into one binary the
// packed materials share.
#include <atomic>
#include <map>
#include <vector>
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceTypes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/EngineString.h"

class ProceduralMaterial;
struct SubstanceContext;
struct SubstanceLinkerHandle;

typedef std::map<EngineString, SubstanceValue> SubstanceValueMap;

class SubstanceGenerationService
{
public:
    enum
    {
        kMaxBatchesPerApply = 40,
    };
    struct Entry
    {
        ProceduralMaterial* material;
        SubstanceValueMap values;
    };
    struct OutputBatch
    {
        // Pixels owned by the batch (freed once applied).
        std::map<ProceduralTexture*, SubstanceOutputImage> images;
    };

    SubstanceGenerationService();
    ~SubstanceGenerationService();

    // The service, or null (the player makes none).
    static SubstanceGenerationService* Get();
    // Tests install and remove a service they made; null removes it.
    static void SetInstance(SubstanceGenerationService* service);

    // 2 and 3 raise the worker priority to 2, others set 0.
    void SetMode(int mode);
    int GetMode() const { return m_Mode; }
    int GetWorkerPriority() const { return m_WorkerPriority; }
    struct ScopedMode
    {
        ScopedMode(SubstanceGenerationService& service, int mode) : service(service), previous(service.GetMode())
        {
            service.SetMode(mode);
        }
        ~ScopedMode() { service.SetMode(previous); }
        SubstanceGenerationService& service;
        int previous;
    };

    void ApplyFinishedOutputs(bool flush);
    bool AllRequestsDone();
    // Adds the waiting items to *progress (when given) and waits until every
    // request of the current generation is done.
    void WaitForQueue(int* progress = nullptr);

    void QueueForPacking(ProceduralMaterial& material);
    void RequestGeneration(ProceduralMaterial& material);
    void QueueInputChange(ProceduralMaterial& material, const EngineString& name, const SubstanceValue& value);
    void AddAnimated(ProceduralMaterial& material);
    void RemoveMaterial(ProceduralMaterial& material);

    // The counter each material records when it is made.
    int GetGenerationCounter() const { return m_GenerationCounter.load(); }
    void IncrementGenerationCounter() { ++m_GenerationCounter; }
    SubstanceContext* GetKitContext() const { return m_KitContext; }

    // What the tests look at and feed.
    std::vector<ProceduralMaterial*> GetPackingQueue();
    std::vector<Entry> GetPendingChanges();
    std::vector<Entry> GetRequests();
    std::vector<ProceduralMaterial*> GetAnimated();
    // Takes the batch; its images' pixels were allocated with kMemSubstance.
    void AddFinishedBatch(OutputBatch* batch);
    size_t FinishedBatchCount();
    void SetCurrentItem(ProceduralMaterial* material);
    void SetLastWorkedOn(ProceduralMaterial* material) { m_LastWorkedOn = material; }
    ProceduralMaterial* GetLastWorkedOn() const { return m_LastWorkedOn; }

private:
    static void FreeBatch(OutputBatch* batch);
    bool IsCurrent(ProceduralMaterial* material, int counter);
    bool Empty();

    SubstanceContext* m_KitContext;
    Mutex m_QueueMutex;
    std::vector<ProceduralMaterial*> m_PackingQueue;
    Mutex m_PendingMutex;
    std::vector<Entry> m_Pending;
    Mutex m_RequestMutex;
    std::vector<Entry> m_Requests;
    Mutex m_CurrentMutex;
    ProceduralMaterial* m_Current;
    Mutex m_ResultMutex;
    std::vector<OutputBatch*> m_Results;
    Mutex m_AnimationMutex;
    Mutex m_AnimationLeaveMutex;
    std::vector<ProceduralMaterial*> m_Animated;
    std::atomic<int> m_GenerationCounter;
    Semaphore m_WakeUp;
    int m_WorkerPriority;
    int m_Mode;
    bool m_Waiting;
    ProceduralMaterial* m_LastWorkedOn;
};

// Links the materials' packages into one binary and opens a kit handle the
// packed materials share; failures are reported and mark the materials.
void PackSubstances(const std::vector<ProceduralMaterial*>& materials);
// Reshapes each output of the material into the channel layout its usage
// mode and format want; false when the kit refuses one.
bool ShuffleOutputs(ProceduralMaterial& material, SubstanceLinkerHandle* handle);
