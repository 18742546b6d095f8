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

// False when the object is not the managed-runtime manager.
bool SetScriptAssemblies(Object& manager, const std::vector<std::string>& assemblyNames);
// A script asset for the class, registered with the manager.
MonoScript* MakeScriptAsset(Object& manager, const std::string& assembly, const std::string& className);
Object* ScriptAssetObject(MonoScript* script);
