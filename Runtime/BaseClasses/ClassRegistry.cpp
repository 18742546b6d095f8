/*
 * Holds what the engine knows of its classes: records by ID, IDs by name, and a table of start-up
 * and clean-up callbacks indexed by class ID. Callbacks are declared first; RunClassRegistrations
 * then runs the registration ones and turns the base links of the records into a bit matrix, which
 * answers derivation tests without walking a chain. The initialization, post-initialization and
 * cleanup phases each go through the same table in ascending class ID. The callback table has its
 * own lifetime: RunClassCleanups frees it, while CleanupClassRegistry frees the rest.
 */
#include "Runtime/BaseClasses/ClassRegistry.h"
#include <cstring>
#include <map>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/BitSet.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Compares the characters; the default order would compare addresses, and a lookup with another
// copy of the same name would fail.
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Map nodes do not move when others are inserted, so base pointers between records, and pointers
// from FindClassRecord, hold until the registry is cleaned up.
typedef std::map<int, ClassRecord, std::less<int>, stl_allocator<std::pair<const int, ClassRecord>, kMemPermanentId>>
    ClassRecordMap;
typedef std::map<const char*, int, NameLess, stl_allocator<std::pair<const char* const, int>, kMemPermanentId>>
    ClassNameMap;

struct ClassCallbacks
{
    ClassCallbackFunction registration;
    ClassCallbackFunction initialization;
    ClassCallbackFunction postInitialization;
    ClassCallbackFunction cleanup;
};
typedef dynamic_array<ClassCallbacks> ClassCallbackTable;

ClassRecordMap* g_Records;
ClassNameMap* g_Names;
dynamic_bitset* g_RegisteredClasses;
// A square of g_ClassCount rows, one per class, with one column per possible base.
dynamic_bitset* g_Derivation;
// Zero until RunClassRegistrations sets it, which makes IsDerivedFromClassID reject every ID while
// there is no matrix.
int g_ClassCount;
ClassCallbackTable* g_Callbacks;

void EnsureTables()
{
    if (g_Records == nullptr)
        InitializeClassRegistry();
}

// The walk starts at the record itself, so a class counts as derived from itself.
bool RecordDerivesFrom(const ClassRecord* record, int baseClassID)
{
    for (; record != nullptr; record = record->base)
        if (record->classID == baseClassID)
            return true;
    return false;
}

// One loop serves all four phases, chosen by the member pointer. A class declared by a running
// callback still gets its turn in this phase if its ID is higher than the current one; with a
// lower ID it is passed over.
template <ClassCallbackFunction ClassCallbacks::*Member>
void RunCallbacks()
{
    if (g_Callbacks == nullptr)
        return;
    // A callback may declare further classes and grow the table: index, don't iterate.
    for (size_t i = 0; i < g_Callbacks->size(); ++i)
    {
        ClassCallbackFunction f = (*g_Callbacks)[i].*Member;
        if (f != nullptr)
            f();
    }
}
} // namespace

void InitializeClassRegistry()
{
    if (g_Records != nullptr)
        return;
    g_Records = RAROD_NEW(ClassRecordMap, kMemPermanent);
    g_Names = RAROD_NEW(ClassNameMap, kMemPermanent);
    g_RegisteredClasses = RAROD_NEW(dynamic_bitset, kMemPermanent, kMemPermanent);
    g_Derivation = RAROD_NEW(dynamic_bitset, kMemPermanent, kMemPermanent);
    g_ClassCount = 0;
}

void CleanupClassRegistry()
{
    RAROD_DELETE(g_Derivation, kMemPermanent);
    RAROD_DELETE(g_RegisteredClasses, kMemPermanent);
    RAROD_DELETE(g_Names, kMemPermanent);
    RAROD_DELETE(g_Records, kMemPermanent);
    g_Derivation = nullptr;
    g_RegisteredClasses = nullptr;
    g_Names = nullptr;
    g_Records = nullptr;
    g_ClassCount = 0;
}

