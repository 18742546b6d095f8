/*
 * Finds the managed objects reachable from static fields or from a given root with an explicit
 * work stack, and hands those of a wanted class to a callback. One state object carries a scan:
 * begin makes it, each pass seeds the stack, drains it and reports only what that pass added, and
 * end frees it. Marks last across passes, so an object is reported at most once per scan. Static
 * storage is learned from profiler callbacks, which fill a locked table that the statics pass
 * copies. The collection hooks at the end drive the same scan through one global state and turn
 * finds into instance IDs.
 */
#include "Runtime/Mono/Liveness.h"
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/profiler.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Misc/UnusedAssets.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"

// Exported by the runtime but not declared in its public headers: the static
// storage of a vtable, read without running the class's static constructor.
extern "C" void* mono_vtable_get_static_field_data(MonoVTable* vtable);

namespace
{
const int kReportBatch = 64;
const int kMinimumExpected = 1000;
const int kArrayDrainInterval = 64;

template <class T>
using ScanVector = std::vector<T, stl_allocator<T, kMemGarbageCollectorId>>;
// Marks go by address, so they hold only while no object is moved or freed during the scan.
typedef std::unordered_set<MonoObject*, std::hash<MonoObject*>, std::equal_to<MonoObject*>,
                           stl_allocator<MonoObject*, kMemGarbageCollectorId>>
    MarkSet;
typedef std::unordered_map<MonoClass*, bool, std::hash<MonoClass*>, std::equal_to<MonoClass*>,
                           stl_allocator<std::pair<MonoClass* const, bool>, kMemGarbageCollectorId>>
    ClassFacts;

// The string code is not in the list: nothing further can be reached through a string, so the walk
// gains nothing from following such a field.
bool IsReferenceTypeCode(int code)
{
    return code == MONO_TYPE_CLASS || code == MONO_TYPE_OBJECT || code == MONO_TYPE_SZARRAY ||
           code == MONO_TYPE_ARRAY;
}

// A value type that the walk descends into: a non-enum struct, a generic
// instance of one, or a typed reference.
MonoClass* EmbeddedValueClass(MonoType* type)
{
    if (mono_type_is_byref(type))
        return nullptr;
    const int code = mono_type_get_type(type);
    if (code == MONO_TYPE_TYPEDBYREF)
        return mono_class_from_mono_type(type);
    // Primitives have codes of their own and stop here. A List<int> field is a generic instance
    // and goes on, to be turned away below because its class is not a value type.
    if (code != MONO_TYPE_VALUETYPE && code != MONO_TYPE_GENERICINST)
        return nullptr;
    MonoClass* klass = mono_class_from_mono_type(type);
    if (klass == nullptr || !mono_class_is_valuetype(klass) || mono_class_is_enum(klass))
        return nullptr;
    return klass;
}

bool FieldIsReference(MonoClassField* field, MonoType* type)
{
    // A literal's value lives in metadata alone, so there is no storage to read for it.
    if (mono_type_is_byref(type) || (mono_field_get_flags(field) & MONO_FIELD_ATTR_LITERAL))
        return false;
    const int code = mono_type_get_type(type);
    if (IsReferenceTypeCode(code))
        return true;
    if (code == MONO_TYPE_GENERICINST)
    {
        MonoClass* klass = mono_class_from_mono_type(type);
        return klass != nullptr && !mono_class_is_valuetype(klass);
    }
    return false;
}
} // namespace

struct LivenessState
{
    // Index in found where the current pass began. If the statics pass found 10 objects, the first
    // root's pass starts at 10 and does not report those again.
    size_t firstNewIndex = 0;
    // Every marked object in the order of discovery, including those that fail the filter but can
    // lead to others; Report sorts them out.
    ScanVector<MonoObject*> found;
    // An object to walk; for an array, the element the walk goes on from.
    struct WorkItem
    {
        MonoObject* object;
        uintptr_t next;
    };
    ScanVector<WorkItem> work;
    MarkSet marks;
    ClassFacts holdsReferences; // per class: may an instance hold a reference
    MonoClass* filter = nullptr;
    LivenessCallback callback = nullptr;
    void* userData = nullptr;
    // The figure worked out at begin; it does not follow the work list when that grows.
    int workCapacity = 0;

