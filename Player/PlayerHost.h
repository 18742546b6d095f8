#pragma once
// The engine side of the player host: the functions the shell calls into the
// engine (Host...), the player's start-up, levels, pause states, quit and
// shutdown, the player loop and the frame presentation.
//
// The shell's own functions the engine calls, the graphics device and the
// services of subsystems that are not part of this build are reached through
// the three hook tables below; every entry may be left null and is then
// skipped (or, where a value is asked for, answered as documented).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include "Runtime/Input/InputHost.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class Texture;
class GfxDevice;
class LoadedObjectAwakeQueue;
class PreloadLevelOperation;
struct NativeEvent;

// ---------------------------------------------------------------------------
// Hook tables

// What the application controller offers the engine.
struct ShellCallbacks
{
    // Creates the main GL context: out window, width, height and API level
    // (1 OpenGL ES 1.1, 2 OpenGL ES 2.0); false when there is none.
    bool (*createMainContext)(void** window, int* width, int* height, int* apiLevel) = nullptr;
    bool (*initGLES)(int width, int height) = nullptr;
    void (*setFrameInterval)(int targetFrameRate) = nullptr;
    void (*presentMainDisplay)(const void* frameStats) = nullptr;
    void (*markAutorotationMaskChanged)() = nullptr;
    int (*shellOrientation)() = nullptr; // 1..4; null: portrait
};
void SetShellCallbacks(const ShellCallbacks& callbacks);
const ShellCallbacks& GetShellCallbacks();

// The graphics device. The device itself is a GfxDevice
// (Runtime/GfxDevice/GfxDevice.h, CurrentGfxDevice); these are the device
// makers and what the shell's display code asks of the device.
struct GfxDeviceHooks
{
    // Fills the capabilities and makes the device of an API level (2: OpenGL
    // ES 2.0, 1: 1.1); null for none. The player owns what it returns. Left
    // null, API level 2 makes the ES 2.0 device (MakeGfxDeviceGLES20).
    GfxDevice* (*makeDevice)(int apiLevel) = nullptr;
    // Surface wrappers of the two devices, chosen by API level.
    void* (*wrapColorSurface)(int apiLevel, void* previous, unsigned texture, unsigned renderbuffer, int width,
                              int height, bool use32bitColor) = nullptr;
    void* (*wrapDepthSurface)(int apiLevel, void* previous, unsigned texture, unsigned renderbuffer, int width,
                              int height, bool use24bitDepth) = nullptr;
    void (*freeColorSurface)(int apiLevel, void* surface) = nullptr;
    void (*freeDepthSurface)(int apiLevel, void* surface) = nullptr;
    void (*setDefaultFramebuffer)(unsigned name) = nullptr;
};
void SetGfxDeviceHooks(const GfxDeviceHooks& hooks);
const GfxDeviceHooks& GetGfxDeviceHooks();

