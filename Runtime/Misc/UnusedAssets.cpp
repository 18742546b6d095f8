/*
 * Unloads assets that nothing live refers to, by mark and sweep over the loaded objects.
 * UnloadUnusedAssets lists them as candidates, marks the roots, maps instance IDs to candidate
 * indices, then walks references from managers, scripts and roots until the stack is empty; what
 * stays unmarked is destroyed. Collection holds this state for one call, and the mapping has to
 * wait until the root pass has finished moving candidates. Objects report references through a
 * remap transfer whose functor marks IDs, while script hooks can mark through
 * MarkObjectLiveDuringCollection, which has an effect in the mark phase alone.
 */
#include "Runtime/Misc/UnusedAssets.h"
#include <limits>
#include <new>
#include <vector>
#include "Runtime/Allocator/EngineMemoryManager.h"
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDHashMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Ticks.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
const ManagedLivenessScanHooks* g_ScanHooks = nullptr;
const int kAssetBundleClassID = 142;

// Class ID and flags share one word: a marked, persistent object of class 28 has bits 0x6000001C.
enum : uint32_t
{
    kClassIDMask = (1u << 29) - 1,
    kMarkedBit = 1u << 29,
    kPersistentBit = 1u << 30
};

// Objects of these classes are marked but not walked. Adding a class here lets the objects it
// refers to be unloaded unless something else reaches them.
bool IsLeafClass(int classID)
{
    switch (classID)
    {
    case 27: case 28: case 43: case 78: case 84: case 89: case 94:
    case 115: case 117: case 142: case 147: case 149: case 150: case 158:
        return true;
    default:
        return false;
    }
}

struct Candidate
{
    Object* object;
    uint32_t bits;
    int GetClassID() const { return int(bits & kClassIDMask); }
};

// The mapping's memory is the collection's own temporary memory.
typedef InstanceIDHashMap<int, kMemGarbageCollectorTempId> IDToIndexMap;

class Collection;
Collection* g_Active = nullptr;

class Collection
{
public:
    explicit Collection(int mode) : m_Mode(mode)
    {
        // Both keys are reserved by the hash map and have to be set before the first insert; no
        // object may use them as its ID.
        m_Map.set_empty_key(-1);
        m_Map.set_deleted_key(-2);
    }

    std::vector<Candidate> candidates;
    std::vector<int> stack;

    // An ID that is 0, not a candidate or already marked changes nothing, so a reference to an
    // object that is not loaded does not load it. The mark is set before the push, which ends
    // cycles and puts a candidate on the stack at most once.
    void MarkInstanceID(int instanceID)
    {
        if (instanceID == 0)
            return;
        int index = -1;
        if (instanceID > 0 && m_UseDirect)
        {
            if (size_t(instanceID) < m_Direct.size())
                index = m_Direct[size_t(instanceID)];
        }
        else
        {
            auto it = m_Map.find(instanceID);
            if (it != m_Map.end())
                index = it->second;
        }
        if (index < 0)
            return;
        Candidate& c = candidates[size_t(index)];
        if (c.bits & kMarkedBit)
            return;
        c.bits |= kMarkedBit;
        if (!IsLeafClass(c.GetClassID()))
            stack.push_back(index);
    }
    void MarkObject(Object* object)
    {
        if (object != nullptr)
            MarkInstanceID(object->GetInstanceID());
    }

