#pragma once
// The high-level object operations (making game objects, checked adding of
// components, delayed destruction) that the scripting services use. The
// object-operations layer's are installed at start-up; without them the
// services that need them refuse with a "not yet" error. Free of runtime
// headers, so that both layers can include it.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Utilities/EngineString.h"

class MonoScript;

struct ScriptingObjectOps
{
    GameObject* (*createGameObjectWithTransform)(const char* name);
    Component* (*addComponentChecked)(GameObject& gameObject, int classID, MonoScript* script, EngineString* error);
    Component* (*addComponentByName)(GameObject& gameObject, const char* name, EngineString* error);
    void (*scheduleObjectDestroy)(Object* object, float delay);
};
void SetScriptingObjectOps(const ScriptingObjectOps* ops);
const ScriptingObjectOps* GetScriptingObjectOps();

// Installs the object-operations layer's functions, and the script-component
// hooks that layer asks of the scripting layer.
void InstallScriptingObjectOps();
