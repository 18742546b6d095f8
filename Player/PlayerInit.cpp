// Start-up, the first level, level records, pause states, quit and shutdown.
#include <utility>
#include "Classes/UI/KeyboardBridge.h"
#include "Platform/PlayerPrefs.h"
#include "Classes/Rarod/ShellHost.h"
#include "Player/PlayerMovieSound.h"
#include "Player/EngineShellHost.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Player/PlayerClasses.h"
#include "Player/PlayerHost.h"
#include "Player/PlayerInternal.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Classes/Rarod/DisplayManager.h"
#include "Classes/Rarod/GlesHelper.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/MotionSensors.h"
#include "Runtime/Input/NativeMessageQueue.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Math/ModuleRandom.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Platform/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Serialize/IDCollector.h"
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Textures/BaseVideoTexture.h"
#include "Runtime/Textures/TextureServices.h"

namespace
{
// PlayerSetPauseState applies the rules for changing it; PlayerShutdown writes it directly, so
// shutting down sends scripts no pause message.
int g_PauseState = 0;
// Set at the end of HostLoadFirstLevel and not cleared by shutdown: it tells that the first level
// was loaded, not that the engine is still up.
bool g_EngineLoaded = false;
GfxDevice* g_OwnedGfxDevice = nullptr; // the device the makers gave the player
void* g_HardwareStatisticsDownload = nullptr;
LoadedLevelRecord g_LevelRecord;
// The level last asked for and refused, until the next level loads.
std::string g_RefusedLevel;

// The record's lists are freed by the shutdown callbacks, while the
// allocators still take frees back (its destructor runs after the player has
// released them).
void FreeLevelRecord()
{
    // The swap leaves the global with a fresh, empty record, and the old lists are freed as the
    // local goes out of scope. The global's own destructor then finds nothing left to free.
    LoadedLevelRecord released;
    std::swap(g_LevelRecord, released);
}
RegisterRuntimeInitializeAndCleanup s_LevelRecordCallbacks(nullptr, &FreeLevelRecord);

void Broadcast(const EngineMessage& message, int type, intptr_t value)
{
    MessageData data(type, value);
    BroadcastMessageToActiveGameObjects(message, data);
}

// The screen manager's two shell-facing hooks read the current tables, so
// that tables installed after start-up are used.
void ScreenSetWindowRect(float x, float y, float width, float height)
{
    if (GetPlayerServiceHooks().setCameraWindowRect != nullptr)
        GetPlayerServiceHooks().setCameraWindowRect(x, y, width, height);
}

void ScreenAutorotationMaskChanged()
{
    if (GetShellCallbacks().markAutorotationMaskChanged != nullptr)
        GetShellCallbacks().markAutorotationMaskChanged();
}

// What the input layer reads of the rest of the player.
void InstallInputHostHooks()
{
    // Each hook looks its manager up at the moment of the call and has an answer for when there is
    // none, so the input layer holds no pointer that could outlive a manager.
    InputHostHooks hooks;
    hooks.deltaTime = []
    {
        TimeManager* time = TimeManagerInstanceIfAny();
        return time != nullptr ? time->GetDeltaTime() : 0.0f;
    };
    hooks.screenSize = [](int* width, int* height)
    {
        ScreenManagerIPhone* screen = ScreenManagerExists();
        *width = screen != nullptr ? screen->GetWidth() : 0;
        *height = screen != nullptr ? screen->GetHeight() : 0;
    };
    hooks.shellOrientation = []
    { return GetShellCallbacks().shellOrientation != nullptr ? GetShellCallbacks().shellOrientation() : 1; };
    hooks.queueGUIEvent = [](const NativeEvent& event)
    {
        if (GetPlayerServiceHooks().queueGUIEvent != nullptr)
            GetPlayerServiceHooks().queueGUIEvent(event);
    };
    hooks.accelerometerFrequency = []
    {
        PlayerSettings* settings = PlayerSettingsInstanceIfAny();
        return settings != nullptr ? settings->accelerometerFrequency : 60;
    };
    SetInputHostHooks(hooks);

    // Native code's messages reach the named object's scripts.
    NativeMessageDelivery delivery;
    delivery.findGameObject = nullptr;
    delivery.sendMessageToScripts = [](void* gameObject, const char* method, const NativeMessageValue& value)
    {
        // Built once and reused for each message. mono_value_box copies the value out, so the
        // address of a parameter is enough, and mono_array_setref stores through the collector's
        // write barrier, which a plain assignment would bypass.
        static const ManagedValueFactory factory = {
            [](int32_t v) -> void* { return mono_value_box(mono_domain_get(), mono_get_int32_class(), &v); },
            [](float v) -> void* { return mono_value_box(mono_domain_get(), mono_get_single_class(), &v); },
            [](const char* bytes, int32_t length) -> void*
            { return mono_string_new_len(mono_domain_get(), bytes, uint32_t(length)); },
            [](int32_t count) -> void*
            { return mono_array_new(mono_domain_get(), mono_get_object_class(), uintptr_t(count)); },
            [](void* array, int32_t index, void* element)
            { mono_array_setref(static_cast<MonoArray*>(array), index, static_cast<MonoObject*>(element)); }};
        MonoObject* argument = static_cast<MonoObject*>(NativeMessageValueToManaged(value, factory));
        return SendMessageToScripts(static_cast<GameObject*>(gameObject), method, argument);
    };
    SetNativeMessageDelivery(delivery);
}

void EnsureScreenManager()
{
    // An existing manager is kept, but the hooks are set either way, so one made elsewhere also
    // gets them.
    if (ScreenManagerExists() == nullptr)
        CreateScreenManager();
    ScreenManagerHooks hooks;
    hooks.setWindowRect = &ScreenSetWindowRect;
    hooks.markAutorotationMaskChanged = &ScreenAutorotationMaskChanged;
    SetScreenManagerHooks(hooks);
}

int RequestedOrientationFromSetting(int defaultScreenOrientation)
{
    // The stored setting has its own numbering, so it is mapped case by case, not cast: 2 gives
    // kLandscapeRight, 4 gives kAutoRotation, and a value outside 0 to 4 gives 0.
    switch (defaultScreenOrientation)
    {
    case 0:
        return kPortrait;
    case 1:
        return kPortraitUpsideDown;
    case 2:
        return kLandscapeRight;
    case 3:
        return kLandscapeLeft;
    case 4:
        return kAutoRotation;
    default:
        return 0;
    }
}

// The engine services of the libraries the player links: graphics start-up
// makes the shader globals and the default shader, shutdown frees them;
// procedural materials copy and reload their own way.
void InstallEngineServices()
{
    // Starts from a copy of the hooks in place, so entries set earlier that the two installers
    // leave alone survive the write back.
    EngineServiceHooks hooks = GetEngineServiceHooks();
    InstallTextureServices(hooks);
    InstallShaderHooks(hooks);
    SetEngineServiceHooks(hooks);
    ProceduralMaterial::InstallHooks();
}

// The engine's own line on standard output, and the player's refusal with
// its cause on standard error.
void StartupFailed(const char* line, const std::string& cause)
{
    // Standard output is flushed before the cause is written, so the two lines keep their order
    // when both streams go to one place. PlayerExit can come back when an exit function is
    // installed, which is why the callers return right after this.
    ConsolePrintf("%s", line);
    std::fflush(stdout);
    std::fprintf(stderr, "rarod-player: %s\n", cause.c_str());
    PlayerExit(1);
}
} // namespace

