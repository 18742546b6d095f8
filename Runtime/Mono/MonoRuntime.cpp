#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/Coroutine.h"
#include <elf.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-debug.h>
#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/Liveness.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Scripting/ManagedRecords.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/ProcessEnvironment.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#ifndef RAROD_MONO_LIB_DIR
#define RAROD_MONO_LIB_DIR "/usr/lib"
#endif
#ifndef RAROD_MONO_CONFIG_DIR
#define RAROD_MONO_CONFIG_DIR "/etc"
#endif

// Exported by the runtime library but not declared in its public headers.
extern "C" {
uint32_t mono_parse_default_optimizations(const char* p);
void mono_set_defaults(int verboseLevel, uint32_t optimizations);
}

unsigned char GyroscopeEnabled = 1;

namespace
{
bool g_AotOnly = false;
bool g_WrapperlessInternalCalls = false;
int g_ScriptingRuntimeSetting = 0;
bool g_SocketSecurityEnabled = true;
FolderList* g_PlatformAssemblyFolders;
bool g_Running = false;
EngineString g_RuntimeLibraryFolder;

const char* const kManagedModules[] = {"Assembly-CSharp", "Assembly-RarodScript-firstpass", "System.Core", "System",
                                       "RarodEngine", "mscorlib"};

// Rows 1-98: the tracker's player glue; 99-147 analytics; 148-160 banners;
// 161-172 the native library. Each subsystem fills its rows at start-up
// (SetNativeEntryPoint); the names are fixed here.
NativeEntryPointRow kNativeEntryPoints[] = {
    {"cameraDeviceInitCamera", nullptr},
    {"cameraDeviceDeinitCamera", nullptr},
    {"cameraDeviceStartCamera", nullptr},
    {"cameraDeviceStopCamera", nullptr},
    {"cameraDeviceGetNumVideoModes", nullptr},
    {"cameraDeviceGetVideoMode", nullptr},
    {"cameraDeviceSelectVideoMode", nullptr},
    {"cameraDeviceSetFlashTorchMode", nullptr},
    {"cameraDeviceSetFocusMode", nullptr},
    {"trakSetFrameFormat", nullptr},
    {"dataSetExists", nullptr},
    {"dataSetLoad", nullptr},
    {"dataSetGetNumTrackableType", nullptr},
    {"dataSetGetTrackablesOfType", nullptr},
    {"dataSetGetTrackableName", nullptr},
    {"dataSetCreateTrackable", nullptr},
    {"dataSetDestroyTrackable", nullptr},
    {"dataSetHasReachedTrackableLimit", nullptr},
    {"imageTargetBuilderBuild", nullptr},
    {"imageTargetBuilderStartScan", nullptr},
    {"imageTargetBuilderStopScan", nullptr},
    {"imageTargetBuilderGetFrameQuality", nullptr},
    {"imageTargetBuilderGetTrackableSource", nullptr},
    {"imageTargetCreateVirtualButton", nullptr},
    {"imageTargetDestroyVirtualButton", nullptr},
    {"virtualButtonGetId", nullptr},
    {"imageTargetGetNumVirtualButtons", nullptr},
    {"imageTargetGetVirtualButtons", nullptr},
    {"imageTargetGetVirtualButtonName", nullptr},
    {"imageTargetSetSize", nullptr},
    {"imageTargetGetSize", nullptr},
    {"imageTrackerStart", nullptr},
    {"imageTrackerStop", nullptr},
    {"imageTrackerCreateDataSet", nullptr},
    {"imageTrackerDestroyDataSet", nullptr},
    {"imageTrackerActivateDataSet", nullptr},
    {"imageTrackerDeactivateDataSet", nullptr},
    {"markerTrackerStart", nullptr},
    {"markerTrackerStop", nullptr},
    {"markerTrackerCreateMarker", nullptr},
    {"markerTrackerDestroyMarker", nullptr},
    {"initFrameState", nullptr},
    {"deinitFrameState", nullptr},
    {"pausedUpdateTrak", nullptr},
    {"updateTrak", nullptr},
    {"rendererRenderVideoBackground", nullptr},
    {"rendererEnd", nullptr},
    {"trakGetBufferSize", nullptr},
    {"rendererSetVideoBackgroundCfg", nullptr},
    {"rendererGetVideoBackgroundCfg", nullptr},
    {"rendererGetVideoBackgroundTextureInfo", nullptr},
    {"rendererSetVideoBackgroundTextureID", nullptr},
    {"rendererIsVideoBackgroundTextureInfoAvailable", nullptr},
    {"getInitErrorCode", nullptr},
    {"isRendererDirty", nullptr},
    {"trakSetHint", nullptr},
    {"trakRequiresAlpha", nullptr},
    {"getProjectionGL", nullptr},
    {"setRarodVersion", nullptr},
    {"targetFinderStartInit", nullptr},
    {"targetFinderGetInitState", nullptr},
    {"targetFinderDeinit", nullptr},
    {"targetFinderStartRecognition", nullptr},
    {"targetFinderStop", nullptr},
    {"targetFinderSetUIScanlineColor", nullptr},
    {"targetFinderSetUIPointColor", nullptr},
    {"targetFinderUpdate", nullptr},
    {"targetFinderGetResults", nullptr},
    {"targetFinderEnableTracking", nullptr},
    {"targetFinderGetImageTargets", nullptr},
    {"targetFinderClearTrackables", nullptr},
    {"textTrackerStart", nullptr},
    {"textTrackerStop", nullptr},
    {"textTrackerSetRegionOfInterest", nullptr},
    {"textTrackerGetRegionOfInterest", nullptr},
    {"wordListLoadWordList", nullptr},
    {"wordListAddWordsFromFile", nullptr},
    {"wordListAddWordU", nullptr},
    {"wordListRemoveWordU", nullptr},
    {"wordListContainsWordU", nullptr},
    {"wordListUnloadAllLists", nullptr},
    {"wordListSetFilterMode", nullptr},
    {"wordListGetFilterMode", nullptr},
    {"wordListAddWordToFilterListU", nullptr},
    {"wordListRemoveWordFromFilterListU", nullptr},
    {"wordListClearFilterList", nullptr},
    {"wordListLoadFilterList", nullptr},
    {"wordListGetFilterListWordCount", nullptr},
    {"wordListGetFilterListWordU", nullptr},
    {"wordGetLetterMask", nullptr},
    {"wordGetLetterBoundingBoxes", nullptr},
    {"trackerManagerInitTracker", nullptr},
    {"trackerManagerDeinitTracker", nullptr},
    {"virtualButtonSetEnabled", nullptr},
    {"virtualButtonSetSensitivity", nullptr},
    {"virtualButtonSetAreaRectangle", nullptr},
    {"getSurfaceOrientation", nullptr},
    {"trakDeinit", nullptr},
    {"AnalyticsSettingsScreen_BackButtonPressed", nullptr},
    {"AnalyticsResetScreen_BackButtonPressed", nullptr},
    {"AnalyticsResetScreen_YesButtonPressed", nullptr},
    {"AnalyticsResetScreen_NoButtonPressed", nullptr},
    {"AnalyticsSettingsScreen_PrivacyButtonPressed", nullptr},
    {"OpenPrivacyPolicy", nullptr},
    {"AnalyticsSettingsScreen_TermsButtonPressed", nullptr},
    {"OpenTermsOfUse", nullptr},
    {"AnalyticsGameOverScreen_Shown", nullptr},
    {"AnalyticsGlobalAttr", nullptr},
    {"AnalyticsGameOverScreen_BannerShown", nullptr},
    {"AnalyticsGameOverScreen_RefreshPressed", nullptr},
    {"AnalyticsGameOverScreen_BannerPressed", nullptr},
    {"AnalyticsGameOverScreen_HomePressed", nullptr},
    {"AnalyticsGameOverScreen_LeaderBoardPressed", nullptr},
    {"AnalyticsGameOverScreen_AchievementsPressed", nullptr},
    {"AnalyticsGameScreen_Shown", nullptr},
    {"AnalyticsGameScreen_FlickDone", nullptr},
    {"AnalyticsSettingsScreen_SoundButtonPressed", nullptr},
    {"AnalyticsSettingsScreen_MusicButtonPressed", nullptr},
    {"AnalyticsSettingsScreen_LanguageButtonPressed", nullptr},
    {"AnalyticsSettingsScreen_CreditsButtonPressed", nullptr},
    {"AnalyticsGameScreen_GetImagePressed", nullptr},
    {"AnalyticsMainMenu_Shown", nullptr},
    {"AnalyticsMainMenu_PlayPressed", nullptr},
    {"AnalyticsMainMenu_FacebookPressed", nullptr},
    {"AnalyticsMainMenu_SettingsPressed", nullptr},
    {"AnalyticsMainMenu_DownloadPressed", nullptr},
    {"AnalyticsGameScreen_GetImageShown", nullptr},
    {"AnalyticsGameScreen_PausePressed", nullptr},
    {"AnalyticsGameScreen_PhotoPressed", nullptr},
    {"AnalyticsGameScreen_RestartPressed", nullptr},
    {"AnalyticsGameScreen_HomeBtPressed", nullptr},
    {"AnalyticsGameScreen_MuteBtPressed", nullptr},
    {"AnalyticsGameScreen_HelpBtPressed", nullptr},
    {"AnalyticsGameScreen_ResumeBtPressed", nullptr},
    {"AnalyticsSettingsScreen_AboutButtonPressed", nullptr},
    {"AnalyticsSettingsScreen_ResetButtonPressed", nullptr},
    {"AnalyticsSettingsScreen_LeaderbButtonPressed", nullptr},
    {"AnalyticsSettingsScreen_AchievButtonPressed", nullptr},
    {"AnalyticsDownloadScreen_ClosePressed", nullptr},
    {"AnalyticsDownloadScreen_AlreadyGotPressed", nullptr},
    {"AnalyticsDownloadScreen_GetBtPressed", nullptr},
    {"AnalyticsDownloadScreen_DeviceBtPressed", nullptr},
    {"AnalyticsDownloadScreen_PrinterBtPressed", nullptr},
    {"AnalyticsDownloadScreen_DldPrintPressed", nullptr},
    {"AnalyticsDownloadScreen_DldOpenPrintPressed", nullptr},
    {"AnalyticsDownloadScreen_ForwardPressed", nullptr},
    {"AnalyticsDownloadScreen_PlayPressed", nullptr},
    {"BannerSystemInitialize", nullptr},
    {"BannerSystemGetCurrentImagePath", nullptr},
    {"BannerSystemCanShowNextBanner", nullptr},
    {"BannerSystemCanShowPrevBanner", nullptr},
    {"BannerSystemGoToPrevBanner", nullptr},
    {"BannerSystemGoToNextBanner", nullptr},
    {"BannerSystemGetCurrentBannerId", nullptr},
    {"BannerSystemGetInterstitialBanner", nullptr},
    {"BannerSystemGetInterstitialsBannerImagePath", nullptr},
    {"BannerSystemGetInterstitialsBannerString", nullptr},
    {"BannerSystemGetCurrentInterstitialsBannerId", nullptr},
    {"BannerSystemInterstitialsBannerClicked", nullptr},
    {"BannerSystemBannerClicked", nullptr},
    {"ShareFacebook", nullptr},
    {"DisableAutoLockScreen", nullptr},
    {"EnableAutoLockScreen", nullptr},
    {"OpenBrowserWithImageTarget", nullptr},
    {"SaveImageTargetInGallery", nullptr},
    {"SaveScreenshotToCameraRoll", nullptr},
    {"ChangeLanguage", nullptr},
    {"IsCameraAvailable", nullptr},
    {"ShowAchievements", nullptr},
    {"ShowLeaderboard", nullptr},
    {"OpenGameCenter", nullptr},
    {"CheckInternet", nullptr},};
constexpr int kNativeEntryPointCount = int(sizeof(kNativeEntryPoints) / sizeof(kNativeEntryPoints[0]));
static_assert(kNativeEntryPointCount == 172, "the P/Invoke table has 172 rows");

// No ahead-of-time images exist for the runtime here: it compiles just in
// time, so a module without an image is skipped.
void RegisterManagedModule(const char*) {}

mono_bool PlatformAssemblyCallback(const char* path)
{
    return IsPlatformAssemblyPath(path);
}
} // namespace

