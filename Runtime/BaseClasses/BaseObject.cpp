/*
 * Numbers objects, keeps them findable by instance ID and by class, and takes them out again when
 * they die. CreateObjectOfClass runs a class's factory and enters the result in the map;
 * UnregisterObject fires the destroy event, removes the entry and resets the ID before the memory
 * is freed. The map and the per-class lists change together under one mutex, and functions that do
 * not take it themselves rely on the caller holding it or on running on the main thread. When an
 * ID is not in the map, the resolving functions turn to the persistent loader, if one is set.
 */
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PendingLoadLinks.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/InstanceIDHashMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PersistentObjectLoader.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// The objects in the map, by cached class ID, so that a lookup by class reads
// only the lists of the classes derived from it and not the whole map. Kept
// under the same locks as the map, by the functions that change it.
struct LiveObjectLists
{
    typedef dynamic_array<Object*> List;
    enum
    {
        // One slot for each value that the cached class ID field can hold, so indexing by it needs
        // no range check.
        kClassCount = 1 << Object::kClassIDBits
    };

    LiveObjectLists() : usedClasses(kMemBaseObject)
    {
        for (List*& list : byClass)
            list = nullptr;
    }
    // Deletes the lists but not the objects in them.
    ~LiveObjectLists()
    {
        for (int classID : usedClasses)
            RAROD_DELETE(byClass[classID], kMemBaseObject);
    }

    // The stored index is trusted only if the list really has this object at that place. An index
    // left over from lists that were since destroyed therefore counts as not held.
    bool Holds(const Object* object) const
    {
        const List* list = byClass[object->GetCachedClassID()];
        const int index = object->m_LiveIndex;
        return list != nullptr && index >= 0 && size_t(index) < list->size() && (*list)[index] == object;
    }

    // Adding an object twice changes nothing. The class ID must already be cached, since it
    // chooses the list.
    void Add(Object* object)
    {
        if (Holds(object))
            return;
        const int classID = object->GetCachedClassID();
        List*& list = byClass[classID];
        if (list == nullptr)
        {
            list = RAROD_NEW(List, kMemBaseObject, kMemBaseObject);
            usedClasses.push_back(classID);
        }
        // The size before the push is the position the object is about to take.
        object->m_LiveIndex = int(list->size());
        list->push_back(object);
    }

    void Remove(Object* object)
    {
        if (!Holds(object))
            return;
        List& list = *byClass[object->GetCachedClassID()];
        // The last object fills the gap, so removal takes constant time but does not keep the
        // order: removing A from [A, B, C] leaves [C, B], with C now at index 0.
        Object* last = list.back();
        list[object->m_LiveIndex] = last;
        last->m_LiveIndex = object->m_LiveIndex;
        list.pop_back();
        // This comes last because the object may itself be the last one, in which case the lines
        // above have just rewritten its index.
        object->m_LiveIndex = -1;
    }

    // A null entry means that no object of the class has been added yet. A list that becomes empty
    // is kept for reuse.
    List* byClass[kClassCount];
    // The class IDs that have a list, in the order they were first seen.
    dynamic_array<int> usedClasses;
};

