/*
 * Works out which managed methods of a script class the engine may call. Build first sorts the
 * class into a kind and returns early for one that is null, abstract, generic or derived from
 * neither script base class. For the others it finds the engine's methods by name, tests their
 * parameters and keeps the accepted ones in an array of slots. A method with the wrong parameters
 * is logged against the script and its slot stays null. Caches are shared by reference count, and
 * the last Release frees them.
 */
#include "Runtime/Mono/MonoScriptCache.h"
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingMethodLookup.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Indexed by MonoScriptSlot, so the order must match that enum. "Start" and "Main" stand here
// twice: at 4 and 5 for the plain form, at 10 and 11 for the coroutine form.
const char* const kSlotNames[kSlotFirstMessage] = {
    "Update",  "LateUpdate",    "FixedUpdate", "Awake",      "Start",       "Main",
    "OnRenderObject", "OnEnable", "OnDisable", "OnDisableINTERNAL", "Start", "Main",
    "OnRenderImage", "OnDrawGizmos", "OnGUI", "OnValidate", "OnSerializeNetworkView", "OnNetworkInstantiate",
    "OnDestroy", "OnAudioFilterRead"};

const char* const kReportFile = "Runtime/Mono/MonoScriptCache";
const unsigned int kScriptSignatureErrorMode = kLogModeLog | kLogModeCompileError;
// Raised by each Build and lowered by each final Release, so it returns to 0 once all references
// are given back.
std::atomic<int> g_LiveCaches{0};

int ManagerInstanceID(ScriptingManager* manager)
{
    return manager ? manager->GetInstanceID() : 0;
}

// The script's instance ID goes along so that the log entry can be tied to the asset; a missing
// script or manager is logged as ID 0.
void ReportSignature(const EngineString& text, int line, MonoScript* script, ScriptingManager* manager)
{
    EmitLogMessage(text.c_str(), 0, kReportFile, line, kScriptSignatureErrorMode,
                   script ? script->GetInstanceID() : 0, ManagerInstanceID(manager));
}

ScriptingClassPtr ParameterClass(ScriptingMethodRecord* record, int index)
{
    // Mono hands out parameters through a forward iterator, so index 1 takes two steps. A method
    // with too few parameters ends in null.
    MonoMethodSignature* signature = mono_method_signature(record->method);
    void* iter = nullptr;
    MonoType* type = nullptr;
    for (int i = 0; i <= index; ++i)
        type = mono_signature_get_params(signature, &iter);
    return type ? mono_class_from_mono_type(type) : nullptr;
}

bool ReturnsEnumerator(ScriptingMethodRecord* record)
{
    // Matches by exact name and namespace. A method declared to return the generic IEnumerator, or
    // a class that implements the interface, does not count as a coroutine.
    ScriptingClassPtr klass = ManagedMethodReturnClass(record);
    return klass != nullptr && std::strcmp(mono_class_get_name(klass), "IEnumerator") == 0 &&
           std::strcmp(mono_class_get_namespace(klass), "System.Collections") == 0;
}

bool IsSystemObject(ScriptingClassPtr klass)
{
    return klass == mono_get_object_class();
}

// Whether the message's one parameter of class P fits the message.
bool MessageParameterFits(const EngineMessage& message, ScriptingClassPtr p, const CommonScriptingClasses& common,
                          EngineString& typeName)
{
    // The order of the tests matters: an explicitly named class is accepted first, -1 is then
    // refused, System.Object fits whatever is left, and after that come collisions, engine classes
    // and plain values. typeName is filled on the way for the caller's error text.
    const int k = message.parameterClassID;
    if (message.scriptParameterClassName != nullptr)
    {
        typeName = message.scriptParameterClassName;
        MonoClass* named = p ? mono_class_from_name(mono_class_get_image(common.Class(kCommonMonoBehaviour)),
                                                    "RarodEngine", message.scriptParameterClassName)
                             : nullptr;
        if (p != nullptr && named == p)
            return true;
    }
    if (k == -1)
        return false;
    if (p != nullptr && IsSystemObject(p))
        return true;
    if (k == kMessageParameterCollision2D || k == kMessageParameterCollision)
    {
        const int slot = k == kMessageParameterCollision2D ? kCommonCollision2D : kCommonCollision;
        typeName = k == kMessageParameterCollision2D ? "Collision2D" : "Collision";
        return p != nullptr && p == common.Class(slot);
    }
    if (k < 100000)
    {
        if (typeName.empty() && GetClassNameForID(k) != nullptr)
            typeName = GetClassNameForID(k);
        // The test starts from the parameter's engine class and asks whether it derives from the
        // message's class k. A managed class without an engine class ID (-1) cannot fit.
        const int engineID = p ? EngineClassIDOfScriptingClass(p) : -1;
        return engineID != -1 && IsDerivedFromClassID(engineID, k);
    }
    if (k == kMessageParameterManagedObject)
        return true;
    if (p == nullptr)
        return false;
    // Plain values must match exactly, with no widening: a float parameter is refused for an int
    // message.
    const int typeCode = mono_type_get_type(mono_class_get_type(p));
    return (typeCode == MONO_TYPE_BOOLEAN && k == kMessageParameterBool) ||
           (typeCode == MONO_TYPE_R4 && k == kMessageParameterFloat) ||
           (typeCode == MONO_TYPE_I4 && k == kMessageParameterInt);
}
} // namespace

