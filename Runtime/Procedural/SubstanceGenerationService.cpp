/*
 * Moves materials through a chain of lists: those without linked data wait for packing, and packed
 * ones collect input changes until a generation request takes them over. Finished batches queue up
 * until ApplyFinishedOutputs copies their images to the textures and frees them. Each list has its
 * own mutex, and a material appears at most once in the packing, pending, request and animated
 * lists. The lists hold plain pointers, so RemoveMaterial has to run before a material is
 * destroyed. Stamps compared with the generation counter decide which materials a wait still cares
 * about.
 */
#include "Runtime/Procedural/SubstanceGenerationService.h"
#include <algorithm>
#include <chrono>
#include <thread>
#include "Kits/ProceduralKit/ProceduralKit.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Threads/ThreadIdentity.h"

namespace
{
SubstanceGenerationService* g_Service = nullptr;

// The caller must hold the mutex of the list, and the iterator is good only until that list
// changes. Adding code looks here first, so the first match is the only one.
template <class List>
auto FindEntry(List& list, ProceduralMaterial* material)
{
    return std::find_if(list.begin(), list.end(),
                        [&](const SubstanceGenerationService::Entry& e) { return e.material == material; });
}

void PollOneMillisecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

SubstanceGenerationService* SubstanceGenerationService::Get()
{
    return g_Service;
}

void SubstanceGenerationService::SetInstance(SubstanceGenerationService* service)
{
    g_Service = service;
}

SubstanceGenerationService::SubstanceGenerationService()
    : m_KitContext(nullptr), m_Current(nullptr), m_GenerationCounter(0), m_WorkerPriority(0), m_Mode(0),
      m_Waiting(false), m_LastWorkedOn(nullptr)
{
    // A failed init leaves the context null, which the destructor tests before releasing it.
    if (substanceContextInit(&m_KitContext) != 0)
        m_KitContext = nullptr;
}

SubstanceGenerationService::~SubstanceGenerationService()
{
    // Batches never applied still own their pixels, so they are freed here without touching their
    // textures.
    for (OutputBatch* batch : m_Results)
        FreeBatch(batch);
    if (m_KitContext != nullptr)
        substanceContextRelease(m_KitContext);
    if (g_Service == this)
        g_Service = nullptr;
}

void SubstanceGenerationService::SetMode(int mode)
{
    m_Mode = mode;
    m_WorkerPriority = (mode == 2 || mode == 3) ? 2 : 0;
}

// Frees the pixels before the batch that points at them. Both must have been allocated under
// kMemSubstance; the cast is needed because the image stores a const pointer.
void SubstanceGenerationService::FreeBatch(OutputBatch* batch)
{
    for (auto& [texture, image] : batch->images)
        RAROD_FREE(kMemSubstance, const_cast<void*>(image.pixels));
    RAROD_DELETE(batch, kMemSubstance);
}

bool SubstanceGenerationService::Empty()
{
    // All five locks are held together so that an item moving between stages cannot be missed.
    // Animated materials do not count as work.
    Mutex::AutoLock a(m_QueueMutex), b(m_PendingMutex), c(m_RequestMutex), d(m_CurrentMutex), e(m_ResultMutex);
    return m_PackingQueue.empty() && m_Pending.empty() && m_Requests.empty() && m_Current == nullptr &&
           m_Results.empty();
}

// Takes a material that has no linked data and has not failed packing. Changes still pending for
// it are applied to the material first, so packing starts from its newest values.
void SubstanceGenerationService::QueueForPacking(ProceduralMaterial& material)
{
    if (material.IsPackingFailed() || material.GetLinkedData() != nullptr)
        return;
    SubstanceValueMap pending;
    {
        Mutex::AutoLock lock(m_PendingMutex);
        auto found = FindEntry(m_Pending, &material);
        if (found != m_Pending.end())
        {
            // The values are swapped out under the lock and applied after it is released, so
            // material code does not run while the pending list is blocked.
            pending.swap(found->values);
            m_Pending.erase(found);
        }
    }
    for (const auto& [name, value] : pending)
        material.ApplyInputValue(name, value);
    Mutex::AutoLock lock(m_QueueMutex);
    if (std::find(m_PackingQueue.begin(), m_PackingQueue.end(), &material) == m_PackingQueue.end())
        m_PackingQueue.push_back(&material);
}

// Sends the material down one of two paths: without linked data it goes to the packing queue,
// otherwise it gets a generation request. A second request for the same material is dropped,
// because later input changes are merged into the one already waiting.
void SubstanceGenerationService::RequestGeneration(ProceduralMaterial& material)
{
    if (material.IsPackingFailed())
        return;
    if (material.GetLinkedData() == nullptr)
    {
        if (IsGameRunning() && material.GetLoadingBehavior() == ProceduralMaterial::kLoadingGenerateLater)
            material.AddSubstanceFlags(ProceduralMaterial::kFlagQueuedWhileRunning);
        QueueForPacking(material);
        return;
    }
    Mutex::AutoLock requests(m_RequestMutex);
    if (FindEntry(m_Requests, &material) != m_Requests.end())
        return;
    Mutex::AutoLock pending(m_PendingMutex);
    auto found = FindEntry(m_Pending, &material);
    if (found != m_Pending.end())
    {
        // The pending entry becomes the request with its values, so changes gathered before the
        // request are generated together. With none pending, the request carries an empty map.
        m_Requests.push_back(*found);
        m_Pending.erase(found);
    }
    else
        m_Requests.push_back(Entry{&material, {}});
}

// Puts the change in the first place that fits: a waiting request, the pending entry, or a new
// pending entry. A material that is not packed, or is queued for packing, gets the value directly.
// Within an entry a later value for the same name replaces the earlier one: setting "a" to 1 and
// then 2 leaves only 2.
void SubstanceGenerationService::QueueInputChange(ProceduralMaterial& material, const EngineString& name,
                                                  const SubstanceValue& value)
{
    if (material.IsPackingFailed())
        return;
    if (material.GetLinkedData() != nullptr)
    {
        {
            Mutex::AutoLock requests(m_RequestMutex);
            auto request = FindEntry(m_Requests, &material);
            if (request != m_Requests.end())
            {
                request->values[name] = value;
                return;
            }
        }
        {
            Mutex::AutoLock pending(m_PendingMutex);
            auto entry = FindEntry(m_Pending, &material);
            if (entry != m_Pending.end())
            {
                entry->values[name] = value;
                return;
            }
            Mutex::AutoLock queue(m_QueueMutex);
            if (std::find(m_PackingQueue.begin(), m_PackingQueue.end(), &material) == m_PackingQueue.end())
            {
                m_Pending.push_back(Entry{&material, {{name, value}}});
                return;
            }
        }
    }
    material.ApplyInputValue(name, value);
}

void SubstanceGenerationService::AddAnimated(ProceduralMaterial& material)
{
    if ((material.GetSubstanceFlags() & ProceduralMaterial::kFlagAnimated) == 0)
        return;
    Mutex::AutoLock lock(m_AnimationMutex);
    if (std::find(m_Animated.begin(), m_Animated.end(), &material) == m_Animated.end())
        m_Animated.push_back(&material);
}

// Clears the waiting lists first so the material cannot be picked up again, then waits until it is
// no longer the current item, and sweeps the results last because work ending during the wait may
// still add a batch.
void SubstanceGenerationService::RemoveMaterial(ProceduralMaterial& material)
{
    {
        Mutex::AutoLock animation(m_AnimationMutex), leave(m_AnimationLeaveMutex), queue(m_QueueMutex);
        m_Animated.erase(std::remove(m_Animated.begin(), m_Animated.end(), &material), m_Animated.end());
        m_PackingQueue.erase(std::remove(m_PackingQueue.begin(), m_PackingQueue.end(), &material),
                             m_PackingQueue.end());
    }
    {
        Mutex::AutoLock requests(m_RequestMutex);
        m_Requests.erase(std::remove_if(m_Requests.begin(), m_Requests.end(),
                                        [&](const Entry& e) { return e.material == &material; }),
                         m_Requests.end());
    }
    {
        // Pending changes of a destroyed material would point at nothing.
        Mutex::AutoLock pending(m_PendingMutex);
        m_Pending.erase(std::remove_if(m_Pending.begin(), m_Pending.end(),
                                       [&](const Entry& e) { return e.material == &material; }),
                        m_Pending.end());
    }
    // The lock is released before each sleep; otherwise SetCurrentItem could not change the item
    // this loop is waiting on.
    for (;;)
    {
        {
            Mutex::AutoLock current(m_CurrentMutex);
            if (m_Current != &material)
                break;
        }
        PollOneMillisecond();
    }
    {
        Mutex::AutoLock results(m_ResultMutex);
        std::vector<OutputBatch*> kept;
        for (OutputBatch* batch : m_Results)
        {
            // One texture of this material is enough to drop the whole batch, since its images are
            // freed together.
            const bool mine = std::any_of(batch->images.begin(), batch->images.end(), [&](const auto& item) {
                return item.first->GetSubstanceMaterial() == &material;
            });
            if (mine)
                FreeBatch(batch);
            else
                kept.push_back(batch);
        }
        m_Results.swap(kept);
    }
    if (m_LastWorkedOn == &material)
        m_LastWorkedOn = nullptr;
}

void SubstanceGenerationService::ApplyFinishedOutputs(bool flush)
{
    if (!Empty())
        m_WakeUp.Signal();
    {
        Mutex::AutoLock pending(m_PendingMutex);
        m_Pending.clear();
    }
    // Animation stands still during a wait or a flush, so it adds no new input changes then.
    // Without a time manager the time passed is 0.
    if (!m_Waiting && !flush)
    {
        const TimeManager* time = TimeManagerInstanceIfAny();
        const float now = time != nullptr ? float(time->GetCurrentTime()) : 0.0f;
        Mutex::AutoLock animation(m_AnimationMutex);
        const std::vector<ProceduralMaterial*> animated = m_Animated;
        for (ProceduralMaterial* material : animated)
            material->UpdateAnimation(now);
    }
    // The limit bounds the work of one call: with 45 batches waiting, 40 are applied, oldest
    // first, and 5 stay for the next call.
    for (int i = 0; i < kMaxBatchesPerApply; ++i)
    {
        OutputBatch* batch = nullptr;
        {
            // The lock covers only taking the batch out, so new results can be added while the
            // images are being applied.
            Mutex::AutoLock results(m_ResultMutex);
            if (m_Results.empty())
                break;
            batch = m_Results.front();
            m_Results.erase(m_Results.begin());
        }
        for (auto& [texture, image] : batch->images)
            texture->ApplyGeneratedOutput(image);
        FreeBatch(batch);
    }
    if (flush)
    {
        Mutex::AutoLock requests(m_RequestMutex);
        m_Requests.clear();
    }
}

// A null material is never current; this covers an idle m_Current and a texture without a
// material.
bool SubstanceGenerationService::IsCurrent(ProceduralMaterial* material, int counter)
{
    return material != nullptr && material->GetRequestStamp() == counter;
}

// Checks each stage in turn for a material stamped with the present counter. After the counter
// goes from 3 to 4, materials stamped 3 no longer hold up a wait. Each lock is released before the
// next is taken, so the answer is not one snapshot of all stages.
bool SubstanceGenerationService::AllRequestsDone()
{
    const int counter = m_GenerationCounter.load();
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (ProceduralMaterial* material : m_PackingQueue)
            if (IsCurrent(material, counter))
                return false;
    }
    {
        Mutex::AutoLock lock(m_PendingMutex);
        for (const Entry& entry : m_Pending)
            if (IsCurrent(entry.material, counter))
                return false;
    }
    {
        Mutex::AutoLock lock(m_RequestMutex);
        for (const Entry& entry : m_Requests)
            if (IsCurrent(entry.material, counter))
                return false;
    }
    {
        Mutex::AutoLock lock(m_CurrentMutex);
        if (IsCurrent(m_Current, counter))
            return false;
    }
    Mutex::AutoLock lock(m_ResultMutex);
    for (OutputBatch* batch : m_Results)
        for (const auto& [texture, image] : batch->images)
            if (IsCurrent(texture->GetSubstanceMaterial(), counter))
                return false;
    return true;
}

