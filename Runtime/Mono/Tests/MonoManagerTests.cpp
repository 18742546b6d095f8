/*
 * Drives a MonoManager through loading, failed loading, a second reload, class lookup, script
 * registration and serialization, checking results through its log lines, return codes and
 * lookups. The tests share one process, where the managed runtime starts once and the base folder,
 * the manager slot and the class tables are global state. So a test either makes its own manager
 * with ManagerHolder, which destroys it at the end of the scope, or calls SharedLoadedManager,
 * which points the global state back at a manager that lives for the whole process. A LogCapture
 * has to exist before the call whose messages it is to count.
 */
#include <cstdio>
#include <unistd.h>
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/CommandOutput.h"

namespace
{
// Gives the path as the "Loading ..." log line prints it: "/tmp/mono-awake" and "ScriptProbes.dll"
// become "/tmp/mono-awake/Managed/ScriptProbes.dll". The failure messages name the file relative
// to the data folder instead, as in "Managed/Absent.dll".
std::string AbsoluteManaged(const std::string& folder, const std::string& file)
{
    return folder + "/Managed/" + file;
}
} // namespace

// The path lines checked below are logged while the runtime starts, so this test needs a process
// in which nothing has started it yet. When run after other tests it hands the work to a child
// process and judges the child's exit status and output.
TEST(MonoManager, StartsTheRuntimeAndLoadsTheEngineAndScriptAssemblies)
{
    EnsureScriptingClassesRegistered();
    if (ManagedRuntimeIsRunning())
    {
        // The runtime starts once per process and an earlier test started it:
        // this test runs again, alone, in a process of its own.
        char self[4096];
        // readlink does not terminate the string it writes. Asking for one byte less than the
        // buffer holds leaves room for the zero added below, even when 4095 bytes come back.
        const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        ASSERT_GT(length, 0);
        self[length] = 0;
        // The quotes keep a path with spaces in one shell word, and 2>&1 puts both output streams
        // into the captured text. The filter selects just this test, so in the child no earlier
        // test has started the runtime and the child takes the direct path below instead of
        // spawning again.
        const std::string command = std::string("'") + self + "' --gtest_filter=" +
                                    testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
                                    testing::UnitTest::GetInstance()->current_test_info()->name() + " 2>&1";
        std::string out;
        const int status = RunCommandCapturingOutput(command, out);
        ASSERT_NE(status, -1);
        EXPECT_EQ(status, 0) << out;
        // An exit status of 0 alone is not enough, since a gtest run whose filter matches no test
        // also exits with 0. The summary line proves that the one test ran.
        EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
        return;
    }
    SetBaseFolderPath(TestDataFolder());
    // Capturing has to begin before the runtime starts, or the "Mono path" and "Mono config path"
    // lines would be missed.
    LogCapture capture;
    // True is returned just for the call that starts the runtime, so this also confirms that the
    // start happened here.
    ASSERT_TRUE(EnsureManagedRuntime());
    // The position in this list is the assembly index used by GetImage and IndexOfAssembly.
    // LoadAll(3) yields {true, false, true}, so entry 1 is listed but not requested.
    ManagerHolder manager({"RarodEngine.dll", "NeverLoaded.dll", "ScriptProbes.dll"});
    EXPECT_EQ(0, manager->ReloadAssembly(LoadAll(3)));

    const std::string out = capture.Output();
    EXPECT_NE(std::string::npos, out.find("Mono path[0] = '" + TestManagedFolder() + "'\n"));
    EXPECT_NE(std::string::npos, out.find("Mono config path = '" + TestManagedFolder() + "'\n"));
    EXPECT_NE(std::string::npos, out.find("Begin MonoManager ReloadAssembly\n"));
    EXPECT_NE(std::string::npos,
              out.find("Loading " + AbsoluteManaged(TestDataFolder(), "RarodEngine.dll") + " into Rarod Child Domain\n"));
    EXPECT_NE(std::string::npos, out.find("Loading " + AbsoluteManaged(TestDataFolder(), "ScriptProbes.dll") +
                                          " into Rarod Child Domain\n"));
    // An entry that was not requested leaves no trace in the log, neither a load nor a failure.
    EXPECT_EQ(std::string::npos, out.find("NeverLoaded"));
    EXPECT_NE(std::string::npos, out.find("- Completed reload, in "));
    // The engine assembly carries the coroutine and stack-trace helpers.
    EXPECT_EQ(std::string::npos, out.find("Unable to find method InvokeMember"));
    EXPECT_EQ(std::string::npos, out.find("Unable to find method PostprocessStacktrace"));

    EXPECT_NE(nullptr, manager->GetImage(0));
    // An unrequested entry keeps its index but has no image, so the script assembly stays at index
    // 2 instead of moving up to 1.
    EXPECT_EQ(nullptr, manager->GetImage(1));
    EXPECT_NE(nullptr, manager->GetImage(2));
    EXPECT_NE(nullptr, manager->FindClass("", "ScriptProbe"));
    EXPECT_NE(nullptr, manager->EngineClassByName("TextAsset", false));
    EXPECT_EQ(2, manager->IndexOfAssembly("ScriptProbes.dll"));
    EXPECT_EQ(2, manager->IndexOfImage(manager->GetImage(2)));
    // A name that is not in the list gives -1, not an error.
    EXPECT_EQ(-1, manager->IndexOfAssembly("assembly-csharp.dll"));
}

