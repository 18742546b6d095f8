#pragma once
// Shared set-up of the tests that run managed code: the engine classes
// registered, the runtime started once per process on the build's data
// folder, managers made for a test and destroyed after it, and data folders
// made on disk.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

inline std::string TestDataFolder()
{
    return RAROD_TEST_DATA_DIR;
}

inline std::string TestManagedFolder()
{
    return TestDataFolder() + "/Managed";
}

inline void EnsureScriptingClassesRegistered()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterEngineClassCallbacks();
    RunClassRegistrations();
}

// True when this call started the runtime (it starts once per process).
inline bool EnsureManagedRuntime()
{
    static bool started = false;
    if (started)
        return false;
    started = true;
    EnsureScriptingClassesRegistered();
    RegisterAotModulesAndNativeEntryPoints();
    FolderList folders;
    folders.push_back(TestManagedFolder().c_str());
    EXPECT_TRUE(StartManagedRuntime(folders, TestManagedFolder().c_str()));
    return true;
}

// A manager over the given assembly names, destroyed with the holder.
class ManagerHolder
{
public:
    explicit ManagerHolder(std::vector<std::string> names)
    {
        manager = RAROD_NEW(MonoManager, kMemManager, kMemManager, kCreateObjectDefault);
        AssignNewInstanceID(manager);
        MonoManager::AssemblyNames list;
        for (const std::string& n : names)
            list.push_back(n.c_str());
        manager->SetAssemblyNames(list);
    }
    ~ManagerHolder() { DestroyObjectNow(manager); }
    MonoManager* operator->() { return manager; }

    MonoManager* manager;
};

// The standard request: the engine assembly and every script assembly.
inline std::vector<bool> LoadAll(size_t count)
{
    std::vector<bool> set(count, true);
    if (count > 1)
        set[1] = false;
    return set;
}

// A fresh data folder under the test scratch folder, made the base folder.
inline std::string MakeScratchDataFolder(const std::string& name)
{
    const char* root = std::getenv("RAROD_TEST_TMP");
    std::string folder = std::string(root ? root : "/tmp") + "/mono-" + name;
    DeletePathRecursive(folder.c_str());
    MakeDirectoryTree((folder + "/Managed").c_str());
    SetBaseFolderPath(folder);
    return folder;
}

inline void CopyManagedFile(const std::string& folder, const std::string& file)
{
    TempString bytes;
    ASSERT_TRUE(ReadWholeFile(bytes, TestManagedFolder() + "/" + file));
    ASSERT_TRUE(WriteBufferToFile(bytes.data(), bytes.size(), folder + "/Managed/" + file));
}

// Starts the runtime and loads the build's engine and script assemblies
// into a manager that lives for the whole process.
inline MonoManager* SharedLoadedManager()
{
    static MonoManager* manager = nullptr;
    if (manager != nullptr)
    {
        SetBaseFolderPath(TestDataFolder());
        SetManagerSlot(kMonoManager, manager);
        // A manager made and destroyed by another test empties the
        // process-wide twin tables; point them back at this one's.
        manager->RebuildClassTables();
        return manager;
    }
    EnsureManagedRuntime();
    SetBaseFolderPath(TestDataFolder());
    manager = RAROD_NEW(MonoManager, kMemManager, kMemManager, kCreateObjectDefault);
    AssignNewInstanceID(manager);
    MonoManager::AssemblyNames names;
    names.push_back("RarodEngine.dll");
    names.push_back("NeverLoaded.dll");
    names.push_back("ScriptProbes.dll");
    manager->SetAssemblyNames(names);
    EXPECT_EQ(0, manager->ReloadAssembly(LoadAll(3)));
    return manager;
}
