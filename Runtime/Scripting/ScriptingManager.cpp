/*
 * Ties native engine objects to their managed counterparts and wraps the Mono API in small adapter
 * functions. RebuildClassTables maps native class IDs to managed classes and back, and records
 * where a managed Object keeps its instance ID and native pointer. The field accessors do nothing
 * until those offsets are known, so the rebuild has to come before wrappers are bound.
 * ManagedWrapperOf then creates a native object's wrapper on first request, and
 * ManagedObjectToNative goes the other way. FillCommonClasses loads a table of often used classes
 * and methods from a list of rows, using the lookups the manager owns.
 */
#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PersistentObjectLoader.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/LogAssert.h"

void RegisterKeptInternalCalls();

// A null slot is how the table says that a class or method was not found or has not been looked up
// yet, so zeroing the memory puts it in the unfilled state.
void ClearCommonClasses(CommonScriptingClasses& table)
{
    std::memset(table.slots, 0, sizeof(table.slots));
}

// The type lookup is built first because the method lookup takes a pointer to it. The manager
// enters itself in its slot last, once both lookups exist, and CurrentScriptingManager finds it
// from then on.
ScriptingManager::ScriptingManager(MemLabelId label, ObjectCreationMode mode, IScriptingTypeProvider* provider,
                                   IScriptingMethodFactory* factory)
    : GlobalGameManager(label, mode), m_MethodFactory(factory)
{
    ClearCommonClasses(m_CommonClasses);
    m_TypeLookup = RAROD_NEW(ScriptingTypeLookup, kMemMono, provider);
    m_MethodLookup = RAROD_NEW(ScriptingMethodLookup, kMemMono, factory, m_TypeLookup);
    SetManagerSlot(kMonoManager, this);
}

// The manager owns both lookups and also the method factory passed to the constructor, so a caller
// must not delete that factory itself. The factory goes last because the method lookup was built
// with it.
ScriptingManager::~ScriptingManager()
{
    m_TypeLookup->Clear();
    RAROD_DELETE(m_TypeLookup, kMemMono);
    m_MethodLookup->Clear();
    RAROD_DELETE(m_MethodLookup, kMemMono);
    RAROD_DELETE(m_MethodFactory, kMemMono);
}

// Afterwards ClassIDForManagedClass returns -1 for whatever it is asked, until RebuildClassTables
// runs again.
void ScriptingManager::ClearClassTables()
{
    m_ClassForClassID.clear();
    m_ClassIDForClass.clear();
}

// Binary search by pointer value, which relies on the order RebuildClassTables keeps. Only an
// exact entry counts: a script class derived from an engine class gives -1 here, while
// EngineClassIDOfScriptingClass walks up the parents to find one.
int ScriptingManager::ClassIDForManagedClass(ScriptingClassPtr klass) const
{
    auto it = std::lower_bound(m_ClassIDForClass.begin(), m_ClassIDForClass.end(), klass,
                               [](const std::pair<ScriptingClassPtr, int>& e, ScriptingClassPtr k) { return e.first < k; });
    return it != m_ClassIDForClass.end() && it->first == klass ? it->second : -1;
}

