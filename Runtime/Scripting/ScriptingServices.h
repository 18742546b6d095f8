#pragma once
// The object-model work that the internal calls of scripts delegate: making
// game objects, adding and finding components, tags, destroying, finding the
// objects of a type, script objects, messages to scripts and delayed calls.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/EngineString.h"

class MonoScript;
class MonoBehaviour;

#include "Runtime/Scripting/ScriptingObjectOps.h"

GameObject* GameObjectFromName(const char* name);
MonoObject* AddComponentByClassName(GameObject* gameObject, const char* className);
MonoObject* AddComponentByManagedType(GameObject* gameObject, MonoObject* systemType, bool skipScriptLookup);
MonoObject* GetComponentByTypeName(GameObject* gameObject, const char* name);
MonoObject* GetComponentOfManagedType(GameObject* gameObject, MonoObject* systemType);
MonoArray* GetComponentsOfManagedType(GameObject* gameObject, MonoObject* systemType, bool useSearchTypeAsArrayType,
                                      bool recursive, bool includeInactive);

// Raises the managed exception for a name that is not a tag (does not return then).
int TagNameToIndex(MonoString* name);

void DestroyObjectDelayed(int instanceID, float delay);
void DestroyObjectIfExists(Object* object);

enum FindObjectsMode
{
    kFindSceneObjects = 1,
    kFindAllLoadedObjects = 2
};
MonoArray* FindAllObjectsOfType(MonoObject* systemType, int mode);

void CreateScriptableObjectFromConstructor(MonoObject* managedObject);
MonoScript* FindScriptForScriptableObject(ScriptingClassPtr klass);

bool SendMessageToScripts(GameObject* gameObject, const char* name, MonoObject* argument);
bool BroadcastMessageToScripts(GameObject* gameObject, const char* name, MonoObject* argument);
bool SendMessageUpwardsToScripts(GameObject* gameObject, const char* name, MonoObject* argument);
void SendMessageInternal(GameObject& gameObject, const EngineString& name, MonoObject* argument, int options);
void BroadcastMessageInternal(GameObject& gameObject, const EngineString& name, MonoObject* argument, int options);
void SendMessageUpwardsInternal(GameObject& gameObject, const EngineString& name, MonoObject* argument, int options);

// Raises the managed exception for a bad repeat rate (does not return then).
void InvokeDelayed(MonoBehaviour* behaviour, MonoString* name, float delay, float repeatRate);
