// One frame of the engine, its presentation and the target frame rate.
#include <malloc.h>
#include <cmath>
#include <utility>
#include "Player/PlayerHost.h"
#include "Classes/Rarod/ShellHost.h"
#include "PlatformDependent/CommonWebPlugin/RarodWebStream.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/NativeMessageQueue.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Platform/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Textures/BaseVideoTexture.h"

namespace
{
PlayerPresentationFlags g_Flags;
// Lasts for one frame: PlayerLoop reads it and sets it back to false in a single exchange when it
// calls the preload manager.
bool g_DrawBeforeLoading = false;
int g_TargetFrameRate = 0;
int g_FramesRun = 0;
// An interval of 0 or less turns trimming off. The counter advances only in loops that draw
// outside batch mode, as only those reach ReturnFreeHeapPagesNow.
int g_TrimEvery = 0, g_FramesSinceTrim = 0;
size_t g_TrimTopPad = 0;

// The one heap every thread shares holds on to what is freed. The
// rasteriser's scene blocks and vertex buffers, made and freed every frame
// on its own threads, leave holes later frames do not fill again, so the
// heap's resident size crept up by some 2 KB a frame while what is in use
// stayed the same.
void ReturnFreeHeapPagesNow()
{
#if !defined(__SANITIZE_ADDRESS__)
    // With an interval of 1000, calls 1 to 999 only count and the 1000th trims and starts again
    // from 0. While trimming is off, the first test fails and the counter stays put.
    if (g_TrimEvery > 0 && ++g_FramesSinceTrim >= g_TrimEvery)
    {
        // Gives back the whole free pages inside the heap too, while leaving up to the pad's bytes
        // free at its top for later growth.
        malloc_trim(g_TrimTopPad);
        g_FramesSinceTrim = 0;
    }
#endif
}

// The service hooks are optional: a null one makes its step of the frame do nothing, so callers
// need no test of their own.
template <class F> void Call(F* function)
{
    if (function != nullptr)
        function();
}

void RunDelayedCalls(int mask)
{
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->Update(mask);
}

bool DeviceUsable()
{
    GfxDevice* device = CurrentGfxDeviceUnchecked();
    return device != nullptr && device->IsDeviceUsable();
}

// Without a device the answer is 1, the policy that presents in the same loop; DeviceCall then
// skips each device operation, so nothing is left pending.
int DevicePresentPolicy()
{
    GfxDevice* device = CurrentGfxDeviceUnchecked();
    return device != nullptr ? device->PresentPolicy() : 1;
}

// Runs the operation on the device when there is one.
void DeviceCall(void (GfxDevice::*operation)())
{
    if (GfxDevice* device = CurrentGfxDeviceUnchecked())
        (device->*operation)();
}

bool PhysicsManagerExists()
{
    return GetManagerSlotOrNull(kPhysicsManager) != nullptr;
}

bool AnimatorRegistryExists()
{
    const PlayerServiceHooks& services = GetPlayerServiceHooks();
    return services.animatorRegistryExists != nullptr && services.animatorRegistryExists();
}

void NetworkManagersFrameUpdate()
{
    const PlayerServiceHooks& services = GetPlayerServiceHooks();
    if (services.networkManagerFrameUpdate == nullptr)
        return;
    for (int slot : {int(kNetworkManager), int(kMasterServerInterface)})
        if (Object* manager = GetManagerSlotOrNull(slot))
            services.networkManagerFrameUpdate(*manager);
}

void SendMouseEventsToScripts()
{
    BuildSettings* settings = BuildSettingsInstanceIfAny();
    if (settings == nullptr || !settings->usesOnMouseEvents)
        return;
    MonoManager* manager = CurrentMonoManagerIfAny();
    ScriptingMethodRecord* method =
        manager != nullptr ? manager->GetCommonClasses().Method(kCommonDoSendMouseEvents) : nullptr;
    if (method == nullptr || method->method == nullptr)
        return;
    const PlayerServiceHooks& services = GetPlayerServiceHooks();
    ScriptingInvocation invocation(method);
    // A missing hook counts as the mouse not being used by the GUI, so the first argument is then
    // 0.
    invocation.arguments.PushInt(services.guiMouseUsed != nullptr && services.guiMouseUsed() ? 1 : 0);
    invocation.arguments.PushInt(1);
    invocation.Call();
}

void FixedSteps(TimeManager* time, bool gameRunning)
{
    if (time == nullptr)
        return;
    const PlayerServiceHooks& services = GetPlayerServiceHooks();
    bool first = true;
    // Runs zero, one or several steps a frame, until the fixed clock has caught up with the time
    // that AdvanceFrameTime set.
    while (time->NextFixedStep())
    {
        // The fixed clock keeps up with the frame clock even while the game
        // does not run.
        if (!gameRunning)
            continue;
        // Done once per frame, before the first step only; later steps of the same frame go on
        // from what the previous simulation left.
        if (first && PhysicsManagerExists())
            Call(services.physicsRestoreBodyTransforms);
        first = false;
        Call(services.audioFixedUpdate);
        FixedBehaviourManagerInstance().Update();
        // Read once per step, so the prepare and write calls stay paired even if the registry
        // appears or goes away during animation or physics.
        const bool animator = AnimatorRegistryExists();
        if (animator)
            Call(services.animatorFixedUpdatePrepare);
        Call(services.animationUpdate);
        if (PhysicsManagerExists())
            Call(services.physicsSimulate);
        if (animator)
            Call(services.animatorFixedUpdateWrite);
        RunDelayedCalls(kRunFixedFrameRate);
    }
}
} // namespace

