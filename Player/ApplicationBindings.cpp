// Native side of the internal calls of Application and PlayerPrefs: the
// player's levels, pause and quit, the platform's folders and facts, the
// background loader and the preferences store.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include "Classes/Rarod/OpenURL.h"
#include "Classes/Rarod/Screenshot.h"
#include "Platform/Folders.h"
#include "Platform/PlayerPrefs.h"
#include "Platform/NetworkReachability.h"
#include "Platform/SystemInfo.h"
#include "Player/PlayerHost.h"
#include "Player/PlayerInternal.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The device player's constant answers.
const char* const kEngineVersionText = "4.2.2f1";
// Handed to scripts by the platform getter as a plain integer, so the managed side must give this
// number the same meaning. Changing it changes which platform every script believes it runs on.
const int kPlatformDevicePlayer = 8;

// Null becomes an empty string, so callers need no null check of their own, but they also can't
// tell null from empty afterwards. The result is a fresh copy. Where a caller writes
// Utf8(x).c_str() inside a call, the pointer lives only until that full expression ends, so a
// callee that needs the text later must copy it.
std::string Utf8(MonoString* text)
{
    return text != nullptr ? std::string(ManagedStringToEngineString(text).c_str()) : std::string();
}

MonoString* Managed(const EngineString& text)
{
    return CreateManagedStringFromEngineStringRef(text);
}

// Only raises a flag on the input manager and returns to the script; nothing here ends the
// process. Without an input manager the request is dropped silently.
void Application_CUSTOM_Quit()
{
    if (InputManager* input = InputManagerInstance())
        input->SetShouldQuit(true);
}

// Lowers the same flag that Quit raises, so a Quit followed by this call leaves the request
// withdrawn, provided the flag has not been acted on in between.
void Application_CUSTOM_CancelQuit()
{
    if (InputManager* input = InputManagerInstance())
        input->SetShouldQuit(false);
}

int Application_Get_Custom_PropLoadedLevel()
{
    return PlayerLoadedLevelIndex();
}

MonoString* Application_Get_Custom_PropLoadedLevelName()
{
    return Managed(PlayerLoadedLevelName());
}

// Works in two steps: name and index are first resolved to the level's files, then the load is
// started and its operation is wrapped for the script. A level that can't be resolved gives the
// script a null operation, and no load is started.
MonoObject* Application_CUSTOM_LoadLevelAsync(MonoString* levelName, int index, MonoBoolean additive,
                                              MonoBoolean mustCompleteNextFrame)
{
    // A null name becomes an empty one. Name and index are both passed on, and ResolveLevelFiles
    // settles which level is meant.
    const EngineString name = levelName != nullptr ? ManagedStringToEngineString(levelName) : EngineString();
    EngineString levelPath;
    EngineString sharedAssetsPath;
    // Filled in by ResolveLevelFiles together with the two paths. From here on the resolved index
    // is used, not the caller's index argument.
    int levelIndex = -1;
    if (!ResolveLevelFiles(name, index, levelPath, sharedAssetsPath, levelIndex))
        return nullptr;
    // The additive flag is tested first. Additive 0 gives kLoadLevelReplace whatever the other
    // flag says; additive 1 with mustCompleteNextFrame 1 gives kLoadLevelAdditive; additive 1 with
    // 0 gives kLoadLevelAdditiveAsync. The second flag is also passed on by itself below, so a
    // replacing load still carries it.
    const int mode = !additive ? kLoadLevelReplace : mustCompleteNextFrame ? kLoadLevelAdditive : kLoadLevelAdditiveAsync;
    return NewManagedAsyncOperation(
        LoadLevelAsync(levelPath, sharedAssetsPath, levelIndex, mode, mustCompleteNextFrame != 0));
}

MonoBoolean Application_Get_Custom_PropIsLoadingLevel()
{
    return PlayerIsLoadingLevel();
}