// Services of subsystems outside this build, in the order the frame uses them.
struct PlayerServiceHooks
{
    // Frame steps.
    void (*applyFinishedProceduralTextures)() = nullptr;
    void (*updateDirtyRenderers)() = nullptr;
    void (*releaseStaleTempRenderTextures)() = nullptr;
    void (*purgeUnusedTextMeshLayouts)() = nullptr;
    void (*physicsSimulateZeroStep)() = nullptr;
    void (*physicsRestoreBodyTransforms)() = nullptr;
    void (*physicsSimulate)() = nullptr;
    void (*physicsInterpolateBodies)() = nullptr;
    void (*physicsSimulateClothScenes)() = nullptr;
    void (*audioFixedUpdate)() = nullptr;
    void (*audioUpdate)() = nullptr;
    void (*audioSetPause)(bool paused) = nullptr;
    bool (*animatorRegistryExists)() = nullptr;
    void (*animatorFixedUpdatePrepare)() = nullptr;
    void (*animatorFixedUpdateWrite)() = nullptr;
    void (*animatorFrameUpdatePrepare)() = nullptr;
    void (*animatorFrameUpdateWrite)() = nullptr;
    void (*animationUpdate)() = nullptr;
    void (*queueGUIEvent)(const NativeEvent& event) = nullptr;
    void (*dispatchQueuedGUIEvents)() = nullptr;
    bool (*guiMouseUsed)() = nullptr;
    bool (*navMeshModuleRegistered)() = nullptr;
    void (*navMeshUpdate)() = nullptr;
    // Networking managers (manager slots 14 and 15), each called with the slot's object.
    void (*networkManagerFrameUpdate)(Object& manager) = nullptr;
    void (*networkManagerQuit)(Object& manager) = nullptr;
    void (*particleSystemStartFrameUpdate)() = nullptr;
    void (*particleEmitterUpdateAll)() = nullptr;
    void (*particleSystemFinishFrameUpdate)() = nullptr;
    void (*flushRendererUpdates)() = nullptr;
    void (*skinAllRegistered)() = nullptr;
    void (*rendererSceneEndOfFrameCleanup)() = nullptr;
    void (*advanceFontCacheFrame)() = nullptr;
    void (*deliverOneGameCenterCallback)() = nullptr;
    // Rendering.
    void (*renderTextureCameras)() = nullptr;
    void (*renderScreenCameras)() = nullptr;
    void (*guiRepaint)() = nullptr;
    void (*setCameraWindowRect)(float x, float y, float width, float height) = nullptr;
    // The camera manager's window rectangle (x, y, width, height); null: the screen's size.
    void (*getCameraWindowRect)(float rect[4]) = nullptr;
    // Draws a texture over the whole back buffer with the copy shader
    // ("Hidden/BlitCopy"); null: the shell's full-screen texture draw.
    void (*blitWithCopyShader)(Texture* texture) = nullptr;
    // Resets the target of every camera that renders into either buffer.
    void (*resetCameraTargets)(void* colorBuffer, void* depthBuffer) = nullptr;
    int (*qualityAntiAliasing)() = nullptr; // the sample count asked for; null: the quality settings' current level
    // Hardware statistics: starts the one-time report, keeping its download
    // handle in *handle; release frees it at shutdown.
    void (*sendHardwareStatistics)(void** handle) = nullptr;
    void (*releaseHardwareStatistics)(void* handle) = nullptr;
    // Services that need the managed runtime: set up once it has started,
    // stopped before the engine and the runtime shut down.
    void (*managedRuntimeStarted)() = nullptr;
    void (*shutdownServices)() = nullptr;
    // Shell services.
    void (*rememberMainContext)(void* window) = nullptr;
    // Notifications handed over by the application.
    void (*receivedLocalNotification)(const std::string& payload) = nullptr;
    void (*receivedRemoteNotification)(const std::string& payload) = nullptr;
    void (*registeredForRemoteNotifications)(const std::string& token) = nullptr;
    void (*failedToRegisterForRemoteNotifications)(const std::string& error) = nullptr;
};
void SetPlayerServiceHooks(const PlayerServiceHooks& hooks);
const PlayerServiceHooks& GetPlayerServiceHooks();

// How the player ends the process: exit unless replaced (tests).
typedef void (*PlayerExitFunction)(int code);
void SetPlayerExitFunction(PlayerExitFunction function); // null restores exit
void PlayerExit(int code);
// A failure that ends the run (an output file that cannot be written): the
// run ends as usual, and the process exits with this code instead of 0.
void SetPlayerRunFailureExitCode(int code);
// The code a run that would exit with `code` exits with.
int PlayerRunExitCode(int code);

// Called once when the run ends, however it ends: the run loop's end (frame
// bound, terminate, SIGTERM), a script's quit before shutdown, or PlayerExit.
void SetPlayerRunEndObserver(std::function<void()> observer);
void NotifyPlayerRunEnd();

// ---------------------------------------------------------------------------
// Runtime statics

void InitializeRuntimeStatics();
void DestroyRuntimeStatics();
bool RuntimeStaticsStarted();

// ---------------------------------------------------------------------------
// Start-up