void PlayerDrawNextFrameBeforeLoading(bool draw)
{
    g_DrawBeforeLoading = draw;
}

const PlayerPresentationFlags& GetPlayerPresentationFlags()
{
    return g_Flags;
}

void PlayerUpdatePointerInsideScreen()
{
    ScreenManagerIPhone* screen = ScreenManagerExists();
    InputManager* input = InputManagerInstance();
    if (screen == nullptr || input == nullptr)
        return;
    const float* mouse = input->GetMousePosition();
    // Both edges count as inside: on a screen 1024 wide, x = 1024 is inside and x = 1024.5 is not.
    const bool inside = mouse[0] >= 0.0f && mouse[0] <= float(screen->GetWidth()) && mouse[1] >= 0.0f &&
                        mouse[1] <= float(screen->GetHeight());
    screen->SetCursorInsideWindow(inside);
}

bool PlayerLoop(bool batchMode, bool render, PlayerLoopCallback callback)
{
    const bool gameRunning = IsGameRunning();
    // A nested call, from a callback or a script for instance, runs nothing and leaves the flag
    // set, since it belongs to the outer loop.
    if (g_Flags.inLoop)
    {
        ErrorString("PlayerLoop called recursively!");
        return true;
    }
    g_Flags.inLoop = true;
    ++g_FramesRun;

    const PlayerServiceHooks& services = GetPlayerServiceHooks();
    Call(services.applyFinishedProceduralTextures);
    if (!batchMode)
        PlayerUpdatePointerInsideScreen();

    // Read once, so the present at the top, the one after rendering and the clearing of the stats
    // all follow the same policy within a frame.
    const int policy = DevicePresentPolicy();
    // Under policy 0 a frame is shown one loop late: loop 5 renders it and loop 6 presents it
    // here, before time advances. The stats are cleared after that, so the frame's counters are
    // still in place while it is shown.
    if (policy == 0)
    {
        // The frame the previous loop rendered is shown now.
        if (!batchMode && g_Flags.renderedNotPresented)
            PlayerPresentFrame();
        DeviceCall(&GfxDevice::ClearFrameStats);
    }

    TimeManager* time = TimeManagerInstanceIfAny();
    if (time != nullptr)
        time->AdvanceFrameTime();
    AdvanceWebStreams();
    // The argument is normally true; it is false only for the one frame after
    // PlayerDrawNextFrameBeforeLoading(true).
    PreloadManagerInstance().FrameUpdate(!std::exchange(g_DrawBeforeLoading, false));
    if (render)
        Call(services.updateDirtyRenderers);
    Call(services.releaseStaleTempRenderTextures);
    Call(services.purgeUnusedTextMeshLayouts);

    InputManager* input = InputManagerInstance();
    if (gameRunning && input != nullptr)
        input->UpdateAxes();
    RunDelayedCalls(kRunStartupFrame);

    // The tolerance treats a tiny scale of either sign, such as 0.0000005, as stopped time. This
    // runs whether or not the game does.
    if (time != nullptr && std::fabs(time->GetTimeScale()) < 1e-6f && PhysicsManagerExists())
        Call(services.physicsSimulateZeroStep);
    FixedSteps(time, gameRunning);
    if (gameRunning && PhysicsManagerExists())
        Call(services.physicsInterpolateBodies);

    // Taken before GUI events and scripts run, as either may turn text input on; the end of the
    // frame compares against it.
    const bool textFieldBefore = input != nullptr && input->IsTextFieldInput();
    Call(services.dispatchQueuedGUIEvents);
    if (gameRunning)
        SendMouseEventsToScripts();
    if (services.navMeshModuleRegistered != nullptr && services.navMeshModuleRegistered())
        Call(services.navMeshUpdate);

    BehaviourManagerInstance().Update();
    // Calls with this mask get two chances a frame, here and again after the late behaviours.
    RunDelayedCalls(kRunDynamicFrameRate);

    if (gameRunning)
    {
        const bool animator = AnimatorRegistryExists();
        if (animator)
            Call(services.animatorFrameUpdatePrepare);
        Call(services.animationUpdate);
        if (animator)
            Call(services.animatorFrameUpdateWrite);
        NetworkManagersFrameUpdate();
    }

    Call(services.particleSystemStartFrameUpdate);
    LateBehaviourManagerInstance().Update();
    RunDelayedCalls(kRunDynamicFrameRate);
    Call(services.audioUpdate);
    Call(services.particleEmitterUpdateAll);
    if (render && gameRunning && DeviceUsable() && PhysicsManagerExists())
        Call(services.physicsSimulateClothScenes);
    Call(services.particleSystemFinishFrameUpdate);
    Call(services.flushRendererUpdates);

    // The callback runs twice in each loop, here before skinning and again after the native
    // messages and the update manager, so it must bear repeated calls.
    if (callback != nullptr)
        callback();
    if (render && DeviceUsable())
        Call(services.skinAllRegistered);
    DispatchNativeMessages(NativeMessageQueueInstance());
    UpdateManagerInstance().Update();
    if (callback != nullptr)
        callback();

    if (render)
    {
        if (DeviceUsable())
            BaseVideoTexture::UpdateAll();
        if (!batchMode)
        {
            // Passing false leaves finishing and presenting to the lines below, so the
            // end-of-frame calls run after the cameras but before FinishFrame.
            PlayerRenderFrame(false);
            RunDelayedCalls(kEndOfFrame);
            DeviceCall(&GfxDevice::FinishFrame);
            PlayerPresentNowOrDefer(policy);
            ReturnFreeHeapPagesNow();
        }
        else
            RunDelayedCalls(kEndOfFrame);
    }

    Call(services.rendererSceneEndOfFrameCleanup);
    // Applied once drawing is over, so a pending request does not change the screen halfway
    // through a frame.
    if (ScreenManagerIPhone* screen = ScreenManagerExists())
        screen->ApplyPendingRequests();
    if (input != nullptr)
        input->ClearFrameEvents();
    Call(services.advanceFontCacheFrame);
    // Turning text-field input on mid-frame drops the keys of that frame.
    if (!textFieldBefore && input != nullptr && input->IsTextFieldInput())
        input->ResetInputState();
    Call(services.deliverOneGameCenterCallback);
    // Policy 1 has already presented this loop's frame, so its counters can go now.
    if (policy == 1)
        DeviceCall(&GfxDevice::ClearFrameStats);

    // Any return added above must clear this too, or every later loop would be refused as
    // recursive.
    g_Flags.inLoop = false;
    return true;
}