// Here the manager itself decides what to load, in contrast to ReloadAssembly, where the caller
// passes the set of entries.
TEST(MonoManager, AwakeRequestsEveryScriptAssemblyAndNamesAMissingOneWithItsCause)
{
    // The result is ignored because an earlier test may already have started the runtime, in which
    // case the call returns false.
    EnsureManagedRuntime();
    const std::string folder = MakeScratchDataFolder("awake");
    CopyManagedFile(folder, "RarodEngine.dll");
    CopyManagedFile(folder, "RarodEngine.dll.mdb");
    CopyManagedFile(folder, "ScriptProbes.dll");
    // ScriptProbes.dll is listed twice, at index 1 and index 3. A single "Loading" line together
    // with an image at 3 and none at 1 shows that index 1 is left out by position and not by name.
    ManagerHolder manager({"RarodEngine.dll", "ScriptProbes.dll", "Absent.dll", "ScriptProbes.dll"});
    LogCapture capture;
    manager->AwakeAfterLoad(kDidLoadFromDisk);
    // Entry 1 is never loaded, even though its file exists; the absent entry
    // is asked for, and its report says which file and why.
    EXPECT_EQ(1, capture.Count("Loading " + AbsoluteManaged(folder, "ScriptProbes.dll") + " into Rarod Child Domain"));
    EXPECT_EQ(1, capture.Count("Failed loading assembly Managed/Absent.dll\n   (there is no such file)\n"));
    EXPECT_EQ(1, capture.Count("Loading script assembly \"Managed/Absent.dll\" failed!"));
    EXPECT_EQ(nullptr, manager->GetImage(1));
    EXPECT_EQ(nullptr, manager->GetImage(2));
    EXPECT_NE(nullptr, manager->GetImage(3));
    // The missing entry 2 does not keep the engine assembly from counting as loaded.
    EXPECT_TRUE(manager->EngineAssemblyLoaded());
}

// A file that exists but cannot be read as an assembly must fail like a missing one, and the
// engine classes must be unavailable afterwards.
TEST(MonoManager, CorruptEngineAssemblyLeavesNoUsableClasses)
{
    EnsureManagedRuntime();
    const std::string folder = MakeScratchDataFolder("corrupt");
    const char garbage[] = "this is not an assembly";
    // The size includes the string's terminating zero, so 24 bytes are written. The scratch folder
    // is made afresh, so no valid engine assembly is left there from an earlier run.
    ASSERT_TRUE(WriteBufferToFile(garbage, sizeof(garbage), folder + "/Managed/RarodEngine.dll"));
    CopyManagedFile(folder, "ScriptProbes.dll");
    ManagerHolder manager({"RarodEngine.dll", "NeverLoaded.dll", "ScriptProbes.dll"});

    LogCapture capture;
    // Just entry 0 is requested. ScriptProbes.dll is present and valid, but must not be loaded in
    // place of the failed engine assembly.
    EXPECT_EQ(MonoManager::kReloadNoEngineAssembly, manager->ReloadAssembly({true, false, false}));
    EXPECT_EQ(1, capture.Count("Failed loading assembly Managed/RarodEngine.dll\n   ("));
    EXPECT_EQ(1, capture.Count("Loading script assembly \"Managed/RarodEngine.dll\" failed!"));
    // Only requested entries are loaded.
    EXPECT_EQ(0, capture.Count("into Rarod Child Domain"));
    EXPECT_EQ(nullptr, manager->GetImage(0));
    // This lookup takes no manager, so it would still find a class if an earlier test's tables had
    // survived the failed reload.
    EXPECT_EQ(nullptr, ManagedObjectForClassID(CLASS_TextAsset));
}