// Builds two tables that differ on purpose. The class ID table falls back to the nearest base with
// a managed class, so several IDs can share one class; the reverse table holds exact name matches
// only, so a shared class leads back to its own ID and not to that of a derived native class.
void ScriptingManager::RebuildClassTables()
{
    dynamic_array<int> classIDs;
    CollectDerivedClassIDs(CLASS_Object, classIDs, false);
    int largest = 0;
    for (int id : classIDs)
        largest = std::max(largest, id);
    // Indexed directly by class ID, hence one entry more than the largest ID. If the IDs were 1, 4
    // and 20 the table would have 21 entries, and the unused ones would stay null.
    m_ClassForClassID.assign(size_t(largest) + 1, nullptr);
    m_ClassIDForClass.clear();

    // Without the managed Object class no counterpart is accepted below, so each ID maps to null,
    // the reverse table stays empty and the field offsets keep their earlier values.
    ScriptingClassPtr objectClass = m_TypeLookup->TypeByName("RarodEngine", "Object");
    if (objectClass != nullptr)
        SetManagedObjectFieldOffsets(objectClass);

    // A matching name is not enough. A managed class that shares a native class's name but does
    // not derive from the managed Object has no instance ID or native pointer fields to bind, so
    // it is turned down.
    auto managedCounterpart = [&](int classID) -> ScriptingClassPtr {
        ScriptingClassPtr klass = m_TypeLookup->TypeByName("RarodEngine", GetClassNameForID(classID));
        if (klass == nullptr || objectClass == nullptr || !mono_class_is_subclass_of(klass, objectClass, false))
            return nullptr;
        return klass;
    };

    for (int classID : classIDs)
    {
        ScriptingClassPtr found = nullptr;
        // Climbs the native bases until one has a counterpart. If class C has none but its base B
        // does, C's entry becomes B's managed class. CLASS_Object ends the climb even when nothing
        // was found, which leaves null.
        for (int k = classID;; k = GetBaseClassID(k))
        {
            found = managedCounterpart(k);
            if (found != nullptr || k == CLASS_Object)
                break;
        }
        m_ClassForClassID[classID] = found;

        if (ScriptingClassPtr exact = managedCounterpart(classID))
        {
            // Inserting at the lower bound keeps the vector sorted by pointer, as the lookup
            // requires. If two IDs lead to the same managed class, the later one replaces the
            // earlier.
            auto it = std::lower_bound(
                m_ClassIDForClass.begin(), m_ClassIDForClass.end(), exact,
                [](const std::pair<ScriptingClassPtr, int>& e, ScriptingClassPtr key) { return e.first < key; });
            if (it != m_ClassIDForClass.end() && it->first == exact)
                it->second = classID;
            else
                m_ClassIDForClass.insert(it, std::make_pair(exact, classID));
        }
    }
}

// Null when the slot is empty or holds a manager of another type. Callers that may run before the
// manager exists have to test for it.
ScriptingManager* CurrentScriptingManager()
{
    return dynamic_cast<ScriptingManager*>(GetManagerSlotOrNull(kMonoManager));
}

// Call this only while a scripting manager is registered, since the result of the slot lookup is
// used directly.
ScriptingClassPtr ManagedClassOfClassID(int classID)
{
    return CurrentScriptingManager()->ManagedClassForClassID(classID);
}

// ---------------------------------------------------------------------------
// Managed twins

namespace
{
// Byte offsets inside a managed Object, shared by the accessors below. -1 means unknown, which
// makes the getters return 0 or null and the setters do nothing.
int g_InstanceIDOffset = -1;
int g_CachedPtrOffset = -1;

// The offset counts from the start of the object, header included, which is how Mono reports field
// offsets for reference types. The caller checks for a null object and a negative offset.
template <class T>
T* ManagedField(MonoObject* object, int offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset);
}

uint32_t BindingNewHandle(ScriptingObjectPtr managedObject)
{
    return NewPinnedGCHandle(static_cast<MonoObject*>(managedObject));
}

void BindingFreeHandle(uint32_t handle)
{
    FreeGCHandle(handle);
}

void BindingSetCachedPointer(ScriptingObjectPtr managedObject, Object* native)
{
    SetManagedObjectCachedPointer(static_cast<MonoObject*>(managedObject), native);
}
} // namespace

// The fields are found by name, so renaming either one in the managed class turns its offset into
// -1 and silently disables the matching accessors.
void SetManagedObjectFieldOffsets(ScriptingClassPtr objectClass)
{
    MonoClassField* instanceID = mono_class_get_field_from_name(objectClass, "m_InstanceID");
    MonoClassField* cachedPtr = mono_class_get_field_from_name(objectClass, "m_CachedPtr");
    g_InstanceIDOffset = instanceID ? int(mono_field_get_offset(instanceID)) : -1;
    g_CachedPtrOffset = cachedPtr ? int(mono_field_get_offset(cachedPtr)) : -1;
}

