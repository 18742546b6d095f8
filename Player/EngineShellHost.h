#pragma once
// The shell's services served by the engine: every call goes to the
// matching Host function. HostPreInitialize installs one process-wide
// instance as each of them.
#include "Classes/Rarod/ShellDisplays.h"
#include "Classes/Rarod/ShellEngine.h"
#include "Classes/Rarod/ShellGraphics.h"
#include "Classes/Rarod/ShellNotifications.h"
#include "Classes/Rarod/ShellPlayerLoop.h"
#include "Classes/Rarod/ShellPlayerSettings.h"
#include "Classes/Rarod/ShellScreenManager.h"
#include "Classes/Rarod/ShellTouches.h"

class EngineShellHost : public ShellPlayerSettings,
                        public ShellScreenManager,
                        public ShellPlayerLoop,
                        public ShellGraphics,
                        public ShellDisplays,
                        public ShellTouches,
                        public ShellEngine,
                        public ShellNotifications
{
  public:
    bool IsRenderingAPIAllowed(int api) override;
    bool IsGLExtensionPresent(const char* name) override;
    bool Use32BitColor() override;
    bool Use24BitDepth() override;
    bool UseOSAutorotation() override;
    int MSAASampleCount(int current) override;

    void ScreenSizeIfReady(int& width, int& height) override;
    void RequestResolution(int width, int height) override;
    float DotsPerInch() override;
    int RequestedOrientation() override;
    bool OrientationAllowed(int orientationBit) override;
    void SetScreenOrientation(int orientation) override;

    void RunFrame() override;
    void FinishGPUWork() override;
    void SetPauseState(int state) override;
    void SetPaused(bool paused) override;

    void* WrapColorSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width, int height,
                           bool use32bitColor) override;
    void* WrapDepthSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width, int height,
                           bool use24bitDepth) override;
    void FreeColorSurface(int api, void* surface) override;
    void FreeDepthSurface(int api, void* surface) override;
    void SetDefaultFramebuffer(GLuint name) override;
    void BlitRenderTargetToScreen(GLuint texture, int width, int height, int screenWidth, int screenHeight) override;

    bool IsScreenshotPending() override;
    void CaptureScreenshotNow() override;

    void RecreateDisplays() override;
    void DisplayDisconnected(void* colorBuffer, void* depthBuffer) override;

    // Touches reach the engine through the input layer's own slots.
    void TouchesBegan(const void* touches, const void* event) override;
    void TouchesEnded(const void* touches, const void* event) override;
    void TouchesCancelled(const void* touches, const void* event) override;
    void TouchesMoved(const void* touches, const void* event) override;

    void StartEngine(const std::string& bundlePath) override;
    void LoadFirstLevel() override;
    void SetScreenScale(float scale) override;
    void UpdateInputSources() override;
    int TargetFrameRate() override;
    int TargetResolution() override;
    int DeviceGeneration() override;
    void Shutdown() override;

    void ReceivedLocalNotification(const std::string& json) override;
    void ReceivedRemoteNotification(const std::string& json) override;
    void RegisteredForRemoteNotifications(const std::string& token) override;
    void FailedToRegisterForRemoteNotifications(const std::string& error) override;
};

// The instance HostPreInitialize installs with SetShellServices.
EngineShellHost& GetEngineShellHost();