void RegisterAotModulesAndNativeEntryPoints()
{
    GyroscopeEnabled = 0;
    g_AotOnly = true;
    g_WrapperlessInternalCalls = true;
    for (const char* module : kManagedModules)
        RegisterManagedModule(module);
    // Managed code reaches the entry points as symbols of the executable;
    // the table is what FindNativeEntryPoint answers from.
}

bool AotOnlyRequested()
{
    return g_AotOnly;
}

bool WrapperlessInternalCallsEnabled()
{
    return g_WrapperlessInternalCalls;
}

void SetWrapperlessInternalCallsEnabled(bool enabled)
{
    g_WrapperlessInternalCalls = enabled;
}

void SetScriptingRuntimeSetting(int level)
{
    g_ScriptingRuntimeSetting = level;
}

int GetScriptingRuntimeSetting()
{
    return g_ScriptingRuntimeSetting;
}

void SetSocketSecurityEnabled(bool enabled)
{
    g_SocketSecurityEnabled = enabled;
}

bool GetSocketSecurityEnabled()
{
    return g_SocketSecurityEnabled;
}

const char* const* ManagedModuleNames(int& count)
{
    count = int(sizeof(kManagedModules) / sizeof(kManagedModules[0]));
    return kManagedModules;
}

const NativeEntryPointRow* NativeEntryPointTable(int& count)
{
    count = kNativeEntryPointCount;
    return kNativeEntryPoints;
}