// ---------------------------------------------------------------------------
// Start-up

bool HostPreInitialize(int argc, const char* const* argv)
{
    // The statics come first, as this marks the main thread and starts the engine's memory.
    // HostStartEngine relies on the device factory and the services installed below, so this must
    // have run before it.
    InitializeRuntimeStatics();
    SetupCommandLine(argc, argv);
    SetShellServices(&GetEngineShellHost());
    InstallMovieSoundOutput();
    SetGfxDeviceFactory(&CreateGfxDeviceForHost);
    InstallEngineServices();
    return true;
}

// Brings the engine up in stages: managed runtime, engine without graphics, screen manager,
// device, engine graphics. A stage that fails reports through StartupFailed and ends the function,
// so later stages may count on the earlier ones. A bundle path of "/app" makes the data folder
// "/app/Data" and the assemblies' folder "/app/Data/Managed".
void HostStartEngine(const EngineString& bundlePath)
{
    const EngineString dataFolder = JoinPath(bundlePath, "Data");
    const EngineString managedFolder = JoinPath(dataFolder, "Managed");

    FolderList folders;
    folders.push_back(managedFolder);
    AddInternalCallGroup(&RegisterPlayerInternalCalls);
    if (!StartManagedRuntime(folders, managedFolder))
        return StartupFailed("   mono intialization failed\n",
                             "the managed runtime did not start: " + std::string(ManagedRuntimeStartError().c_str()));
    if (GetPlayerServiceHooks().managedRuntimeStarted != nullptr)
        GetPlayerServiceHooks().managedRuntimeStarted();

    // On failure, the file test that PlayerInitEngineNoGraphics begins with is repeated to choose
    // the cause: mainData is there but does not load, or it is missing.
    if (!PlayerInitEngineNoGraphics(dataFolder, bundlePath))
        return StartupFailed("   engine intialization failed\n",
                             IsFileAtPath(JoinPath(dataFolder, "mainData"))
                                 ? "the engine did not start: its data '" + std::string(JoinPath(dataFolder, "mainData").c_str()) +
                                       "' does not load (the report above says why)"
                                 : "the engine did not start: the data folder '" + std::string(dataFolder.c_str()) +
                                       "' has no mainData");

    // The screen manager has to exist before the reference to it is taken below and before the
    // device factory passes on the context's size.
    EnsureScreenManager();
    InstallInputHostHooks();
    ScreenManagerIPhone& screen = ScreenManagerInstance();
    if (PlayerSettings* settings = PlayerSettingsInstanceIfAny())
    {
        // The allowed directions go in before the orientation, so that auto-rotation, when the
        // setting asks for it, starts with them known. Without player settings the screen manager
        // keeps the values it has.
        screen.SetAutorotationBit(kAutorotateToPortrait, settings->allowedAutorotateToPortrait);
        screen.SetAutorotationBit(kAutorotateToPortraitUpsideDown, settings->allowedAutorotateToPortraitUpsideDown);
        screen.SetAutorotationBit(kAutorotateToLandscapeRight, settings->allowedAutorotateToLandscapeRight);
        screen.SetAutorotationBit(kAutorotateToLandscapeLeft, settings->allowedAutorotateToLandscapeLeft);
        screen.SetScreenOrientation(RequestedOrientationFromSetting(settings->defaultScreenOrientation));
    }

    // The graphics device waits for the display's start; the script
    // assemblies' load (the managed scripts' manager), which needs no GL,
    // fills that wait rather than following it. It reports at its turn.
    LoadGlobalManagerAhead("mainData", kMonoManager);
    if (!PlayerStartGraphicsDevice())
    {
        // Reports held by the load ahead have to be dropped on this way out too, since the call
        // further down is not reached.
        DropGlobalManagerReportsHeld();
        return StartupFailed("   gfx device intialization failed\n",
                             "the graphics device did not start on the GL context (the lines above say why)");
    }
    // The size is read after the device start because CreateGfxDeviceForHost is what hands the
    // context's size to the screen.
    if (GetShellCallbacks().initGLES != nullptr)
        GetShellCallbacks().initGLES(screen.GetWidth(), screen.GetHeight());
    // The result is kept and tested after the held reports are dropped, so that the drop happens
    // on success and on failure alike.
    const bool graphicsStarted = PlayerInitEngineGraphics();
    DropGlobalManagerReportsHeld();
    if (!graphicsStarted)
        return StartupFailed("   gfx intialization failed\n",
                             "the engine's graphics did not start (the report above says why)");

    StartMotionSensors();
    ResetTouchSlots();
}

