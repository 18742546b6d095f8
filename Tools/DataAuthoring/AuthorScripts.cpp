#include "Tools/DataAuthoring/AuthorScripts.h"

#include <algorithm>
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorData.h"

std::vector<std::string> AuthoredAssemblyNames(const AuthoringOptions& options)
{
    std::vector<std::string> names = {"RarodEngine.dll", "Assembly-RarodScript-firstpass.dll", "Assembly-CSharp.dll"};
    for (const AuthoringOptions::Script& script : options.scripts)
        if (std::find(names.begin(), names.end(), script.assembly) == names.end())
            names.push_back(script.assembly);
    return names;
}

bool StartAuthoringRuntime(const std::string& dataFolder)
{
    FolderList folders;
    folders.push_back(EngineString((dataFolder + "/Managed").c_str()));
    return StartManagedRuntime(folders, folders[0]);
}

void StopAuthoringRuntime()
{
    ShutdownManagedRuntime();
}

Object* MakeAuthoredManager(int classID, const std::vector<std::string>& assemblyNames)
{
    if (classID != CLASS_MonoManager)
        return MakeDefaultManager(classID);
    // The names go in before the manager wakes and loads them, as when read
    // from mainData: script classes are looked up in these assemblies.
    MonoManager* mono =
        static_cast<MonoManager*>(CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault));
    if (mono == nullptr)
        return nullptr;
    mono->SetDefaults();
    MonoManager::AssemblyNames names;
    for (const std::string& name : assemblyNames)
        names.push_back(EngineString(name.c_str()));
    mono->SetAssemblyNames(names);
    mono->AwakeAfterLoad(kDefaultAwakeFromLoad);
    mono->SetName(GetClassNameForID(classID));
    return mono;
}

bool IsScriptingManager(const Object& manager)
{
    return manager.GetClassIDOfInstance() == CLASS_MonoManager;
}

MonoScript* MakeScriptAsset(Object& manager, const std::string& dataFolder, const std::string& assembly,
                            const std::string& className)
{
    MonoScript* script =
        static_cast<MonoScript*>(CreateObjectOfClass(CLASS_MonoScript, 0, kMemBaseObject, kCreateObjectDefault));
    script->SetName(className.c_str());
    script->SetNames(EngineString(className.c_str()), EngineString(), EngineString(assembly.c_str()));
    if (MonoManager* mono = dynamic_cast<MonoManager*>(&manager))
        mono->RegisterScript(script);
    // A behaviour attached to a script without its class would be written
    // without its fields.
    script->ResolveClass();
    const char* problem = nullptr;
    if (script->ScriptKind() == kScriptKindNoClass)
        problem = "The script assembly '%s' has no class '%s'";
    else if (script->ScriptKind() != kScriptKindBehaviour)
        problem = "The script assembly '%s' has the class '%s', but it is not a script behaviour";
    if (problem != nullptr)
    {
        ErrorStringMsg(problem, (dataFolder + "/Managed/" + assembly).c_str(), className.c_str());
        DestroyObjectNow(script);
        return nullptr;
    }
    return script;
}

Object* ScriptAssetObject(MonoScript* script)
{
    return script;
}

namespace
{
struct ScriptField
{
    MonoObject* instance = nullptr;
    MonoClassField* field = nullptr;
};

ScriptField FindScriptField(Object& behaviour, const char* name)
{
    ScriptField found;
    MonoBehaviour* script = dynamic_cast<MonoBehaviour*>(&behaviour);
    found.instance = script != nullptr ? script->GetInstance() : nullptr;
    for (MonoClass* k = found.instance ? mono_object_get_class(found.instance) : nullptr; k != nullptr && found.field == nullptr;
         k = mono_class_get_parent(k))
        found.field = mono_class_get_field_from_name(k, name);
    if (found.field == nullptr)
        ErrorStringMsg("The stored behaviour has no script field '%s'", name);
    return found;
}
} // namespace

bool SetScriptObjectField(Object& behaviour, const char* field, Object* value)
{
    ScriptField f = FindScriptField(behaviour, field);
    if (f.field == nullptr)
        return false;
    mono_field_set_value(f.instance, f.field, value != nullptr ? ManagedWrapperOf(value) : nullptr);
    return true;
}

bool SetScriptObjectArrayField(Object& behaviour, const char* field, const std::vector<Object*>& values)
{
    ScriptField f = FindScriptField(behaviour, field);
    if (f.field == nullptr)
        return false;
    MonoClass* element = mono_class_get_element_class(mono_class_from_mono_type(mono_field_get_type(f.field)));
    MonoArray* array = mono_array_new(mono_domain_get(), element, values.size());
    for (size_t i = 0; i < values.size(); ++i)
        mono_array_setref(array, i, values[i] != nullptr ? ManagedWrapperOf(values[i]) : nullptr);
    mono_field_set_value(f.instance, f.field, array);
    return true;
}

bool SetScriptFloatField(Object& behaviour, const char* field, float value)
{
    ScriptField f = FindScriptField(behaviour, field);
    if (f.field == nullptr)
        return false;
    mono_field_set_value(f.instance, f.field, &value);
    return true;
}
