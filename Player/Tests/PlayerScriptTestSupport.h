#pragma once
// The player started for real on the build's data folder, with the host
// tests' scripts loaded beside the engine's assembly. Each test runs in a
// process of its own (the managed runtime starts once per process) and
// reports through the error stream.
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Platform/Folders.h"
#include "Player/PlayerHost.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace scripttest
{
inline std::string DataFolder()
{
    return RAROD_TEST_DATA_DIR;
}

inline std::string BundleFolder()
{
    const std::string data = DataFolder();
    return data.substr(0, data.find_last_of('/'));
}

inline std::string Scratch(const char* name)
{
    const std::string folder = MakeTestFolder() + "/" + name;
    MakeDirectoryTree(folder.c_str());
    return folder;
}

inline void Report(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

inline std::string TakeLog()
{
    ScriptingInvocation take = ScriptingInvocation::ByName("", "HostLog", "Take");
    MonoObject* text = take.method ? take.Call() : nullptr;
    return text ? std::string(ManagedStringToEngineString(reinterpret_cast<MonoString*>(text)).c_str()) : "?";
}

// The shell's start-up order, then the host tests' scripts.
inline void StartPlayer(const char* preferencesName)
{
    SetPlatformRootFolder(Scratch(preferencesName));
    const char* argv[] = {"player"};
    HostPreInitialize(1, argv);
    HostStartEngine(BundleFolder().c_str());
    HostLoadFirstLevel();
    MonoManager* manager = CurrentMonoManagerIfAny();
    if (manager == nullptr)
    {
        Report("no managed-runtime manager");
        std::_Exit(2);
    }
    MonoManager::AssemblyNames names;
    for (const char* name : {"RarodEngine.dll", "NeverLoaded.dll", "PlayerHostScripts.dll"})
        names.push_back(name);
    manager->SetAssemblyNames(names);
    if (manager->ReloadAssembly({true, false, true}) != 0)
    {
        Report("scripts did not load");
        std::_Exit(2);
    }
}

// An active game object with one script component.
inline GameObject* AddScriptObject(const char* className)
{
    MonoScript* script = RAROD_NEW(MonoScript, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceID(script);
    script->SetNames(className, "", "PlayerHostScripts.dll");
    script->ResolveClass();
    GameObject* go =
        static_cast<GameObject*>(CreateObjectOfClass(CLASS_GameObject, 0, kMemBaseObject, kCreateObjectDefault));
    go->SetDefaults();
    go->SetName(className);
    go->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    ProduceAndAttachComponent(*go, CLASS_Transform);
    MonoBehaviour* behaviour = RAROD_NEW(MonoBehaviour, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceID(behaviour);
    behaviour->SetScript(PPtr<MonoScript>(script));
    go->AddComponentInternal(behaviour);
    go->MakeActive();
    return go;
}
} // namespace scripttest