namespace
{
// The bucket storage of the map, under label STL.
typedef InstanceIDHashMap<Object*, kMemSTLId> InstanceIDMap;

// That is 131072 buckets, which makes the item count below 65535.
const int kObjectMapInitialBuckets = 0x20000;
// The map is sized by an item count and stays at most half full: this many
// items take exactly the buckets above (one more would double them).
const int kObjectMapInitialItems = kObjectMapInitialBuckets / 2 - 1;

InstanceIDMap* g_ObjectMap;
LiveObjectLists* g_LiveObjects;
// The counter is lowered by 2 before use, so the first ID is -12 and the next -14. IDs made at run
// time are thus negative and even, below the reserved values and apart from the positive IDs that
// can be loaded.
int g_InstanceIDCounter = -10;
bool g_DestroyImmediateForbidden;
// Not owned here. While it is null, lookups are answered from the map alone.
PersistentObjectLoader* g_Loader;
ManagedObjectBindings g_ManagedBindings;

// A function-local static is built on first use, so the mutex is ready even for code that runs
// during static initialisation.
Mutex& ObjectMapMutex()
{
    static Mutex mutex;
    return mutex;
}

// Event entries come from the "EventManager" pool: entry-sized blocks
// carved from 4096-byte bubbles.
const int kEventBubbleSize = 4096;
MemoryPool* g_EventPool;

// No stale links survive in a free block.
void FreeEventEntry(ObjectEventEntry* entry)
{
    std::memset(entry, 0, sizeof(ObjectEventEntry));
    g_EventPool->Deallocate(entry);
}


void InitializeObjectRegistry()
{
    InitializeClassRegistry();
    CreateObjectMap();
}

void CleanupObjectRegistry()
{
    DestroyObjectMap();
    CleanupClassRegistry();
}

RegisterRuntimeInitializeAndCleanup s_ObjectRegistryCallbacks(InitializeObjectRegistry, CleanupObjectRegistry);
RegisterRuntimeInitializeAndCleanup s_EventPoolCallbacks(CreateEventManagerPool, DestroyEventManagerPool);

// -1 and -2 mark the map's empty and deleted buckets; 0 names no object.
bool IsReservedInstanceID(int instanceID)
{
    return instanceID == 0 || instanceID == -1 || instanceID == -2;
}

// The caller holds the map mutex, and the object has its ID and cached class already, because
// these choose the map entry and the list.
void EnterInMap(Object* object)
{
    if (IsReservedInstanceID(object->GetInstanceID()))
    {
        ErrorStringMsg("An object with the instance ID %d cannot be entered in the object map",
                       object->GetInstanceID());
        return;
    }
    if (g_ObjectMap == nullptr)
        CreateObjectMap();
    // A new ID gets a null entry here. If another object stands under the ID, it leaves the class
    // lists and loses its entry, but it is not destroyed.
    Object*& entry = (*g_ObjectMap)[object->GetInstanceID()];
    if (entry == object)
        return;
    if (entry != nullptr)
        g_LiveObjects->Remove(entry);
    entry = object;
    g_LiveObjects->Add(object);
}

// Reserved IDs are answered before the search, because -1 and -2 are the map's own bucket markers
// and not valid keys. The map must exist.
InstanceIDMap::const_iterator FindInMap(int instanceID)
{
    if (IsReservedInstanceID(instanceID))
        return g_ObjectMap->end();
    return g_ObjectMap->find(instanceID);
}

// The address the object was allocated at.
void* AllocationAddress(Object* object)
{
    // A dynamic_cast to void* yields the start of the most derived object, which can differ from
    // the Object pointer under multiple inheritance. It needs a live object, so it must come
    // before the destructor.
    return dynamic_cast<void*>(object);
}
} // namespace

// ---------------------------------------------------------------------------
// Object

void Object::RegisterClass()
{
    // With no factory and marked abstract, this class makes CreateObjectOfClass return null
    // without logging an error.
    RegisterObjectClass(CLASS_Object, -1, "Object", int(sizeof(Object)), nullptr, true);
}

// The memory label is packed into the low flag bits, where DestroyObjectWithoutUnregistering finds
// it again to free the memory. ID 0 and live index -1 mean that the object is not registered yet.
Object::Object(MemLabelId label, ObjectCreationMode)
    : m_InstanceID(0), m_Flags(uint32_t(label) & kMemLabelMask), m_EventList(nullptr), m_ManagedHandle(0),
      m_LiveIndex(-1), m_ManagedObject(nullptr)
{
}

// Only the managed side is released here. The map entry and event list must be gone before, which
// DestroyObjectNow ensures by unregistering first.
Object::~Object()
{
    AttachManagedObject(nullptr);
}

