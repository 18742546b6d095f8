#pragma once
// The narrow seam between the shell's views and surfaces and the engine side
// of the player host. The player host (player settings, screen manager, player
// loop, graphics devices) installs its own implementation with SetShellHost;
// until then DefaultShellHost gives the least behaviour the shell needs,
// each value settable so that a headless run can be configured.
#include "Classes/Rarod/ShellContainers.h"
#include <functional>
#include <map>
#include <string>

typedef unsigned int GLuint;

// The display link's frame rate for a script's target: 30 for a target of 0
// or less, at most 60.
inline int DisplayFrameRateForTarget(int target)
{
    if (target <= 0)
        return 30;
    return target > 60 ? 60 : target;
}

class ShellHostSeam
{
public:
    virtual ~ShellHostSeam() {}

    // Player settings.
    virtual bool IsRenderingAPIAllowed(int api) = 0;
    virtual bool IsGLExtensionPresent(const char* name) = 0;
    virtual bool Use32BitColor() = 0;
    virtual bool Use24BitDepth() = 0;
    virtual bool UseOSAutorotation() = 0;
    virtual int MSAASampleCount(int current) = 0;

    // Screen manager.
    virtual void ScreenSizeIfReady(int& width, int& height) = 0;
    virtual void RequestResolution(int width, int height) = 0;
    virtual float DotsPerInch() = 0;
    virtual int RequestedOrientation() = 0; // 1..4, 5 automatic rotation
    virtual bool OrientationAllowed(int orientationBit) = 0;
    virtual void SetScreenOrientation(int orientation) = 0;

    // Application controller.
    virtual void SetShellOrientation(int orientation) = 0;
    virtual void SetVideoControllerOrientation(int orientation) = 0;

    // Player loop and pause state (0 running, 1 without focus, 2 paused).
    virtual void RunFrame() = 0;
    virtual void FinishGPUWork() = 0;
    virtual void PlayerSetPauseState(int state) = 0;
    virtual void SetPaused(bool paused) { PlayerSetPauseState(paused ? 2 : 0); }

    // Graphics devices: the engine's wrappers of a surface's targets.
    virtual void* WrapColorSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width, int height,
                                   bool use32bitColor) = 0;
    virtual void* WrapDepthSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width, int height,
                                   bool use24bitDepth) = 0;
    virtual void FreeColorSurface(int api, void* surface) = 0;
    virtual void FreeDepthSurface(int api, void* surface) = 0;
    virtual void SetDefaultFramebuffer(GLuint name) = 0;
    virtual void BlitRenderTargetToScreen(GLuint texture, int width, int height, int screenWidth, int screenHeight) = 0;

    // Screenshots.
    virtual bool IsScreenshotPending() = 0;
    virtual void CaptureScreenshotNow() = 0;

    // Displays.
    virtual void RecreateDisplays() = 0;
    virtual void DisplayDisconnected(void* colorBuffer, void* depthBuffer) = 0;

    // Touches, passed on unchanged.
    virtual void TouchesBegan(const void* touches, const void* event) = 0;
    virtual void TouchesEnded(const void* touches, const void* event) = 0;
    virtual void TouchesCancelled(const void* touches, const void* event) = 0;
    virtual void TouchesMoved(const void* touches, const void* event) = 0;

    // Engine start-up, the first level and shutdown, as the application
    // controller drives them. StartEngine returns only on success (a failure
    // ends the process with exit code 1).
    virtual void StartEngine(const std::string& bundlePath) = 0;
    virtual void LoadFirstLevel() = 0;
    virtual void SetScreenScale(float scale) = 0;
    virtual void UpdateInputSources() = 0;
    virtual int TargetFrameRate() = 0; // 30 for a target of 0 or less, at most 60
    virtual int TargetResolution() = 0; // player setting targetResolution
    virtual int DeviceGeneration() = 0;
    virtual void Shutdown() = 0;

    // Notifications handed over by the application (payloads as JSON text).
    virtual void ReceivedLocalNotification(const std::string& json) = 0;
    virtual void ReceivedRemoteNotification(const std::string& json) = 0;
    virtual void RegisteredForRemoteNotifications(const std::string& token) = 0;
    virtual void FailedToRegisterForRemoteNotifications(const std::string& error) = 0;
};

// What a default surface wrapper holds; the graphics devices make their own.
struct ShellSurfaceHandle
{
    int api;
    bool isColor;
    GLuint texture;
    GLuint renderbuffer;
    int width, height;
    bool highPrecision; // 32-bit colour or 24-bit depth
};

class DefaultShellHost : public ShellHostSeam
{
public:
    // Player settings (targetGlesGraphics: above 0 allows ES 2, 0 allows ES 1.1).
    int targetGlesGraphics = 1;
    bool use32BitDisplayBuffer = true;
    bool use24BitDepthBuffer = true;
    bool useOSAutorotation = true;
    int msaaSampleCount = -1; // below 0: leave the current count as it is
    // Screen manager: size 0 x 0 until one is set.
    int screenWidth = 0, screenHeight = 0;
    float dotsPerInch = 163;
    int requestedOrientation = 1;
    int autorotationMask = 0xF;
    int screenOrientation = 1;
    // Application controller / player.
    int shellOrientation = 1;
    int videoControllerOrientation = 0;
    int pauseState = 0;
    GLuint defaultFramebuffer = 0;
    int framesRun = 0;
    std::function<void()> onRunFrame;