// Losing a script assembly is a partial failure with its own return code: the engine assembly
// stays loaded and its classes stay usable, unlike after a failed engine assembly.
TEST(MonoManager, MissingScriptAssemblyIsReportedAndTheRestLoads)
{
    EnsureManagedRuntime();
    const std::string folder = MakeScratchDataFolder("missing");
    CopyManagedFile(folder, "RarodEngine.dll");
    ManagerHolder manager({"RarodEngine.dll", "NeverLoaded.dll", "Gone.dll"});
    LogCapture capture;
    EXPECT_EQ(MonoManager::kReloadSomeFailed, manager->ReloadAssembly({true, false, true}));
    EXPECT_EQ(1, capture.Count("Loading script assembly \"Managed/Gone.dll\" failed!"));
    // The source name and the number are part of the literal text expected in the log, so a change
    // to what the manager reports there has to be made here too.
    EXPECT_NE(std::string::npos, capture.Output().find("(Filename: Runtime/Mono/MonoManager Line: 1165)"))
        << capture.Output();
    EXPECT_NE(nullptr, manager->GetImage(0));
    EXPECT_NE(nullptr, ManagedObjectForClassID(CLASS_TextAsset));
}

TEST(MonoManager, SecondReloadIsReportedAndReloadsOverTheOldState)
{
    EnsureManagedRuntime();
    SetBaseFolderPath(TestDataFolder());
    ManagerHolder manager({"RarodEngine.dll"});
    // This first reload runs before the capture exists, so the single warning counted below
    // belongs to the second call.
    ASSERT_EQ(0, manager->ReloadAssembly({true}));
    LogCapture capture;
    EXPECT_EQ(0, manager->ReloadAssembly({true}));
    EXPECT_EQ(1, capture.Count("Reload Assembly may not be called multiple times in the player"));
    // The reload succeeds despite the warning, and the helper methods can be looked up again
    // afterwards.
    EXPECT_NE(nullptr, manager->GetCommonClasses().Method(kCommonSetupCoroutineInvokeMember));
}

// Missing helper methods are logged, yet the reload still returns 0. Code that uses a common
// method therefore has to expect a null one.
TEST(MonoManager, EngineAssemblyWithoutCoroutineHelperReportsTheMissingMethods)
{
    EnsureManagedRuntime();
    SetBaseFolderPath(TestDataFolder());
    ManagerHolder manager({"RarodEngineWithoutCoroutines.dll"});
    LogCapture capture;
    EXPECT_EQ(0, manager->ReloadAssembly({true}));
    EXPECT_EQ(1, capture.Count("Unable to find method InvokeMember in SetupCoroutine"));
    EXPECT_EQ(1, capture.Count("Unable to find method InvokeStatic in SetupCoroutine"));
    EXPECT_EQ(nullptr, manager->GetCommonClasses().Method(kCommonSetupCoroutineInvokeMember));
    // Each helper is looked up by itself: the stack-trace method is found although both coroutine
    // methods are missing.
    EXPECT_NE(nullptr, manager->GetCommonClasses().Method(kCommonPostprocessStacktrace));
}

TEST(MonoManager, EngineClassByNameReportsAMissingClassUnlessAllowed)
{
    MonoManager* manager = SharedLoadedManager();
    {
        // The inner scope ends this capture before the second lookup, so each count covers one
        // call. Passing true silences the report, while the result is null either way.
        LogCapture capture;
        EXPECT_EQ(nullptr, manager->EngineClassByName("NoSuchClass", true));
        EXPECT_EQ(0, capture.Count("couldn't be found"));
    }
    LogCapture capture;
    EXPECT_EQ(nullptr, manager->EngineClassByName("NoSuchClass", false));
    EXPECT_EQ(1, capture.Count("Mono Class NoSuchClass couldn't be found! This might lead to random crashes later on!"));
}

// An assembly can be given by its listed file name or by a display name of the form "Name,
// Version=...". A class is found just when that assembly is loaded: NeverLoaded.dll is in the list
// but has no image, so it gives null.
TEST(MonoManager, ScriptClassByAssemblyTakesListedNamesAndLoadedDisplayNames)
{
    MonoManager* manager = SharedLoadedManager();
    EXPECT_NE(nullptr, manager->ScriptClassByAssembly("ScriptProbe", "", "ScriptProbes.dll"));
    EXPECT_NE(nullptr, manager->ScriptClassByAssembly("ScriptProbe", "", "ScriptProbes, Version=0.0.0.0"));
    EXPECT_EQ(nullptr, manager->ScriptClassByAssembly("ScriptProbe", "", "NotLoaded, Version=1.0.0.0"));
    EXPECT_EQ(nullptr, manager->ScriptClassByAssembly("ScriptProbe", "", "NeverLoaded.dll"));
}