bool Object::FreeRuntimeResources()
{
    return false;
}
void Object::AwakeAfterLoad(AwakeFromLoadMode) {}
void Object::AwakeOnLoadingThread() {}
void Object::CheckConsistency() {}
void Object::SetDefaults() {}
void Object::FitDefaultsToContext() {}
const char* Object::GetName() const
{
    return "";
}
void Object::SetName(const char*) {}
bool Object::ExcludeFromAssetWalk() const
{
    return false;
}
void Object::SetHideFlags(uint32_t flags)
{
    // The old hide bits are cleared before the new ones go in, and only four bits are kept: 0x1F
    // is stored as 0xF. The other flags stay as they were.
    m_Flags = (m_Flags & ~uint32_t(kHideFlagsMask)) | ((flags & 0xFu) << kHideFlagsShift);
}
int Object::GetMemoryFootprint() const
{
    return 0;
}
int Object::GetClassIDOfInstance() const
{
    return CLASS_Object;
}
bool Object::HasPerInstanceTypeTree() const
{
    return false;
}
void Object::TransferWrite(StreamWriteTransfer&) {}
void Object::TransferRead(StreamReadTransfer&) {}
void Object::TransferRemap(ReferenceRemapTransfer&) {}
void Object::TransferTypeTree(TypeTreeBuildTransfer&) {}

void Object::SetPersistentFlag(bool persistent)
{
    if (persistent)
        m_Flags |= kPersistentBit;
    else
        m_Flags &= ~uint32_t(kPersistentBit);
}

// Stores the result of the virtual call in the top bits of the flags, so later class checks need
// no virtual call. It has to run after construction, as a base constructor would still see the
// base class's ID. The value must not change while the object is in a class list, or it would be
// looked for in the wrong one.
void Object::CacheClassID()
{
    uint32_t classID = uint32_t(GetClassIDOfInstance()) & ((1u << kClassIDBits) - 1);
    m_Flags = (m_Flags & ((1u << kClassIDShift) - 1)) | (classID << kClassIDShift);
}

const char* Object::GetRegisteredClassName() const
{
    return GetClassNameForID(GetCachedClassID());
}

bool Object::IsDerivedFromClassID(int baseClassID) const
{
    // The leading colons select the free function; without them the name would find this member.
    return ::IsDerivedFromClassID(GetCachedClassID(), baseClassID);
}

// A non-null object is bound through a pinned handle; null undoes the binding and does nothing if
// there is none. Without a scripting runtime, binding logs an error and leaves the object
// unchanged.
void Object::AttachManagedObject(ScriptingObjectPtr managedObject)
{
    if (managedObject != nullptr)
    {
        if (g_ManagedBindings.newPinnedGCHandle == nullptr)
        {
            ErrorString("Managed objects cannot be bound yet: no scripting runtime is installed");
            return;
        }
        m_ManagedHandle = g_ManagedBindings.newPinnedGCHandle(managedObject);
        m_ManagedObject = managedObject;
        return;
    }
    if (m_ManagedObject == nullptr && m_ManagedHandle == 0)
        return;
    // The managed object's pointer back to this one is cleared while the handle still pins it, and
    // the handle is freed only afterwards.
    if (m_ManagedObject != nullptr && g_ManagedBindings.setManagedObjectCachedPointer != nullptr)
        g_ManagedBindings.setManagedObjectCachedPointer(m_ManagedObject, nullptr);
    if (m_ManagedHandle != 0 && g_ManagedBindings.freeGCHandle != nullptr)
        g_ManagedBindings.freeGCHandle(m_ManagedHandle);
    m_ManagedHandle = 0;
    m_ManagedObject = nullptr;
}

// Null restores the empty set of bindings, after which AttachManagedObject refuses to bind.
void SetManagedObjectBindings(const ManagedObjectBindings* bindings)
{
    g_ManagedBindings = bindings ? *bindings : ManagedObjectBindings();
}

// ---------------------------------------------------------------------------
// Event lists

void CreateEventManagerPool()
{
    // May be called repeatedly; AddEventCallback does so, which lets callbacks be added before the
    // startup callback has made the pool.
    if (g_EventPool == nullptr)
        g_EventPool = RAROD_NEW(MemoryPool, kMemManager, false, "EventManager", int(sizeof(ObjectEventEntry)),
                                kEventBubbleSize, kMemPoolAlloc);
}

void DestroyEventManagerPool()
{
    RAROD_DELETE(g_EventPool, kMemManager);
    g_EventPool = nullptr;
}