    // Roots are left out, being marked already. IDs below 1 go into the hash map. Positive ones
    // use an array while the largest is under 64000, with -1 in unused slots: a largest ID of 500
    // gives 501 slots. From 64000 on they go into the map too, which bounds the array's size.
    void BuildMapping()
    {
        int largest = 0;
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            if (candidates[i].bits & kMarkedBit)
                continue;
            const int id = candidates[i].object->GetInstanceID();
            if (id < 1)
                m_Map[id] = int(i);
            else if (id > largest)
                largest = id;
        }
        if (largest >= 64000)
        {
            m_UseDirect = false;
            for (size_t i = 0; i < candidates.size(); ++i)
            {
                const int id = candidates[i].object->GetInstanceID();
                if (!(candidates[i].bits & kMarkedBit) && id > 0)
                    m_Map[id] = int(i);
            }
            return;
        }
        m_UseDirect = true;
        m_Direct.assign(size_t(largest) + 1, -1);
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            const int id = candidates[i].object->GetInstanceID();
            if (!(candidates[i].bits & kMarkedBit) && id > 0)
                m_Direct[size_t(id)] = int(i);
        }
    }

    void Walk(Candidate& candidate, ReferenceRemapTransfer& transfer)
    {
        Object* object = candidate.object;
        switch (candidate.GetClassID())
        {
        case CLASS_GameObject:
        {
            GameObject& go = *static_cast<GameObject*>(object);
            for (int i = 0; i < go.GetComponentCount(); ++i)
                MarkObject(go.GetComponentPtrAtIndex(i));
            return;
        }
        // Following children, parent and game object means that reaching one transform of a loaded
        // hierarchy keeps the whole of it. Scene transforms don't come here, as they are dropped
        // from the candidates.
        case CLASS_Transform:
        {
            Transform& t = *static_cast<Transform*>(object);
            MarkObject(t.GetGameObjectPtr());
            for (int i = 0; i < t.GetChildrenCount(); ++i)
                MarkObject(t.GetChildPtr(i));
            MarkObject(t.GetParent());
            return;
        }
        case CLASS_MonoBehaviour:
            // With the hook, finding the script's references is left to the scan. The game object
            // is marked by hand because TransferRemap is skipped on this path.
            if ((m_Mode & kUnloadScanScripts) && g_ScanHooks != nullptr && g_ScanHooks->scanBehaviour != nullptr)
            {
                MarkObject(static_cast<Rarod::Component*>(object)->GetGameObjectPtr());
                g_ScanHooks->scanBehaviour(*object);
                return;
            }
            break;
        default:
            break;
        }
        object->TransferRemap(transfer);
    }

private:
    int m_Mode;
    bool m_UseDirect = false;
    std::vector<int> m_Direct;
    IDToIndexMap m_Map;
};

class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    explicit GenericSlowGarbageCollector(Collection& collection) : m_Collection(collection) {}
    // Returns the ID as it came, so the remap leaves the object's references untouched.
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        m_Collection.MarkInstanceID(instanceID);
        return instanceID;
    }

private:
    Collection& m_Collection;
};

// 2500000 ns become 0.0025 s and then 2.5 ms.
float Milliseconds(uint64_t from, uint64_t to)
{
    return float(double(TicksToNanoseconds(to - from)) * 1e-9) * 1000.0f;
}

// Components are roots unless they are persistent. A MonoBehaviour is tested before the general
// Component case: with no game object it has no place in the scene and must be reached or carry
// kDontSave. Other objects, such as textures made at run time, need a reference or that flag too.
bool IsRoot(const Object& object, int classID, bool persistent)
{
    const bool dontSave = (object.GetHideFlags() & kDontSave) != 0;
    if (persistent)
        return classID == kAssetBundleClassID || dontSave;
    if (classID == CLASS_MonoBehaviour)
        return static_cast<const Rarod::Component&>(object).GetGameObjectInstanceID() != 0 || dontSave;
    return IsDerivedFromClassID(classID, CLASS_Component) || classID == kAssetBundleClassID || dontSave;
}
} // namespace

// Keeps the pointer itself, so the hooks must stay valid while set; null switches script scanning
// off.
void SetManagedLivenessScanHooks(const ManagedLivenessScanHooks* hooks)
{
    g_ScanHooks = hooks;
}

void MarkObjectLiveDuringCollection(int instanceID)
{
    if (g_Active != nullptr)
        g_Active->MarkInstanceID(instanceID);
}