    bool ClassHoldsReferences(MonoClass* klass);
    bool ValueClassHoldsReferences(MonoClass* klass);
    void Add(MonoObject* object);
    void WalkFields(char* address, bool isValue, MonoClass* klass);
    void Process();
    void Report();
};

// Serves ordinary classes as well as structs, and counts inherited fields. It goes by the declared
// type of a field, so the answer is the same for every instance and is worked out once per class.
bool LivenessState::ValueClassHoldsReferences(MonoClass* klass)
{
    auto it = holdsReferences.find(klass);
    if (it != holdsReferences.end())
        return it->second;
    holdsReferences[klass] = false; // a struct cannot contain itself
    bool result = false;
    for (MonoClass* k = klass; k != nullptr && !result; k = mono_class_get_parent(k))
    {
        void* iter = nullptr;
        while (MonoClassField* field = mono_class_get_fields(k, &iter))
        {
            if (mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC)
                continue;
            MonoType* type = mono_field_get_type(field);
            MonoClass* value = EmbeddedValueClass(type);
            if ((value != nullptr && ValueClassHoldsReferences(value)) || (value == nullptr && FieldIsReference(field, type)))
            {
                result = true;
                break;
            }
        }
    }
    // Looked up by key again: the nested calls may have inserted entries and rehashed the map,
    // which would leave an iterator from before them invalid.
    holdsReferences[klass] = result;
    return result;
}

// Arrays are judged by their element: int[] holds no references, while string[] does and is
// walked, its strings then being judged one by one in Add.
bool LivenessState::ClassHoldsReferences(MonoClass* klass)
{
    if (mono_class_get_rank(klass) > 0)
    {
        MonoClass* element = mono_class_get_element_class(klass);
        return !mono_class_is_valuetype(element) || ValueClassHoldsReferences(element);
    }
    if (klass == mono_get_string_class())
        return false;
    return ValueClassHoldsReferences(klass);
}

bool LivenessScanPassesFilter(MonoObject* object, MonoClass* filterClass)
{
    if (filterClass == nullptr)
        return true;
    MonoClass* klass = mono_object_get_class(object);
    // The false leaves interfaces out of the test, so a filter that is an interface does not match
    // the classes implementing it.
    return klass == filterClass || mono_class_is_subclass_of(klass, filterClass, false);
}

// The single way into found, marks and work for a referenced object. Marking before the object is
// walked is what ends cycles: when A and B refer to each other, the second visit to A returns at
// once.
void LivenessState::Add(MonoObject* object)
{
    if (object == nullptr || marks.count(object))
        return;
    MonoClass* klass = mono_object_get_class(object);
    const bool references = ClassHoldsReferences(klass);
    // A leaf that the filter refuses is dropped unmarked: it can neither be reported nor lead
    // anywhere. One that holds references stays even when refused, since a wanted object may lie
    // behind it.
    if (!references && !LivenessScanPassesFilter(object, filter))
        return;
    found.push_back(object);
    marks.insert(object);
    if (references)
        work.push_back(WorkItem{object, 0});
}

// Walks one object or one embedded value in place. It recurses only into nested structs, so its
// depth follows how structs nest, not how objects link; references go to Add and wait on the work
// list.
void LivenessState::WalkFields(char* address, bool isValue, MonoClass* klass)
{
    // Value-type field offsets count the object header.
    char* base = isValue ? address - sizeof(MonoObject) : address;
    // The runtime lists only the fields a class declares itself, so inherited ones are reached
    // through the parents.
    for (MonoClass* k = klass; k != nullptr; k = mono_class_get_parent(k))
    {
        void* iter = nullptr;
        while (MonoClassField* field = mono_class_get_fields(k, &iter))
        {
            if (mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC)
                continue;
            MonoType* type = mono_field_get_type(field);
            if (MonoClass* value = EmbeddedValueClass(type))
            {
                if (ValueClassHoldsReferences(value))
                    WalkFields(base + mono_field_get_offset(field), true, value);
            }
            else if (FieldIsReference(field, type))
                Add(*reinterpret_cast<MonoObject**>(base + mono_field_get_offset(field)));
        }
    }
}