int Application_Get_Custom_PropLevelCount()
{
    return PlayerLevelCount();
}

// Every level of this player is on the device already.
float Application_CUSTOM_GetStreamProgressForLevelByName(MonoString*)
{
    return 1.0f;
}

// Valid indices run from 0 to the level count less one: with 3 levels, 0 and 2 pass while -1 and 3
// fail, and with no levels every index fails. The progress and can-be-loaded queries by index
// share this test, so they can't disagree.
bool LevelIndexInBuild(int index)
{
    return index >= 0 && index < PlayerLevelCount();
}

// There are no values in between: an index in the build reads as fully loaded, any other as not
// begun.
float Application_CUSTOM_GetStreamProgressForLevel(int index)
{
    return LevelIndexInBuild(index) ? 1.0f : 0.0f;
}

int Application_Get_Custom_PropStreamedBytes()
{
    return 0;
}

MonoBoolean Application_CUSTOM_CanStreamedLevelBeLoadedByName(MonoString* levelName)
{
    const EngineString name = levelName != nullptr ? ManagedStringToEngineString(levelName) : EngineString();
    BuildSettings* settings = BuildSettingsInstanceIfAny();
    // The lookup reports a missing name as -1, and 0 is a real level, so the result must be
    // compared with -1 and not tested for truth. Without build settings, or when the name is not
    // listed there, the answer comes from StreamedLevelExists.
    if (settings != nullptr && settings->FindLevelIndex(name) != -1)
        return true;
    return StreamedLevelExists(name);
}

// Looks at the build's own level range only. A level known just to StreamedLevelExists can be
// found by name but not through this call.
MonoBoolean Application_CUSTOM_CanStreamedLevelBeLoaded(int index)
{
    return LevelIndexInBuild(index);
}

MonoBoolean Application_Get_Custom_PropIsPlaying()
{
    return IsGameRunning();
}

MonoBoolean Application_Get_Custom_PropIsEditor()
{
    return false;
}

MonoBoolean Application_Get_Custom_PropIsWebPlayer()
{
    return false;
}

int Application_Get_Custom_PropPlatform()
{
    return kPlatformDevicePlayer;
}

// A null file name arrives as an empty string. The name's buffer is gone once this call returns,
// so RequestScreenshot has to copy it if the capture happens later.
void Application_CUSTOM_CaptureScreenshot(MonoString* fileName, int superSize)
{
    RequestScreenshot(Utf8(fileName).c_str(), superSize);
}

MonoBoolean Application_Get_Custom_PropRunInBackground()
{
    return PlayerRunInBackground();
}

void Application_Set_Custom_PropRunInBackground(MonoBoolean value)
{
    PlayerSetRunInBackground(value != 0);
}

void Application_CUSTOM_DontDestroyOnLoad(MonoObject* target)
{
    // A target that converts to no native object is skipped, so the mark is never put on a null
    // pointer.
    if (Object* object = ScriptingObjectToObject(target))
        PlayerMarkDontDestroyOnLoad(object);
}

MonoString* Application_Get_Custom_PropDataPath()
{
    return Managed(DataFolderPath());
}

MonoString* Application_Get_Custom_PropStreamingAssetsPath()
{
    return Managed(RawDataFolderPath());
}

MonoString* Application_Get_Custom_PropPersistentDataPath()
{
    return Managed(PersistentDataFolderPath());
}

MonoString* Application_Get_Custom_PropTemporaryCachePath()
{
    return Managed(TemporaryCacheFolderPath());
}

// The player settings of this player hold neither text (both belong to a
// player hosted in a web page): they read empty.
MonoString* Application_Get_Custom_PropSrcValue()
{
    const PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    // With no settings object the script still gets an empty string and not null.
    return CreateManagedStringFromUtf8(settings ? settings->srcValue.c_str() : "");
}