void UnloadUnusedAssets(int mode)
{
    const uint64_t totalStart = CurrentTicks();
    const int count0 = GetLiveObjectCount();

    Collection collection(mode);
    std::vector<Candidate>& candidates = collection.candidates;

    // Find the live objects and the roots.
    const uint64_t findStart = CurrentTicks();
    dynamic_array<Object*> live;
    FindObjectsOfClass(CLASS_Object, &live, false);
    candidates.reserve(live.size());
    for (Object* object : live)
    {
        uint32_t bits = uint32_t(object->GetClassIDOfInstance()) & kClassIDMask;
        if (object->IsPersistent())
            bits |= kPersistentBit;
        candidates.push_back(Candidate{object, bits});
    }
    collection.stack.reserve(candidates.size());
    for (size_t k = 0; k < candidates.size();)
    {
        Candidate& c = candidates[k];
        const int classID = c.GetClassID();
        const bool persistent = (c.bits & kPersistentBit) != 0;
        // Scene game objects and transforms are never unloaded; their
        // references lead to components, which are roots themselves.
        if (!persistent && (classID == CLASS_GameObject || classID == CLASS_Transform))
        {
            // The last candidate moves into slot k, so k is not advanced and the newcomer is
            // tested next. With 5 candidates and k = 1, entry 4 moves to 1. Indices already on the
            // stack are below k and stay right.
            c = candidates.back();
            candidates.pop_back();
            continue;
        }
        if (IsRoot(*c.object, classID, persistent))
        {
            c.bits |= kMarkedBit;
            if (!IsLeafClass(classID))
                collection.stack.push_back(int(k));
        }
        ++k;
    }
    const uint64_t findEnd = CurrentTicks();

    collection.BuildMapping();
    const uint64_t mappingEnd = CurrentTicks();

    // Mark from the managers, the scripts' heap and the roots.
    g_Active = &collection;
    for (int slot = 0; slot < kManagerCount; ++slot)
        collection.MarkObject(GetManagerSlotOrNull(slot));
    const bool scanScripts = (mode & kUnloadScanScripts) != 0 && g_ScanHooks != nullptr;
    if (scanScripts)
    {
        // Statics are scanned before the loop so that what they mark is already on the stack. The
        // scan stays open through the loop because Walk calls scanBehaviour.
        GetEngineMemoryManager().EnterGarbageScan();
        if (g_ScanHooks->beginScanFromStatics)
            g_ScanHooks->beginScanFromStatics(int(candidates.size()));
    }
    GenericSlowGarbageCollector functor(collection);
    ReferenceRemapTransfer transfer(0x2002000, false);
    transfer.SetGenerateIDFunctor(&functor);
    // An explicit stack instead of recursion keeps long reference chains from using up the call
    // stack.
    while (!collection.stack.empty())
    {
        const int index = collection.stack.back();
        collection.stack.pop_back();
        collection.Walk(candidates[size_t(index)], transfer);
    }
    if (scanScripts)
    {
        if (g_ScanHooks->endScan)
            g_ScanHooks->endScan();
        GetEngineMemoryManager().LeaveGarbageScan();
    }
    g_Active = nullptr;
    const uint64_t markEnd = CurrentTicks();

    // Compared before anything is deleted, while the count should still equal the one at the
    // start.
    if (GetLiveObjectCount() != count0)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    // Delete what stayed unmarked.
    dynamic_array<int> unused;
    dynamic_array<int> scripts;
    for (const Candidate& c : candidates)
        if (!(c.bits & kMarkedBit))
        {
            unused.push_back(c.object->GetInstanceID());
            if (c.GetClassID() == CLASS_MonoBehaviour)
                scripts.push_back(c.object->GetInstanceID());
        }
    // Callbacks run before the first unused object is destroyed. One may itself destroy another
    // script, hence the fresh lookup by ID instead of the candidate's pointer.
    if (g_ScanHooks != nullptr && g_ScanHooks->callDisableBeforeUnload != nullptr)
        for (int id : scripts)
            if (Object* behaviour = FindObjectByInstanceID(id))
                g_ScanHooks->callDisableBeforeUnload(*behaviour);
    DestroyObjectsByInstanceID(unused.data(), int(unused.size()));
    const uint64_t deleteEnd = CurrentTicks();

    // Runs after the deletion, when the files' objects have gone. Its time is part of the total
    // but of none of the four phases.
    if (PersistentManager* pm = PersistentManagerInstanceIfAny())
        pm->UnloadUnusedSerializedFiles();
    const uint64_t totalEnd = CurrentTicks();

    const int liveNow = GetLiveObjectCount();
    // The number is the drop in the live count, not the size of unused.
    ConsolePrintf("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", count0 - liveNow, liveNow);
    ConsolePrintf("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f "
                  "ms)\n\n",
                  double(Milliseconds(totalStart, totalEnd)), double(Milliseconds(findStart, findEnd)),
                  double(Milliseconds(findEnd, mappingEnd)), double(Milliseconds(mappingEnd, markEnd)),
                  double(Milliseconds(markEnd, deleteEnd)));
}