// Bases must be registered before their subclasses: the base link is resolved once, here, and a
// base not found leaves it null for good. The name is stored as a pointer, so the string must
// outlive the registry. Registering an ID again keeps its name, base and abstract flag.
void RegisterObjectClass(int classID, int baseClassID, const char* name, int size, ClassFactoryFunction factory,
                         bool isAbstract)
{
    EnsureTables();
    if (g_Records->count(classID) != 0)
    {
        // A class first registered from the table alone gets its factory
        // when its own implementation registers later.
        ClassRecord& existing = (*g_Records)[classID];
        if (existing.factory == nullptr && factory != nullptr && !isAbstract)
        {
            existing.factory = factory;
            existing.size = size;
        }
        return;
    }
    ClassRecord record;
    // Looked up before the new record is inserted, so a class naming itself as base gets null and
    // chain walks still end.
    record.base = FindClassRecord(baseClassID);
    record.factory = factory;
    record.classID = classID;
    record.name = name;
    record.size = size;
    record.isAbstract = isAbstract;
    ClassRecord& stored = (*g_Records)[classID];
    stored = record;
    (*g_Names)[stored.name] = classID;
}

ClassRecord* FindClassRecord(int classID)
{
    if (g_Records == nullptr)
        return nullptr;
    ClassRecordMap::iterator it = g_Records->find(classID);
    return it == g_Records->end() ? nullptr : &it->second;
}

const char* GetClassNameForID(int classID)
{
    ClassRecord* record = FindClassRecord(classID);
    return record ? record->name : "";
}

int GetClassIDForName(const char* name)
{
    if (g_Names == nullptr || name == nullptr)
        return -1;
    ClassNameMap::iterator it = g_Names->find(name);
    return it == g_Names->end() ? -1 : it->second;
}

// Returns 0 both for an unknown class and for one without a base.
int GetBaseClassID(int classID)
{
    ClassRecord* record = FindClassRecord(classID);
    return (record && record->base) ? record->base->classID : 0;
}

// Appends to out without clearing it, in ascending ID order. It reads the records and not the
// matrix, so it also covers IDs beyond the matrix; the class itself is listed unless concreteOnly
// drops it as abstract.
void CollectDerivedClassIDs(int classID, dynamic_array<int>& out, bool concreteOnly)
{
    if (g_Records == nullptr)
        return;
    for (ClassRecordMap::iterator it = g_Records->begin(); it != g_Records->end(); ++it)
    {
        if (concreteOnly && it->second.isAbstract)
            continue;
        if (RecordDerivesFrom(&it->second, classID))
            out.push_back(it->first);
    }
}

void CollectAllClassIDs(dynamic_array<int>& out)
{
    if (g_Records == nullptr)
        return;
    for (ClassRecordMap::iterator it = g_Records->begin(); it != g_Records->end(); ++it)
        out.push_back(it->first);
}

bool IsDerivedFromClassID(int classID, int baseClassID)
{
    // The unsigned casts fold the negative check into the range check: -1 becomes 4294967295 and
    // fails.
    if (uint32_t(classID) >= uint32_t(g_ClassCount) || uint32_t(baseClassID) >= uint32_t(g_ClassCount))
        return false;
    // With 10 classes, asking whether class 3 derives from class 2 tests bit 2 + 3 * 10 = 32.
    return g_Derivation->test(size_t(baseClassID) + size_t(classID) * size_t(g_ClassCount));
}

int GetDerivationClassCount()
{
    return g_ClassCount;
}

namespace
{
// The class's callback entry, the table grown to hold it; null for a negative ID.
ClassCallbacks* CallbackEntry(int classID)
{
    if (classID < 0)
        return nullptr;
    if (g_Callbacks == nullptr)
        g_Callbacks = RAROD_NEW(ClassCallbackTable, kMemBaseObject, kMemPermanent);
    // Growing may move the table, so a returned entry is good only until the next new ID.
    // Declaring ID 5 first makes six entries, the unused ones with null callbacks.
    if (size_t(classID) >= g_Callbacks->size())
        g_Callbacks->resize_initialized(size_t(classID) + 1, ClassCallbacks());
    return &(*g_Callbacks)[classID];
}
} // namespace