void LivenessState::Process()
{
    // One stack of work, no recursion: an array's walk is resumed from the
    // work list once what its last elements found is drained.
    while (!work.empty())
    {
        // Copied before the pop, because the pushes made further down may reuse or reallocate its
        // slot.
        const WorkItem item = work.back();
        work.pop_back();
        MonoObject* object = item.object;
        MonoClass* klass = mono_object_get_class(object);
        if (mono_class_get_rank(klass) == 0)
        {
            WalkFields(reinterpret_cast<char*>(object), false, klass);
            continue;
        }
        MonoArray* array = reinterpret_cast<MonoArray*>(object);
        MonoClass* element = mono_class_get_element_class(klass);
        const uintptr_t length = mono_array_length(array);
        const bool value = mono_class_is_valuetype(element);
        if (value && !ValueClassHoldsReferences(element))
            continue;
        const int size = mono_class_array_element_size(element);
        // Large arrays drain what they found as they go: the rest of the
        // array waits under this stretch's finds.
        const uintptr_t end = std::min<uintptr_t>(length, item.next + kArrayDrainInterval);
        // Pushed before the elements are read, so that their finds land above it and are drained
        // first. An array of 150 references is read as 0 to 63, 64 to 127 and 128 to 149; an empty
        // one pushes nothing and skips the loop.
        if (end < length)
            work.push_back(WorkItem{object, end});
        for (uintptr_t i = item.next; i < end; ++i)
        {
            char* address = mono_array_addr_with_size(array, size, i);
            if (value)
                WalkFields(address, true, element);
            else
                Add(*reinterpret_cast<MonoObject**>(address));
        }
    }
}

// Runs after the walk has ended, so the callback never sees a half-built list. The batch is a
// stack buffer that is refilled after each call, so the callback must not keep the pointer. With
// 150 accepted finds it is called with 64, 64 and 22; with none it is not called.
void LivenessState::Report()
{
    MonoObject* batch[kReportBatch];
    int count = 0;
    for (size_t i = firstNewIndex; i < found.size(); ++i)
    {
        if (!LivenessScanPassesFilter(found[i], filter))
            continue;
        batch[count++] = found[i];
        if (count == kReportBatch)
        {
            callback(batch, count, userData);
            count = 0;
        }
    }
    if (count > 0)
        callback(batch, count, userData);
}

LivenessState* LivenessScanBegin(MonoClass* filterClass, int expectedCount, LivenessCallback callback, void* userData)
{
    LivenessState* state = RAROD_NEW(LivenessState, kMemGarbageCollector);
    // An expected count of 200 is raised to 1000, which reserves 1000 work items and 4000 finds
    // and marks. These are starting sizes, not limits: the containers still grow. The cast to
    // size_t comes before the multiplication, so a large count does not overflow int.
    const int expected = expectedCount < kMinimumExpected ? kMinimumExpected : expectedCount;
    state->found.reserve(size_t(expected) * 4);
    state->work.reserve(size_t(expected));
    state->marks.reserve(size_t(expected) * 4);
    state->workCapacity = expected;
    state->filter = filterClass;
    state->callback = callback;
    state->userData = userData;
    return state;
}

int LivenessScanWorkCapacity(const LivenessState* state)
{
    return state ? state->workCapacity : 0;
}

void LivenessScanFromRoot(MonoObject* root, LivenessState* state)
{
    state->firstNewIndex = state->found.size();
    state->work.clear();
    // When something refers back to the root, Add marks it and queues it a second time. That walk
    // ends quickly, as what it refers to is already marked. A null root leaves the work list empty
    // and reports nothing.
    if (root != nullptr)
        state->work.push_back(LivenessState::WorkItem{root, 0}); // walked, but not marked: the root is not a find of its own
    state->Process();
    state->Report();
}

