#pragma once
// The scripting manager (the managed-runtime manager derives from it): the
// type and method lookups, the common-class table and the tables between
// engine class IDs and managed classes; and the managed twins of engine
// objects.
#include <set>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingMethodLookup.h"

class ScriptingManager : public GlobalGameManager
{
public:
    typedef std::set<PPtr<MonoScript>> ScriptSet;

    ScriptingManager(MemLabelId label, ObjectCreationMode mode, IScriptingTypeProvider* provider,
                     IScriptingMethodFactory* factory);
    ~ScriptingManager() override;

    virtual void RebuildClassTables();
    virtual ScriptingClassPtr FindClass(const char* nameSpace, const char* name) = 0;
    virtual void AfterAssembliesLoaded() {}

    ScriptingMethodLookup& GetMethodLookup() { return *m_MethodLookup; }
    ScriptingTypeLookup& GetTypeLookup() { return *m_TypeLookup; }
    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }
    const CommonScriptingClasses& GetCommonClasses() const { return m_CommonClasses; }

    // No bounds check: callers pass registered class IDs.
    ScriptingClassPtr ManagedClassForClassID(int classID) const { return m_ClassForClassID[classID]; }
    // -1 for a class that is not the exact counterpart of an engine class.
    int ClassIDForManagedClass(ScriptingClassPtr klass) const;
    int GetClassTableSize() const { return int(m_ClassForClassID.size()); }

protected:
    ScriptSet m_Scripts;
    CommonScriptingClasses m_CommonClasses;
    std::vector<ScriptingClassPtr> m_ClassForClassID;
    std::vector<std::pair<ScriptingClassPtr, int>> m_ClassIDForClass; // sorted by class pointer
    ScriptingMethodLookup* m_MethodLookup;
    ScriptingTypeLookup* m_TypeLookup;
    IScriptingMethodFactory* m_MethodFactory;

    void ClearClassTables();
};

ScriptingManager* CurrentScriptingManager();
ScriptingClassPtr ManagedClassOfClassID(int classID);

// Managed twins.
MonoObject* ManagedWrapperOf(Object* object);
MonoObject* ManagedWrapperOfOrNull(void* object);
MonoObject* BindManagedWrapper(MonoObject* managedObject, Object* object);
int ManagedObjectInstanceID(MonoObject* managedObject);
Object* ManagedObjectCachedPointerChecked(MonoObject* managedObject);
void SetManagedObjectCachedPointer(MonoObject* managedObject, void* pointer);
void SetManagedObjectInstanceID(MonoObject* managedObject, int instanceID);
MonoObject* ManagedWrapperOfResolved(int instanceID);
MonoObject* ManagedWrapperForInstanceID(int instanceID, bool onLoadingThread);
MonoObject* ManagedWrapperForInstanceIDFromTransfer(int instanceID, ScriptingClassPtr, void*, void*, void*,
                                                    bool onLoadingThread);
// For native records that keep a GC handle in their first word.
MonoObject* EnsureHandleManagedObject(uint32_t* handleSlot, ScriptingClassPtr klass);
// The cached pointer, else the object of the instance ID (loaded if it can be).
Object* ManagedObjectToNative(MonoObject* managedObject);
bool CompareManagedObjects(MonoObject* a, MonoObject* b);

// The field offsets of RarodEngine.Object's instance ID and cached pointer,
// read from the runtime when the engine assembly loads.
void SetManagedObjectFieldOffsets(ScriptingClassPtr objectClass);
bool HaveManagedObjectFieldOffsets();
// Installs the GC-handle bindings that engine objects use for their twins.
void InstallManagedObjectBindings();

int EngineClassIDOfScriptingClass(ScriptingClassPtr klass);
ScriptingClassPtr FindCommonEngineClass(const char* name);
ScriptingMethodRecord* FindCommonMethod(const char* nameSpace, const char* className, const char* methodName);

// Registers the native side of the engine's internal calls.
void RegisterAllInternalCalls();

// Runtime adapter.
const char* ManagedMethodName(const ScriptingMethodRecord* record);
int ManagedMethodParameterCount(const ScriptingMethodRecord* record);
// The class of the first parameter; null for a method without parameters.
ScriptingClassPtr ManagedMethodFirstParameterClass(const ScriptingMethodRecord* record);
ScriptingClassPtr ManagedMethodReturnClass(const ScriptingMethodRecord* record);
bool ManagedMethodHasAttribute(const ScriptingMethodRecord* record, ScriptingClassPtr attributeClass);
ScriptingClassPtr ManagedClassParent(ScriptingClassPtr klass);
const char* ManagedClassName(ScriptingClassPtr klass);
const char* ManagedClassNamespace(ScriptingClassPtr klass);
bool ManagedClassDerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr base);
bool ManagedClassIsEnum(ScriptingClassPtr klass);
ScriptingClassPtr ClassOfManagedObject(MonoObject* object);
MonoObject* NewManagedObject(ScriptingClassPtr klass);
MonoObject* NewManagedObjectOrNull(ScriptingClassPtr klass);
uint32_t NewPinnedGCHandle(MonoObject* object);
void FreeGCHandle(uint32_t handle);
MonoObject* GCHandleTarget(uint32_t handle);
void CollectManagedClassMethods(ScriptingClassPtr klass, ScriptingMethodLookup& lookup,
                                std::vector<ScriptingMethodRecord*>& out);
ScriptingMethodRecord* ResolveVirtualMethodRecord(MonoObject* object, ScriptingMethodRecord* record,
                                                  ScriptingMethodLookup& lookup);
int ManagedStringLength(MonoString* string);
MonoString* CreateManagedStringFromEngineString(const EngineString& text);
EngineString EngineStringFromManagedString(MonoString* string);
void RunDefaultConstructor(MonoObject* object, MonoException** exception);