bool HaveManagedObjectFieldOffsets()
{
    return g_InstanceIDOffset >= 0 && g_CachedPtrOffset >= 0;
}

// The table is static so that its address stays valid after this function returns.
void InstallManagedObjectBindings()
{
    static const ManagedObjectBindings bindings = {&BindingNewHandle, &BindingFreeHandle, &BindingSetCachedPointer};
    SetManagedObjectBindings(&bindings);
}

int ManagedObjectInstanceID(MonoObject* managedObject)
{
    if (managedObject == nullptr || g_InstanceIDOffset < 0)
        return 0;
    return *ManagedField<int32_t>(managedObject, g_InstanceIDOffset);
}

Object* ManagedObjectCachedPointerChecked(MonoObject* managedObject)
{
    if (managedObject == nullptr || g_CachedPtrOffset < 0)
        return nullptr;
    return *ManagedField<Object*>(managedObject, g_CachedPtrOffset);
}

void SetManagedObjectCachedPointer(MonoObject* managedObject, void* pointer)
{
    if (managedObject != nullptr && g_CachedPtrOffset >= 0)
        *ManagedField<void*>(managedObject, g_CachedPtrOffset) = pointer;
}

void SetManagedObjectInstanceID(MonoObject* managedObject, int instanceID)
{
    if (managedObject != nullptr && g_InstanceIDOffset >= 0)
        *ManagedField<int32_t>(managedObject, g_InstanceIDOffset) = instanceID;
}

// Returns the object's one wrapper, which need not be the one passed in. Two threads can each
// create a candidate for the same native object; the first to take the lock binds its own, and the
// second gets that same wrapper back while its unused candidate is left to the garbage collector.
MonoObject* BindManagedWrapper(MonoObject* managedObject, Object* object)
{
    LockObjectMap();
    MonoObject* twin = static_cast<MonoObject*>(object->GetManagedObject());
    if (twin == nullptr && managedObject != nullptr)
    {
        // Both fields are filled before the wrapper is attached, because ManagedWrapperOf reads
        // the attached wrapper without taking the lock and could otherwise hand out one with no
        // native pointer.
        SetManagedObjectCachedPointer(managedObject, object);
        SetManagedObjectInstanceID(managedObject, object->GetInstanceID());
        object->AttachManagedObject(managedObject);
        twin = managedObject;
    }
    UnlockObjectMap();
    return twin;
}

// The quick check for an existing wrapper takes no lock; BindManagedWrapper repeats it under the
// lock before binding. Null comes back for a null object, for a class without a managed
// counterpart, and for a MonoBehaviour that has no wrapper yet.
MonoObject* ManagedWrapperOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (MonoObject* twin = static_cast<MonoObject*>(object->GetManagedObject()))
        return twin;
    const int classID = object->GetClassIDOfInstance();
    if (classID == CLASS_MonoBehaviour) // its twin is made with its script
        return nullptr;
    MonoObject* fresh = ManagedObjectForClassID(classID);
    return fresh ? BindManagedWrapper(fresh, object) : nullptr;
}

// The pointer must have been an Object pointer before it became void. The cast back adjusts
// nothing, so a pointer to some other base subobject would be misread.
MonoObject* ManagedWrapperOfOrNull(void* object)
{
    return ManagedWrapperOf(static_cast<Object*>(object));
}

MonoObject* ManagedWrapperOfResolved(int instanceID)
{
    return instanceID == 0 ? nullptr : ManagedWrapperOf(ResolveInstanceID(instanceID));
}

