#pragma once
// What the object core asks of the scripting layer about script components
// (class ID 114) and their scripts. The scripting layer installs the table;
// without it there are no scripts, and every question about one is answered
// with "no script".
#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

class MonoScript;
class Object;
namespace Rarod
{
class Component;
}

// The managed runtime's class handle, opaque here (the same type the
// scripting layer names).
typedef struct _MonoClass MonoClass;
typedef MonoClass* ScriptingClassPtr;

struct ScriptComponentHooks
{
    // The script asset.
    int (*scriptKind)(MonoScript* script);
    bool (*isEditorScript)(MonoScript* script);
    const char* (*scriptName)(MonoScript* script);
    ScriptingClassPtr (*scriptClass)(MonoScript* script);
    MonoScript* (*findScriptByClass)(ScriptingClassPtr klass);
    MonoScript* (*findScriptByClassName)(const char* className);

    // Managed classes.
    void (*requiredComponentTypes)(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out); // may hold nulls
    const char* (*classNamespace)(ScriptingClassPtr klass);
    const char* (*className)(ScriptingClassPtr klass);
    bool (*classDerivesFrom)(ScriptingClassPtr klass, ScriptingClassPtr base);

    // Components: the managed class that stands for one (a script component's
    // script class), and the script components' own state.
    ScriptingClassPtr (*componentManagedClass)(Rarod::Component& component);
    void (*setScript)(Rarod::Component& behaviour, MonoScript* script);
    MonoScript* (*behaviourScript)(Rarod::Component& behaviour);
    bool (*isBeingDestroyed)(Rarod::Component& behaviour);
    const char* (*scriptFullClassName)(Rarod::Component& behaviour);
};

// Null uninstalls.
void SetScriptComponentHooks(const ScriptComponentHooks* hooks);
const ScriptComponentHooks* GetScriptComponentHooks();

// Small wrappers that answer "no script" without the table.
ScriptingClassPtr ScriptClassOfComponent(Rarod::Component& component);
MonoScript* ScriptOfBehaviour(Rarod::Component& behaviour);