MonoString* Application_Get_Custom_PropAbsoluteURL()
{
    const PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    return CreateManagedStringFromUtf8(settings ? settings->absoluteURL.c_str() : "");
}

// There is no hosting page: the call is only logged.
void Application_CUSTOM_Internal_ExternalCall(MonoString* script)
{
    // The script text goes in as an argument and not as the format, so percent signs in it are
    // copied as they stand.
    LogString(FormatToString("External Call: %s", Utf8(script).c_str()).c_str());
}

MonoString* Application_Get_Custom_PropRarodVersion()
{
    return CreateManagedStringFromUtf8(kEngineVersionText);
}

// Reads the version recorded in the build settings, not the constant text that the version getter
// returns. 0 means that there are no build settings.
int Application_CUSTOM_GetBuildRarodVersion()
{
    BuildSettings* settings = BuildSettingsInstanceIfAny();
    return settings != nullptr ? int(settings->GetPackedVersion()) : 0;
}

// Parses whatever version text the script passes, independent of this player's own version. Null
// is parsed as an empty string.
int Application_CUSTOM_GetNumericRarodVersion(MonoString* version)
{
    return int(ParseEngineVersionNumber(Utf8(version).c_str()));
}

MonoBoolean Application_Get_Custom_PropWebSecurityEnabled()
{
    return false;
}

MonoString* Application_Get_Custom_PropWebSecurityHostUrl()
{
    return CreateManagedStringFromUtf8("");
}

void Application_CUSTOM_OpenURL(MonoString* url)
{
    OpenURLInSystem(Utf8(url).c_str());
}