bool PlayerInitEngineNoGraphics(const EngineString& dataFolder, const EngineString& applicationFolder);
bool PlayerInitEngineGraphics();
// The host factory of StartGraphicsDevice: asks the shell for the main
// context, sizes the screen and makes the device of the context's API level.
GfxDevice* CreateGfxDeviceForHost();
// Replaces the device (StartGraphicsDevice through the host factory); true
// also without device makers, when the shell's context alone runs.
bool PlayerStartGraphicsDevice();
void PlayerOpenStartLevel();

// ---------------------------------------------------------------------------
// Levels

struct LoadedLevelRecord
{
    int levelIndex = -1;
    bool loadedByName = false;
    EngineString levelName;
    EngineString pendingLevelName;
    dynamic_array<int> dontDestroyOnLoad;
};
LoadedLevelRecord& PlayerLoadedLevelRecord();
// The level last asked for and refused since the last level loaded ("level
// 1 (Play)"); empty when none was.
std::string PlayerRefusedLevel();
void PlayerResetLoadedLevelRecord(LoadedLevelRecord& record, int levelIndex);

bool StreamedLevelExists(const EngineString& name);
bool ResolveLevelFiles(const EngineString& name, int index, EngineString& levelPath, EngineString& sharedAssetsPath,
                       int& outIndex);
void PlayerMarkDontDestroyOnLoad(Object* object);
// The end of every replacing level load, on the main thread.
void PlayerFinishLevelLoad(LoadedLevelRecord& record, int levelIndex, const EngineString& levelPath,
                           LoadedObjectAwakeQueue& queue);
void PlayerFinishLevelLoadForOperation(int levelIndex, const EngineString& levelPath, LoadedObjectAwakeQueue& queue);
bool PlayerIsLoadingLevel();
int PlayerLoadedLevelIndex();
EngineString PlayerLoadedLevelName();
int PlayerLevelCount();
void PreloadThreadSleep();

// The module random generators (Runtime/Math/ModuleRandom.h) are reseeded after every level load.

// ---------------------------------------------------------------------------
// Pause, quit, shutdown (pause state: 0 running, 1 running without focus, 2 paused)

void PlayerSetPauseState(int state);
int PlayerPauseState();
bool PlayerNotifyQuit(bool force);
bool PlayerShutdown(int unload, bool force);
bool PlayerRunInBackground();
void PlayerSetRunInBackground(bool run);

// ---------------------------------------------------------------------------
// The player loop and presentation

typedef void (*PlayerLoopCallback)();
bool PlayerLoop(bool batchMode, bool render, PlayerLoopCallback callback);
// The next player loop draws before it takes in anything a background load
// has read (what must finish next frame still does): the frame that takes
// the launch screen's place is not held up by the level it announces.
void PlayerDrawNextFrameBeforeLoading(bool draw);
// Frames the player loop ran in this process, start-up frames included.
int PlayerLoopFramesRun();
void PlayerRenderFrame(bool presentNow);
// Every `frames` presented frames (0: never) the loop gives the heap's free
// pages back to the system, keeping `topPad` bytes at its top untouched.
void PlayerReturnFreeHeapPagesEvery(int frames, size_t topPad);
void PlayerPresentFrame();
void PlayerPresentNowOrDefer(int policy);
void PlayerUpdatePointerInsideScreen();

struct PlayerPresentationFlags
{
    bool inLoop = false;
    bool presentedOnce = false;
    bool renderedNotPresented = false;
};
const PlayerPresentationFlags& GetPlayerPresentationFlags();

int TargetFrameRate();
int TargetFrameRateForHost();
void SetTargetFrameRate(int rate);

// ---------------------------------------------------------------------------
// Host functions (called by the shell)

bool HostPreInitialize(int argc, const char* const* argv);
void HostStartEngine(const EngineString& bundlePath);
void HostLoadFirstLevel();
bool HostEngineLoaded();
void HostShutdown();
void HostUpdateInputSources();
void HostPresentFrame();
int HostTargetFrameRate();

int HostTargetResolution();
// HostAccelerometerFrequency and the motion-record setters are the input
// layer's (Runtime/Input/InputHost.h).
void HostSetScreenScale(float scale);
float HostScreenScale();
int HostDeviceGeneration();