// StartGraphicsDevice reaches this through the factory. Null means no device: the shell offers no
// context maker, its maker failed, the API level is neither 1 nor 2, or the installed device maker
// gave none.
GfxDevice* CreateGfxDeviceForHost()
{
    const ShellCallbacks& shell = GetShellCallbacks();
    void* window = nullptr;
    int width = 0, height = 0, api = 0;
    if (shell.createMainContext == nullptr || !shell.createMainContext(&window, &width, &height, &api))
        return nullptr;
    if (GetPlayerServiceHooks().rememberMainContext != nullptr)
        GetPlayerServiceHooks().rememberMainContext(window);
    // The size is published before the device is made, so that code running during its creation
    // can already ask for it.
    SetNativeScreenSize(width, height);
    ScreenSetWindowRect(0.0f, 0.0f, float(width), float(height));
    GfxDeviceHostFunctions host;
    host.presentFrame = &HostPresentFrame;
    host.mainSurfaceNeedsMSAAResolve = &MainSurfaceNeedsMSAAResolve;
    host.resolveMainSurfaceMSAAInto = &ResolveMainSurfaceMSAAInto;
    // The device is told the native size, while the input layer's screenSize hook gives GetWidth
    // and GetHeight; the two must not be exchanged.
    host.mainSurfaceSize = [](int* w, int* h) {
        const ScreenManagerIPhone* screen = ScreenManagerExists();
        *w = screen != nullptr ? screen->GetNativeWidth() : 0;
        *h = screen != nullptr ? screen->GetNativeHeight() : 0;
    };
    SetGfxDeviceHostFunctions(host);
    // The level is known only once the shell has made the context. An api the shell left at 0 ends
    // here as well, before the table of GL calls is fetched for it.
    if (api != 1 && api != 2)
        return nullptr;
    // Every call goes through the table fetched for the main context (on
    // ES 1.1 the fixed pipeline's entries and the OES framebuffer names; on
    // both the extension entries the context names).
    EnsureGlesCallsForApi(api);
    // An installed maker takes precedence for both levels, and its null is passed on without
    // trying the built-in devices. Past this point level 2 gets the ES 2.0 device and level 1, the
    // one other value let through, gets the fixed-pipeline one.
    const GfxDeviceHooks& gfx = GetGfxDeviceHooks();
    if (gfx.makeDevice != nullptr)
        return gfx.makeDevice(api);
    if (api == 2)
        return MakeGfxDeviceGLES20();
    return MakeGfxDeviceGLES();
}

