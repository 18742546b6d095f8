// Binds the scripting services to the object-operations layer, and that
// layer's script-component questions to the script classes. Kept apart from
// the runtime's headers: the layer names managed classes opaquely.
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Scripting/ScriptingObjectOps.h"

// The scripting side of the hooks (ScriptComponentHookAdapters.cpp).
namespace ScriptHookAdapters
{
// The definitions must keep exactly these parameter lists, because a function with a different
// list is another function to the linker.
int ScriptKind(MonoScript* script);
bool IsEditorScript(MonoScript* script);
const char* ScriptName(MonoScript* script);
ScriptingClassPtr ScriptClass(MonoScript* script);
MonoScript* FindScriptByClass(ScriptingClassPtr klass);
MonoScript* FindScriptByClassName(const char* className);
void RequiredComponentTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out);
const char* ClassNamespace(ScriptingClassPtr klass);
const char* ClassName(ScriptingClassPtr klass);
bool ClassDerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr base);
ScriptingClassPtr ComponentManagedClass(Rarod::Component& component);
void SetScript(Rarod::Component& behaviour, MonoScript* script);
MonoScript* BehaviourScript(Rarod::Component& behaviour);
bool IsBeingDestroyed(Rarod::Component& behaviour);
const char* ScriptFullClassName(Rarod::Component& behaviour);
} // namespace ScriptHookAdapters

namespace
{
// Fits the creation call to the one-argument function pointer that the table's first member asks
// for.
GameObject* CreateWithTransform(const char* name)
{
    return CreateGameObjectWithComponents(name, "Transform", nullptr);
}

// The initializers are positional and have to follow the member order of ScriptingObjectOps.
const ScriptingObjectOps kObjectOps = {&CreateWithTransform, &AddComponentChecked, &AddComponentByName,
                                       &ScheduleObjectDestroy};

// Positional as well. Several entries share a signature, such as ClassNamespace and ClassName, or
// ScriptClassPtr-taking lookups in general, so the compiler would not notice if two of those were
// swapped.
const ScriptComponentHooks kHooks = {
    &ScriptHookAdapters::ScriptKind,          &ScriptHookAdapters::IsEditorScript,
    &ScriptHookAdapters::ScriptName,          &ScriptHookAdapters::ScriptClass,
    &ScriptHookAdapters::FindScriptByClass,   &ScriptHookAdapters::FindScriptByClassName,
    &ScriptHookAdapters::RequiredComponentTypes, &ScriptHookAdapters::ClassNamespace,
    &ScriptHookAdapters::ClassName,           &ScriptHookAdapters::ClassDerivesFrom,
    &ScriptHookAdapters::ComponentManagedClass, &ScriptHookAdapters::SetScript,
    &ScriptHookAdapters::BehaviourScript,     &ScriptHookAdapters::IsBeingDestroyed,
    &ScriptHookAdapters::ScriptFullClassName};
} // namespace

void InstallScriptingObjectOps()
{
    // The setter keeps the pointer and copies nothing, which works because the table is a constant
    // that lives as long as the program. Until this has run, the services that need the table
    // report an error and do nothing.
    SetScriptingObjectOps(&kObjectOps);
    SetScriptComponentHooks(&kHooks);
}