// New entries go to the front, so the callback added last is invoked first. The same pair can be
// added more than once, and nothing is added when the pool has no block to give.
void Object::AddEventCallback(ObjectEventCallback callback, void* userData)
{
    CreateEventManagerPool();
    ObjectEventEntry* entry = static_cast<ObjectEventEntry*>(g_EventPool->Allocate());
    if (entry == nullptr)
        return;
    entry->userData = userData;
    entry->next = m_EventList;
    entry->callback = callback;
    m_EventList = entry;
}

void Object::RemoveEventCallback(ObjectEventCallback callback, void* userData)
{
    // Walking the links instead of the entries lets the first entry be removed like the others.
    // One matching entry is removed per call, the most recently added.
    for (ObjectEventEntry** link = &m_EventList; *link != nullptr; link = &(*link)->next)
    {
        ObjectEventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            FreeEventEntry(entry);
            return;
        }
    }
}

void Object::InvokeEvents(int eventCode)
{
    // A callback may remove its own entry: read the next link before the call.
    ObjectEventEntry* entry = m_EventList;
    while (entry != nullptr)
    {
        // The following entry is read before the call, so it must outlive it. Entries added by a
        // callback go to the front of the list and are not reached in this round.
        ObjectEventEntry* next = entry->next;
        entry->callback(entry->userData, this, eventCode);
        entry = next;
    }
}

