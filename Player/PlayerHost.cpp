#include "Player/PlayerHost.h"
#include <cstdlib>
#include "Platform/SystemInfo.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Threads/CrashExit.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
ShellCallbacks g_Shell;
GfxDeviceHooks g_Gfx;
PlayerServiceHooks g_Services;
PlayerExitFunction g_Exit = nullptr;
std::function<void()> g_RunEndObserver;
bool g_RunEndNotified = false;
bool g_StaticsStarted = false;
int g_RunFailureExitCode = 0;
float g_ScreenScale = 1.0f;
} // namespace

void SetShellCallbacks(const ShellCallbacks& callbacks)
{
    g_Shell = callbacks;
}

const ShellCallbacks& GetShellCallbacks()
{
    return g_Shell;
}

void SetGfxDeviceHooks(const GfxDeviceHooks& hooks)
{
    g_Gfx = hooks;
}

const GfxDeviceHooks& GetGfxDeviceHooks()
{
    return g_Gfx;
}

void SetPlayerServiceHooks(const PlayerServiceHooks& hooks)
{
    g_Services = hooks;
}

const PlayerServiceHooks& GetPlayerServiceHooks()
{
    return g_Services;
}

void SetPlayerExitFunction(PlayerExitFunction function)
{
    g_Exit = function;
}

void SetPlayerRunEndObserver(std::function<void()> observer)
{
    g_RunEndObserver = std::move(observer);
    g_RunEndNotified = false;
}

void NotifyPlayerRunEnd()
{
    if (g_RunEndNotified || !g_RunEndObserver)
        return;
    g_RunEndNotified = true;
    g_RunEndObserver();
}

void SetPlayerRunFailureExitCode(int code)
{
    g_RunFailureExitCode = code;
}

int PlayerRunExitCode(int code)
{
    return code == 0 ? g_RunFailureExitCode : code;
}

void PlayerExit(int code)
{
    WaitWhileProcessCrashes();
    NotifyPlayerRunEnd();
    code = PlayerRunExitCode(code);
    SetEngineWayOutExitCode(code);
    std::fflush(stdout);
    if (g_Exit != nullptr)
    {
        g_Exit(code);
        return;
    }
    // Torn down here, while every static is alive, not among the exit handlers.
    DestroyRuntimeStatics();
    std::exit(code);
}

void InitializeRuntimeStatics()
{
    if (g_StaticsStarted)
        return;
    SetCurrentThreadAsMain();
    g_StaticsStarted = true;
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    // Exit handlers and static destructors run in reverse order of
    // registration: the statics the teardown touches are made before it is
    // registered, so that they outlive it.
    GetBaseFolderPath();
    std::atexit(&DestroyRuntimeStatics);
}

void DestroyRuntimeStatics()
{
    if (!g_StaticsStarted)
        return;
    g_StaticsStarted = false;
    // Every engine thread ends before the clean-ups free what it may use;
    // one that did not is never raced: the process leaves with nothing freed.
    if (!StopEngineThreads(kEngineThreadStopSeconds))
        LeaveWithEngineThreadsRunning();
    // A start refused after the engine came up (its own assembly damaged,
    // say) leaves its objects: they go before the object map does.
    ShutdownEngineAtExit();
    RunShutdownCallbacks();
    ClearBaseFolderPath();
    EngineMemoryThreadStopped();
}

bool RuntimeStaticsStarted()
{
    return g_StaticsStarted;
}

// ---------------------------------------------------------------------------
// Host values

int HostTargetResolution()
{
    PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    return settings != nullptr ? settings->targetResolution : 0;
}

void HostSetScreenScale(float scale)
{
    g_ScreenScale = scale;
}

float HostScreenScale()
{
    return g_ScreenScale;
}

int HostDeviceGeneration()
{
    return DeviceGenerationCode();
}