void PlayerRenderFrame(bool presentNow)
{
    GfxDevice* device = CurrentGfxDeviceUnchecked();
    if (device == nullptr)
        return;
    // A frame may already be open; starting one only when needed avoids nesting them.
    if (!device->IsInsideFrame())
        device->StartFrame();
    if (!DeviceUsable())
    {
        EmitLogMessage("Skipped rendering frame because GfxDevice is in invalid state (device lost)", 0, "", __LINE__,
                       kLogModeLog, 0, 0);
        // The frame is given up before any camera draws and is not marked as rendered; a later
        // frame draws again once the device is usable.
        device->RecoverFromInvalidState();
        return;
    }
    const PlayerServiceHooks& services = GetPlayerServiceHooks();
    Call(services.renderTextureCameras);
    Call(services.renderScreenCameras);
    Call(services.guiRepaint);
    g_Flags.renderedNotPresented = true;
    if (presentNow)
    {
        DeviceCall(&GfxDevice::FinishFrame);
        DeviceCall(&GfxDevice::ShowFrame);
        g_Flags.renderedNotPresented = false;
    }
}

// The player's start-up passes 1000 frames and 256 MB. Each call restarts the count.
void PlayerReturnFreeHeapPagesEvery(int frames, size_t topPad)
{
    g_TrimEvery = frames;
    g_TrimTopPad = topPad;
    g_FramesSinceTrim = 0;
}

void PlayerPresentFrame()
{
    DeviceCall(&GfxDevice::ShowFrame);
    // Keeps the next loop from showing the same frame again under policy 0.
    g_Flags.renderedNotPresented = false;
}

void PlayerPresentNowOrDefer(int policy)
{
    // Under policy 0 the very first frame is shown at once; from the second on, presenting waits
    // for the next loop. Other policies present nothing here.
    if (policy == 1 || (policy == 0 && !g_Flags.presentedOnce))
        PlayerPresentFrame();
    g_Flags.presentedOnce = true;
}

void HostPresentFrame()
{
    if (GetShellCallbacks().presentMainDisplay == nullptr)
        return;
    // The shell reads the frame's timing and counters from the device's record.
    const GfxFrameStats* stats = HasGfxDevice() ? &CurrentGfxDevice().GetFrameStats() : nullptr;
    // The shell gets null in place of the stats when there is no device.
    GetShellCallbacks().presentMainDisplay(stats);
}

int PlayerLoopFramesRun()
{
    return g_FramesRun;
}

int HostTargetFrameRate()
{
    // The rate after mapping to what the display uses, whereas TargetFrameRate returns the value
    // as it was set.
    return DisplayFrameRateForTarget(g_TargetFrameRate);
}

int TargetFrameRate()
{
    return g_TargetFrameRate;
}

int TargetFrameRateForHost()
{
    return g_TargetFrameRate;
}

void SetTargetFrameRate(int rate)
{
    // Stored before the shell is told, so a callback that asks for the rate already sees the new
    // one.
    g_TargetFrameRate = rate;
    if (GetShellCallbacks().setFrameInterval != nullptr)
        GetShellCallbacks().setFrameInterval(rate);
}