NativeEntryPoint FindNativeEntryPoint(const char* name)
{
    for (const NativeEntryPointRow& row : kNativeEntryPoints)
        if (std::strcmp(row.name, name) == 0)
            return row.function;
    return nullptr;
}

bool IsNativeEntryPointName(const char* name)
{
    for (const NativeEntryPointRow& row : kNativeEntryPoints)
        if (std::strcmp(row.name, name) == 0)
            return true;
    return false;
}

bool SetNativeEntryPoint(const char* name, NativeEntryPoint function)
{
    for (NativeEntryPointRow& row : kNativeEntryPoints)
        if (std::strcmp(row.name, name) == 0)
        {
            row.function = function;
            return true;
        }
    return false;
}

std::vector<const char*> NativeEntryPointsWithoutFunction()
{
    std::vector<const char*> names;
    for (const NativeEntryPointRow& row : kNativeEntryPoints)
        if (row.function == nullptr)
            names.push_back(row.name);
    return names;
}

const FolderList& GetPlatformAssemblyFolders()
{
    static const FolderList empty;
    return g_PlatformAssemblyFolders ? *g_PlatformAssemblyFolders : empty;
}

void SetManagedRuntimeLibraryFolder(const EngineString& folder)
{
    g_RuntimeLibraryFolder = folder;
}