bool Object::HasEvent(ObjectEventCallback callback, const void* userData) const
{
    for (const ObjectEventEntry* e = m_EventList; e != nullptr; e = e->next)
        if (e->callback == callback && e->userData == userData)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// The instance-ID map

void CreateObjectMap()
{
    if (g_ObjectMap != nullptr)
        return;
    g_ObjectMap = RAROD_NEW(InstanceIDMap, kMemBaseObject, kObjectMapInitialItems);
    // Both marker keys are set before anything is entered; IsReservedInstanceID keeps them from
    // being used as object IDs.
    g_ObjectMap->set_empty_key(-1);
    g_ObjectMap->set_deleted_key(-2);
    g_LiveObjects = RAROD_NEW(LiveObjectLists, kMemBaseObject);
}

// The objects themselves are not destroyed, they merely can no longer be found. Entering an object
// later would create a new map.
void DestroyObjectMap()
{
    Mutex::AutoLock lock(ObjectMapMutex());
    RAROD_DELETE(g_ObjectMap, kMemBaseObject);
    g_ObjectMap = nullptr;
    RAROD_DELETE(g_LiveObjects, kMemBaseObject);
    g_LiveObjects = nullptr;
}

bool ObjectMapExists()
{
    return g_ObjectMap != nullptr;
}

size_t ObjectMapBucketCount()
{
    return g_ObjectMap != nullptr ? g_ObjectMap->bucket_count() : 0;
}

void LockObjectMap()
{
    ObjectMapMutex().Lock();
}

void UnlockObjectMap()
{
    ObjectMapMutex().Unlock();
}

// The caller holds the map mutex. The ID and the class are set before EnterInMap, which reads
// both.
Object* AssignNewInstanceIDUnlocked(Object* object)
{
    g_InstanceIDCounter -= 2;
    object->SetInstanceID(g_InstanceIDCounter);
    object->CacheClassID();
    EnterInMap(object);
    return object;
}

Object* AssignNewInstanceID(Object* object)
{
    Mutex::AutoLock lock(ObjectMapMutex());
    return AssignNewInstanceIDUnlocked(object);
}

// Moves the counter down only: from -10 it goes to -10000, so the next ID is -10002, while a
// counter already at -12000 stays there.
void ClampInstanceIDCounter()
{
    Mutex::AutoLock lock(ObjectMapMutex());
    if (g_InstanceIDCounter > -10000)
        g_InstanceIDCounter = -10000;
}

int GetInstanceIDCounter()
{
    return g_InstanceIDCounter;
}

// Returns null for an unknown class, a class without a factory or a factory that fails. The object
// is constructed and numbered, but awaking it is left to the caller.
Object* CreateObjectOfClass(int classID, int instanceID, MemLabelId label, ObjectCreationMode mode)
{
    ClassRecord* record = FindClassRecord(classID);
    if (record == nullptr)
        return nullptr;
    if (record->factory == nullptr)
    {
        // Registered from the class table only: known to files and class tests,
        // but its code is not part of this build yet.
        if (!record->isAbstract)
            ErrorStringMsg("Objects of class %s (class ID %d) cannot be made yet: the class has no factory", record->name,
                           classID);
        return nullptr;
    }
    Object* object = record->factory(label, mode);
    if (object == nullptr)
        return nullptr;
    // ID 0 asks for a fresh ID, and the object is entered in the map in every mode. The no-lock
    // mode is for callers that already hold the mutex.
    if (instanceID == 0)
    {
        if (mode == kCreateObjectDefaultNoLock)
            AssignNewInstanceIDUnlocked(object);
        else
            AssignNewInstanceID(object);
        return object;
    }
    object->SetInstanceID(instanceID);
    object->CacheClassID();
    // With a given ID, other modes leave the object out of the map: it has its ID and class, but
    // lookups do not find it until it is registered.
    if (mode == kCreateObjectDefault)
        RegisterObjectInMapLocked(object);
    else if (mode == kCreateObjectDefaultNoLock)
        RegisterObjectInMap(object);
    return object;
}

void RegisterObjectInMap(Object* object)
{
    EnterInMap(object);
}

void RegisterObjectInMapLocked(Object* object)
{
    Mutex::AutoLock lock(ObjectMapMutex());
    EnterInMap(object);
}

// For an object that already has its ID but may not have its class cached. The caller holds the
// mutex, as with RegisterObjectInMap.
void RegisterObjectWithCachedClass(Object* object)
{
    object->CacheClassID();
    EnterInMap(object);
}

// Leaves the object alive but without callbacks, map entry or ID. The caller holds the map mutex
// where other threads may be using the map.
void UnregisterObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->m_EventList != nullptr)
    {
        // Callbacks run while the object still has its ID and map entry, so they can identify it
        // and look it up.
        object->InvokeEvents(kWillDestroyEvent);
        // The list is read again after the event because callbacks may have removed their own
        // entries. It is then detached and its remaining entries go back to the pool.
        ObjectEventEntry* entry = object->m_EventList;
        object->m_EventList = nullptr;
        while (entry != nullptr)
        {
            ObjectEventEntry* next = entry->next;
            FreeEventEntry(entry);
            entry = next;
        }
    }
    if (g_ObjectMap != nullptr && !IsReservedInstanceID(object->GetInstanceID()))
    {
        InstanceIDMap::iterator it = g_ObjectMap->find(object->GetInstanceID());
        if (it != g_ObjectMap->end())
        {
            if (it->second != nullptr)
                g_LiveObjects->Remove(it->second);
            g_ObjectMap->erase(it);
        }
    }
    // Links its load made to objects still on disk go with it.
    DropPendingLinksOf(object->GetInstanceID());
    // Reset last, because the map search and DropPendingLinksOf above both need the old ID.
    object->SetInstanceID(0);
}

// For objects that were never registered or are already unregistered; a registered one would leave
// a dangling pointer in the map.
void DestroyObjectWithoutUnregistering(Object* object)
{
    if (object == nullptr)
        return;
    // The label and the address are both read from the object, so they must be fetched before the
    // destructor runs.
    MemLabelId label = object->GetMemoryLabel();
    void* memory = AllocationAddress(object);
    object->~Object();
    LabelledFree(memory, label);
}

void DestroyObjectNow(Object* object)
{
    if (object == nullptr)
        return;
    UnregisterObject(object);
    DestroyObjectWithoutUnregistering(object);
}

void DestroyObjectNowLocked(Object* object)
{
    Mutex::AutoLock lock(ObjectMapMutex());
    DestroyObjectNow(object);
}

void DestroyObjectFully(Object* object)
{
    if (object == nullptr)
        return;
    // The loader is told first, because it needs the ID, which unregistering sets to 0, and
    // because it is called without the map mutex held.
    if (object->IsPersistent() && g_Loader != nullptr)
        g_Loader->DetachObjectFromFile(object->GetInstanceID(), true);
    Mutex::AutoLock lock(ObjectMapMutex());
    DestroyObjectNow(object);
}

