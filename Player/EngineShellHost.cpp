#include "Player/EngineShellHost.h"
#include "Player/PlayerHost.h"

bool EngineShellHost::IsRenderingAPIAllowed(int api)
{
    return HostIsRenderingAPIAllowed(api);
}

bool EngineShellHost::IsGLExtensionPresent(const char* name)
{
    return HostIsGLExtensionPresent(name);
}

bool EngineShellHost::Use32BitColor()
{
    return HostUse32BitColor();
}

bool EngineShellHost::Use24BitDepth()
{
    return HostUse24BitDepth();
}

bool EngineShellHost::UseOSAutorotation()
{
    return HostUseOSAutorotation();
}

int EngineShellHost::MSAASampleCount(int current)
{
    return HostMSAASampleCount(current);
}

void EngineShellHost::ScreenSizeIfReady(int& width, int& height)
{
    HostScreenSizeIfReady(width, height);
}

void EngineShellHost::RequestResolution(int width, int height)
{
    HostRequestResolution(unsigned(width), unsigned(height));
}

float EngineShellHost::DotsPerInch()
{
    return HostDotsPerInch();
}

int EngineShellHost::RequestedOrientation()
{
    return HostRequestedOrientation();
}

bool EngineShellHost::OrientationAllowed(int orientationBit)
{
    return HostOrientationAllowed(orientationBit);
}

void EngineShellHost::SetScreenOrientation(int orientation)
{
    HostSetScreenOrientation(orientation);
}

void EngineShellHost::RunFrame()
{
    HostRunFrame();
}

void EngineShellHost::FinishGPUWork()
{
    HostFinishGPUWork();
}

void EngineShellHost::SetPauseState(int state)
{
    ::PlayerSetPauseState(state);
}

void EngineShellHost::SetPaused(bool paused)
{
    HostSetPaused(paused);
}

void* EngineShellHost::WrapColorSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width,
                                        int height, bool use32bitColor)
{
    return HostWrapColorSurface(api, previous, texture, renderbuffer, width, height, use32bitColor);
}

void* EngineShellHost::WrapDepthSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width,
                                        int height, bool use24bitDepth)
{
    return HostWrapDepthSurface(api, previous, texture, renderbuffer, width, height, use24bitDepth);
}

void EngineShellHost::FreeColorSurface(int api, void* surface)
{
    HostFreeColorSurface(api, surface);
}

void EngineShellHost::FreeDepthSurface(int api, void* surface)
{
    HostFreeDepthSurface(api, surface);
}

void EngineShellHost::SetDefaultFramebuffer(GLuint name)
{
    if (GetGfxDeviceHooks().setDefaultFramebuffer != nullptr)
        GetGfxDeviceHooks().setDefaultFramebuffer(name);
}

void EngineShellHost::BlitRenderTargetToScreen(GLuint texture, int width, int height, int screenWidth, int screenHeight)
{
    ::BlitRenderTargetToScreen(texture, width, height, screenWidth, screenHeight);
}

bool EngineShellHost::IsScreenshotPending()
{
    return HostIsScreenshotPending();
}

void EngineShellHost::CaptureScreenshotNow()
{
    HostCaptureScreenshotNow();
}

void EngineShellHost::RecreateDisplays()
{
    HostRecreateDisplays();
}

void EngineShellHost::DisplayDisconnected(void* colorBuffer, void* depthBuffer)
{
    HostDisplayDisconnected(colorBuffer, depthBuffer);
}

void EngineShellHost::TouchesBegan(const void* touches, const void* event)
{
    HostTouchesBegan(static_cast<const HostTouchList*>(touches), static_cast<const HostTouchList*>(event));
}

void EngineShellHost::TouchesEnded(const void* touches, const void* event)
{
    HostTouchesEnded(static_cast<const HostTouchList*>(touches), static_cast<const HostTouchList*>(event));
}

void EngineShellHost::TouchesCancelled(const void* touches, const void* event)
{
    HostTouchesCancelled(static_cast<const HostTouchList*>(touches), static_cast<const HostTouchList*>(event));
}

void EngineShellHost::TouchesMoved(const void* touches, const void* event)
{
    HostTouchesMoved(static_cast<const HostTouchList*>(touches), static_cast<const HostTouchList*>(event));
}

void EngineShellHost::StartEngine(const std::string& bundlePath)
{
    HostStartEngine(EngineString(bundlePath.c_str()));
}

void EngineShellHost::LoadFirstLevel()
{
    HostLoadFirstLevel();
}

void EngineShellHost::SetScreenScale(float scale)
{
    HostSetScreenScale(scale);
}

void EngineShellHost::UpdateInputSources()
{
    HostUpdateInputSources();
}

int EngineShellHost::TargetFrameRate()
{
    return HostTargetFrameRate();
}

int EngineShellHost::TargetResolution()
{
    return HostTargetResolution();
}

int EngineShellHost::DeviceGeneration()
{
    return HostDeviceGeneration();
}

void EngineShellHost::Shutdown()
{
    HostShutdown();
}

void EngineShellHost::ReceivedLocalNotification(const std::string& json)
{
    HostReceivedLocalNotification(json);
}

void EngineShellHost::ReceivedRemoteNotification(const std::string& json)
{
    HostReceivedRemoteNotification(json);
}

void EngineShellHost::RegisteredForRemoteNotifications(const std::string& token)
{
    HostRegisteredForRemoteNotifications(token);
}

void EngineShellHost::FailedToRegisterForRemoteNotifications(const std::string& error)
{
    HostFailedToRegisterForRemoteNotifications(error);
}

EngineShellHost& GetEngineShellHost()
{
    static EngineShellHost host;
    return host;
}
