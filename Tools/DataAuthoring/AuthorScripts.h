#pragma once
// The managed side of authoring, apart from the object-model headers whose
// stand-in script types would clash with the runtime's own.
#include <string>
#include <vector>

class Object;
class MonoScript;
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
                            const std::string& className);
Object* ScriptAssetObject(MonoScript* script);

// Fields of a stored behaviour's script instance, written with it. Each
// reports and returns false when the class has no such field.
bool SetScriptObjectField(Object& behaviour, const char* field, Object* value);
bool SetScriptObjectArrayField(Object& behaviour, const char* field, const std::vector<Object*>& values);
bool SetScriptFloatField(Object& behaviour, const char* field, float value);