// The caller holds the map mutex or is on the main thread. A missing map, like an unknown ID,
// gives null.
Object* FindObjectByInstanceIDUnlocked(int instanceID)
{
    if (g_ObjectMap == nullptr)
        return nullptr;
    InstanceIDMap::const_iterator it = FindInMap(instanceID);
    return it == g_ObjectMap->end() ? nullptr : it->second;
}

Object* FindObjectByInstanceID(int instanceID)
{
    Mutex::AutoLock lock(ObjectMapMutex());
    return FindObjectByInstanceIDUnlocked(instanceID);
}

Object* LoadPersistentObject(int instanceID)
{
    // IDs made at run time are negative and have no file to be read from, so only positive ones
    // reach the loader.
    if (instanceID <= 0 || g_Loader == nullptr)
        return nullptr;
    return g_Loader->LoadObjectNow(instanceID);
}

// On the main thread this searches the map and then loads from file. Other threads are sent to
// FindOrLoadObjectAnyThread, which sends the main thread back here; both make the same thread
// check, so a call changes over once at most.
Object* ResolveInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Only the main thread may look up without the mutex.
    if (!CurrentThreadIsMainThread())
        return FindOrLoadObjectAnyThread(instanceID);
    if (g_ObjectMap != nullptr)
    {
        InstanceIDMap::const_iterator it = FindInMap(instanceID);
        if (it != g_ObjectMap->end())
            return it->second;
    }
    return LoadPersistentObject(instanceID);
}

Object* FindOrLoadObjectAnyThread(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (CurrentThreadIsMainThread())
        return ResolveInstanceID(instanceID);

    // The common case is settled under the map mutex alone. A negative ID that is not in the map
    // ends here too, since it cannot be loaded.
    Object* object = FindObjectByInstanceID(instanceID);
    if (object != nullptr || instanceID < 0 || g_Loader == nullptr)
        return object;

    // The object-map mutex is released before the persistent manager's main
    // mutex is taken, so the lock order never inverts; under the main mutex
    // the map is asked again, since the main thread may have integrated the
    // object meanwhile.
    g_Loader->LockMain();
    object = FindObjectByInstanceID(instanceID);
    if (object == nullptr)
        object = g_Loader->ReadObjectOnLoadingThread(instanceID);
    g_Loader->UnlockMain();
    return object;
}

// The map is read without taking the mutex, and the loader is asked only about objects that are
// not in memory.
bool IsObjectAvailable(int instanceID)
{
    if (FindObjectByInstanceIDUnlocked(instanceID) != nullptr)
        return true;
    return g_Loader != nullptr && g_Loader->CanLoadObject(instanceID);
}

