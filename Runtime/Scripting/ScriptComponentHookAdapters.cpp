// The answers the object-operations layer gets about scripts and script
// components (see ScriptingObjectOpsInstall.cpp).
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace ScriptHookAdapters
{
namespace
{
// Gives null for a component of another kind; the functions below that take a Component turn this
// into a neutral answer or do nothing.
MonoBehaviour* AsBehaviour(Component& component)
{
    return dynamic_cast<MonoBehaviour*>(&component);
}
} // namespace

// A null script answers -1 instead of being dereferenced.
int ScriptKind(MonoScript* script)
{
    return script ? script->ScriptKind() : -1;
}

bool IsEditorScript(MonoScript* script)
{
    return script && script->IsEditorScript();
}

// Empty text rather than null, so the answer can be used as a C string without a check.
const char* ScriptName(MonoScript* script)
{
    return script ? script->GetName() : "";
}

ScriptingClassPtr ScriptClass(MonoScript* script)
{
    return script ? script->ScriptClass() : nullptr;
}

MonoScript* FindScriptByClass(ScriptingClassPtr klass)
{
    // The manager may not exist yet or any more, so its absence counts as "not found", just like a
    // null class.
    MonoManager* manager = CurrentMonoManagerIfAny();
    return manager && klass ? manager->FindScriptByClass(klass) : nullptr;
}

MonoScript* FindScriptByClassName(const char* className)
{
    MonoManager* manager = CurrentMonoManagerIfAny();
    return manager && className ? manager->FindScriptByClassName(className) : nullptr;
}

// The managed attribute helper's answer: an array of System.Type, or null.
void RequiredComponentTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    ScriptingManager* manager = CurrentScriptingManager();
    ScriptingMethodRecord* helper = manager ? manager->GetCommonClasses().Method(kCommonGetRequiredComponents) : nullptr;
    // Returning here, or after an exception below, leaves out as the caller passed it; results are
    // appended and nothing is cleared first.
    if (helper == nullptr || klass == nullptr)
        return;
    // The class is handed over as its System.Type object. A reference goes into the argument array
    // directly, not by address, and the null target in the call below means the helper has to be
    // static.
    void* arguments[1] = {mono_type_get_object(mono_domain_get(), mono_class_get_type(klass))};
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(helper->method, nullptr, arguments, &thrown);
    if (thrown != nullptr)
    {
        LogManagedException(reinterpret_cast<MonoException*>(thrown), 0, "");
        return;
    }
    if (result == nullptr)
        return;
    MonoArray* types = reinterpret_cast<MonoArray*>(result);
    for (uintptr_t i = 0; i < mono_array_length(types); ++i)
    {
        MonoObject* type = mono_array_get(types, MonoObject*, i);
        // A null element, or a type the lookup does not know, still takes a place in the list, so
        // positions match the managed array and readers must expect null entries.
        out.push_back(type ? manager->GetTypeLookup().ClassFromSystemType(type) : nullptr);
    }
}

const char* ClassNamespace(ScriptingClassPtr klass)
{
    return klass ? ManagedClassNamespace(klass) : "";
}

const char* ClassName(ScriptingClassPtr klass)
{
    return klass ? ManagedClassName(klass) : "";
}

// A null on either side answers false before the runtime is asked.
bool ClassDerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return klass && base &&
           ManagedClassDerivesFrom(klass, base);
}

ScriptingClassPtr ComponentManagedClass(Component& component)
{
    if (MonoBehaviour* behaviour = AsBehaviour(component))
        return behaviour->ScriptClass();
    return nullptr;
}

// A component that is not a MonoBehaviour is skipped silently, so the caller gets no sign that
// nothing was set.
void SetScript(Component& behaviour, MonoScript* script)
{
    if (MonoBehaviour* b = AsBehaviour(behaviour))
        b->SetScript(PPtr<MonoScript>(script));
}

// The behaviour stores a PPtr, so the script is resolved on each question and null is a possible
// answer even for a real behaviour.
MonoScript* BehaviourScript(Component& behaviour)
{
    MonoBehaviour* b = AsBehaviour(behaviour);
    return b ? b->GetScript().Resolve() : nullptr;
}

bool IsBeingDestroyed(Component& behaviour)
{
    MonoBehaviour* b = AsBehaviour(behaviour);
    return b && b->IsBeingDestroyed();
}

const char* ScriptFullClassName(Component& behaviour)
{
    // The text must outlive the call: kept per thread until the next question.
    static thread_local EngineString name;
    MonoBehaviour* b = AsBehaviour(behaviour);
    // This overwrites the text behind the pointer returned last time on this thread. To compare
    // the names of two components, copy the first before asking for the second.
    name = b ? b->ScriptFullClassName() : EngineString();
    return name.c_str();
}
} // namespace ScriptHookAdapters
