#pragma once
// The managed side of authoring, apart from the object-model headers whose
// stand-in script types would clash with the runtime's own.
#include <string>
#include <vector>

class Object;
class MonoScript;
class GUIStyle;
struct AuthoringOptions;

// The managed runtime over the folder's "Managed" assemblies: the
// managed-runtime manager reloads its assemblies as soon as it exists.
bool StartAuthoringRuntime(const std::string& dataFolder);
void StopAuthoringRuntime();

// A global manager with its defaults; the managed-runtime manager gets the
// assembly names before it wakes and loads them.
Object* MakeAuthoredManager(int classID, const std::vector<std::string>& assemblyNames);
bool IsScriptingManager(const Object& manager);
// A script asset for the class, registered with the manager; null, with an
// error, when the loaded assemblies have no behaviour class of that name.
MonoScript* MakeScriptAsset(Object& manager, const std::string& dataFolder, const std::string& assembly,
                            const std::string& className, const std::string& nameSpace = std::string(),
                            bool scriptable = false);
// A scriptable object of the script (an asset: a behaviour on no game
// object) with its managed instance; null, with an error, without one.
Object* MakeScriptableAsset(MonoScript* script, const char* name);

// A behaviour's managed fields, set before it is written: an engine object
// (null clears), an array of engine objects, an array of GUI styles (each a
// new managed style holding a copy of the record). False, with an error,
// when the class has no such field.
bool SetScriptObjectField(Object& behaviour, const char* field, Object* value);
bool SetScriptObjectArrayField(Object& behaviour, const char* field, const std::vector<Object*>& values);
// The behaviour's own fields of one class, in declaration order, one value each.
bool SetScriptObjectFieldsOfClass(Object& behaviour, const char* nameSpace, const char* className,
                                  const std::vector<Object*>& values);
bool SetScriptStyleField(Object& behaviour, const char* field, const GUIStyle& style);
bool SetScriptStyleArrayField(Object& behaviour, const char* field, const std::vector<GUIStyle>& styles);
// A class-wide string array of a loaded script assembly ("Assembly-CSharp.dll");
// empty, with an error, when there is none.
std::vector<std::string> StaticStringArray(const char* assembly, const char* className, const char* field);
Object* ScriptAssetObject(MonoScript* script);
