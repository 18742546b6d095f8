#pragma once
// The root of every engine object: its instance ID, flags word, event list and
// managed twin; the process-wide instance-ID map with its mutex; creation
// through class factories, lookup, enumeration and destruction.
#include <cstdint>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class GameManager;

// Argument of Object::AwakeAfterLoad; classes test the bits.
enum AwakeFromLoadMode
{
    kDefaultAwakeFromLoad = 0,
    kDidLoadFromDisk = 1,
    kDidLoadThreaded = 2,
    kDidLoadThreadedAndIntegrated = 3,
    kInstantiateOrCreateFromCodeAwakeFromLoad = 4,
    kActivateAwakeFromLoad = 8
};

enum HideFlags
{
    kHideInHierarchy = 1,
    kHideInspector = 2,
    kDontSave = 4,
    kNotEditable = 8,
    kHideAndDontSave = 13
};

// Event codes of the per-object event lists.
enum ObjectEventCode
{
    kRendererBecameVisibleEvent = 0,
    kRendererBecameInvisibleEvent = 1,
    kWillDestroyEvent = 2
};

typedef void* ScriptingObjectPtr;
typedef void (*ObjectEventCallback)(void* userData, Object* sender, int eventCode);

struct ObjectEventEntry
{
    void* userData;
    ObjectEventEntry* next;
    ObjectEventCallback callback;
};

class Object
{
public:
    static constexpr int kClassID = CLASS_Object;
    static const char* GetClassStringStatic() { return "Object"; }
    static bool IsAbstractStatic() { return true; }
    static void RegisterClass();

    // Flags word layout.
    enum
    {
        kMemLabelBits = 14,
        kMemLabelMask = (1u << kMemLabelBits) - 1,
        // Transient: the transforms one animation binding pass animates.
        kAnimatedMarkBit = 1u << 14,
        kHideFlagsShift = 15,
        kHideFlagsMask = 0xFu << kHideFlagsShift,
        kPersistentBit = 1u << 19,
        kClassIDShift = 20,
        kClassIDBits = 12
    };

    Object(MemLabelId label, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Unbinds the managed object.
    virtual ~Object();
    virtual bool FreeRuntimeResources();
    virtual void AwakeAfterLoad(AwakeFromLoadMode mode);
    // Called on the loading thread right after the object is read.
    virtual void AwakeOnLoadingThread();
    virtual void CheckConsistency();
    virtual void SetDefaults();
    virtual void FitDefaultsToContext();
    virtual const char* GetName() const;
    virtual void SetName(const char* name);
    virtual bool ExcludeFromAssetWalk() const;
    virtual void SetHideFlags(uint32_t flags);
    virtual int GetMemoryFootprint() const;
    virtual int GetClassIDOfInstance() const;
    virtual bool HasPerInstanceTypeTree() const;
    virtual void TransferWrite(StreamWriteTransfer& transfer);
    virtual void TransferRead(StreamReadTransfer& transfer);
    virtual void TransferRemap(ReferenceRemapTransfer& transfer);
    virtual void TransferTypeTree(TypeTreeBuildTransfer& transfer);

    // Object has no serialized fields of its own.
    template <class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }

    int GetInstanceID() const { return m_InstanceID; }
    // For the persistent manager and the serialized-file reader, which number
    // objects themselves.
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }

    uint32_t GetFlagsWord() const { return m_Flags; }
    MemLabelId GetMemoryLabel() const { return MemLabelId(m_Flags & kMemLabelMask); }
    uint32_t GetHideFlags() const { return (m_Flags & kHideFlagsMask) >> kHideFlagsShift; }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    void SetPersistentFlag(bool persistent);
    bool HasAnimatedMark() const { return (m_Flags & kAnimatedMarkBit) != 0; }
    void SetAnimatedMark(bool marked) { m_Flags = marked ? (m_Flags | kAnimatedMarkBit) : (m_Flags & ~uint32_t(kAnimatedMarkBit)); }

    // The class ID cached in the flags word when the object is entered in the map.
    int GetCachedClassID() const { return int(m_Flags >> kClassIDShift); }
    void CacheClassID();
    const char* GetRegisteredClassName() const;
    // Derivation test on the cached class ID: no virtual call.
    bool IsDerivedFromClassID(int baseClassID) const;
    template <class T>
    bool IsDerivedFrom() const
    {
        return IsDerivedFromClassID(T::kClassID);
    }

    // Managed twin (bound by the scripting layer).
    void AttachManagedObject(ScriptingObjectPtr managedObject);
    uint32_t GetManagedHandle() const { return m_ManagedHandle; }
    ScriptingObjectPtr GetManagedObject() const { return m_ManagedObject; }

    // Event list: new entries go to the head.
    void AddEventCallback(ObjectEventCallback callback, void* userData);
    void RemoveEventCallback(ObjectEventCallback callback, void* userData);
    void InvokeEvents(int eventCode);
    bool HasEvent(ObjectEventCallback callback, const void* userData) const;
    const ObjectEventEntry* GetEventList() const { return m_EventList; }

