/*
 * Runs the player loop one frame at a time for the shell and passes on its pause changes.
 */
#include "Player/PlayerShellLoop.h"
#include "Platform/PlayerPrefs.h"
#include "Player/PlayerHost.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/InputManager.h"

void PlayerShellLoop::RunFrame()
{
    // Any nonzero pause state skips the frame, and with it the quit check below.
    if (PlayerPauseState() != 0)
        return;
    PlayerLoop(false, true, nullptr);
    InputManager* input = InputManagerInstance();
    if (input != nullptr && input->ShouldQuit())
    {
        // A quit is acted on only after the frame has finished: the run's end is announced first,
        // then the host is shut down, then the player exits with code 0.
        NotifyPlayerRunEnd();
        HostShutdown();
        PlayerExit(0);
    }
}

void PlayerShellLoop::RunFirstShownFrame()
{
    PlayerDrawNextFrameBeforeLoading(true);
    RunFrame();
    // A paused player ran no loop: the next one loads as usual.
    PlayerDrawNextFrameBeforeLoading(false);
    StartOSFontScan();
}

void PlayerShellLoop::FinishGPUWork()
{
    if (GfxDevice* device = CurrentGfxDeviceUnchecked())
        device->WaitForGpuIdle();
}

void PlayerShellLoop::SetPauseState(int state)
{
    PlayerSetPauseState(state);
}

void PlayerShellLoop::SetPaused(bool paused)
{
    // Pausing sets state 2 and resuming sets 0, the one value that lets RunFrame proceed.
    PlayerSetPauseState(paused ? 2 : 0);
    PlayerPrefsFlush();
}
