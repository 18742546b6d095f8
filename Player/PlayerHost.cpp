#include "Player/PlayerHost.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include <GLES2/gl2.h>
#include <cmath>
#include <cstdlib>
#include "Classes/Platform/GlContext.h"
#include "Classes/Rarod/Screenshot.h"
#include "Classes/Rarod/ShellHost.h"
#include "Runtime/Textures/LowerResBlitTexture.h"
#include "Platform/SystemInfo.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Platform/ScreenManager.h"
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
float g_ScreenScale = 1.0f;

void UpdateTouchesFromEvent(const HostTouchList* touches, const HostTouchList* event)
{
    // The slots follow every touch of the event, not only the changed ones.
    const HostTouchList* all = event != nullptr ? event : touches;
    if (all == nullptr)
        return;
    UpdateTouchSlots(all->touches, all->count, all->touches, all->count);
}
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

void PlayerExit(int code)
{
    NotifyPlayerRunEnd();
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

bool HostIsRenderingAPIAllowed(int apiLevel)
{
    PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    const int target = settings != nullptr ? settings->targetGlesGraphics : 0;
    if (apiLevel == 2)
        return target > 0;
    if (apiLevel == 1)
        return target == 0;
    return false;
}

bool HostIsGLExtensionPresent(const char* name)
{
    if (name == nullptr)
        return false;
    if (HasGfxDevice())
        return HasGLExtension(name);
    // Until a graphics device answers, the current context's own list does.
    GlContext* context = GlContext::Current();
    return context != nullptr && context->HasExtension(name);
}

int HostTargetResolution()
{
    PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    return settings != nullptr ? settings->targetResolution : 0;
}

bool HostUse32BitColor()
{
    PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    return settings != nullptr && settings->use32BitDisplayBuffer;
}

bool HostUse24BitDepth()
{
    PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    return settings != nullptr && settings->use24BitDepthBuffer;
}

bool HostUseOSAutorotation()
{
    PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    return settings != nullptr && settings->useOSAutorotation;
}

void HostSetScreenScale(float scale)
{
    g_ScreenScale = scale;
}

float HostScreenScale()
{
    return g_ScreenScale;
}

bool HostOrientationAllowed(int orientationBit)
{
    ScreenManagerIPhone* screen = ScreenManagerExists();
    return screen != nullptr && (screen->GetAutorotationMask() & orientationBit) != 0;
}

void HostSetScreenOrientation(int orientation)
{
    if (ScreenManagerIPhone* screen = ScreenManagerExists())
        screen->SetScreenOrientation(orientation);
}

int HostRequestedOrientation()
{
    ScreenManagerIPhone* screen = ScreenManagerExists();
    return screen != nullptr ? screen->GetScreenOrientation() : int(kPortrait);
}

int HostMSAASampleCount(int current)
{
    if (!HostEngineLoaded())
        return current;
    int samples = 0;
    if (g_Services.qualityAntiAliasing != nullptr)
        samples = g_Services.qualityAntiAliasing();
    else
    {
        Object* quality = GetManagerSlotOrNull(kQualitySettings);
        if (quality != nullptr && quality->GetClassIDOfInstance() == CLASS_QualitySettings)
            samples = static_cast<QualitySettings*>(quality)->GetCurrent().antiAliasing;
    }
    if (samples < 0)
        samples = 0;
    if (samples > 4)
        samples = 4;
    return samples;
}

int HostDeviceGeneration()
{
    return DeviceGenerationCode();
}

void HostRequestResolution(unsigned width, unsigned height)
{
    ConsolePrintf("Requesting Resolution: %ux%u\n", width, height);
    if (ScreenManagerIPhone* screen = ScreenManagerExists())
        screen->SetPendingResolution(int(width), int(height), true, -1);
}

void HostScreenSizeIfReady(int& width, int& height)
{
    width = height = 0;
    if (ScreenManagerIPhone* screen = ScreenManagerExists())
    {
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
}

float HostDotsPerInch()
{
    ScreenManagerIPhone* screen = ScreenManagerExists();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

void HostTouchesBegan(const HostTouchList* touches, const HostTouchList* event)
{
    UpdateTouchesFromEvent(touches, event);
}

void HostTouchesEnded(const HostTouchList* touches, const HostTouchList* event)
{
    UpdateTouchesFromEvent(touches, event);
}

void HostTouchesCancelled(const HostTouchList* touches, const HostTouchList* event)
{
    UpdateTouchesFromEvent(touches, event);
}

void HostTouchesMoved(const HostTouchList* touches, const HostTouchList* event)
{
    UpdateTouchesFromEvent(touches, event);
}

void HostReceivedLocalNotification(const std::string& payload)
{
    if (g_Services.receivedLocalNotification != nullptr)
        g_Services.receivedLocalNotification(payload);
}

void HostReceivedRemoteNotification(const std::string& payload)
{
    if (g_Services.receivedRemoteNotification != nullptr)
        g_Services.receivedRemoteNotification(payload);
}

void HostRegisteredForRemoteNotifications(const std::string& token)
{
    if (g_Services.registeredForRemoteNotifications != nullptr)
        g_Services.registeredForRemoteNotifications(token);
}

void HostFailedToRegisterForRemoteNotifications(const std::string& error)
{
    if (g_Services.failedToRegisterForRemoteNotifications != nullptr)
        g_Services.failedToRegisterForRemoteNotifications(error);
}

void HostCaptureScreenshotNow()
{
    CaptureScreenshotNow();
}

bool HostIsScreenshotPending()
{
    return IsScreenshotRequested();
}

void HostFinishGPUWork()
{
    if (GfxDevice* device = CurrentGfxDeviceUnchecked())
        device->WaitForGpuIdle();
}

void* HostWrapColorSurface(int apiLevel, void* previous, unsigned texture, unsigned renderbuffer, int width, int height,
                           bool use32bitColor)
{
    if (g_Gfx.wrapColorSurface == nullptr)
        return nullptr;
    return g_Gfx.wrapColorSurface(apiLevel == 1 ? 1 : 2, previous, texture, renderbuffer, width, height, use32bitColor);
}

void* HostWrapDepthSurface(int apiLevel, void* previous, unsigned texture, unsigned renderbuffer, int width, int height,
                           bool use24bitDepth)
{
    if (g_Gfx.wrapDepthSurface == nullptr)
        return nullptr;
    return g_Gfx.wrapDepthSurface(apiLevel == 1 ? 1 : 2, previous, texture, renderbuffer, width, height, use24bitDepth);
}

void HostFreeColorSurface(int apiLevel, void* surface)
{
    if (g_Gfx.freeColorSurface != nullptr)
        g_Gfx.freeColorSurface(apiLevel == 1 ? 1 : 2, surface);
}

void HostFreeDepthSurface(int apiLevel, void* surface)
{
    if (g_Gfx.freeDepthSurface != nullptr)
        g_Gfx.freeDepthSurface(apiLevel == 1 ? 1 : 2, surface);
}

void BlitRenderTargetToScreen(unsigned texture, int width, int height, int screenWidth, int screenHeight)
{
    static LowerResBlitTexture* blitTexture = nullptr;
    float saved[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (g_Services.getCameraWindowRect != nullptr)
        g_Services.getCameraWindowRect(saved);
    else if (ScreenManagerIPhone* screen = ScreenManagerExists())
    {
        saved[2] = float(screen->GetWidth());
        saved[3] = float(screen->GetHeight());
    }
    if (g_Services.setCameraWindowRect != nullptr)
        g_Services.setCameraWindowRect(0.0f, 0.0f, std::round(float(screenWidth)), std::round(float(screenHeight)));

    if (blitTexture == nullptr || FindObjectByInstanceID(blitTexture->GetInstanceID()) != blitTexture)
    {
        blitTexture = CreateLowerResBlitTexture(kDefaultAwakeFromLoad, kMemTexture);
        if (blitTexture != nullptr)
            blitTexture->SetHideFlags(kHideAndDontSave);
    }
    if (blitTexture != nullptr)
        RegisterNativeTexture(*blitTexture, texture, width, height);

    GLES_CALL(Viewport, 0, 0, screenWidth, screenHeight);
    GLES_CALL(Clear, GL_COLOR_BUFFER_BIT);
    DisableDepthTestCached();
    if (g_Services.blitWithCopyShader != nullptr && blitTexture != nullptr)
        g_Services.blitWithCopyShader(blitTexture);
    else
    {
        ShellDrawTextureFullscreen(texture, width, height, screenWidth, screenHeight);
        // The raw draw changed GL behind the device's cache.
        if (HasGfxDevice())
            CurrentGfxDevice().DropStateCache();
    }

    if (g_Services.setCameraWindowRect != nullptr)
        g_Services.setCameraWindowRect(saved[0], saved[1], saved[2], saved[3]);
}