TEST(MonoManager, ClassTablesMapEngineClassesToTheirNearestManagedAncestor)
{
    MonoManager* manager = SharedLoadedManager();
    ScriptingClassPtr textAsset = manager->EngineClassByName("TextAsset", false);
    ScriptingClassPtr object = manager->EngineClassByName("Object", false);
    EXPECT_EQ(textAsset, manager->ManagedClassForClassID(CLASS_TextAsset));
    // NamedObject has no managed class of its own: it is represented by Object.
    EXPECT_EQ(object, manager->ManagedClassForClassID(CLASS_NamedObject));
    EXPECT_EQ(CLASS_TextAsset, manager->ClassIDForManagedClass(textAsset));
    // A script class has no engine class ID in this table and gives -1, even though the class
    // itself exists.
    EXPECT_EQ(-1, manager->ClassIDForManagedClass(manager->FindClass("", "ScriptProbe")));
    // ScriptableObject maps to the MonoBehaviour class ID, whereas System.Object below lies above
    // the engine classes and gives -1.
    EXPECT_EQ(CLASS_MonoBehaviour, EngineClassIDOfScriptingClass(manager->EngineClassByName("ScriptableObject", false)));
    EXPECT_EQ(-1, EngineClassIDOfScriptingClass(mono_get_object_class()));
}