// Off the loading thread this is a plain resolve. On it, objects already in the map are used
// first, and only a missing one is read through the loader; without a loader the result is null.
MonoObject* ManagedWrapperForInstanceID(int instanceID, bool onLoadingThread)
{
    if (!onLoadingThread)
        return ManagedWrapperOfResolved(instanceID);
    if (instanceID == 0)
        return nullptr;
    // The lock covers both the lookup and the wrapper creation, so the map cannot change between
    // them. BindManagedWrapper takes the same lock again on this thread, so the lock has to allow
    // nested entry.
    LockObjectMap();
    if (Object* found = FindObjectByInstanceIDUnlocked(instanceID))
    {
        MonoObject* twin = ManagedWrapperOf(found);
        UnlockObjectMap();
        return twin;
    }
    // Released before the loader is called, so the read does not run with the object map locked.
    UnlockObjectMap();
    PersistentObjectLoader* loader = GetPersistentObjectLoader();
    return loader ? ManagedWrapperOf(loader->ReadObjectOnLoadingThread(instanceID)) : nullptr;
}

// Fits a wider parameter list and ignores the class and the three pointers; only the ID and the
// thread flag affect the result.
MonoObject* ManagedWrapperForInstanceIDFromTransfer(int instanceID, ScriptingClassPtr, void*, void*, void*,
                                                    bool onLoadingThread)
{
    return ManagedWrapperForInstanceID(instanceID, onLoadingThread);
}

// For managed classes whose native side is a plain record rather than an engine Object. The handle
// slot's own address is stored in the managed object as the record's address, so the handle must
// sit at the start of the record, and the record must not move while the managed object uses it.
MonoObject* EnsureHandleManagedObject(uint32_t* handleSlot, ScriptingClassPtr klass)
{
    if (handleSlot == nullptr)
        return nullptr;
    // A handle whose target is gone is freed before the slot is reused, as overwriting it would
    // leak the handle.
    if (*handleSlot != 0)
    {
        if (MonoObject* target = GCHandleTarget(*handleSlot))
            return target;
        FreeGCHandle(*handleSlot);
        *handleSlot = 0;
    }
    MonoObject* object = NewManagedObject(klass);
    *handleSlot = NewPinnedGCHandle(object);
    // These classes keep the native record's address where engine objects
    // keep their instance ID.
    if (void** slot = ManagedNativeSlot(object))
        *slot = handleSlot;
    return object;
}

// The cached pointer is the fast path. When it is null, the instance ID is resolved instead, so a
// managed object whose native side is not currently linked can still be found.
Object* ManagedObjectToNative(MonoObject* managedObject)
{
    if (managedObject == nullptr)
        return nullptr;
    if (Object* cached = ManagedObjectCachedPointerChecked(managedObject))
        return cached;
    return ResolveInstanceID(ManagedObjectInstanceID(managedObject));
}

// A managed object without a native one counts as null. So null equals a wrapper whose native
// object is gone, two such wrappers equal each other, and one of them never equals a live object.
// Two live ones are compared by instance ID, not by managed reference.
bool CompareManagedObjects(MonoObject* a, MonoObject* b)
{
    const bool aDead = ManagedObjectToNative(a) == nullptr;
    const bool bDead = ManagedObjectToNative(b) == nullptr;
    if (aDead || bDead)
        return aDead && bDead;
    return ManagedObjectInstanceID(a) == ManagedObjectInstanceID(b);
}

// Climbs the managed parents to the first class in the engine namespace that has a native ID. A
// game script Player deriving from MonoBehaviour is skipped for its namespace, and its parent
// supplies the ID. The result is -1 for null or when no ancestor qualifies.
int EngineClassIDOfScriptingClass(ScriptingClassPtr klass)
{
    for (ScriptingClassPtr k = klass; k != nullptr; k = mono_class_get_parent(k))
    {
        if (std::strcmp(mono_class_get_namespace(k), "RarodEngine") != 0)
            continue;
        const char* name = mono_class_get_name(k);
        // Script assets have no ID of their own here: ScriptableObject is looked up under the
        // MonoBehaviour name, so both yield the same class ID.
        if (std::strcmp(name, "ScriptableObject") == 0)
            name = "MonoBehaviour";
        const int classID = GetClassIDForName(name);
        if (classID != -1)
            return classID;
    }
    return -1;
}