const EngineString& GetManagedRuntimeLibraryFolder()
{
    return g_RuntimeLibraryFolder;
}

// Exported by the runtime, not declared by its installed headers.
extern "C" void* mono_threads_enter_gc_unsafe_region(void** stackData);
extern "C" void mono_threads_exit_gc_unsafe_region(void* cookie, void** stackData);

namespace
{
// The embedding calls leave this thread in the runtime's "blocking" state;
// mono_thread_set_main takes a runtime lock without switching back, and a
// contended lock (a collector thread starting up) then aborts the process.
// It runs as managed-side code here. Entering that state copies this frame's
// stack, which the address checker must not see as a stray read.
__attribute__((no_sanitize("address"), noinline)) void SetRuntimeMainThread()
{
    void* stackData = nullptr;
    void* cookie = mono_threads_enter_gc_unsafe_region(&stackData);
    mono_thread_set_main(mono_thread_current());
    mono_threads_exit_gc_unsafe_region(cookie, &stackData);
}

// Assemblies of the assembly folders are found here rather than by the
// runtime's own search, so that each is checked before the runtime reads it:
// a damaged one is reported and stays missing for whoever refers to it.
MonoAssembly* LoadCheckedAssemblyFromFolders(MonoAssemblyName* name, char**, void*)
{
    const char* simpleName = mono_assembly_name_get_name(name);
    if (simpleName == nullptr || std::strchr(simpleName, '/') != nullptr || std::strcmp(simpleName, "..") == 0)
        return nullptr;
    for (const EngineString& folder : GetPlatformAssemblyFolders())
        for (const char* extension : {".dll", ".exe"})
        {
            const EngineString path = JoinPath(folder, (std::string(simpleName) + extension).c_str());
            if (!IsFileAtPath(path))
                continue;
            TempString bytes;
            std::string damage = "the file cannot be read";
            if (!ReadWholeFile(bytes, path) ||
                !CheckAssemblyImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), damage))
            {
                ConsolePrintf("Failed loading assembly %s\n   (%s)\n", path.c_str(), damage.c_str());
                return nullptr;
            }
            MonoImageOpenStatus status = MONO_IMAGE_OK;
            return mono_assembly_open_full(path.c_str(), &status, false);
        }
    return nullptr;
}
// An assembly's native image ("NAME.dll.so" beside it), which the runtime
// maps as the library loader does: damage there (a file cut short) ends the
// process inside the loader. The loader's own view is checked: the header,
// and every segment it maps lying inside the file.
bool CheckNativeImage(const char* path, std::string& damage)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        damage = "the file cannot be read";
        return false;
    }
    struct stat info;
    Elf64_Ehdr header;
    const bool read = fstat(fileno(file), &info) == 0 && std::fread(&header, sizeof(header), 1, file) == 1;
    const uint64_t size = read ? uint64_t(info.st_size) : 0;
    bool ok = false;
    if (!read || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_type != ET_DYN || header.e_machine != EM_X86_64 ||
        header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0)
        damage = "it is no 64-bit shared library of this machine";
    else if (header.e_phoff > size || uint64_t(header.e_phnum) * sizeof(Elf64_Phdr) > size - header.e_phoff)
        damage = "its program headers lie past its end";
    else
    {
        ok = std::fseek(file, long(header.e_phoff), SEEK_SET) == 0;
        bool mapped = false;
        for (int i = 0; ok && i < header.e_phnum; ++i)
        {
            Elf64_Phdr segment;
            ok = std::fread(&segment, sizeof(segment), 1, file) == 1;
            if (ok && (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC))
            {
                mapped = mapped || segment.p_type == PT_LOAD;
                ok = segment.p_offset <= size && segment.p_filesz <= size - segment.p_offset &&
                     (segment.p_type != PT_LOAD || segment.p_filesz <= segment.p_memsz);
            }
        }
        ok = ok && mapped;
        if (!ok)
            damage = "a segment it maps lies past its end";
    }
    std::fclose(file);
    return ok;
}