// Ends the process at once, without the normal shutdown: the runtime's own
// crash handler is taken off first, so the process ends by the signal.
[[noreturn]] void EndProcessAbnormally()
{
    // abort need not flush stdio buffers, so text still waiting in stdout could be lost without
    // this.
    std::fflush(stdout);
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// Modes 0 and 2 end the process and never return to the script, mode 1 logs a fatal error, and any
// other value does nothing.
void Application_CUSTOM_CommitSuicide(int mode)
{
    switch (mode)
    {
    case 0:
        // Despite the wording, no pointer is dereferenced: the process ends through abort just as
        // in mode 2, and this printed line is the only difference.
        ConsolePrintf("Committing suicide -- Intentionally Dereferencing NULL pointer\n");
        // No break is needed because the function is declared noreturn. If it could ever return,
        // control would run on into case 1.
        EndProcessAbnormally();
    case 1:
        EmitLogMessage("Intentionally caused fatal error", 0, "", __LINE__,
                       kLogModeFatal | kLogModeReportBug | kLogModeError);
        break;
    case 2:
        EndProcessAbnormally();
    default:
        break;
    }
}

int Application_Get_Custom_PropTargetFrameRate()
{
    return TargetFrameRate();
}

// The rate is not checked here, so zero and negative values reach SetTargetFrameRate as given.
void Application_Set_Custom_PropTargetFrameRate(int rate)
{
    SetTargetFrameRate(rate);
}

int Application_Get_Custom_PropSystemLanguage()
{
    return SystemLanguage();
}

int Application_Get_Custom_PropBackgroundLoadingPriority()
{
    return PreloadManagerInstance().GetThreadPriority();
}

void Application_Set_Custom_PropBackgroundLoadingPriority(int priority)
{
    PreloadManagerInstance().SetThreadPriority(priority);
}

int Application_Get_Custom_PropInternetReachability()
{
    return CurrentNetworkReachability();
}

// The request is wrapped as a managed operation, as in LoadLevelAsync. The reply, the query and
// the mode getter below all go to the same manager instance, which holds the state they share.
MonoObject* Application_CUSTOM_RequestUserAuthorization(int mode)
{
    return NewManagedAsyncOperation(UserAuthorizationManagerInstance().RequestAuthorization(mode));
}

MonoBoolean Application_CUSTOM_HasUserAuthorization(int mode)
{
    return UserAuthorizationManagerInstance().HasAuthorization(mode);
}

// The answer is not remembered between runs.
void Application_CUSTOM_ReplyToUserAuthorizationRequest(int reply, MonoBoolean)
{
    // The second argument is left unnamed and dropped; it stays in the parameter list because the
    // managed caller passes it.
    UserAuthorizationManagerInstance().ReplyToRequest(reply);
}

int Application_CUSTOM_GetUserAuthorizationRequestMode_Internal()
{
    return UserAuthorizationManagerInstance().GetRequestedModes();
}

// The store always takes a value.
MonoBoolean PlayerPrefs_CUSTOM_TrySetInt(MonoString* key, int value)
{
    // A null key is stored under the empty string, so null and empty keys share one entry. The
    // same holds for the other calls here that take a key.
    PlayerPrefsSetInt(Utf8(key), value);
    return true;
}

// A null value is stored as empty text, so a later read can't tell the two apart.
MonoBoolean PlayerPrefs_CUSTOM_TrySetSetString(MonoString* key, MonoString* value)
{
    PlayerPrefsSetString(Utf8(key), Utf8(value));
    return true;
}

// A result equal to the default does not show whether the key exists; HasKey answers that.
int PlayerPrefs_CUSTOM_GetInt(MonoString* key, int defaultValue)
{
    return PlayerPrefsGetInt(Utf8(key), defaultValue);
}

MonoBoolean PlayerPrefs_CUSTOM_HasKey(MonoString* key)
{
    return PlayerPrefsHasKey(Utf8(key));
}

void PlayerPrefs_CUSTOM_DeleteAll()
{
    PlayerPrefsDeleteAll();
}

void RegisterApplicationInternalCalls()
{
    // Pairs a managed method's full name with its native function. The pointer's type is erased,
    // so the compiler can't check the parameters against the managed declaration; a change to
    // either signature must be made on both sides.
    struct Row
    {
        const char* name;
        const void* function;
    };
// Joins adjacent string literals, so ROW("Quit", ...) yields "RarodEngine.Application::Quit". The
// name must therefore be a literal and not a variable.
#define ROW(name, function) {"RarodEngine.Application::" name, reinterpret_cast<const void*>(&function)}
    static const Row rows[] = {
        ROW("Quit", Application_CUSTOM_Quit),
        ROW("CancelQuit", Application_CUSTOM_CancelQuit),
        ROW("get_loadedLevel", Application_Get_Custom_PropLoadedLevel),
        ROW("get_loadedLevelName", Application_Get_Custom_PropLoadedLevelName),
        ROW("LoadLevelAsync", Application_CUSTOM_LoadLevelAsync),
        ROW("get_isLoadingLevel", Application_Get_Custom_PropIsLoadingLevel),
        ROW("get_levelCount", Application_Get_Custom_PropLevelCount),
        ROW("GetStreamProgressForLevelByName", Application_CUSTOM_GetStreamProgressForLevelByName),
        ROW("GetStreamProgressForLevel", Application_CUSTOM_GetStreamProgressForLevel),
        ROW("get_streamedBytes", Application_Get_Custom_PropStreamedBytes),
        ROW("CanStreamedLevelBeLoadedByName", Application_CUSTOM_CanStreamedLevelBeLoadedByName),
        ROW("CanStreamedLevelBeLoaded", Application_CUSTOM_CanStreamedLevelBeLoaded),
        ROW("get_isPlaying", Application_Get_Custom_PropIsPlaying),
        ROW("get_isEditor", Application_Get_Custom_PropIsEditor),
        ROW("get_isWebPlayer", Application_Get_Custom_PropIsWebPlayer),
        ROW("get_platform", Application_Get_Custom_PropPlatform),
        ROW("CaptureScreenshot", Application_CUSTOM_CaptureScreenshot),
        ROW("get_runInBackground", Application_Get_Custom_PropRunInBackground),
        ROW("set_runInBackground", Application_Set_Custom_PropRunInBackground),
        ROW("DontDestroyOnLoad", Application_CUSTOM_DontDestroyOnLoad),
        ROW("get_dataPath", Application_Get_Custom_PropDataPath),
        ROW("get_streamingAssetsPath", Application_Get_Custom_PropStreamingAssetsPath),
        ROW("get_persistentDataPath", Application_Get_Custom_PropPersistentDataPath),
        ROW("get_temporaryCachePath", Application_Get_Custom_PropTemporaryCachePath),
        ROW("get_srcValue", Application_Get_Custom_PropSrcValue),
        ROW("get_absoluteURL", Application_Get_Custom_PropAbsoluteURL),
        ROW("Internal_ExternalCall", Application_CUSTOM_Internal_ExternalCall),
        ROW("get_rarodVersion", Application_Get_Custom_PropRarodVersion),
        ROW("GetBuildRarodVersion", Application_CUSTOM_GetBuildRarodVersion),
        ROW("GetNumericRarodVersion", Application_CUSTOM_GetNumericRarodVersion),
        ROW("get_webSecurityEnabled", Application_Get_Custom_PropWebSecurityEnabled),
        ROW("get_webSecurityHostUrl", Application_Get_Custom_PropWebSecurityHostUrl),
        ROW("OpenURL", Application_CUSTOM_OpenURL),
        ROW("CommitSuicide", Application_CUSTOM_CommitSuicide),
        ROW("get_targetFrameRate", Application_Get_Custom_PropTargetFrameRate),
        ROW("set_targetFrameRate", Application_Set_Custom_PropTargetFrameRate),
        ROW("get_systemLanguage", Application_Get_Custom_PropSystemLanguage),
        ROW("get_backgroundLoadingPriority", Application_Get_Custom_PropBackgroundLoadingPriority),
        ROW("set_backgroundLoadingPriority", Application_Set_Custom_PropBackgroundLoadingPriority),
        ROW("get_internetReachability", Application_Get_Custom_PropInternetReachability),
        ROW("RequestUserAuthorization", Application_CUSTOM_RequestUserAuthorization),
        ROW("HasUserAuthorization", Application_CUSTOM_HasUserAuthorization),
        ROW("ReplyToUserAuthorizationRequest", Application_CUSTOM_ReplyToUserAuthorizationRequest),
        ROW("GetUserAuthorizationRequestMode_Internal", Application_CUSTOM_GetUserAuthorizationRequestMode_Internal),
    };
#undef ROW
    for (const Row& row : rows)
        RegisterInternalCall(row.name, row.function);

    // These belong to another managed class, so the ROW prefix does not fit and the full names are
    // written out. The names must match the managed declarations letter for letter, including the
    // doubled Set in TrySetSetString.
    RegisterInternalCall("RarodEngine.PlayerPrefs::TrySetInt", &PlayerPrefs_CUSTOM_TrySetInt);
    RegisterInternalCall("RarodEngine.PlayerPrefs::TrySetSetString", &PlayerPrefs_CUSTOM_TrySetSetString);
    RegisterInternalCall("RarodEngine.PlayerPrefs::GetInt", &PlayerPrefs_CUSTOM_GetInt);
    RegisterInternalCall("RarodEngine.PlayerPrefs::HasKey", &PlayerPrefs_CUSTOM_HasKey);
    RegisterInternalCall("RarodEngine.PlayerPrefs::DeleteAll", &PlayerPrefs_CUSTOM_DeleteAll);
}
} // namespace

// The one function here with external linkage; the bindings above sit in an unnamed namespace and
// are reached through their registered pointers. It has to run before any script makes one of
// these calls.
void RegisterPlayerInternalCalls()
{
    RegisterApplicationInternalCalls();
    RegisterInputInternalCalls();
    RegisterDisplayInternalCalls();
}
