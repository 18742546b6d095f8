/*
 * Drives the player loop and the shell host one frame at a time, with tracing hooks standing in
 * for rendering, physics, audio and scripts. Hooks, callbacks and behaviours append names to one
 * shared trace, and the tests check its order and counts. Time comes from a clock the tests move
 * by hand, so a test usually settles the player, advances the clock, runs a frame and then looks
 * at the trace. Cases that end the process or depend on its first frame run in a child process and
 * report through stderr or the exit code.
 */
#include <cmath>
#include "Player/EngineShellHost.h"
#include "Player/Tests/PlayerHostTestSupport.h"
#include "Runtime/Input/NativeMessageQueue.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Threads/Thread.h"

using namespace hosttest;

namespace
{
// Passed to the loop as its callback. One frame calls it twice, after the renderer updates are
// flushed and again after the update manager's behaviours.
void TraceCallback()
{
    T("callback");
}

// Gives every name the same non-null receiver, so a queued message always has somewhere to go. The
// address is only a token, as TraceNativeMessage ignores it.
void* FindAnyObject(const char*)
{
    static int object;
    return &object;
}

// Returns true to report the message as handled.
bool TraceNativeMessage(void*, const char*, const NativeMessageValue&)
{
    T("nativeMessage");
    return true;
}

// Hooked to a behaviour's update, so it starts a second loop while the first is still running.
void ReenterLoop()
{
    PlayerLoop(false, true, nullptr);
}

// Everything subsystems would do in one frame, in order: a device that
// presents at once, physics, animators, navigation and networking present.
TEST_F(PlayerHostTest, LoopRunsItsStepsInOrder)
{
    // Hooks and shell callbacks go in before the device starts, because starting it already goes
    // through them.
    SetPlayerServiceHooks(TracingServiceHooks());
    SetGfxDeviceHooks(TracingDeviceHooks());
    SetShellCallbacks(ContextShell());
    ASSERT_TRUE(PlayerStartGraphicsDevice());
    ASSERT_NE(CurrentGfxDeviceUnchecked(), nullptr);
    // The physics steps run only when this slot is filled; the tests that leave it empty see no
    // restore and no simulation.
    FillSlot(kPhysicsManager);
    FillSlot(kNetworkManager);
    FillSlot(kMasterServerInterface);
    AddBehaviour();
    TraceBehaviour* second = RAROD_NEW(TraceBehaviour, kMemBaseObject);
    AssignNewInstanceID(second);
    // Traced under its own name, so its place in the frame can be told from that of the ordinary
    // behaviour, which traces Update.
    second->updateName = "UpdateManager";
    UpdateManagerInstance().AddBehaviourAtOrder(second->update, 0);
    behaviours.push_back(second);
    static const char* kNames[] = {"delayed 1", "delayed 2", "delayed 4", "delayed 32"};
    // One delayed call for each mode bit, named after the bit, so the trace shows where each mode
    // runs. Mode 4 comes before the fixed steps, 1 after the fixed simulation and 32 after the GUI
    // repaint. Mode 2 has two places, after Update and after LateUpdate, and appears at both
    // because the call is still queued after its first run.
    for (int i = 0; i < 4; ++i)
        calls->AddDelayedCall(&DelayedTrace, PPtr<Object>(second), 0.0f, const_cast<char*>(kNames[i]), 1e-12f, nullptr,
                              i == 0   ? 1
                              : i == 1 ? 2
                              : i == 2 ? 4
                                       : 32);
    SetNativeMessageDelivery(NativeMessageDelivery{&FindAnyObject, &TraceNativeMessage});
    // Queued before the frame, so its delivery shows up at the loop's own point for it, between
    // skinning and the update manager.
    QueueGameObjectMessage("Receiver", "OnMessage", "text");

    // The first frame after a clock restart runs exactly one fixed step.
    PlayerLoop(false, true, &TraceCallback);
    // Takes the two local functions out again, so messages from later tests do not reach them.
    SetNativeMessageDelivery(NativeMessageDelivery{nullptr, nullptr});

    // The whole trace is compared, so an added, missing or moved step fails the test. The part
    // from audioFixedUpdate to delayed 1 is the single fixed step; animationUpdate appears once
    // there and once more in the per-frame part.
    const std::vector<std::string> expected = {
        "applyFinishedProceduralTextures",
        "updateDirtyRenderers",
        "releaseStaleTempRenderTextures",
        "purgeUnusedTextMeshLayouts",
        "delayed 4",
        "physicsRestoreBodyTransforms",
        "audioFixedUpdate",
        "FixedUpdate",
        "animatorFixedUpdatePrepare",
        "animationUpdate",
        "physicsSimulate",
        "animatorFixedUpdateWrite",
        "delayed 1",
        "physicsInterpolateBodies",
        "dispatchQueuedGUIEvents",
        "navMeshUpdate",
        "Update",
        "delayed 2",
        "animatorFrameUpdatePrepare",
        "animationUpdate",
        "animatorFrameUpdateWrite",
        "networkManagerFrameUpdate",
        "networkManagerFrameUpdate",
        "particleSystemStartFrameUpdate",
        "LateUpdate",
        "delayed 2",
        "audioUpdate",
        "particleEmitterUpdateAll",
        "physicsSimulateClothScenes",
        "particleSystemFinishFrameUpdate",
        "flushRendererUpdates",
        "callback",
        "skinAllRegistered",
        "nativeMessage",
        "UpdateManager",
        "callback",
        "startFrame",
        "renderTextureCameras",
        "renderScreenCameras",
        "guiRepaint",
        "delayed 32",
        "finishFrame",
        "showFrame",
        "rendererSceneEndOfFrameCleanup",
        "advanceFontCacheFrame",
        "deliverOneGameCenterCallback",
        "clearFrameStats",
    };
    EXPECT_EQ(Trace(), expected);
    EXPECT_FALSE(GetPlayerPresentationFlags().inLoop);
    // The frame was shown within the same loop, so none is waiting to be presented.
    EXPECT_FALSE(GetPlayerPresentationFlags().renderedNotPresented);
}

// Read on the loading thread, then waiting for its main-thread part.
class ReadLevelOperation : public PreloadManagerOperation
{
public:
    void RunOnLoadingThread() override { read = true; }
    void RunOnMainThread() override
    {
        // Set before SetDone, so whoever sees the operation finished also sees it activated.
        activated = true;
        SetDone();
    }
    // Makes the operation stop after its read and wait for the main thread, which is the state the
    // test needs to catch.
    bool NeedsMainThreadStep() const override { return true; }
    // Lets a frame go by without completing the operation; otherwise the first shown frame could
    // not leave it for later.
    bool MustFinishNextFrame() const override { return false; }
    // Atomic because the loading thread sets read while the test thread polls it.
    std::atomic<bool> read{false}, activated{false};
};

// The shell's first shown frame draws before it takes in a level the loading
// thread has read; the frame after it takes the level in.
TEST_F(PlayerHostTest, TheFirstShownFrameLeavesABackgroundLevelForTheNextFrame)
{
    AddBehaviour();
    ReadLevelOperation* level = RAROD_NEW(ReadLevelOperation, kMemManager);
    PreloadManagerInstance().AddOperation(level);
    // Polls for up to 400 * 5 ms = 2 s until the read is done and the manager still reports
    // loading. These updates must not activate the level themselves, or the check after the first
    // shown frame would fail.
    for (int i = 0; i < 400 && !(level->read && PreloadManagerInstance().IsLoading()); ++i)
    {
        PreloadManagerInstance().FrameUpdate(false);
        SleepSeconds(0.005);
    }
    ASSERT_TRUE(level->read.load());
    SleepSeconds(0.02); // the thread reaches its wait for the main-thread part
    GetEngineShellHost().RunFirstShownFrame();
    EXPECT_EQ(Count("Update"), 1);
    EXPECT_FALSE(level->activated.load());
    // The level may take more than one ordinary frame to come in, so this too allows about 2 s.
    for (int i = 0; i < 400 && !level->IsFinished(); ++i)
    {
        GetEngineShellHost().RunFrame();
        SleepSeconds(0.005);
    }
    EXPECT_TRUE(level->activated.load());
    // The test's own reference keeps the operation readable after the manager has finished with
    // it, and is given up last.
    level->DropReference();
}

TEST_F(PlayerHostTest, LoopStartedInsideALoopIsRefused)
{
    // If the inner loop were allowed to run, it would call this behaviour again and Update would
    // be counted more than once.
    AddBehaviour()->onUpdate = &ReenterLoop;
    LogCapture log;
    EXPECT_TRUE(PlayerLoop(false, true, nullptr));
    EXPECT_EQ(log.Count("PlayerLoop called recursively!"), 1);
    EXPECT_EQ(Count("Update"), 1);
    // The refused loop did no work and the outer one finished.
    EXPECT_FALSE(GetPlayerPresentationFlags().inLoop);
}

TEST_F(PlayerHostTest, TimeScaleZeroRunsTheZeroStepAndNoFixedSteps)
{
    SetPlayerServiceHooks(TracingServiceHooks());
    FillSlot(kPhysicsManager);
    AddBehaviour();
    // The first frame after a clock restart runs a fixed step of its own, which would spoil the
    // zero count expected below.
    Settle();
    time->SetTimeScale(0.0f);
    const double before = time->GetFrameTime();
    for (int frame = 0; frame < 3; ++frame)
    {
        // At normal speed 0.1 s would bring several fixed steps. At time scale 0 the frame time
        // stands still, and physics gets one zero step per frame in their place.
        Now() += 0.1;
        PlayerLoop(false, true, nullptr);
    }
    EXPECT_EQ(time->GetFrameTime(), before);
    EXPECT_EQ(Count("physicsSimulateZeroStep"), 3);
    EXPECT_EQ(Count("FixedUpdate"), 0);
    EXPECT_EQ(Count("Update"), 3);
}

TEST_F(PlayerHostTest, FiveFixedTimestepsRunFixedUpdateFiveTimesAfterOneRestore)
{
    SetPlayerServiceHooks(TracingServiceHooks());
    FillSlot(kPhysicsManager);
    AddBehaviour();
    Settle();
    // Five steps of 0.02 s make 0.1 s. The extra millisecond keeps rounding from losing the fifth
    // step and stays well short of the 0.12 s a sixth would need.
    Now() += 5 * 0.02 + 0.001;
    PlayerLoop(false, true, nullptr);
    EXPECT_EQ(Count("FixedUpdate"), 5);
    // Body transforms are restored once per frame, ahead of the first fixed step, however many
    // steps follow. The assertion also ensures the search below finds an entry.
    ASSERT_EQ(Count("physicsRestoreBodyTransforms"), 1);
    const auto restore = std::find(Trace().begin(), Trace().end(), "physicsRestoreBodyTransforms");
    const auto firstFixed = std::find(Trace().begin(), Trace().end(), "FixedUpdate");
    EXPECT_LT(restore, firstFixed);
    EXPECT_EQ(Count("physicsSimulateZeroStep"), 0);
}

TEST_F(PlayerHostTest, WhileTheGameIsNotRunningTheFixedClockStillAdvances)
{
    // Without a physics manager and with the game running, nothing physical
    // runs either; the fixed clock follows the frame clock.
    SetPlayerServiceHooks(TracingServiceHooks());
    AddBehaviour();
    Settle();
    const double fixedBefore = time->GetFixedTime();
    Now() += 0.1;
    PlayerLoop(false, true, nullptr);
    // 0.1 s holds five steps of 0.02 s; the bound of 0.07 still passes if rounding leaves only
    // four, which is 0.08 s.
    EXPECT_GT(time->GetFixedTime(), fixedBefore + 0.07);
    EXPECT_EQ(Count("physicsRestoreBodyTransforms"), 0);
    EXPECT_EQ(Count("physicsSimulate"), 0);
}

TEST_F(PlayerHostTest, TextFieldInputTurnedOnDuringUpdateClearsInputAtTheEnd)
{
    struct Case
    {
        bool onBefore;
        bool keyKept;
    };
    // Only the change from off to on within the frame clears the input. With the field on
    // beforehand, the key pressed before the loop stays down.
    for (Case c : {Case{false, false}, Case{true, true}})
    {
        input->SetTextFieldInput(c.onBefore);
        input->RecordKeyTransition('a', true);
        AddBehaviour()->onUpdate = [] { InputManagerInstance()->SetTextFieldInput(true); };
        PlayerLoop(false, true, nullptr);
        EXPECT_EQ(input->GetKey('a'), c.keyKept) << "text field on before: " << c.onBefore;
        // Behaviours pile up from one case to the next, so the old hooks are removed before
        // another case runs.
        for (TraceBehaviour* b : behaviours)
            b->onUpdate = nullptr;
    }
}

TEST_F(PlayerHostTest, LostDeviceSkipsRenderingAndRecovers)
{
    SetPlayerServiceHooks(TracingServiceHooks());
    SetGfxDeviceHooks(TracingDeviceHooks());
    SetShellCallbacks(ContextShell());
    ASSERT_TRUE(PlayerStartGraphicsDevice());
    // The device is lost only after it has started, so the loop has a device to find unusable.
    g_DeviceUsable = false;
    LogCapture log;
    PlayerLoop(false, true, nullptr);
    EXPECT_EQ(log.Count("Skipped rendering frame because GfxDevice is in invalid state (device lost)"), 1);
    // The frame makes one attempt to recover the device and draws nothing, neither cameras nor
    // skinning.
    EXPECT_EQ(Count("recoverFromInvalidState"), 1);
    EXPECT_EQ(Count("renderScreenCameras"), 0);
    EXPECT_EQ(Count("skinAllRegistered"), 0);
    // The rest of the frame still ran.
    EXPECT_EQ(Count("audioUpdate"), 1);
}

// Run in a child process: only the process's very first frame is shown at once.
TEST_F(PlayerHostTest, DeferredPresentShowsEachFrameAtTheStartOfTheNext)
{
    // The first frame is shown in its own loop and the second is held back. The third loop begins
    // by showing the second, and its count of one means its own picture is held in turn.
    EXPECT_EXIT(
        {
            SetGfxDeviceHooks(TracingDeviceHooks());
            SetShellCallbacks(ContextShell());
            PlayerStartGraphicsDevice();
            g_PresentPolicy = 0;
            PlayerLoop(false, true, nullptr);
            const bool firstShown = Count("showFrame") == 1 && !GetPlayerPresentationFlags().renderedNotPresented;
            Trace().clear();
            PlayerLoop(false, true, nullptr);
            const bool secondHeld = Count("showFrame") == 0 && GetPlayerPresentationFlags().renderedNotPresented;
            Trace().clear();
            PlayerLoop(false, true, nullptr);
            const bool shownNext = !Trace().empty() && Trace()[0] == "showFrame" && Count("showFrame") == 1;
            std::fprintf(stderr, "first %d held %d next %d\n", firstShown, secondHeld, shownNext);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "first 1 held 1 next 1");
}

TEST_F(PlayerHostTest, HostTargetFrameRateClampsTheTarget)
{
    SetShellCallbacks(ContextShell());
    struct Case
    {
        int target;
        int forHost;
    };
    // Zero and negative targets become 30 for the host and anything over 60 becomes 60, while
    // values between, even 10, pass unchanged. TargetFrameRate keeps the number as it was set.
    for (Case c : {Case{0, 30}, Case{-5, 30}, Case{10, 10}, Case{45, 45}, Case{60, 60}, Case{120, 60}})
    {
        Trace().clear();
        SetTargetFrameRate(c.target);
        EXPECT_EQ(HostTargetFrameRate(), c.forHost) << c.target;
        EXPECT_EQ(TargetFrameRate(), c.target);
        // Each change reaches the shell exactly once and with the unclamped target: 120 arrives as
        // 120 although the host rate is 60.
        ASSERT_EQ(Trace().size(), 1u);
        EXPECT_EQ(Trace()[0], "setFrameInterval " + std::to_string(c.target));
    }
    SetTargetFrameRate(0);
}

// Every accepted pause change makes the next frame step 0.02 x time scale
// instead of the real time that passed.
TEST_F(PlayerHostTest, PauseTransitionsAndTheirNextFrameStep)
{
    SetPlayerServiceHooks(TracingServiceHooks());
    Settle();
    time->SetTimeScale(2.0f);
    struct Case
    {
        int request;
        int stateAfter;
        bool accepted;
    };
    // The rows run in sequence on one player and each starts from the state the row before it
    // left, so their order matters. State 0 is running, 1 without focus and 2 paused.
    const Case cases[] = {
        {1, 1, true},  // running -> without focus
        {1, 1, false}, // unchanged
        {2, 2, true},  // -> paused
        {1, 2, false}, // paused -> without focus is refused
        {2, 2, false}, {0, 0, true}, {2, 2, true}, {0, 0, true},
    };
    for (const Case& c : cases)
    {
        Trace().clear();
        const double before = time->GetFrameTime();
        PlayerSetPauseState(c.request);
        EXPECT_EQ(PlayerPauseState(), c.stateAfter) << c.request;
        // An accepted change makes one audio pause call, whichever way it goes; a refused or
        // unchanged request makes none.
        EXPECT_EQ(Count("audioSetPause true") + Count("audioSetPause false"), c.accepted ? 1 : 0) << c.request;
        // A full second passes in each row. After an accepted change the frame steps 0.02 * 2 =
        // 0.04; otherwise the second is cut to 0.33333334 and scaled to about 0.667.
        Now() += 1.0;
        PlayerLoop(false, true, nullptr);
        const double step = time->GetFrameTime() - before;
        if (c.accepted)
            EXPECT_NEAR(step, 0.04, 1e-6) << c.request;
        else
            EXPECT_NEAR(step, 0.33333334 * 2.0, 1e-5) << c.request;
    }
    time->SetTimeScale(1.0f);
}

TEST_F(PlayerHostTest, PauseWithoutBuildSettingsHasNoEffect)
{
    // With the slot empty a pause request is dropped and the state stays at 0, running.
    SetManagerSlot(kBuildSettings, nullptr);
    PlayerSetPauseState(2);
    EXPECT_EQ(PlayerPauseState(), 0);
    LogCapture log;
    // An out-of-range state is reported even without build settings, so the range check does not
    // depend on them.
    PlayerSetPauseState(7);
    EXPECT_EQ(log.Count("Invalid pause state 7"), 1);
}

TEST_F(PlayerHostTest, RunFrameWaitsWhilePausedAndInputSourcesToo)
{
    AddBehaviour();
    PlayerSetPauseState(2);
    // Kept for comparison: while paused, neither updating the input sources nor running a frame
    // may move the touch counter.
    const uint32_t touchFrame = GetTouchFrameCounter();
    HostUpdateInputSources();
    GetEngineShellHost().RunFrame();
    EXPECT_EQ(GetTouchFrameCounter(), touchFrame);
    EXPECT_EQ(Count("Update"), 0);
    // Switching run-in-background on resumes the player.
    PlayerSetRunInBackground(true);
    EXPECT_EQ(PlayerPauseState(), 0);
    EXPECT_TRUE(PlayerRunInBackground());
    // Switching it off again does not bring the pause back, as the Update counted below shows.
    PlayerSetRunInBackground(false);
    HostUpdateInputSources();
    GetEngineShellHost().RunFrame();
    EXPECT_EQ(GetTouchFrameCounter(), touchFrame + 1);
    EXPECT_EQ(Count("Update"), 1);
}

TEST_F(PlayerHostTest, RequestedResolutionAppliesAtTheEndOfTheFrame)
{
    ScreenManagerIPhone& screen = ScreenManagerInstance();
    // Starts from a known orientation, in which the screen is 320 wide and 480 high.
    screen.SetScreenOrientation(kPortrait);
    LogCapture log;
    GetEngineShellHost().RequestResolution(400, 240);
    EXPECT_EQ(log.Count("Requesting Resolution: 400x240"), 1);
    // The request is only noted at this point; the old size is reported until a loop has finished.
    int width = 0, height = 0;
    GetEngineShellHost().ScreenSizeIfReady(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 480);
    PlayerLoop(false, true, nullptr);
    // Portrait keeps the shorter side across.
    GetEngineShellHost().ScreenSizeIfReady(width, height);
    // 400x240 was asked for, but in portrait the shorter side goes across, giving 240 wide and 400
    // high. Turning to landscape then swaps the two at once, without another frame.
    EXPECT_EQ(width, 240);
    EXPECT_EQ(height, 400);
    GetEngineShellHost().SetScreenOrientation(kLandscapeLeft);
    GetEngineShellHost().ScreenSizeIfReady(width, height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(GetEngineShellHost().RequestedOrientation(), int(kLandscapeLeft));
    GetEngineShellHost().SetScreenOrientation(kPortrait);
}

// A script's quit request ends the process with exit code 0 after the frame.
TEST_F(PlayerHostTest, QuitRequestEndsTheProcessAfterTheFrame)
{
    // The exit code tells the outcomes apart: 0 if RunFrame ends the process itself, 3 if it
    // returns and the child goes on.
    EXPECT_EXIT(
        {
            AddBehaviour()->onUpdate = [] { InputManagerInstance()->SetShouldQuit(true); };
            GetEngineShellHost().RunFrame();
            std::fprintf(stderr, "still running\n");
            std::_Exit(3);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(PlayerHostTest, PointerInsideScreenFollowsTheMouse)
{
    ScreenManagerIPhone& screen = ScreenManagerInstance();
    struct Case
    {
        float x, y;
        bool inside;
    };
    // The edges count as inside, so 0,0 and 320,480 are both in, while -1 across or 481 down is
    // out. The last case leaves the flag true, which the batch mode check relies on.
    for (Case c : {Case{-1, 10, false}, Case{10, 481, false}, Case{320, 480, true}, Case{0, 0, true}})
    {
        input->SetMousePosition(c.x, c.y);
        PlayerLoop(false, true, nullptr);
        EXPECT_EQ(screen.GetCursorInsideWindow(), c.inside) << c.x << "," << c.y;
    }
    // Batch mode leaves it alone.
    input->SetMousePosition(-5, -5);
    // The first argument selects batch mode. The mouse is now outside, so a flag that is still
    // true shows this loop did not update it.
    PlayerLoop(true, true, nullptr);
    EXPECT_TRUE(screen.GetCursorInsideWindow());
}
} // namespace