int LiveMonoScriptCacheCount()
{
    return g_LiveCaches.load();
}

ScriptingMethodRecord* MonoScriptCache::MethodByName(const char* name) const
{
    return methodsByName != nullptr ? methodsByName->Find(name) : nullptr;
}

bool MonoScriptCache::CheckSignature(ScriptingMethodRecord* record, ScriptingClassPtr const* expectedClasses,
                                     int count, MonoScript* script, ScriptingManager* manager)
{
    // A parameter fits if it is System.Object, or if the expected class equals it, derives from it
    // or implements it. When an expected class is null, System.Object is the one type that still
    // fits. The first misfit ends the check, but the report lists all expected types.
    const char* name = ManagedMethodName(record);
    if (ManagedMethodParameterCount(record) != count)
    {
        EngineString head = FormatToString("Script error: %s.\n", name).c_str();
        ReportSignature(FormatToString("%sThe function must have exactly %i parameters.\n%s", head.c_str(), count,
                                       "The function will be ignored.")
                            .c_str(),
                        124, script, manager);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        ScriptingClassPtr parameter = ParameterClass(record, i);
        ScriptingClassPtr expected = expectedClasses[i];
        const bool accepted = parameter != nullptr &&
                              (IsSystemObject(parameter) ||
                               (expected != nullptr && mono_class_is_subclass_of(expected, parameter, true)));
        if (accepted)
            continue;
        EngineString text = "Script error: ";
        text += name;
        text += ".\nThe function parameters have to be of type: ";
        for (int j = 0; j < count; ++j)
        {
            if (j > 0)
                text += " and ";
            text += expectedClasses[j] ? mono_class_get_name(expectedClasses[j]) : "";
        }
        text += ".\nThe function will be ignored.";
        ReportSignature(text, 153, script, manager);
        return false;
    }
    return true;
}

