// The player started for real on the build's data folder, with the scripts
// of the host tests: each test runs in a process of its own (the managed
// runtime starts once per process) and reports through the error stream.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include "Platform/Folders.h"
#include "Platform/PlayerPrefs.h"
#include "Platform/PreferencesStore.h"
#include "Player/EngineShellHost.h"
#include "Player/PlayerHost.h"
#include "Runtime/Math/ModuleRandom.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Player/PlayerServices.h"
#include "Classes/Platform/Screens.h"
#include "Classes/Rarod/DisplayManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlaceholderManagers.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "External/shaderscript/Library/shaderpass.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Player/Tests/PlayerScriptTestSupport.h"
#include "Kits/SoundKit/SoundKit.h"
#include "Runtime/Audio/AudioManager.h"

using namespace scripttest;

namespace
{
// The tests below share one pattern: the body of EXPECT_EXIT runs in a child process, sums up what
// it saw in a Report line, and leaves through std::_Exit. The parent then compares the exit code
// and searches the child's error stream for the pattern. An expectation that failed inside the
// child would not reach the parent, so results have to travel in the reported text or the exit
// code.
class PlayerScriptTest : public testing::Test
{
  protected:
    // In the threadsafe style the child is the test binary executed again, not a bare fork, so no
    // threads or runtime state come over from the parent. The child runs the test from its
    // beginning up to its own EXPECT_EXIT, which means that set-up written before that macro runs
    // in both processes.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PlayerScriptTest, ResignAndBecomeActiveSendPauseOnceEach)
{
    // Two pauses in a row and two resumes in a row must give one message each. In between,
    // PlayerSetPauseState(1) has to leave the state at 2, and that value is read before the
    // resume. The first TakeLog throws its result away: taking empties the log, so the reported
    // one holds only what the calls after it caused.
    EXPECT_EXIT(
        {
            StartPlayer("pause");
            AddScriptObject("PauseProbe");
            TakeLog();
            GetEngineShellHost().SetPaused(true);
            GetEngineShellHost().SetPaused(true);
            PlayerSetPauseState(1); // paused -> without focus is refused
            const int stillPaused = PlayerPauseState();
            GetEngineShellHost().SetPaused(false);
            GetEngineShellHost().SetPaused(false);
            Report("state " + std::to_string(stillPaused) + " log " + TakeLog());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "state 2 log pause true;pause false;\n");
}

TEST_F(PlayerScriptTest, GraphicsStartupMakesTheShaderGlobalsAndShutdownFreesThem)
{
    // Both globals have to exist after the start and both have to be null after HostShutdown,
    // since each answer joins the two checks with &&. HostShutdown returns to its caller here,
    // which is what lets the body look at the pointers afterwards and choose the exit code itself.
    EXPECT_EXIT(
        {
            StartPlayer("shader-globals");
            const bool made = ShaderScript::gGlobalPropertySheet != nullptr && ShaderScript::gDefaultTexEnvs != nullptr;
            HostShutdown();
            const bool freed = ShaderScript::gGlobalPropertySheet == nullptr && ShaderScript::gDefaultTexEnvs == nullptr;
            Report(std::string("made ") + (made ? "yes" : "no") + " freed " + (freed ? "yes" : "no"));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "made yes freed yes\n");
}

namespace
{
// The replacement hook in the grab test is a lambda without captures, so the real hooks it
// forwards to and the two counts it raises live at namespace scope. This copy has to be filled
// before the replacement is installed.
ShaderScript::GrabPassHooks gRealGrabHooks;
// Counts the releases seen by the replacement hook, whether or not they were passed on to the real
// one.
int gGrabReleasesAtShutdown = 0;
// Counts the part of those releases that came when the pool had no texture handed out any more;
// the test wants 0 here.
int gGrabReleasesAfterDestroy = 0;

// Hands out surfaces so render textures exist without pixels.
class SurfaceDevice : public NullGfxDevice
{
  public:
    // Size, format and the other arguments are ignored, and each call gives the same non-null
    // handle. That is enough for code that only asks whether a surface exists, but two textures
    // made on this device cannot be told apart by their colour surface.
    RenderSurfaceRef MakeColorSurface(GfxTextureId, int, int, int, int, int, int, uint32_t) override
    {
        return reinterpret_cast<RenderSurfaceRef>(&m_Surface);
    }

  private:
    // Storage that gives the handle a real, aligned address for as long as the device lives; this
    // class reads and writes nothing in it.
    alignas(16) char m_Surface[64] = {};
};
} // namespace

// Shutdown destroys the pooled textures at once; a grab texture taken before
// goes back to the pool while it still exists, never afterwards.
TEST_F(PlayerScriptTest, ShutdownHandsGrabTexturesBackBeforeThePoolGoes)
{
    // The device is swapped after the start, and its capabilities are then set by hand so that a
    // render texture of whatever size or format is accepted. With a current camera in place,
    // ApplyPass on the one-pass shader takes the grab texture. Only then is the counting hook
    // installed, so the count covers shutdown alone. A release that finds nothing handed out is
    // counted but not forwarded, because the real hook would be given a texture that is already
    // destroyed.
    EXPECT_EXIT(
        {
            StartPlayer("grab-shutdown");
            SetCurrentGfxDevice(new SurfaceDevice());
            GetGfxDeviceCaps().hasRenderToTexture = true;
            GetGfxDeviceCaps().npotRT = kNPOTFull;
            for (bool& supported : GetGfxDeviceCaps().supportsRenderTextureFormat)
                supported = true;
            GameObject* go = CreateGameObjectWithComponents("Grabber", "Transform", "Camera", nullptr);
            Camera* camera = go->QueryComponent<Camera>();
            CameraManagerInstance().SetCurrentCamera(camera);
            Shader* grab = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
            const bool compiled = grab->SetScriptText("Shader \"Grab\" { SubShader { GrabPass { } } }");
            grab->ApplyPass(0, 0, nullptr);
            const bool taken = ShaderScript::DefaultGrabTexture() != nullptr;
            gRealGrabHooks = ShaderScript::GetGrabPassHooks();
            ShaderScript::GrabPassHooks counting = gRealGrabHooks;
            counting.releaseTemporary = [](RenderTexture* texture)
            {
                // A texture the pool no longer hands out was destroyed with it.
                if (TempRenderTexturePool::HandedOutCount() == 0)
                    ++gGrabReleasesAfterDestroy;
                else
                    gRealGrabHooks.releaseTemporary(texture);
                // Raised on both branches, so a late release shows up in both counts: "released 1
                // after destroy 1" would mean the right number at the wrong time.
                ++gGrabReleasesAtShutdown;
            };
            ShaderScript::SetGrabPassHooks(counting);
            HostShutdown();
            Report(std::string("compiled ") + (compiled ? "yes" : "no") + " taken " + (taken ? "yes" : "no") +
                   " released " + std::to_string(gGrabReleasesAtShutdown) + " after destroy " +
                   std::to_string(gGrabReleasesAfterDestroy) + " left " +
                   (ShaderScript::DefaultGrabTexture() == nullptr ? "none" : "one"));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "compiled yes taken yes released 1 after destroy 0 left none\n");
}

TEST_F(PlayerScriptTest, CancelledQuitKeepsThePlayerRunning)
{
    // PlayerShutdown has to return false and leave the pause state at 0, with the quit message
    // already delivered to the scripts. The two frames and the pause that follow show that the
    // refused quit left the player usable. The frames may print lines of their own, so the pattern
    // allows any text, newlines included, between the two reports.
    EXPECT_EXIT(
        {
            StartPlayer("cancel");
            AddScriptObject("QuitCanceller");
            AddScriptObject("PauseProbe");
            TakeLog();
            const bool shutDown = PlayerShutdown(1, false);
            Report(std::string("shutdown ") + (shutDown ? "true" : "false") + " state " +
                   std::to_string(PlayerPauseState()) + " log " + TakeLog());
            // Frames go on, and the player still pauses.
            GetEngineShellHost().RunFrame();
            GetEngineShellHost().RunFrame();
            GetEngineShellHost().SetPaused(true);
            Report("after " + TakeLog());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "shutdown false state 0 log quit;\n(.|\n)*after pause true;");
}

TEST_F(PlayerScriptTest, ScriptQuitEndsTheProcessAfterTheFrame)
{
    // The process is expected to end inside RunFrame with code 0. Should RunFrame return, the body
    // exits with 3 and the test fails on the code. The pattern also fixes the order: the script's
    // update line comes first and the listener's quit line directly after it, so the request is
    // carried out after the update that made it. The brackets are escaped because the text is a
    // regular expression.
    EXPECT_EXIT(
        {
            StartPlayer("quit");
            AddScriptObject("QuitRequester");
            AddScriptObject("QuitListener");
            GetEngineShellHost().RunFrame();
            Report("still running");
            std::_Exit(3);
        },
        testing::ExitedWithCode(0), "\\[host\\] update\n\\[host\\] quit\n");
}

TEST_F(PlayerScriptTest, TerminateSendsQuitAndFlushesPreferences)
{
    // The score is set without an explicit save, so finding it in the file afterwards shows that
    // HostShutdown wrote the preferences out. The file's path is fetched while the player is still
    // up. In the file, name and value are looked for with a tab between them, as "score\t42". The
    // quit line must stand right before the report, which shows that the listener was told during
    // the shutdown.
    EXPECT_EXIT(
        {
            StartPlayer("terminate");
            AddScriptObject("QuitListener");
            PlayerPrefsSetInt("score", 42);
            const std::string file = PreferencesFilePath();
            HostShutdown();
            TempString text;
            const bool saved =
                ReadWholeFile(text, file) && std::string(text.c_str()).find("score\t42") != std::string::npos;
            Report(std::string("saved ") + (saved ? "yes" : "no"));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "\\[host\\] quit\nsaved yes\n");
}

TEST_F(PlayerScriptTest, LevelLoadTellsKeptScriptsTheLevel)
{
    // The probe is marked to survive the load, since a replacing load would otherwise take it away
    // with the old scene. The operation's reference is dropped only after WaitForAllOperations,
    // when the load is done. The report then checks three things together: the current level
    // index, the single message the kept script received, and the exact value in y of module
    // random 0, so a change in how a load treats that generator fails here too.
    EXPECT_EXIT(
        {
            StartPlayer("level");
            GameObject* kept = AddScriptObject("PauseProbe");
            PlayerMarkDontDestroyOnLoad(kept);
            TakeLog();
            PreloadLevelOperation* operation = LoadLevelAsync("level1", "", 1, kLoadLevelReplace, true);
            PreloadManagerInstance().WaitForAllOperations();
            operation->DropReference();
            Report("index " + std::to_string(PlayerLoadedLevelIndex()) + " log " + TakeLog() + " words " +
                   std::to_string(GetModuleRandom(0).y));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "index 1 log level 1; words 1812433254\n");
}

// Writers other than the authoring tool may number a level's objects
// sparsely: one whose local IDs run from 6000 to 6019 still plays as a level
// (its objects are the scene's, not assets) and runs its script.
TEST_F(PlayerScriptTest, ALevelWithSparseLocalIDsPlaysAndRunsItsScript)
{
    // The body builds a small level in memory, writes it to a scratch file, destroys the originals
    // and loads the file back under its own path. Nine game objects with a transform each make 18
    // objects, and the behaviour and its script bring the list to 20, hence the local IDs 6000 to
    // 6019.
    EXPECT_EXIT(
        {
            StartPlayer("sparse");
            const EngineString level = (Scratch("sparse-level") + "/sparse.level").c_str();
            MonoScript* script = RAROD_NEW(MonoScript, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
            AssignNewInstanceID(script);
            script->SetNames("LifeProbe", "", "PlayerHostScripts.dll");
            std::vector<Object*> objects;
            for (int i = 0; i < 9; ++i)
            {
                // The objects are put together by hand, not with AddScriptObject, because the list
                // needs every one of them, transforms and script included, to give each its local
                // ID in the file.
                GameObject* go = static_cast<GameObject*>(
                    CreateObjectOfClass(CLASS_GameObject, 0, kMemBaseObject, kCreateObjectDefault));
                go->SetDefaults();
                go->SetName(i == 0 ? "Probe" : "Filler");
                // The flag is set directly, without the MakeActive call that AddScriptObject uses.
                // It has to be in the written data: the report asks whether the loaded "Probe" is
                // active in its hierarchy.
                go->SetSelfActiveInternal(true);
                Transform* transform = static_cast<Transform*>(
                    CreateObjectOfClass(CLASS_Transform, 0, kMemBaseObject, kCreateObjectDefault));
                transform->SetDefaults();
                go->AppendComponent(transform);
                // The order of these pushes decides the local IDs. For the first object they are
                // 6000 for the game object, 6001 for the transform, 6002 for the behaviour and
                // 6003 for the script, so the first filler starts at 6004.
                objects.push_back(go);
                objects.push_back(transform);
                // Only the first object carries the script, so one set of life-cycle messages is
                // expected in the log. The eight fillers merely lengthen the list of stored
                // objects.
                if (i == 0)
                {
                    MonoBehaviour* behaviour =
                        RAROD_NEW(MonoBehaviour, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
                    AssignNewInstanceID(behaviour);
                    behaviour->SetScript(PPtr<MonoScript>(script));
                    go->AppendComponent(behaviour);
                    objects.push_back(behaviour);
                    // The script object itself is stored in the level as well, so the behaviour's
                    // reference to it can be resolved from the same file after the original has
                    // been destroyed.
                    objects.push_back(script);
                }
            }
            for (size_t i = 0; i < objects.size(); ++i)
                PersistentManagerInstance().MakeObjectPersistent(objects[i]->GetInstanceID(), level, 6000 + int(i));
            if (!PersistentManagerInstance().WriteFile(level))
                Report("not written");
            for (Object* o : objects)
                DestroyObjectNowLocked(o);
            PersistentManagerInstance().CloseFileByPath(level);
            TakeLog();

            PreloadLevelOperation* operation = LoadLevelAsync(level, "", 2, kLoadLevelAdditive, true);
            PreloadManagerInstance().WaitForAllOperations();
            operation->DropReference();
            GetEngineShellHost().RunFrame();
            GetEngineShellHost().RunFrame();
            GameObject* probe = nullptr;
            dynamic_array<Object*> gameObjects;
            FindObjectsOfClass(CLASS_GameObject, &gameObjects, false);
            for (Object* o : gameObjects)
                if (std::string(o->GetName()) == "Probe")
                    probe = static_cast<GameObject*>(o);
            Report(std::string("objects ") + std::to_string(objects.size()) + " active " +
                   (probe != nullptr && probe->IsActiveInHierarchy() && !probe->IsPersistent() ? "yes" : "no") +
                   " log " + TakeLog());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "objects 20 active yes log awake;start;update;\n");
}

// The managed display list follows the screens; its main display reads the
// size of the first screen's surface.
TEST_F(PlayerScriptTest, DisplayListReachesTheManagedDisplayClass)
{
    // The child sends its standard output to the error stream, the only one the pattern is matched
    // against. The sizes start at -1 and width must be positive, so a query that fills in nothing
    // cannot pass as a match. For a surface of 320x480, say, the managed text would have to read
    // "main 320x480 rendering 320x480". At the end the same call is made on a thread the managed
    // runtime does not know, and the pattern expects the complaint about that instead of a crash.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            StartPlayer("displays");
            GetEngineShellHost().RecreateDisplays();
            int width = -1;
            int height = -1;
            DisplaySystemSize(ConnectedScreens().front(), &width, &height);
            ScriptingInvocation describe = ScriptingInvocation::ByName("", "DisplayProbe", "Describe");
            MonoObject* text = describe.Call();
            const std::string size = std::to_string(width) + "x" + std::to_string(height);
            const std::string seen = ManagedStringToEngineString(reinterpret_cast<MonoString*>(text)).c_str();
            Report(width > 0 && seen == "main " + size + " rendering " + size ? "as the surface" : "differs: " + seen);
            std::thread other([] { GetEngineShellHost().RecreateDisplays(); });
            other.join();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "as the surface\n(.|\n)*Thread is not attached to scripting runtime");
}

// Start-up failures: one console line each, exit code 1.
TEST_F(PlayerScriptTest, StartupFailuresPrintTheirLineAndExitOne)
{
    // With the runtime's library folder pointed at an empty directory, the start has to stop at
    // the managed runtime. In all three cases HostStartEngine is expected not to return; reaching
    // the line after it gives exit code 3 instead of 1.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            SetManagedRuntimeLibraryFolder(Scratch("empty-corlib").c_str());
            HostStartEngine(BundleFolder().c_str());
            std::_Exit(3);
        },
        testing::ExitedWithCode(1), "   mono intialization failed\n");

    // A bundle that has its managed folder but no mainData. These two lines run in the parent and
    // again in the child, and each process uses the path it made itself, which is why the pattern
    // leaves the leading part of the path open and fixes only its end.
    const std::string bundle = Scratch("no-main-data");
    MakeDirectoryTree((bundle + "/Data/Managed").c_str());
    // Here three lines are expected, in this order: the message, the path that was looked for, and
    // the closing line that names the engine as the part that failed.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            HostStartEngine(bundle.c_str());
            std::_Exit(3);
        },
        testing::ExitedWithCode(1),
        "No mainData file was found, quitting player!\n   looked for [^\n]*/no-main-data/Data/mainData\n   engine "
        "intialization failed\n");

    // The context callback succeeds and the device hook returns null, so the start gets past the
    // context and fails at the device. Both sets of hooks must be installed before
    // HostStartEngine, which is where they are used.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            ShellCallbacks shell;
            shell.createMainContext = [](void**, int* width, int* height, int* api)
            {
                *width = 320;
                *height = 480;
                *api = 2;
                // Reporting success here matters: the case is about a device that cannot be made
                // on a context that was.
                return true;
            };
            SetShellCallbacks(shell);
            GfxDeviceHooks gfx;
            gfx.makeDevice = [](int) -> GfxDevice* { return nullptr; };
            SetGfxDeviceHooks(gfx);
            HostStartEngine(BundleFolder().c_str());
            std::_Exit(3);
        },
        testing::ExitedWithCode(1), "   gfx device intialization failed\n");
}

// The shell's context gives the screen its size, whatever device is made on it
// (here one without pixels: the context is not a GL one).
TEST_F(PlayerScriptTest, StartupTakesTheShellsContextSize)
{
    // The 640x960 given by the context callback has to come out twice: in the arguments of
    // initGLES and in the size the shell host returns. NullGfxDevice has no surface size of its
    // own to offer, so the numbers can only have come from the callback. Width and height start at
    // 0, so a screen that is not ready would be reported as 0x0.
    EXPECT_EXIT(
        {
            ShellCallbacks shell;
            shell.createMainContext = [](void**, int* width, int* height, int* api)
            {
                *width = 640;
                *height = 960;
                *api = 2;
                return true;
            };
            shell.initGLES = [](int width, int height)
            {
                // Printed from inside the callback, so the pattern also shows that initGLES was
                // called before HostStartEngine returned.
                Report("initGLES " + std::to_string(width) + "x" + std::to_string(height));
                return true;
            };
            SetShellCallbacks(shell);
            GfxDeviceHooks gfx;
            gfx.makeDevice = [](int) -> GfxDevice* { return new NullGfxDevice(); };
            SetGfxDeviceHooks(gfx);
            HostStartEngine(BundleFolder().c_str());
            int width = 0;
            int height = 0;
            GetEngineShellHost().ScreenSizeIfReady(width, height);
            Report("device " + std::to_string(CurrentGfxDeviceUnchecked() != nullptr) + " screen " + std::to_string(width) + "x" +
                   std::to_string(height));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "initGLES 640x960\ndevice 1 screen 640x960\n");
}
// The authored data is made of the player's own classes: every object of
// "mainData", the shared assets and the level has a class with a factory in
// the player, none of them a stand-in for a class the player has code for,
// and the input manager read from "mainData" has its fifteen default axes.
TEST_F(PlayerScriptTest, AuthoredDataHoldsOnlyThePlayersOwnClasses)
{
    // Problems are gathered into one string and not stopped at the first, so a failing run names
    // all the classes concerned. The final line needs that string to be empty.
    EXPECT_EXIT(
        {
            StartPlayer("classes");
            std::string problems;
            int objects = 0;
            for (const char* name : {"mainData", "sharedassets0.assets", "level1"})
            {
                // The returned class is of no interest. The call has to come before
                // SerializedFileForPath, which is asked for a file that is already open.
                PersistentManagerInstance().ClassIDForPathAndLocalID(name, 1); // opens the file
                SerializedFile* file = PersistentManagerInstance().SerializedFileForPath(name);
                if (file == nullptr)
                {
                    // A missing file becomes a problem of its own and the loop goes on with the
                    // next name, so the other files are still checked.
                    problems += std::string(" no file ") + name;
                    continue;
                }
                // Local IDs start at 1 and the highest one is included in the walk. They may have
                // gaps, so numbers without an object are skipped and not counted.
                for (int localID = 1; localID <= file->HighestLocalID(); ++localID)
                {
                    if (!file->ContainsObject(localID))
                        continue;
                    // The report turns more than 20 objects into "many", so the authored data can
                    // grow without a change to the pattern. With 20 or fewer the number itself is
                    // printed and the test fails, which catches files that opened almost empty.
                    ++objects;
                    const int classID = file->ClassIDOfObject(localID);
                    // Three things make a class unusable for loading: no record at all, a record
                    // without a factory, or an abstract class. They share one message, which gives
                    // the class number.
                    const ClassRecord* record = FindClassRecord(classID);
                    if (record == nullptr || record->factory == nullptr || record->isAbstract)
                        problems += " " + std::to_string(classID) + " has no factory;";
                    else if (IsPlaceholderManagerClass(classID) && !IsManagerWithoutLibrary(classID))
                        problems += " " + std::to_string(classID) + " is a stand-in;";
                }
            }
            const InputManager* input = InputManagerInstance();
            const size_t axes = input ? input->GetAxes().size() : 0;
            const bool horizontal = input && input->FindAxis("Horizontal") && input->FindAxis("Fire1");
            Report("objects " + std::string(objects > 20 ? "many" : std::to_string(objects)) + " problems[" +
                   problems + "] axes " + std::to_string(axes) + " named " + (horizontal ? "yes" : "no"));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "objects many problems\\[\\] axes 15 named yes\n");
}
} // namespace

// Every internal call of the engine assembly has its native function once the
// player has started.
TEST_F(PlayerScriptTest, EveryEngineInternalCallIsRegisteredBeforeScriptsRun)
{
    // The check runs straight after the start, before a test script is attached or a frame is run.
    // Image 0 belongs to the first name in the list that StartPlayer sets, the engine's own
    // assembly. Names without a native function are joined with semicolons, so one failing run
    // shows the whole list.
    EXPECT_EXIT(
        {
            InstallPlayerServices();
            StartPlayer("icalls");
            std::string missing;
            for (const std::string& name : UnregisteredInternalCalls(CurrentMonoManagerIfAny()->GetImage(0)))
                missing += name + ";";
            Report(missing.empty() ? "as expected" : "missing " + missing);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "as expected\n");
}

namespace
{
// Calls a static method of the managed NumberSweep class by name and returns its text. A method
// that is not found or a null result gives "?", which the pattern after "check" does not accept,
// since it wants a number there.
std::string CallSweep(const char* method)
{
    ScriptingInvocation call = ScriptingInvocation::ByName("", "NumberSweep", method);
    MonoObject* text = call.method ? call.Call() : nullptr;
    return text ? std::string(ManagedStringToEngineString(reinterpret_cast<MonoString*>(text)).c_str()) : "?";
}
} // namespace

// Every script call that takes a float, given NaN, the infinities and the
// float's ends, on the game's own first level: the table says what each call
// did; the player plays on with every transform, body and mixed sample finite
// and ends normally.
TEST_F(PlayerScriptTest, NumbersNoGameShouldGiveLeaveThePlayerRunningAndFinite)
{
    // The audio configuration must be set before StartPlayer, because the sound system is made
    // during the start. With manual mixing the test draws the blocks itself. The sweep runs first
    // and the 60 frames after it, so a bad number has time to spread before transforms, bodies and
    // sound are looked at. The report is written before HostShutdown, and the exit code of 0 then
    // shows that the shutdown was survived too.
    EXPECT_EXIT(
        {
            SoundKit::TestConfiguration audio;
            audio.manualMixing = true;
            audio.overrideDrivers = true;
            audio.driverCount = 1;
            SoundKit::SetTestConfiguration(audio);
            StartPlayer("numbers");
            Report("table\n" + CallSweep("Run"));
            for (int frame = 0; frame < 60; ++frame)
                GetEngineShellHost().RunFrame();
            bool finite = true;
            size_t samples = 0;
            AudioManager* audioManager = GetAudioManagerIfExists();
            SoundKit::System* system = audioManager != nullptr ? audioManager->GetSystem() : nullptr;
            std::vector<float> out(1024 * 8);
            for (int block = 0; system != nullptr && block < 16; ++block)
            {
                // Filled in by mixBlock with the number of frames it wrote; the buffer of 8192
                // floats holds up to 4096 frames of two values.
                unsigned frames = 0;
                // A failed mix ends the loop. If that happens on the first block, or there is no
                // sound system, the sample count stays 0, and the pattern refuses it because the
                // count must begin with a digit from 1 to 9.
                if (system->mixBlock(out.data(), &frames) != SoundKit::kResultOk)
                    break;
                // Two values are read per frame, so a block of 1024 frames adds 2048 to the count.
                // Once false, the flag stays false through later blocks. The limit of 16 also
                // rejects samples that are finite but far beyond normal sound levels.
                for (unsigned i = 0; i < frames * 2; ++i, ++samples)
                    finite = finite && std::isfinite(out[i]) && std::fabs(out[i]) <= 16.0f;
            }
            Report("check " + CallSweep("Check") + "; " + std::to_string(samples) + " samples " +
                   (finite ? "finite" : "not finite"));
            HostShutdown();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "check [0-9]+ transforms, 0 not finite; invoked 2, resumed 4; [1-9][0-9]* samples finite\n");
}