namespace
{
// The classes that have static storage in some domain: the runtime reports
// each class's storage as it is made and each domain before it goes, so the
// scan reads only what exists and never makes storage itself (which would
// mean preparing classes that nothing has used yet).
struct StaticStorageTable
{
    // Guards vtables, which the runtime's callbacks change and the statics pass copies.
    Mutex mutex;
    ScanVector<MonoVTable*> vtables;
};
StaticStorageTable& GetStaticStorageTable()
{
    static StaticStorageTable* table = RAROD_NEW(StaticStorageTable, kMemGarbageCollector);
    return *table;
}

void OnVTableLoaded(MonoProfiler*, MonoVTable* vtable)
{
    // A class without static storage has nothing to scan and stays out of the table.
    if (vtable == nullptr || mono_vtable_get_static_field_data(vtable) == nullptr)
        return;
    StaticStorageTable& table = GetStaticStorageTable();
    Mutex::AutoLock lock(table.mutex);
    table.vtables.push_back(vtable);
}

void OnDomainUnloading(MonoProfiler*, MonoDomain* domain)
{
    StaticStorageTable& table = GetStaticStorageTable();
    Mutex::AutoLock lock(table.mutex);
    ScanVector<MonoVTable*>& v = table.vtables;
    // Entries must go before their domain does: the statics pass asks every entry in the table for
    // its domain, and would otherwise read a vtable that no longer exists.
    v.erase(std::remove_if(v.begin(), v.end(), [domain](MonoVTable* vt) { return mono_vtable_domain(vt) == domain; }),
            v.end());
}

bool ClassHasFields(MonoClass* klass)
{
    void* iter = nullptr;
    return mono_class_get_fields(klass, &iter) != nullptr;
}

// Parents are not walked here, unlike in WalkFields: a base class with static storage has a vtable
// and a table entry of its own.
void ScanClassStatics(MonoVTable* vtable, LivenessState& state)
{
    MonoClass* klass = mono_vtable_class(vtable);
    if (klass == nullptr || mono_class_get_image(klass) == mono_get_corlib() || !ClassHasFields(klass))
        return;
    char* data = static_cast<char*>(mono_vtable_get_static_field_data(vtable));
    if (data == nullptr)
        return;
    void* iter = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iter))
    {
        const uint32_t flags = mono_field_get_flags(field);
        if (!(flags & MONO_FIELD_ATTR_STATIC) || (flags & MONO_FIELD_ATTR_LITERAL))
            continue;
        const int offset = mono_field_get_offset(field);
        if (offset == -1) // thread and context statics live elsewhere
            continue;
        MonoType* type = mono_field_get_type(field);
        if (MonoClass* value = EmbeddedValueClass(type))
        {
            if (state.ValueClassHoldsReferences(value))
                state.WalkFields(data + offset, true, value);
        }
        else if (FieldIsReference(field, type))
            state.Add(*reinterpret_cast<MonoObject**>(data + offset));
    }
}
} // namespace

void StartStaticStorageTracking()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // Made before the callbacks are registered, so the table exists when the first one arrives. A
    // class whose vtable was made before registration never enters the table, and its statics are
    // not scanned.
    GetStaticStorageTable();
    MonoProfilerHandle handle = mono_profiler_create(nullptr);
    mono_profiler_set_vtable_loaded_callback(handle, &OnVTableLoaded);
    mono_profiler_set_domain_unloading_callback(handle, &OnDomainUnloading);
}

void LivenessScanFromStatics(LivenessState* state)
{
    state->firstNewIndex = state->found.size();
    state->work.clear();
    // A copy, so that no lock is held while the runtime is asked about classes.
    ScanVector<MonoVTable*> vtables;
    {
        StaticStorageTable& table = GetStaticStorageTable();
        Mutex::AutoLock lock(table.mutex);
        vtables = table.vtables;
    }
    MonoDomain* domain = mono_domain_get();
    // Add only queues what the static fields hold; the walk follows in Process. Unlike a root, an
    // object held directly by a static field is therefore reported itself. A class used in several
    // domains has an entry for each, and only the current domain's is read.
    for (MonoVTable* vtable : vtables)
        if (mono_vtable_domain(vtable) == domain)
            ScanClassStatics(vtable, *state);
    state->Process();
    state->Report();
}

void LivenessScanEnd(LivenessState* state)
{
    if (state != nullptr)
        RAROD_DELETE(state, kMemGarbageCollector);
}

bool ManagedClassIsInterfaceOrGenericParameter(MonoClass* klass)
{
    if (klass == nullptr)
        return false;
    if (mono_class_get_flags(klass) & MONO_TYPE_ATTR_INTERFACE)
        return true;
    const int code = mono_type_get_type(mono_class_get_type(klass));
    // VAR is a type's generic parameter, as T in List<T>, and MVAR is a method's.
    return code == MONO_TYPE_VAR || code == MONO_TYPE_MVAR;
}