// A missing manager is reported just like a missing class, and both return null.
ScriptingClassPtr FindCommonEngineClass(const char* name)
{
    ScriptingManager* manager = CurrentScriptingManager();
    ScriptingClassPtr klass = manager ? manager->GetTypeLookup().TypeByName("RarodEngine", name) : nullptr;
    if (klass == nullptr)
        EmitLogMessage(FormatToString("Unable to find type %s.%s", "RarodEngine", name).c_str(), 0, "", __LINE__,
                       kLogModeError, 0, 0);
    return klass;
}

ScriptingMethodRecord* FindCommonMethod(const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingManager* manager = CurrentScriptingManager();
    ScriptingMethodRecord* record =
        manager ? manager->GetMethodLookup().FindMethod(nameSpace, className, methodName, 0) : nullptr;
    if (record == nullptr)
        EmitLogMessage(FormatToString("Unable to find method %s in %s", methodName, className).c_str(), 0, "",
                       __LINE__, kLogModeError, 0, 0);
    return record;
}

void RegisterAllInternalCalls()
{
    RegisterKeptInternalCalls();
}

// ---------------------------------------------------------------------------
// Runtime adapter

const char* ManagedMethodName(const ScriptingMethodRecord* record)
{
    return mono_method_get_name(record->method);
}

int ManagedMethodParameterCount(const ScriptingMethodRecord* record)
{
    return int(mono_signature_get_param_count(mono_method_signature(record->method)));
}

// A null iterator makes Mono start at the first parameter, so a single call is enough. A method
// without parameters gives null.
ScriptingClassPtr ManagedMethodFirstParameterClass(const ScriptingMethodRecord* record)
{
    void* iterator = nullptr;
    MonoType* type = mono_signature_get_params(mono_method_signature(record->method), &iterator);
    return type ? mono_class_from_mono_type(type) : nullptr;
}

// A void method yields the class System.Void rather than null, so callers must compare against
// that and not test for null.
ScriptingClassPtr ManagedMethodReturnClass(const ScriptingMethodRecord* record)
{
    MonoType* type = mono_signature_get_return_type(mono_method_signature(record->method));
    return type ? mono_class_from_mono_type(type) : nullptr;
}

// Mono returns null when the method carries no attributes at all. Otherwise the caller owns the
// returned info, which is why the answer is stored before the info is freed.
bool ManagedMethodHasAttribute(const ScriptingMethodRecord* record, ScriptingClassPtr attributeClass)
{
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(record->method);
    if (attributes == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(attributes, attributeClass);
    mono_custom_attrs_free(attributes);
    return has;
}

ScriptingClassPtr ManagedClassParent(ScriptingClassPtr klass)
{
    return mono_class_get_parent(klass);
}

const char* ManagedClassName(ScriptingClassPtr klass)
{
    return mono_class_get_name(klass);
}

const char* ManagedClassNamespace(ScriptingClassPtr klass)
{
    return mono_class_get_namespace(klass);
}

// The last argument makes Mono consider interfaces too, so this is also true when the class
// implements the given interface. RebuildClassTables passes false because it cares only about
// inheritance.
bool ManagedClassDerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return mono_class_is_subclass_of(klass, base, true);
}

bool ManagedClassIsEnum(ScriptingClassPtr klass)
{
    return mono_class_is_enum(klass);
}

ScriptingClassPtr ClassOfManagedObject(MonoObject* object)
{
    return mono_object_get_class(object);
}

// Allocates in the calling thread's current domain and leaves the fields zeroed. No constructor
// runs; a caller that needs one follows up with RunDefaultConstructor.
MonoObject* NewManagedObject(ScriptingClassPtr klass)
{
    return mono_object_new(mono_domain_get(), klass);
}