MonoScriptCache* MonoScriptCache::Build(ScriptingClassPtr klass, MonoScript* script)
{
    MonoScriptCache* cache = RAROD_NEW(MonoScriptCache, kMemScriptManager);
    // This first reference belongs to the caller. On the early returns below, methods stays null
    // and methodCount 0, so Method() answers null for any slot.
    cache->refCount.store(1);
    cache->klass = klass;
    cache->methods = nullptr;
    cache->methodCount = 0;
    cache->scriptType = kScriptKindUnclassified;
    cache->className = nullptr;
    g_LiveCaches.fetch_add(1);

    if (klass == nullptr)
    {
        cache->scriptType = kScriptKindNoClass;
        return cache;
    }
    cache->className = mono_class_get_name(klass);
    // 0x80 is the abstract flag of the type metadata. Interfaces and C# static classes carry it
    // too and end here as well.
    if (mono_class_get_flags(klass) & 0x80)
    {
        cache->scriptType = kScriptKindAbstract;
        return cache;
    }
    // A generic definition carries its arity in its name; an instance is a
    // generic-instance type.
    if (std::strchr(cache->className, '`') != nullptr ||
        mono_type_get_type(mono_class_get_type(klass)) == MONO_TYPE_GENERICINST)
    {
        cache->scriptType = kScriptKindGeneric;
        return cache;
    }

    ScriptingManager* manager = CurrentScriptingManager();
    // Without a manager the two base classes are unknown, so the class gets the same kind as one
    // that derives from neither.
    if (manager == nullptr)
    {
        cache->scriptType = kScriptKindNotDerived;
        return cache;
    }
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    ScriptingClassPtr behaviourClass = common.Class(kCommonMonoBehaviour);
    ScriptingClassPtr scriptableClass = common.Class(kCommonScriptableObject);
    if (behaviourClass && mono_class_is_subclass_of(klass, behaviourClass, false))
        cache->scriptType = kScriptKindBehaviour;
    else if (scriptableClass && mono_class_is_subclass_of(klass, scriptableClass, false))
        cache->scriptType = kScriptKindScriptableObject;
    else
    {
        cache->scriptType = kScriptKindNotDerived;
        return cache;
    }

    // Has to be set before the loops below, since MethodByName finds nothing without it.
    cache->methodsByName = manager->GetMethodLookup().InstanceMethodTable(klass);

    const bool haveRegistry = MessageRegistryExists();
    const int messageCount = haveRegistry ? GetMessageRegistry().GetMessageCount() : 0;
    // With 60 registered messages the array has 80 entries, and message 5 sits in slot 25. Without
    // a registry just the 20 fixed slots exist.
    cache->methodCount = kSlotFirstMessage + messageCount;
    cache->methods = static_cast<ScriptingMethodRecord**>(
        RAROD_MALLOC(kMemScriptManager, sizeof(ScriptingMethodRecord*) * size_t(cache->methodCount)));
    // The allocation is not cleared, and slots that the loops skip must read as null.
    for (int i = 0; i < cache->methodCount; ++i)
        cache->methods[i] = nullptr;

    for (int slot = 0; slot < kSlotFirstMessage; ++slot)
    {
        const char* name = kSlotNames[slot];
        ScriptingMethodRecord* record = cache->MethodByName(name);
        if (record == nullptr)
            continue;
        const int n = ManagedMethodParameterCount(record);
        // These four methods are called with arguments and go through CheckSignature; a method in
        // one of the other fixed slots must take none.
        if (slot == kSlotRenderImageFilter || slot == kSlotAudioFilterRead || slot == kSlotNetworkInstantiate ||
            slot == kSlotSerializeNetView)
        {
            ScriptingClassPtr expected[2] = {nullptr, nullptr};
            int count = 2;
            if (slot == kSlotRenderImageFilter)
                expected[0] = expected[1] = common.Class(kCommonRenderTexture);
            else if (slot == kSlotAudioFilterRead)
            {
                expected[0] = common.Class(kCommonSingleArray);
                expected[1] = common.Class(kCommonInt32);
            }
            else if (slot == kSlotNetworkInstantiate)
            {
                expected[0] = common.Class(kCommonNetworkMessageInfo);
                count = 1;
            }
            else
            {
                expected[0] = common.Class(kCommonBitStream);
                expected[1] = common.Class(kCommonNetworkMessageInfo);
                // The message info is optional: one parameter is checked as a BitStream alone,
                // while 0 or 3 parameters are measured against the full pair and reported as
                // needing 2.
                count = n == 1 ? 1 : 2;
            }
            if (CheckSignature(record, expected, count, script, manager))
                cache->methods[slot] = record;
            continue;
        }
        if (n > 0)
        {
            ReportSignature(EngineString("Script error: ") + name + "() can not take parameters.", 352, script,
                            manager);
            continue;
        }
        // A Start that returns IEnumerator fills slot 10 and leaves slot 4 null without a report.
        // A plain Start passes this test for both slots and fills both, so a filled slot 4 marks
        // the plain form. Main works the same way with slots 5 and 11.
        if (ReturnsEnumerator(record))
        {
            if (slot == kSlotCoroutineStart || slot == kSlotCoroutineMain)
                cache->methods[slot] = record;
            else if (slot != kSlotStart && slot != kSlotMain)
                ReportSignature(EngineString("Script error: ") + name + "() can not be a coroutine.", 361, script,
                                manager);
            continue;
        }
        cache->methods[slot] = record;
    }

    for (int i = 0; i < messageCount; ++i)
    {
        const EngineMessage& message = GetMessageRegistry().GetMessageEntry(i);
        // The slot of a message that is not meant for scripts stays null, even if the class has a
        // method of that name.
        if ((message.options & EngineMessage::kSendToScripts) == 0)
            continue;
        ScriptingMethodRecord* record = cache->MethodByName(message.name);
        if (record == nullptr)
            continue;
        const int n = ManagedMethodParameterCount(record);
        const EngineString head = EngineString("Script error: ") + message.name + "\n";
        const char* tail = "The message will be ignored.";
        if (n >= 2)
        {
            ReportSignature(head + "The message must have 0 or 1 parameters.\n" + tail, 195, script, manager);
            continue;
        }
        // A method may leave out the message's argument, so no parameters is accepted whatever the
        // message carries.
        if (n == 0)
        {
            cache->methods[kSlotFirstMessage + i] = record;
            continue;
        }
        if (message.parameterClassID == kMessageParameterNone)
        {
            ReportSignature(head + "The message may not have any parameters.\n" + tail, 208, script, manager);
            continue;
        }
        EngineString typeName;
        if (MessageParameterFits(message, ParameterClass(record, 0), common, typeName))
            cache->methods[kSlotFirstMessage + i] = record;
        else
            ReportSignature(head + "This message parameter has to be of type: " + typeName + "\n" + tail, 281, script,
                            manager);
    }
    return cache;
}

void MonoScriptCache::Retain(MonoScriptCache* cache)
{
    // The caller must already hold a reference; a count that has reached zero cannot be brought
    // back.
    if (cache != nullptr)
        cache->refCount.fetch_add(1, std::memory_order_acq_rel);
}

void MonoScriptCache::Release(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference. The acquire-release order makes the other holders' earlier work visible before
    // the memory goes.
    if (cache->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    cache->methodsByName.reset();
    // Only the array of pointers is freed; the method records it points to are not released here.
    if (cache->methods != nullptr)
        RAROD_FREE(kMemScriptManager, cache->methods);
    g_LiveCaches.fetch_sub(1);
    RAROD_DELETE(cache, kMemScriptManager);
}
