#pragma once
// The shared table of one script class's message methods: its kind, its
// methods by name, and one slot per method the engine calls (20 fixed slots,
// then one per engine message). Built once, never changed, reference-counted.
#include <atomic>
#include <memory>
#include "Runtime/Scripting/ScriptingTypes.h"

class MonoScript;
class ScriptingManager;

enum MonoScriptSlot
{
    kSlotUpdate = 0,
    kSlotLateUpdate = 1,
    kSlotFixedUpdate = 2,
    kSlotAwake = 3,
    kSlotStart = 4,
    kSlotMain = 5,
    kSlotRenderObject = 6,
    kSlotOnEnable = 7,
    kSlotOnDisable = 8,
    kSlotOnDisableInternal = 9,
    kSlotCoroutineStart = 10,
    kSlotCoroutineMain = 11,
    kSlotRenderImageFilter = 12,
    kSlotDrawGizmos = 13,
    kSlotOnGUI = 14,
    kSlotValidate = 15,
    kSlotSerializeNetView = 16,
    kSlotNetworkInstantiate = 17,
    kSlotOnDestroy = 18,
    kSlotAudioFilterRead = 19,
    kSlotFirstMessage = 20
};

enum MonoScriptKind
{
    kScriptKindBehaviour = 0,
    kScriptKindScriptableObject = 1,
    kScriptKindUnclassified = -1,
    kScriptKindNotDerived = -2,
    kScriptKindNoClass = -3,
    kScriptKindAbstract = -4,
    kScriptKindGeneric = -6,
    kScriptKindMissingScript = -7
};

class ScriptingMethodTable;

struct MonoScriptCache
{
    std::atomic<int> refCount;
    ScriptingClassPtr klass;
    ScriptingMethodRecord** methods;
    int methodCount;
    std::shared_ptr<const ScriptingMethodTable> methodsByName; // the method lookup's, shared by class
    int scriptType;
    const char* className;

    ScriptingMethodRecord* Method(int slot) const
    {
        return slot >= 0 && slot < methodCount ? methods[slot] : nullptr;
    }
    ScriptingMethodRecord* MethodByName(const char* name) const;

    static MonoScriptCache* Build(ScriptingClassPtr klass, MonoScript* script);
    static void Retain(MonoScriptCache* cache);
    static void Release(MonoScriptCache* cache);
    static bool CheckSignature(ScriptingMethodRecord* record, ScriptingClassPtr const* expectedClasses, int count,
                               MonoScript* script, ScriptingManager* manager);
};

// The number of caches alive, for leak checks.
int LiveMonoScriptCacheCount();
