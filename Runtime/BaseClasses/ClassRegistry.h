#pragma once
// The class registry: every engine class by class ID, with its base, name,
// instance size, factory and abstract flag; lookups by ID and name; the
// class-derivation bit matrix; and the per-class callback table.
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;

// Creation mode handed to factories, constructors and CreateObjectOfClass.
enum ObjectCreationMode
{
    kCreateObjectDefault = 0,           // main thread: entered in the instance-ID map at once
    kCreateObjectFromNonMainThread = 1, // loading thread: entered later by the main thread
    kCreateObjectDefaultNoLock = 2      // the caller already holds the object-map mutex
};

typedef Object* (*ClassFactoryFunction)(MemLabelId label, ObjectCreationMode mode);
typedef void (*ClassCallbackFunction)();

struct ClassRecord
{
    ClassRecord* base;            // null for a root class
    ClassFactoryFunction factory; // null for Object and for classes without behaviour yet
    int classID;
    const char* name;
    int size;
    bool isAbstract;
};

void RegisterObjectClass(int classID, int baseClassID, const char* name, int size, ClassFactoryFunction factory,
                         bool isAbstract);
ClassRecord* FindClassRecord(int classID);
// "" for an unregistered ID.
const char* GetClassNameForID(int classID);
// -1 when no class has that name (exact, case-sensitive).
int GetClassIDForName(const char* name);
template <class S>
int GetClassIDForNameString(const S& name)
{
    return GetClassIDForName(name.c_str());
}
// 0 when the class has no base or is not registered.
int GetBaseClassID(int classID);
// Appends, in ascending class ID, every registered class deriving from classID (itself included).
void CollectDerivedClassIDs(int classID, dynamic_array<int>& out, bool concreteOnly);
// All registered class IDs, ascending.
void CollectAllClassIDs(dynamic_array<int>& out);

// The derivation test: one bit of the matrix built by RunClassRegistrations.
// False for IDs outside the table or before the matrix is built.
bool IsDerivedFromClassID(int classID, int baseClassID);
// The class count of the derivation tables (0 before RunClassRegistrations).
int GetDerivationClassCount();

void SetClassCallbacks(int classID, ClassCallbackFunction registration, ClassCallbackFunction initialization,
                       ClassCallbackFunction postInitialization, ClassCallbackFunction cleanup);
// As SetClassCallbacks, replacing callbacks set before without a report.
void ReplaceClassCallbacks(int classID, ClassCallbackFunction registration, ClassCallbackFunction initialization,
                           ClassCallbackFunction postInitialization, ClassCallbackFunction cleanup);
// The registration function entered for the class; null when none is.
ClassCallbackFunction GetClassRegistrationCallback(int classID);
// True once any class has been declared (the callback table exists).
bool ClassCallbacksDeclared();
void RunClassRegistrations();
void RunClassInitializers();
void RunClassPostInitializers();
void RunClassCleanups();

// Engine start-up and clean-up of the registry's tables (registered as a
// start-up/shutdown pair by a static initialiser).
void InitializeClassRegistry();
void CleanupClassRegistry();

// The factory for a concrete class; abstract classes use ProduceNothing.
template <class T>
Object* ProduceObject(MemLabelId label, ObjectCreationMode mode);
Object* ProduceNothing(MemLabelId label, ObjectCreationMode mode);