// Works in place and keeps the positions: with only 7 in the map, {5, 7, 9} becomes {5, 0, 9}. The
// caller has to keep the map from changing meanwhile.
void DropLoadedInstanceIDs(int* instanceIDs, int count)
{
    if (g_ObjectMap == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        if (FindInMap(instanceIDs[i]) != g_ObjectMap->end())
            instanceIDs[i] = 0;
}

namespace
{
bool InstanceIDBefore(const Object* a, const Object* b)
{
    return a->GetInstanceID() < b->GetInstanceID();
}

// The live objects of a class and the classes derived from it, in the map's
// own order (or by instance ID when sorted), as a walk of the whole map would
// give them.
int CollectOfClass(int classID, dynamic_array<Object*>* out, bool sorted)
{
    if (g_ObjectMap == nullptr)
        return 0;
    int count = 0;
    // Results are appended, so this marks where they begin; entries the caller already had are not
    // touched.
    const size_t start = out != nullptr ? out->size() : 0;
    for (int listClass : g_LiveObjects->usedClasses)
    {
        if (!IsDerivedFromClassID(listClass, classID))
            continue;
        const LiveObjectLists::List& list = *g_LiveObjects->byClass[listClass];
        count += int(list.size());
        if (out != nullptr)
            for (Object* object : list)
                out->push_back(object);
    }
    if (out == nullptr || count < 2)
        return count;
    // Taken only after all the pushes, because a growing array may move its storage.
    Object** first = out->begin() + start;
    if (sorted)
    {
        std::sort(first, out->end(), InstanceIDBefore);
        return count;
    }
    // Map order is the order of the entries' buckets, which lie in one array
    // (an object renumbered behind the map's back goes last).
    dynamic_array<std::pair<const void*, Object*>> keyed(kMemBaseObject);
    keyed.reserve(count);
    for (Object** it = first; it != out->end(); ++it)
    {
        InstanceIDMap::const_iterator entry = FindInMap((*it)->GetInstanceID());
        // The address of an entry stands for its place in the bucket array, and the highest
        // possible address puts objects without an entry at the end. Nothing may enter the map
        // before the sort is done, as that could move the buckets.
        const void* bucket = entry != g_ObjectMap->end() ? static_cast<const void*>(&*entry)
                                                          : reinterpret_cast<const void*>(UINTPTR_MAX);
        keyed.push_back(std::make_pair(bucket, *it));
    }
    std::sort(keyed.begin(), keyed.end(), [](const std::pair<const void*, Object*>& a, const std::pair<const void*, Object*>& b) {
        // std::less gives a total order over pointers, which the plain operator does not promise
        // for unrelated addresses.
        return std::less<const void*>()(a.first, b.first);
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        first[i] = keyed[i].second;
    return count;
}
} // namespace

// Without an output array it just counts. The return value is the number found, not the array's
// size: with 2 IDs already there and 3 found, it returns 3 and leaves 5.
int FindInstanceIDsOfClass(int classID, dynamic_array<int>* out, bool sorted)
{
    if (out == nullptr)
        return CollectOfClass(classID, nullptr, false);
    dynamic_array<Object*> objects(kMemBaseObject);
    const int count = CollectOfClass(classID, &objects, sorted);
    for (Object* object : objects)
        out->push_back(object->GetInstanceID());
    // CollectOfClass has sorted the new IDs among themselves; a second sort is needed only when
    // the array held earlier ones, which are then merged in.
    if (sorted && count > 0 && out->size() > size_t(count))
        std::sort(out->begin(), out->end());
    return count;
}

int FindObjectsOfClass(int classID, dynamic_array<Object*>* out, bool sorted)
{
    const size_t before = out != nullptr ? out->size() : 0;
    const int count = CollectOfClass(classID, out, sorted);
    // As with the IDs, earlier entries force a sort of the whole array. All of them must be valid
    // objects, since their IDs are read to compare them.
    if (sorted && count > 0 && before > 0)
        std::sort(out->begin(), out->end(), InstanceIDBefore);
    return count;
}

int GetLiveObjectCount()
{
    return g_ObjectMap ? int(g_ObjectMap->size()) : 0;
}

// Both outputs are cleared first, so without a loader the result is the pair 0, 0.
void ConvertInstanceIDToLocalReference(int instanceID, int& fileID, int& pathID)
{
    fileID = 0;
    pathID = 0;
    if (g_Loader != nullptr)
        g_Loader->InstanceIDToLocalReference(instanceID, fileID, pathID);
}

// Without a loader this returns 0, the ID that names no object.
int ConvertLocalReferenceToInstanceID(int fileID, int pathID)
{
    return g_Loader ? g_Loader->LocalReferenceToInstanceID(fileID, pathID) : 0;
}

void SetDestroyImmediateForbidden(bool forbidden)
{
    g_DestroyImmediateForbidden = forbidden;
}

bool IsDestroyImmediateForbidden()
{
    return g_DestroyImmediateForbidden;
}

GameManager* LookupManagerSlot(int slot)
{
    // Null both for an empty slot and for an object in it that is not a GameManager.
    return dynamic_cast<GameManager*>(GetManagerSlotOrNull(slot));
}

// The loader is stored without taking ownership or a lock. Passing null detaches it, and lookups
// then find only what is in the map.
void SetPersistentObjectLoader(PersistentObjectLoader* loader)
{
    g_Loader = loader;
}

PersistentObjectLoader* GetPersistentObjectLoader()
{
    return g_Loader;
}
