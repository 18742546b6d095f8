#include "Tools/DataAuthoring/AuthorScripts.h"

#include <algorithm>
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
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

bool SetScriptAssemblies(Object& manager, const std::vector<std::string>& assemblyNames)
{
    MonoManager* mono = dynamic_cast<MonoManager*>(&manager);
    if (mono == nullptr)
        return false;
    MonoManager::AssemblyNames names;
    for (const std::string& name : assemblyNames)
        names.push_back(EngineString(name.c_str()));
    mono->SetAssemblyNames(names);
    return true;
}

MonoScript* MakeScriptAsset(Object& manager, const std::string& assembly, const std::string& className)
{
    MonoScript* script =
        static_cast<MonoScript*>(CreateObjectOfClass(CLASS_MonoScript, 0, kMemBaseObject, kCreateObjectDefault));
    script->SetName(className.c_str());
    script->SetNames(EngineString(className.c_str()), EngineString(), EngineString(assembly.c_str()));
    if (MonoManager* mono = dynamic_cast<MonoManager*>(&manager))
        mono->RegisterScript(script);
    return script;
}

Object* ScriptAssetObject(MonoScript* script)
{
    return script;
}