void SetClassCallbacks(int classID, ClassCallbackFunction registration, ClassCallbackFunction initialization,
                       ClassCallbackFunction postInitialization, ClassCallbackFunction cleanup)
{
    ClassCallbacks* entry = CallbackEntry(classID);
    if (entry == nullptr)
        return;
    // A duplicate is reported but still stored, so the last declaration wins. An entry with four
    // null callbacks counts as free.
    if (entry->registration || entry->initialization || entry->postInitialization || entry->cleanup)
        ErrorStringMsg("ClassID: %d is already registered. ClassID's have to be unique", classID);
    *entry = {registration, initialization, postInitialization, cleanup};
}

// A subsystem that gives a table class its own implementation takes over the
// class's callbacks; no duplicate report, since the replacement is intended.
void ReplaceClassCallbacks(int classID, ClassCallbackFunction registration, ClassCallbackFunction initialization,
                           ClassCallbackFunction postInitialization, ClassCallbackFunction cleanup)
{
    if (ClassCallbacks* entry = CallbackEntry(classID))
        *entry = {registration, initialization, postInitialization, cleanup};
}

ClassCallbackFunction GetClassRegistrationCallback(int classID)
{
    if (g_Callbacks == nullptr || classID < 0 || size_t(classID) >= g_Callbacks->size())
        return nullptr;
    return (*g_Callbacks)[classID].registration;
}

bool ClassCallbacksDeclared()
{
    return g_Callbacks != nullptr;
}

void RunClassRegistrations()
{
    if (g_Callbacks == nullptr)
        return;
    EnsureTables();
    // Must finish before the matrix is filled, since the rows are read from the records as they
    // stand afterwards.
    RunCallbacks<&ClassCallbacks::registration>();

    // The side is fixed, not counted: a class with an ID at or above it keeps its record but gets
    // no row or column.
    g_ClassCount = kEngineClassIDCount;
    g_Derivation->clear();
    g_RegisteredClasses->clear();
    BitSetResize(*g_Derivation, size_t(g_ClassCount) * size_t(g_ClassCount), false);
    BitSetResize(*g_RegisteredClasses, size_t(g_ClassCount), false);
    for (int i = 0; i < g_ClassCount; ++i)
    {
        const ClassRecord* record = FindClassRecord(i);
        if (record == nullptr)
            continue;
        BitSetAssignBit(*g_RegisteredClasses, size_t(i), true);
        // Sets one bit for the class and one for each ancestor: if 3 derives from 2 and 2 from 0,
        // row 3 gets columns 3, 2 and 0.
        for (const ClassRecord* r = record; r != nullptr; r = r->base)
            if (r->classID >= 0 && r->classID < g_ClassCount)
                BitSetAssignBit(*g_Derivation, size_t(r->classID) + size_t(i) * size_t(g_ClassCount), true);
    }
}

void RunClassInitializers()
{
    RunCallbacks<&ClassCallbacks::initialization>();
}

void RunClassPostInitializers()
{
    RunCallbacks<&ClassCallbacks::postInitialization>();
}

void RunClassCleanups()
{
    // Cleanups run in the same ascending order as the initializers, not in reverse, and the table
    // is freed only after the last one.
    RunCallbacks<&ClassCallbacks::cleanup>();
    RAROD_DELETE(g_Callbacks, kMemBaseObject);
    g_Callbacks = nullptr;
}

// Has the shape of a class factory but creates nothing. As a non-null pointer it counts as a
// factory in RegisterObjectClass, so a later registration would not replace it.
Object* ProduceNothing(MemLabelId, ObjectCreationMode)
{
    return nullptr;
}