TEST(MonoManager, ScriptSearchesDropStaleReferencesAndStopAtTheFirstMatch)
{
    MonoManager* manager = SharedLoadedManager();
    // The instance ID is assigned before the script is registered because the manager's set holds
    // references by ID, not by pointer.
    auto makeScript = [](const char* className) {
        MonoScript* script = RAROD_NEW(MonoScript, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
        AssignNewInstanceID(script);
        script->SetNames(className, "", "ScriptProbes.dll");
        script->ResolveClass();
        return script;
    };
    MonoScript* stale = makeScript("Stale");
    MonoScript* probe = makeScript("ScriptProbe");
    MonoScript* later = makeScript("ScriptProbe");
    // The ID is read now because the pointer may not be used once the script is destroyed below.
    const int staleID = stale->GetInstanceID();
    for (MonoScript* s : {stale, probe, later})
        manager->RegisterScript(s);
    DestroyObjectNow(stale);

    // Run-time IDs count down, so the later script comes first.
    EXPECT_EQ(later, manager->FindScriptByClassName("ScriptProbe"));
    EXPECT_EQ(later, manager->FindScriptByClass(manager->FindClass("", "ScriptProbe")));
    EXPECT_EQ(nullptr, manager->FindScriptByClassName("Stale"));
    // The dead reference has left the set itself; it was not merely passed over by the searches.
    EXPECT_EQ(0u, manager->GetScripts().count(PPtr<MonoScript>::FromInstanceID(staleID)));
    DestroyObjectNow(probe);
    DestroyObjectNow(later);
    // Neither script was unregistered by hand: destroying them is enough for the search to stop
    // finding them.
    EXPECT_EQ(nullptr, manager->FindScriptByClassName("ScriptProbe"));
}

// Writes a manager to memory and reads it into an empty one. The blank name in the middle must
// keep its place, or Assembly-CSharp.dll would move from index 2 to 1.
TEST(MonoManager, SerializedFormCarriesScriptsAndAssemblyNames)
{
    EnsureScriptingClassesRegistered();
    SharedLoadedManager();
    ManagerHolder written({"RarodEngine.dll", "", "Assembly-CSharp.dll"});
    MonoScript* script = RAROD_NEW(MonoScript, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceID(script);
    written->RegisterScript(script);

    // The form is expected to take 64 bytes. The blank name costs just its 4-byte length, while
    // the other two are padded to a multiple of four.
    dynamic_array<uint8_t> bytes;
    {
        MemoryCacheWriter writer(bytes);
        StreamWriteTransfer transfer(0);
        transfer.SetWriter(writer);
        written->TransferWrite(transfer);
        ASSERT_TRUE(transfer.Finish());
    }
    // count 1, (instance ID, 0), count 3, "RarodEngine.dll" (15 + 1 pad), "" , "Assembly-CSharp.dll" (19 + 1 pad)
    EXPECT_EQ(size_t(4 + 8 + 4 + (4 + 16) + 4 + (4 + 20)), bytes.size());

    ManagerHolder read({});
    {
        MemoryCacheReader reader(bytes);
        StreamReadTransfer transfer(0);
        transfer.SetReader(reader, 0, bytes.size());
        read->TransferRead(transfer);
    }
    ASSERT_EQ(3u, read->GetAssemblyNames().size());
    EXPECT_EQ("Assembly-CSharp.dll", std::string(read->GetAssemblyNames()[2].c_str()));
    // The script is still alive here, and a reference to it matches the one read back because both
    // carry the same instance ID.
    EXPECT_EQ(1u, read->GetScripts().count(PPtr<MonoScript>(script)));
    DestroyObjectNow(script);
}

namespace
{
// Stands in for the code that hands out new IDs: it records each ID it is asked about and answers
// with that ID plus 1000, so 12 becomes 1012.
class OffsetIDs : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
    // Holds the IDs in the order they were visited, which the test compares with {0, 12}.
    std::vector<int32_t> seen;
};
} // namespace

// A remap that does not write back must visit each reference without changing the set; one that
// does must replace the entries.
TEST(MonoManager, RemapReplacesScriptReferencesOnlyWhenWritingBack)
{
    EnsureScriptingClassesRegistered();
    SharedLoadedManager();
    ManagerHolder manager({"RarodEngine.dll"});
    // Registering null stores a reference with ID 0, and the remap visits it like the others.
    manager->RegisterScript(nullptr);
    const PPtr<MonoScript> twelve = PPtr<MonoScript>::FromInstanceID(12);
    // The set is changed directly because RegisterScript takes a script object, and ID 12 is used
    // here without one.
    const_cast<ScriptingManager::ScriptSet&>(manager->GetScripts()).insert(twelve);
    // The pass without write-back has to come first. It leaves 12 in the set for the second pass,
    // which then exchanges it for 1012.
    for (bool writeBack : {false, true})
    {
        OffsetIDs functor;
        ReferenceRemapTransfer transfer(0, writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        manager->TransferRemap(transfer);
        EXPECT_EQ((std::vector<int32_t>{0, 12}), functor.seen);
        EXPECT_EQ(writeBack ? 0u : 1u, manager->GetScripts().count(twelve));
    }
    EXPECT_EQ(1u, manager->GetScripts().count(PPtr<MonoScript>::FromInstanceID(1012)));
}

TEST(MonoManager, TypeTreeDescribesScriptsAndAssemblyNamesAtVersion2)
{
    EnsureScriptingClassesRegistered();
    SharedLoadedManager();
    // The manager is empty on purpose: the tree must describe the element types of both containers
    // even when there is no element to look at.
    ManagerHolder manager({});
    TypeTree tree;
    {
        TypeTreeBuildTransfer transfer(tree, 0, manager.manager, int32_t(sizeof(MonoManager)));
        // The root node is opened by hand so that the manager's fields become its children, and
        // EndNode has to close it before the tree is examined.
        transfer.AddNode("Base", "MonoManager", manager.manager, 0);
        manager->TransferTypeTree(transfer);
        transfer.EndNode();
    }
    EXPECT_EQ(2, tree.m_Version);
    ASSERT_EQ(2u, tree.m_Children.size());
    const TypeTree& scripts = tree.m_Children.front();
    const TypeTree& names = tree.m_Children.back();
    EXPECT_EQ("m_Scripts", std::string(scripts.m_Name.c_str()));
    EXPECT_EQ("set", std::string(scripts.m_Type.c_str()));
    // Containers are described by an "Array" node whose "data" child stands for one element, so
    // this path reaches the element type.
    const TypeTree* element = TypeTree::FindNodeByPath(scripts, "Array.data");
    ASSERT_NE(nullptr, element);
    EXPECT_EQ("PPtr<MonoScript>", std::string(element->m_Type.c_str()));
    EXPECT_NE(nullptr, TypeTree::FindNodeByPath(*element, "m_FileID"));
    EXPECT_NE(nullptr, TypeTree::FindNodeByPath(*element, "m_PathID"));
    EXPECT_EQ("m_AssemblyNames", std::string(names.m_Name.c_str()));
    EXPECT_EQ("vector", std::string(names.m_Type.c_str()));
    const TypeTree* name = TypeTree::FindNodeByPath(names, "Array.data");
    ASSERT_NE(nullptr, name);
    EXPECT_EQ("string", std::string(name->m_Type.c_str()));
}