MonoObject* NewManagedObjectOrNull(ScriptingClassPtr klass)
{
    return klass ? NewManagedObject(klass) : nullptr;
}

// Pinning keeps the object both alive and at a fixed address until FreeGCHandle is called, so each
// handle made here needs a matching free.
uint32_t NewPinnedGCHandle(MonoObject* object)
{
    return mono_gchandle_new(object, true);
}

void FreeGCHandle(uint32_t handle)
{
    mono_gchandle_free(handle);
}

MonoObject* GCHandleTarget(uint32_t handle)
{
    return mono_gchandle_get_target(handle);
}

// Covers the methods declared by this class only; inherited ones need a call per parent. Methods
// for which the lookup gives no record are skipped, and the results are appended to whatever the
// vector already holds.
void CollectManagedClassMethods(ScriptingClassPtr klass, ScriptingMethodLookup& lookup,
                                std::vector<ScriptingMethodRecord*>& out)
{
    void* iter = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iter))
        if (ScriptingMethodRecord* record = lookup.RecordForNativeMethod(method))
            out.push_back(record);
}

// Turns a base or interface method into the one the object really runs: the record of
// IEnumerator.MoveNext becomes the MoveNext of the concrete iterator class. The given record is
// kept if Mono resolves nothing, but the lookup may still give null for a resolved method.
ScriptingMethodRecord* ResolveVirtualMethodRecord(MonoObject* object, ScriptingMethodRecord* record,
                                                  ScriptingMethodLookup& lookup)
{
    MonoMethod* resolved = mono_object_get_virtual_method(object, record->method);
    return resolved ? lookup.RecordForNativeMethod(resolved) : record;
}

// Counts UTF-16 units, not bytes or characters, so a character outside the basic plane adds 2.
int ManagedStringLength(MonoString* string)
{
    return string ? mono_string_length(string) : 0;
}

MonoString* CreateManagedStringFromEngineString(const EngineString& text)
{
    return CreateManagedStringFromEngineStringRef(text);
}

EngineString EngineStringFromManagedString(MonoString* string)
{
    return ManagedStringToEngineString(string);
}

void RunDefaultConstructor(MonoObject* object, MonoException** exception)
{
    CallDefaultConstructor(object, exception);
}

// ---------------------------------------------------------------------------
// The common-class table