// False, with the report printed, when an assembly folder holds a damaged
// native image: the runtime then compiles every method when first called.
bool NativeImagesAreWhole(const FolderList& folders)
{
    constexpr std::string_view kImageEnd = ".dll.so";
    bool whole = true;
    for (const EngineString& folder : folders)
    {
        PathSet entries;
        ListDirectoryEntries(folder, entries);
        for (const EngineString& path : entries)
        {
            if (!std::string_view(path.c_str(), path.size()).ends_with(kImageEnd))
                continue;
            std::string damage;
            if (!CheckNativeImage(path.c_str(), damage))
            {
                ConsolePrintf("The native image %s is damaged (%s): the script assemblies' methods are compiled "
                              "when first called\n",
                              path.c_str(), damage.c_str());
                whole = false;
            }
        }
    }
    return whole;
}

void* EnterScriptingOnLoadingThread()
{
    return RAROD_NEW(ScopedScriptingThreadAttachment, kMemMono);
}

void LeaveScriptingOnLoadingThread(void* entered)
{
    RAROD_DELETE(static_cast<ScopedScriptingThreadAttachment*>(entered), kMemMono);
}

void InstallLoadingThreadAttachment()
{
    EngineServiceHooks hooks = GetEngineServiceHooks();
    hooks.enterScriptingOnLoadingThread = &EnterScriptingOnLoadingThread;
    hooks.leaveScriptingOnLoadingThread = &LeaveScriptingOnLoadingThread;
    SetEngineServiceHooks(hooks);
}
} // namespace

namespace
{
EngineString g_StartError; // why the last start failed
} // namespace

EngineString ManagedRuntimeStartError()
{
    return g_StartError;
}