    bool IsRenderingAPIAllowed(int api) override;
    bool IsGLExtensionPresent(const char* name) override;
    bool Use32BitColor() override { return use32BitDisplayBuffer; }
    bool Use24BitDepth() override { return use24BitDepthBuffer; }
    bool UseOSAutorotation() override { return useOSAutorotation; }
    int MSAASampleCount(int current) override;
    void ScreenSizeIfReady(int& width, int& height) override;
    void RequestResolution(int width, int height) override;
    float DotsPerInch() override { return dotsPerInch; }
    int RequestedOrientation() override { return requestedOrientation; }
    bool OrientationAllowed(int bit) override { return (autorotationMask & bit) != 0; }
    // Turning between portrait and landscape swaps a set screen size.
    void SetScreenOrientation(int orientation) override;
    void SetShellOrientation(int orientation) override { shellOrientation = orientation; }
    void SetVideoControllerOrientation(int orientation) override { videoControllerOrientation = orientation; }
    void RunFrame() override;
    void FinishGPUWork() override;
    void PlayerSetPauseState(int state) override { pauseState = state; }
    void* WrapColorSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width, int height,
                           bool use32bitColor) override;
    void* WrapDepthSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width, int height,
                           bool use24bitDepth) override;
    void FreeColorSurface(int api, void* surface) override;
    void FreeDepthSurface(int api, void* surface) override;
    void SetDefaultFramebuffer(GLuint name) override { defaultFramebuffer = name; }
    void BlitRenderTargetToScreen(GLuint texture, int width, int height, int screenWidth, int screenHeight) override;
    bool IsScreenshotPending() override;
    void CaptureScreenshotNow() override;
    void RecreateDisplays() override {}
    void DisplayDisconnected(void*, void*) override {}
    void TouchesBegan(const void*, const void*) override {}
    void TouchesEnded(const void*, const void*) override {}
    void TouchesCancelled(const void*, const void*) override {}
    void TouchesMoved(const void*, const void*) override {}

    // Without an engine: start-up, levels and shutdown only count.
    int targetFrameRate = 0;
    int targetResolution = 0;
    int deviceGeneration = 0;
    float screenScale = 1.0f;
    int engineStarts = 0, firstLevelLoads = 0, inputUpdates = 0, shutdowns = 0;
    std::string lastNotification;
    void StartEngine(const std::string&) override { ++engineStarts; }
    void LoadFirstLevel() override { ++firstLevelLoads; }
    void SetScreenScale(float scale) override { screenScale = scale; }
    void UpdateInputSources() override { ++inputUpdates; }
    int TargetFrameRate() override;
    int TargetResolution() override { return targetResolution; }
    int DeviceGeneration() override { return deviceGeneration; }
    void Shutdown() override { ++shutdowns; }
    void ReceivedLocalNotification(const std::string& json) override { lastNotification = json; }
    void ReceivedRemoteNotification(const std::string& json) override { lastNotification = json; }
    void RegisteredForRemoteNotifications(const std::string& token) override { lastNotification = token; }
    void FailedToRegisterForRemoteNotifications(const std::string& error) override { lastNotification = error; }
};

// The installed host (a process-wide DefaultShellHost until one is set);
// null puts the default back.
ShellHostSeam& ShellHost();
void SetShellHost(ShellHostSeam* host);
DefaultShellHost& ShellDefaultHost();

// Draws a texture over the whole bound framebuffer of the current context
// (ES 2: a textured quad; ES 1.1: the draw-texture extension).
void ShellDrawTextureFullscreen(GLuint texture, int width, int height, int screenWidth, int screenHeight);

// Shell-wide flags owned by the application controller.
struct ShellFlags
{
    bool glesSetUp = false;
    bool engineStarted = false;
    bool presentSuppressed = false; // only while the Rarod view runs its extra frame
};
ShellFlags& ShellState();

// The system version the shell behaves as (7.0 unless set).
void ShellSetOSVersion(int major, int minor);
bool ShellIsOSVersionAtLeast(int major, int minor);
void ShellOSVersion(int& major, int& minor);
// The same version as text, "major.minor".
std::string ShellOSVersionText();

// The bundle's property list (string values; absent keys are absent).
shell_map<std::string, std::string>& ShellInfoDictionary();
const std::string* ShellInfoValue(const std::string& key);
// A property-list boolean: "YES"/"true"/a non-zero number are true.
bool ShellInfoBool(const std::string& value);

// The main run loop's deferred work (performSelector ... afterDelay 0,
// performSelectorOnMainThread without waiting): runs at a later turn.
void ShellMainQueuePost(std::function<void()> work);
int ShellMainQueueRunPending(); // runs what was queued before the call; answers how many ran

// Notifications posted for any observer.
typedef std::function<void(const std::string& name, const void* object)> ShellObserver;
int ShellAddObserver(const std::string& name, ShellObserver observer);
void ShellRemoveObserver(int token);
void ShellPostNotification(const std::string& name, const void* object);