namespace
{
enum CommonKind
{
    kR,  // engine class, reported when missing
    kO,  // class through the type lookup, silent
    kM,  // method, reported when missing
    kOM, // method, silent
    kE,  // engine class by name through the manager, reported
    kG   // class in any loaded image, silent
};

// One table entry to look up. The method name is read only for the two method kinds, and the kinds
// kR and kE ignore the namespace column because their lookups search the engine namespace by
// themselves.
struct CommonRow
{
    int slot;
    CommonKind kind;
    const char* nameSpace;
    const char* className;
    const char* methodName;
};

const char* const RE = "RarodEngine";

// The slot number is the contract with readers of the table, not the row's position, so rows may
// be reordered but not renumbered. Some numbers, such as 23, 42 and 109, have no row. Slots 49 and
// 88 both hold Event.
const CommonRow kCommonRows[] = {
    {0, kR, RE, "MonoBehaviour", nullptr}, {1, kR, RE, "Component", nullptr}, {2, kR, RE, "ScriptableObject", nullptr},
    {3, kR, RE, "Vector2", nullptr}, {4, kR, RE, "Vector3", nullptr}, {5, kR, RE, "Vector4", nullptr},
    {6, kR, RE, "Rect", nullptr}, {7, kR, RE, "RectOffset", nullptr}, {8, kR, RE, "Quaternion", nullptr},
    {9, kR, RE, "Matrix4x4", nullptr}, {10, kR, RE, "Bounds", nullptr}, {11, kR, RE, "Resolution", nullptr},
    {12, kR, RE, "Particle", nullptr}, {13, kR, RE, "Color", nullptr}, {14, kR, RE, "Color32", nullptr},
    {15, kO, RE, "RaycastHit", nullptr}, {16, kO, RE, "RaycastHit2D", nullptr}, {17, kO, RE, "AnimationState", nullptr},
    {18, kO, RE, "Collider", nullptr}, {19, kR, RE, "Camera", nullptr}, {20, kR, RE, "RenderTexture", nullptr},
    {21, kR, RE, "LayerMask", nullptr}, {22, kR, RE, "SerializeField", nullptr},
    {24, kO, "System.Collections", "IEnumerator", nullptr}, {25, kO, "System", "Object", nullptr},
    {26, kO, "System", "UInt16", nullptr}, {27, kO, "System", "UInt32", nullptr}, {28, kO, "System", "Int16", nullptr},
    {29, kO, "System", "MulticastDelegate", nullptr}, {30, kO, "System", "Byte", nullptr},
    {31, kO, "System", "Int32", nullptr}, {32, kO, "System", "String", nullptr}, {33, kO, "System", "Single", nullptr},
    {34, kO, "System", "Double", nullptr}, {35, kR, RE, "WaitForSeconds", nullptr},
    {36, kR, RE, "WaitForFixedUpdate", nullptr}, {37, kR, RE, "WaitForEndOfFrame", nullptr},
    {38, kR, RE, "CharacterInfo", nullptr}, {39, kM, RE, "Font", "InvokeFontTextureRebuildCallback_Internal"},
    {40, kR, RE, "AssetBundleCreateRequest", nullptr}, {41, kO, RE, "WWW", nullptr}, {43, kO, RE, "Mesh", nullptr},
    {44, kR, RE, "Coroutine", nullptr}, {45, kO, RE, "Collision", nullptr}, {46, kO, RE, "ContactPoint", nullptr},
    {47, kO, RE, "ControllerColliderHit", nullptr}, {48, kO, RE, "Collision2D", nullptr}, {49, kR, RE, "Event", nullptr},
    {50, kR, RE, "Object", nullptr}, {51, kE, RE, "HideInInspector", nullptr},
    {52, kE, RE, "SerializePrivateVariables", nullptr}, {53, kO, RE, "RPC", nullptr}, {54, kO, RE, "HostData", nullptr},
    {55, kO, RE, "BitStream", nullptr}, {56, kO, RE, "NetworkPlayer", nullptr}, {57, kO, RE, "NetworkViewID", nullptr},
    {58, kO, RE, "NetworkMessageInfo", nullptr}, {59, kR, RE, "GUIStyle", nullptr},
    {60, kR, RE, "AnimationCurve", nullptr}, {61, kR, RE, "Keyframe", nullptr}, {62, kR, RE, "BoneWeight", nullptr},
    {63, kM, RE, "SetupCoroutine", "InvokeMember"}, {64, kM, RE, "SetupCoroutine", "InvokeStatic"},
    {65, kM, RE, "AttributeHelperEngine", "GetRequiredComponents"},
    {66, kM, RE, "AttributeHelperEngine", "CheckIsEditorScript"},
    {67, kM, RE, "StackTraceUtility", "ExtractStackTrace"},
    {68, kM, RE, "StackTraceUtility", "ExtractStringFromExceptionInternal"},
    {69, kM, RE, "StackTraceUtility", "PostprocessStacktrace"},
    {70, kM, "System.Collections", "IEnumerator", "MoveNext"}, {71, kM, RE, "Application", "CallLogCallback"},
    {72, kOM, "System.Collections", "IEnumerator", "get_Current"}, {73, kOM, "System", "IDisposable", "Dispose"},
    {74, kM, RE, "GUIUtility", "BeginGUI"}, {75, kM, RE, "GUIUtility", "EndGUI"},
    {76, kM, RE, "GUI", "CallWindowDelegate"}, {77, kOM, RE, "Terrain", "CullAllTerrains"},
    {78, kOM, RE, "Terrain", "CullAllTerrainsShadowCaster"}, {79, kO, RE, "DetailPrototype", nullptr},
    {80, kO, RE, "TreePrototype", nullptr}, {81, kO, RE, "TreeInstance", nullptr},
    {82, kO, RE, "SplatPrototype", nullptr}, {83, kR, RE, "AnimationEvent", nullptr},
    {84, kR, RE, "AssetBundleRequest", nullptr}, {85, kR, RE, "AsyncOperation", nullptr},
    {86, kR, RE, "CacheIndex", nullptr}, {87, kO, RE, "CachedFile", nullptr}, {88, kR, RE, "Event", nullptr},
    {89, kO, RE, "ImageEffectOpaque", nullptr}, {93, kO, RE, "ImageEffectTransformsToLDR", nullptr},
    {94, kM, RE, "Event", "Internal_MakeMasterEventCurrent"}, {95, kM, RE, "SendMouseEvents", "DoSendMouseEvents"},
    {96, kM, RE, "StackTraceUtility", "SetProjectFolder"}, {97, kR, RE, "Gradient", nullptr},
    {98, kR, RE, "GradientColorKey", nullptr}, {99, kR, RE, "GradientAlphaKey", nullptr},
    {105, kO, RE, "ProceduralPropertyDescription", nullptr}, {106, kR, RE, "AnimatorStateInfo", nullptr},
    {107, kR, RE, "AnimatorTransitionInfo", nullptr}, {108, kR, RE, "AnimationInfo", nullptr},
    {110, kR, RE, "SkeletonBone", nullptr}, {111, kR, RE, "HumanBone", nullptr},
    {112, kG, "RarodEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", nullptr},
    {113, kG, "RarodEngine.SocialPlatforms.GameCenter", "GcScoreData", nullptr},
    {114, kG, "RarodEngine.SocialPlatforms.GameCenter", "GcAchievementData", nullptr},
    {115, kG, "RarodEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", nullptr},
    {116, kG, "RarodEngine.SocialPlatforms.GameCenter", "GcUserProfileData", nullptr},
    {117, kO, RE, "WebCamDevice", nullptr},
};
} // namespace