bool StartManagedRuntime(const FolderList& assemblyFolders, const EngineString& configFolder)
{
    g_PlatformAssemblyFolders = RAROD_NEW(FolderList, kMemMono);
    for (size_t i = 0; i < assemblyFolders.size(); ++i)
        ConsolePrintf("Mono path[%d] = '%s'\n", int(i), assemblyFolders[i].c_str());
    ConsolePrintf("Mono config path = '%s'\n", configFolder.c_str());

    // The class libraries and the runtime configuration are the system's
    // unless a library folder is set; the script assemblies are found on the
    // search path. Without its core library the runtime would end the
    // process itself, so that is a failure to start here.
    const EngineString libraryFolder =
        g_RuntimeLibraryFolder.empty() ? EngineString(RAROD_MONO_LIB_DIR) : g_RuntimeLibraryFolder;
    g_StartError = EngineString();
    if (!IsFileAtPath(JoinPath(libraryFolder, "mono/4.5/mscorlib.dll")))
    {
        g_StartError = ("its core library '" + JoinPath(libraryFolder, "mono/4.5/mscorlib.dll") + "' is missing").c_str();
        return false;
    }
    mono_set_dirs(libraryFolder.c_str(), RAROD_MONO_CONFIG_DIR);
    *g_PlatformAssemblyFolders = assemblyFolders;
    static bool s_PreloadInstalled = false;
    if (!s_PreloadInstalled)
        mono_install_assembly_preload_hook(&LoadCheckedAssemblyFromFolders, nullptr);
    s_PreloadInstalled = true;
    mono_config_parse(nullptr);
    mono_set_defaults(0, mono_parse_default_optimizations(nullptr));
    // Stack traces carry files and lines from the assemblies' debug symbols.
    mono_debug_init(MONO_DEBUG_FORMAT_MONO);

    // Threads are suspended by signal (MONO_THREADS_SUSPEND): the default
    // hybrid suspend moves threads that run native code into a "blocking"
    // state, and a runtime lock that an embedding call takes from that state,
    // when another runtime thread holds it, aborts the process ("Cannot
    // transition thread ... from STATE_BLOCKING with DO_BLOCKING"). Native
    // code calls into the runtime all the time here.
    SetProcessEnvironmentDefaults();
    if (!NativeImagesAreWhole(assemblyFolders))
        mono_jit_set_aot_mode(MONO_AOT_MODE_NONE);
    // The 2.0 profile does not exist in this runtime.
    MonoDomain* domain = mono_jit_init_version("Rarod Root Domain", "v4.0.30319");
    if (domain == nullptr)
    {
        g_StartError = ("its root domain could not be made from '" + libraryFolder + "'").c_str();
        return false;
    }
    SetRuntimeMainThread();
    StartStaticStorageTracking();
    // Exceptions are caught in every invocation; the runtime's policy stays.
    InstallManagedObjectBindings();
    RegisterAllInternalCalls();
    InstallManagedLivenessScanHooks();
    InstallLoadingThreadAttachment();
    g_Running = true;
    // A process that ends without shutting the runtime down (a test
    // executable) still does so, first among the shutdown callbacks: after
    // the engine's objects, before the registries the records may use.
    static bool s_ShutdownRegistered = false;
    if (!s_ShutdownRegistered)
        s_ShutdownRegistered = RegisterStartupAndShutdownCallbacks(nullptr, &ShutdownManagedRuntime);
    return true;
}

bool ManagedRuntimeIsRunning()
{
    return g_Running;
}

ScopedScriptingThreadAttachment::ScopedScriptingThreadAttachment()
{
    if (g_Running && !CurrentThreadIsAttachedToScripting())
        m_Attached = AttachCurrentThreadToScripting(mono_get_root_domain()) != nullptr;
}

ScopedScriptingThreadAttachment::~ScopedScriptingThreadAttachment()
{
    if (m_Attached)
        DetachCurrentThreadFromScripting();
}

void ShutdownManagedRuntime()
{
    if (g_Running)
    {
        RemoveManagedLivenessScanHooks();
        mono_runtime_set_shutting_down();
        mono_jit_cleanup(mono_get_root_domain());
        g_Running = false;
        FreeCoroutinesHeldByManagedCode();
        FreeRecordsHeldByManagedCode();
    }
    RAROD_DELETE(g_PlatformAssemblyFolders, kMemMono);
    g_PlatformAssemblyFolders = nullptr;
}

bool IsPlatformAssemblyPath(const char* path)
{
    std::string copy(path ? path : "");
    for (char& c : copy)
        if (c == '\\')
            c = '/';
    const size_t slash = copy.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : copy.substr(0, slash);
    bool found = false;
    for (const EngineString& platformFolder : GetPlatformAssemblyFolders())
        if (folder == platformFolder.c_str())
        {
            found = true;
            break;
        }
    ConsolePrintf(found ? "Platform assembly: %s (this message is harmless)\n"
                        : "Non platform assembly: %s (this message is harmless)\n",
                  path ? path : "");
    return found;
}

void ConfigureRuntimeForScriptAssemblies()
{
    mono_security_set_core_clr_platform_callback(&PlatformAssemblyCallback);
    // This runtime has no security mode to turn off.
    SetScriptingRuntimeSetting(0);
    SetSocketSecurityEnabled(false);
}