private:
    friend void UnregisterObject(Object* object);
    friend struct LiveObjectLists;

    int m_InstanceID;
    uint32_t m_Flags;
    ObjectEventEntry* m_EventList;
    uint32_t m_ManagedHandle;
    // Where the object sits in its class's list of live objects (-1: in none).
    int m_LiveIndex;
    ScriptingObjectPtr m_ManagedObject;
};

template <class T>
Object* ProduceObject(MemLabelId label, ObjectCreationMode mode)
{
    return RAROD_NEW(T, label, label, mode);
}

// Creation and numbering.
Object* CreateObjectOfClass(int classID, int instanceID, MemLabelId label, ObjectCreationMode mode);
Object* AssignNewInstanceID(Object* object);
Object* AssignNewInstanceIDUnlocked(Object* object);
void ClampInstanceIDCounter();
// The counter's current value (the last run-time ID handed out).
int GetInstanceIDCounter();

// Entering in the map.
void RegisterObjectInMap(Object* object);
void RegisterObjectInMapLocked(Object* object);
void RegisterObjectWithCachedClass(Object* object);

// Removal and destruction; all accept null.
void UnregisterObject(Object* object);
void DestroyObjectNow(Object* object);
void DestroyObjectNowLocked(Object* object);
void DestroyObjectFully(Object* object);
void DestroyObjectWithoutUnregistering(Object* object);

// Lookups.
Object* FindObjectByInstanceIDUnlocked(int instanceID);
Object* FindObjectByInstanceID(int instanceID);
Object* FindOrLoadObjectAnyThread(int instanceID);
bool IsObjectAvailable(int instanceID);
Object* LoadPersistentObject(int instanceID);
// The dereference rule of references: 0 gives null, a live ID its object, a
// positive ID that is not live is loaded, anything else gives null.
Object* ResolveInstanceID(int instanceID);
void DropLoadedInstanceIDs(int* instanceIDs, int count);

// Enumeration by class (0 lists every live object).
int FindInstanceIDsOfClass(int classID, dynamic_array<int>* out, bool sorted);
int FindObjectsOfClass(int classID, dynamic_array<Object*>* out, bool sorted);
// Number of objects in the map.
int GetLiveObjectCount();

void LockObjectMap();
void UnlockObjectMap();

// Serialized form of references.
void ConvertInstanceIDToLocalReference(int instanceID, int& fileID, int& pathID);
int ConvertLocalReferenceToInstanceID(int fileID, int pathID);

void SetDestroyImmediateForbidden(bool forbidden);
bool IsDestroyImmediateForbidden();

GameManager* LookupManagerSlot(int slot);

// Engine start-up and clean-up of the instance-ID map and the event pool.
void CreateObjectMap();
void DestroyObjectMap();
bool ObjectMapExists();
// The map's bucket count (0 without a map).
size_t ObjectMapBucketCount();
void CreateEventManagerPool();
void DestroyEventManagerPool();

// The bindings of managed twins, installed by the scripting layer.
struct ManagedObjectBindings
{
    uint32_t (*newPinnedGCHandle)(ScriptingObjectPtr managedObject);
    void (*freeGCHandle)(uint32_t handle);
    void (*setManagedObjectCachedPointer)(ScriptingObjectPtr managedObject, Object* native);
};
void SetManagedObjectBindings(const ManagedObjectBindings* bindings);