// Safe to repeat as far as the rows go, since each row overwrites its slot, with null if the
// lookup fails. The reporting helpers go through CurrentScriptingManager while the silent kinds
// use this object's own lookups, so this manager must be the registered one for both to search the
// same place.
void MonoManager::FillCommonClasses()
{
    CommonScriptingClasses& table = m_CommonClasses;
    for (const CommonRow& row : kCommonRows)
    {
        // Classes and method records share the same untyped slots, so a reader has to know from
        // the slot number which of the two it gets.
        void* value = nullptr;
        switch (row.kind)
        {
        case kR:
            value = FindCommonEngineClass(row.className);
            break;
        case kO:
            value = m_TypeLookup->TypeByName(row.nameSpace, row.className);
            break;
        case kM:
            value = FindCommonMethod(row.nameSpace, row.className, row.methodName);
            break;
        case kOM:
            value = m_MethodLookup->FindMethod(row.nameSpace, row.className, row.methodName, 0);
            break;
        case kE:
            value = GetEngineClass(row.className, false);
            break;
        case kG:
            value = FindClass(row.nameSpace, row.className);
            break;
        }
        table.slots[row.slot] = value;
    }
    // These two slots are not described by rows. The array class is derived from the Single class,
    // so it can be made only after the loop has filled that slot; if Single was not found, the
    // array slot keeps its previous content. Rank 1 means a plain one-dimensional float array.
    table.slots[kCommonSystemEnum] = mono_get_enum_class();
    if (ScriptingClassPtr single = table.Class(kCommonSingle))
        table.slots[kCommonSingleArray] = mono_array_class_get(single, 1);
}