bool ManagedClassIsAbstract(MonoClass* klass)
{
    return klass != nullptr && (mono_class_get_flags(klass) & MONO_TYPE_ATTR_ABSTRACT) != 0;
}

namespace
{
// A null state means that no scan is open; the root and begin functions test it for that.
struct CollectionScan
{
    LivenessState* state = nullptr;
    void (*mark)(int) = nullptr;
};
CollectionScan g_CollectionScan;

void MarkFound(MonoObject** objects, int count, void*)
{
    for (int i = 0; i < count; ++i)
        g_CollectionScan.mark(ManagedObjectInstanceID(objects[i]));
}
} // namespace

void BeginManagedLivenessScan(int expectedCount, void (*markInstanceID)(int instanceID))
{
    MonoManager* manager = CurrentMonoManagerIfAny();
    MonoClass* objectClass = manager ? manager->GetCommonClasses().Class(kCommonObject) : nullptr;
    // With no manager, no engine object class or no callback, no scan opens, and root calls after
    // it do nothing. When one is already open it is left as it is, with its own callback.
    if (objectClass == nullptr || markInstanceID == nullptr || g_CollectionScan.state != nullptr)
        return;
    // Set before the scan starts, because the statics pass already reports through MarkFound,
    // which reads the function from here.
    g_CollectionScan.mark = markInstanceID;
    g_CollectionScan.state = LivenessScanBegin(objectClass, expectedCount, &MarkFound, nullptr);
    LivenessScanFromStatics(g_CollectionScan.state);
}

void ManagedLivenessScanRoot(MonoObject* root)
{
    if (g_CollectionScan.state != nullptr)
        LivenessScanFromRoot(root, g_CollectionScan.state);
}

void EndManagedLivenessScan()
{
    LivenessScanEnd(g_CollectionScan.state);
    // Clearing the state is what lets the next scan begin. Ending without an open scan does no
    // harm, since LivenessScanEnd accepts null.
    g_CollectionScan = CollectionScan();
}

namespace
{
void BeginCollectionScan(int expectedCount)
{
    BeginManagedLivenessScan(expectedCount, &MarkObjectLiveDuringCollection);
}

// A behaviour holds its script asset, and through managed code whatever its
// own instance and its running coroutines' enumerators reach.
void ScanBehaviour(Object& object)
{
    MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(&object);
    if (behaviour == nullptr)
        return;
    // Marked directly and first, so a behaviour without a managed instance still keeps its script.
    MarkObjectLiveDuringCollection(behaviour->GetScript().GetInstanceID());
    if (MonoObject* instance = behaviour->GetInstance())
        ManagedLivenessScanRoot(instance);
    // An enumerator holds its method's captured locals as fields, so an engine object that only a
    // suspended coroutine refers to is found through it.
    List<NativeCoroutine>& coroutines = behaviour->GetActiveCoroutines();
    for (ListNode<NativeCoroutine>* node = coroutines.first(); node != coroutines.end(); node = node->GetNext())
        if (node->GetOwner() != nullptr && node->GetOwner()->enumerator != nullptr)
            ManagedLivenessScanRoot(node->GetOwner()->enumerator);
}

void DisableBeforeUnload(Object& object)
{
    if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(&object))
        behaviour->CallDisableBeforeUnload();
}

ManagedLivenessScanHooks MakeCollectionHooks()
{
    ManagedLivenessScanHooks hooks;
    hooks.beginScanFromStatics = &BeginCollectionScan;
    hooks.scanBehaviour = &ScanBehaviour;
    hooks.endScan = &EndManagedLivenessScan;
    hooks.callDisableBeforeUnload = &DisableBeforeUnload;
    return hooks;
}
const ManagedLivenessScanHooks kCollectionHooks = MakeCollectionHooks();
} // namespace

void InstallManagedLivenessScanHooks()
{
    SetManagedLivenessScanHooks(&kCollectionHooks);
}

void RemoveManagedLivenessScanHooks()
{
    SetManagedLivenessScanHooks(nullptr);
}