bool PlayerStartGraphicsDevice()
{
    // The current device is cleared before the old one is deleted, so nothing can reach the
    // deleted object through it. On a first start there is no old device and the delete does
    // nothing.
    SetCurrentGfxDevice(nullptr);
    delete g_OwnedGfxDevice;
    g_OwnedGfxDevice = nullptr;
    // Without a shell there is no context to make a device on (tools, tests).
    if (GetShellCallbacks().createMainContext == nullptr)
        return true;
    SetGfxDeviceFactory(&CreateGfxDeviceForHost);
    const bool made = StartGraphicsDevice();
    // Ownership follows whatever StartGraphicsDevice left current, whether or not it reported
    // success, so the next start deletes it.
    g_OwnedGfxDevice = CurrentGfxDeviceUnchecked();
    return made;
}

bool PlayerInitEngineNoGraphics(const EngineString& dataFolder, const EngineString& applicationFolder)
{
    // Tested before anything is set up, so a wrong folder leaves no persistent manager or
    // registered classes behind.
    if (!IsFileAtPath(JoinPath(dataFolder, "mainData")))
    {
        ConsolePrintf("No mainData file was found, quitting player!\n");
        ConsolePrintf("   looked for %s\n", JoinPath(dataFolder, "mainData").c_str());
        return false;
    }
    if (PersistentManagerInstanceIfAny() == nullptr)
        CreatePathNamePersistentManager();
    // The loads that follow name their files without a folder, "mainData" for one, so the base
    // folder has to be set before them.
    SetBaseFolderPath(dataFolder);
    PersistentManager& pm = PersistentManagerInstance();
    // Data files refer to the built-in resources by fixed names, and these redirects lead them to
    // real files. With the application folder "/app" the first becomes "/app/Data/rarod default
    // resources"; the second stays a relative path.
    pm.SetPathRedirect("library/rarod default resources", JoinPath(applicationFolder, "Data/rarod default resources"));
    pm.SetPathRedirect("resources/rarod_builtin_extra", "Resources/rarod_builtin_extra");

    // Classes are registered before InitializeEngine and before the first manager is read, as
    // reading an object from a file needs its class.
    RegisterPlayerClasses();
    if (!InitializeEngine())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // The loader reports failure through the string, not a return value: empty means success.
    // PlayerInitEngineGraphics uses the same rule.
    EngineString error;
    PreloadEarlyGlobalManagers(error, "mainData");
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Second half of the engine's start, run by HostStartEngine once the device is up. It loads the
// global managers from the same mainData from which the first half took the early ones.
bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        ConsolePrintf("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    if (GetPlayerServiceHooks().sendHardwareStatistics != nullptr)
        GetPlayerServiceHooks().sendHardwareStatistics(&g_HardwareStatisticsDownload);
    EngineString error;
    PlayerLoadGlobalManagers(error, "mainData");
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // Without the engine's own assembly no script can run: refused as when
    // the file is missing.
    if (MonoManager* mono = CurrentMonoManagerIfAny(); mono != nullptr && !mono->EngineAssemblyLoaded())
    {
        ConsolePrintf("PlayerInitEngineGraphics: the engine's script assembly Managed/RarodEngine.dll did not load\n");
        return false;
    }
    return true;
}

void PlayerOpenStartLevel()
{
    PlayerResetLoadedLevelRecord(g_LevelRecord, 0);
    // Replacing loads end in the player's own level finish.
    SetLevelFinishFunction(&PlayerFinishLevelLoadForOperation);
    {
        // The inner scope ends the queue's life before the level load begins.
        LoadedObjectAwakeQueue queue(kMemSerialization);
        SetupLevelManagers(queue);
    }
    // The load is started as an asynchronous one and then waited for, so the level is in place on
    // return. The reference that came with the operation is dropped after the wait, not before, to
    // keep the pointer valid until then.
    PreloadLevelOperation* operation = LoadLevelAsync("mainData", "sharedassets0.assets", 0, kLoadLevelStartup, true);
    PreloadManagerInstance().WaitForAllOperations();
    operation->DropReference();
    // Restarting the clock keeps the time spent loading out of the first frame's delta.
    if (TimeManager* time = TimeManagerInstanceIfAny())
        time->RestartClock();
}

void HostLoadFirstLevel()
{
    PlayerOpenStartLevel();
    if (GfxDevice* device = CurrentGfxDeviceUnchecked())
        device->OpenFrameStats();
    // Set last, so HostEngineLoaded answers false for as long as the first level is loading.
    g_EngineLoaded = true;
}

bool HostEngineLoaded()
{
    return g_EngineLoaded;
}

void HostUpdateInputSources()
{
    // State 1, running without focus, stops the input sources just as a full pause does.
    if (g_PauseState != 0)
        return;
    PollMotionSensors();
    AgeTouchSlots();
}

// ---------------------------------------------------------------------------
// Levels

std::string PlayerRefusedLevel()
{
    return g_RefusedLevel;
}

LoadedLevelRecord& PlayerLoadedLevelRecord()
{
    return g_LevelRecord;
}

// Also empties the list of kept objects, so this is for a fresh start; PlayerFinishLevelLoad
// updates the fields one by one to carry that list across loads.
void PlayerResetLoadedLevelRecord(LoadedLevelRecord& record, int levelIndex)
{
    record.dontDestroyOnLoad.clear();
    record.levelIndex = levelIndex;
    record.loadedByName = false;
    record.levelName = EngineString();
    record.pendingLevelName = EngineString();
}

// A streamed level is a file known to the persistent manager under a prefixed name: "Arena" is
// looked up as "BuildPlayer-Arena". Without a manager no level is streamed.
bool StreamedLevelExists(const EngineString& name)
{
    PersistentManager* pm = PersistentManagerInstanceIfAny();
    return pm != nullptr && pm->IsStreamedFile(FormatToString("BuildPlayer-%s", name.c_str()).c_str());
}

// Finds a level's files before the current scene is touched. An index of -1 means search by name,
// and then a streamed level wins over one of that name in the build settings. A streamed level
// leaves outIndex at -1, and PlayerFinishLevelLoad takes a negative index as loaded by name; a
// built one gives its index, so 3 pairs its path with "sharedassets3.assets". On failure both
// paths stay empty.
bool ResolveLevelFiles(const EngineString& name, int index, EngineString& levelPath, EngineString& sharedAssetsPath,
                       int& outIndex)
{
    levelPath = EngineString();
    sharedAssetsPath = EngineString();
    outIndex = -1;
    if (index == -1 && StreamedLevelExists(name))
    {
        levelPath = FormatToString("BuildPlayer-%s", name.c_str()).c_str();
        sharedAssetsPath = FormatToString("BuildPlayer-%s.sharedAssets", name.c_str()).c_str();
        // The name waits in the pending field because the old level is still the loaded one;
        // PlayerFinishLevelLoad moves it to levelName.
        g_LevelRecord.pendingLevelName = name;
        return true;
    }
    BuildSettings* settings = BuildSettingsInstanceIfAny();
    if (index == -1 && settings != nullptr)
        index = settings->FindLevelIndex(name);
    const EngineString path = settings != nullptr ? settings->GetLevelPath(index) : EngineString();
    PersistentManager* pm = PersistentManagerInstanceIfAny();
    // A level counts as present when its path, after redirects, is a file on disk, or when the
    // persistent manager has it as a streamed file.
    const bool exists =
        !path.empty() && (IsFileAtPath(pm != nullptr ? pm->ResolveFilePath(path) : ToAbsolutePath(path)) ||
                          (pm != nullptr && pm->IsStreamedFile(path)));
    if (exists)
    {
        levelPath = path;
        outIndex = index;
        sharedAssetsPath = FormatToString("sharedassets%d.assets", index).c_str();
        return true;
    }
    const int count = settings != nullptr ? settings->GetLevelCount() : 0;
    // A level asked for by index alone borrows its name from the settings. Without settings the
    // count is 0, so the range test fails and the null pointer is not used.
    const EngineString shown = name.empty() && index >= 0 && index < count ? settings->GetLevelName(index) : name;
    if (!path.empty())
        ErrorStringMsg("Level '%s' (%d) couldn't be loaded because its file '%s' is not in the data folder",
                       shown.c_str(), index, path.c_str());
    else
        ErrorStringMsg("Level '%s' (%d) couldn't be loaded because the game has no such level (it has %d)",
                       shown.c_str(), index, count);
    // Index 1 with the name "Play" gives "level 1 (Play)"; a name that matched no index gives "a
    // level (Play)".
    g_RefusedLevel = index >= 0 ? FormatToString("level %d", index) : std::string("a level");
    if (!shown.empty())
        g_RefusedLevel += FormatToString(" (%s)", shown.c_str());
    return false;
}

void PlayerMarkDontDestroyOnLoad(Object* object)
{
    // The list holds instance IDs, not pointers, so an object destroyed before the next load is
    // noticed when its ID is looked up.
    g_LevelRecord.dontDestroyOnLoad.push_back(object != nullptr ? object->GetInstanceID() : 0);
}

// Replaces one level by the next. What must survive is marked first, then the old scene is
// destroyed, the record updated, the new level completed and scripts told. Marking after the
// destruction would lose the kept objects.
void PlayerFinishLevelLoad(LoadedLevelRecord& record, int levelIndex, const EngineString& levelPath,
                           LoadedObjectAwakeQueue& queue)
{
    HideKeyboard();

    // Everything the kept objects reference survives with them.
    InstanceIDSet referenced;
    dynamic_array<int>& kept = record.dontDestroyOnLoad;
    for (size_t i = 0; i < kept.size();)
    {
        Object* object = FindObjectByInstanceID(kept[i]);
        if (object == nullptr)
        {
            // The last ID fills the hole and i stays put, so the moved ID is examined next: with 5
            // gone, {5, 7, 9} becomes {9, 7} and 9 is looked up at index 0. The order of the list
            // is not kept.
            kept[i] = kept.back();
            kept.pop_back();
            continue;
        }
        GatherReferencedInstanceIDs(*object, referenced);
        ++i;
    }
    for (int id : referenced)
        KeepThroughSceneDestruction(id);

    BaseVideoTexture::SuspendAll();
    DestroySceneForLevelLoad();
    g_RefusedLevel.clear();

    // The record changes before CompleteLevelLoad, so that code run from there on, the
    // level-loaded handlers included, reads the new level. A levelName left from an earlier
    // streamed level is harmless, since PlayerLoadedLevelName uses it only when loadedByName is
    // set.
    record.levelIndex = levelIndex;
    record.loadedByName = false;
    if (levelIndex < 0)
    {
        record.loadedByName = true;
        record.levelName = record.pendingLevelName;
        record.pendingLevelName = EngineString();
    }

    CompleteLevelLoad(levelPath, queue);
    // Sent after the level is complete. For a streamed level the handlers receive the negative
    // index as it is.
    Broadcast(kLevelWasLoaded, kMessageParameterInt, levelIndex);

    ReseedModuleRandoms();

    if (TimeManager* time = TimeManagerInstanceIfAny())
        time->MarkLevelLoaded();
}

// The level finish function has no record parameter, so this adapter supplies the player's own.
void PlayerFinishLevelLoadForOperation(int levelIndex, const EngineString& levelPath, LoadedObjectAwakeQueue& queue)
{
    PlayerFinishLevelLoad(g_LevelRecord, levelIndex, levelPath, queue);
}

bool PlayerIsLoadingLevel()
{
    return PreloadManagerInstance().IsLoading();
}

int PlayerLoadedLevelIndex()
{
    return g_LevelRecord.levelIndex;
}

EngineString PlayerLoadedLevelName()
{
    BuildSettings* settings = BuildSettingsInstanceIfAny();
    // The index is tried first. A streamed level has a negative one and falls through to the
    // stored name; before any level is loaded the answer is empty.
    if (settings != nullptr && g_LevelRecord.levelIndex >= 0 && g_LevelRecord.levelIndex < settings->GetLevelCount())
        return settings->GetLevelName(g_LevelRecord.levelIndex);
    if (g_LevelRecord.loadedByName)
        return g_LevelRecord.levelName;
    return EngineString();
}

int PlayerLevelCount()
{
    BuildSettings* settings = BuildSettingsInstanceIfAny();
    return settings != nullptr ? settings->GetLevelCount() : 0;
}

void PreloadThreadSleep()
{
    // Twenty milliseconds a turn holds a waiting loop to about 50 turns a second.
    SleepSeconds(0.02);
}

// ---------------------------------------------------------------------------
// Pause, quit, shutdown

void PlayerSetPauseState(int state)
{
    if (state < 0 || state > 2)
    {
        ErrorStringMsg("Invalid pause state %d (0 running, 1 running without focus, 2 paused)", state);
        return;
    }
    // Losing focus does not loosen a full pause: 2 to 1 is ignored, while 1 to 2 goes through.
    // Before the build settings are loaded a request is dropped, not remembered.
    if (state == g_PauseState || (state == 1 && g_PauseState == 2) || BuildSettingsInstanceIfAny() == nullptr)
        return;
    if (GetPlayerServiceHooks().audioSetPause != nullptr)
        GetPlayerServiceHooks().audioSetPause(state != 0);
    // Leaves the time spent in the previous state out of the next frame's real delta.
    if (TimeManager* time = TimeManagerInstanceIfAny())
        time->SkipNextRealDelta();
    // Stored before the broadcast, so a handler that asks for the pause state gets the new one.
    // State 1 pauses the audio but sends no message; a return to 0 sends false from either state.
    g_PauseState = state;
    if (state == 2)
    {
        if (ScreenManagerIPhone* screen = ScreenManagerExists())
        {
            screen->SetCursorInsideWindow(false);
            screen->SetLockCursor(false);
        }
        Broadcast(kApplicationPause, kMessageParameterBool, 1);
    }
    else if (state == 0)
        Broadcast(kApplicationPause, kMessageParameterBool, 0);
}

int PlayerPauseState()
{
    return g_PauseState;
}

// False means a script cancelled and force was not given; otherwise the quit goes ahead and
// loading is stopped. Without player settings there is nothing to notify, and the answer is true
// at once.
bool PlayerNotifyQuit(bool force)
{
    if (GetManagerSlotOrNull(kPlayerSettings) == nullptr)
        return true;
    InputManager* input = InputManagerInstance();
    // The flag has to be up before the broadcast, because scripts cancel by taking it down.
    if (input != nullptr)
        input->SetShouldQuit(true);
    Broadcast(kApplicationQuit, kMessageParameterNone, 0);
    // A script that cancelled cleared the flag again.
    if (!force && input != nullptr && !input->ShouldQuit())
        return false;

    const PlayerServiceHooks& services = GetPlayerServiceHooks();
    BaseVideoTexture::ResumeAll();
    if (services.networkManagerQuit != nullptr)
        for (int slot : {int(kNetworkManager), int(kMasterServerInterface)})
            if (Object* manager = GetManagerSlotOrNull(slot))
                services.networkManagerQuit(*manager);
    if (ScreenManagerIPhone* screen = ScreenManagerExists())
    {
        screen->SetLockCursor(false);
        screen->SetShowCursor(true);
        screen->SetCursorInsideWindow(false);
    }
    // Stopped only once the quit is certain, so a player whose quit was cancelled can go on
    // loading levels.
    StopPreloadThread();
    return true;
}

// An unload of 1 also takes down the engine and the managed runtime; other values leave both. With
// force set, scripts are still told but cannot stop it.
bool PlayerShutdown(int unload, bool force)
{
    // The state is paused while scripts are asked; a cancelled quit sets it back to running.
    g_PauseState = 2;
    if (!PlayerNotifyQuit(force))
    {
        g_PauseState = 0;
        return false;
    }
    DestroyPreloadManager();
    if (GetPlayerServiceHooks().shutdownServices != nullptr)
        GetPlayerServiceHooks().shutdownServices();
    // Written after the quit message, so preferences that scripts set while handling it are saved
    // too.
    PlayerPrefsFlush();
    if (unload == 1)
    {
        // The engine goes down first, while the managed runtime it works with is still there.
        ShutdownEngine();
        ShutdownManagedRuntime();
    }
    ShutdownInputSources();
    ReleasePersistentManager();
    if (GetPlayerServiceHooks().releaseHardwareStatistics != nullptr && g_HardwareStatisticsDownload != nullptr)
        GetPlayerServiceHooks().releaseHardwareStatistics(g_HardwareStatisticsDownload);
    // Cleared so that a second shutdown does not release the same handle again.
    g_HardwareStatisticsDownload = nullptr;
    return true;
}

bool PlayerRunInBackground()
{
    PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    return settings != nullptr && settings->runInBackground;
}

void PlayerSetRunInBackground(bool run)
{
    PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    if (settings == nullptr)
        return;
    settings->SetRunInBackground(run);
    // Allowing background running also lifts a pause already in force; turning it off changes the
    // setting alone.
    if (run)
        PlayerSetPauseState(0);
}

void HostShutdown()
{
    // Forced, so no script can cancel it. The statics go last, and the exit handler that would
    // destroy them again then finds them stopped and returns.
    PlayerShutdown(1, true);
    DestroyRuntimeStatics();
}