void SubstanceGenerationService::WaitForQueue(int* progress)
{
    // Makes the apply step below skip the animation update.
    m_Waiting = true;
    if (progress != nullptr)
    {
        Mutex::AutoLock a(m_QueueMutex), b(m_RequestMutex), c(m_ResultMutex);
        *progress += int(m_PackingQueue.size() + m_Requests.size() + m_Results.size());
    }
    // No generation worker runs here: what is queued now is all that will
    // ever finish, so one apply step ends the wait instead of polling forever.
    if (!AllRequestsDone() && CurrentThreadIsMainThread())
        ApplyFinishedOutputs(false);
    m_Waiting = false;
}

// This and the getters below return copies made under the lock. The copied pointers do not keep
// the materials alive.
std::vector<ProceduralMaterial*> SubstanceGenerationService::GetPackingQueue()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return m_PackingQueue;
}

std::vector<SubstanceGenerationService::Entry> SubstanceGenerationService::GetPendingChanges()
{
    Mutex::AutoLock lock(m_PendingMutex);
    return m_Pending;
}

std::vector<SubstanceGenerationService::Entry> SubstanceGenerationService::GetRequests()
{
    Mutex::AutoLock lock(m_RequestMutex);
    return m_Requests;
}

std::vector<ProceduralMaterial*> SubstanceGenerationService::GetAnimated()
{
    Mutex::AutoLock lock(m_AnimationMutex);
    return m_Animated;
}

// The service owns the batch from here on, so the caller must not free or change it.
void SubstanceGenerationService::AddFinishedBatch(OutputBatch* batch)
{
    Mutex::AutoLock lock(m_ResultMutex);
    m_Results.push_back(batch);
}

size_t SubstanceGenerationService::FinishedBatchCount()
{
    Mutex::AutoLock lock(m_ResultMutex);
    return m_Results.size();
}

// Must be set to null or another material once work ends, because RemoveMaterial waits for as long
// as its material is current.
void SubstanceGenerationService::SetCurrentItem(ProceduralMaterial* material)
{
    Mutex::AutoLock lock(m_CurrentMutex);
    m_Current = material;
}
