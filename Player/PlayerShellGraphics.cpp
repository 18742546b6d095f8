/*
 * Forwards the shell's surface, framebuffer and screenshot requests to the graphics device hooks
 * and the screenshot module, and draws a render target over the whole screen. Surface calls go
 * through two small helpers that translate the API level and tolerate a missing hook. The screen
 * draw is the one with state: it keeps one texture object between calls, and it borrows the camera
 * window rectangle, which it must give back before returning.
 */
#include "Player/PlayerShellGraphics.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include <GLES2/gl2.h>
#include <cmath>
#include "Classes/Rarod/Screenshot.h"
#include "Classes/Rarod/ShellHost.h"
#include "Platform/ScreenManager.h"
#include "Player/PlayerHost.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Textures/LowerResBlitTexture.h"

namespace
{
// Color and depth wrappers share this signature, so one helper serves both; the last flag means
// 32-bit color for one and 24-bit depth for the other.
typedef void* (*WrapSurface)(int apiLevel, void* previous, unsigned texture, unsigned renderbuffer, int width,
                             int height, bool highPrecision);
typedef void (*FreeSurface)(int apiLevel, void* surface);

// The shell's API level as the device hooks take it: 1 is ES 1.1, anything else ES 2.0.
int DeviceLevel(int api)
{
    return api == 1 ? 1 : 2;
}

void* Wrap(WrapSurface wrap, int api, void* previous, GLuint texture, GLuint renderbuffer, int width, int height,
           bool highPrecision)
{
    return wrap != nullptr ? wrap(DeviceLevel(api), previous, texture, renderbuffer, width, height, highPrecision)
                           : nullptr;
}

// Does nothing without a hook, which matches Wrap returning null in that case. The API level goes
// through the same mapping on both paths, so a surface wrapped at level 1 is freed at level 1 if
// the caller passes the same api.
void Free(FreeSurface release, int api, void* surface)
{
    if (release != nullptr)
        release(DeviceLevel(api), surface);
}
} // namespace

void* PlayerShellGraphics::WrapColorSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width,
                                            int height, bool use32bitColor)
{
    return Wrap(GetGfxDeviceHooks().wrapColorSurface, api, previous, texture, renderbuffer, width, height,
                use32bitColor);
}

void* PlayerShellGraphics::WrapDepthSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width,
                                            int height, bool use24bitDepth)
{
    return Wrap(GetGfxDeviceHooks().wrapDepthSurface, api, previous, texture, renderbuffer, width, height,
                use24bitDepth);
}

void PlayerShellGraphics::FreeColorSurface(int api, void* surface)
{
    Free(GetGfxDeviceHooks().freeColorSurface, api, surface);
}

void PlayerShellGraphics::FreeDepthSurface(int api, void* surface)
{
    Free(GetGfxDeviceHooks().freeDepthSurface, api, surface);
}

void PlayerShellGraphics::SetDefaultFramebuffer(GLuint name)
{
    if (GetGfxDeviceHooks().setDefaultFramebuffer != nullptr)
        GetGfxDeviceHooks().setDefaultFramebuffer(name);
}

// The order matters: the old camera window is read before it is replaced, the texture is
// registered before the draw that uses it, and the old window is put back last.
void PlayerShellGraphics::BlitRenderTargetToScreen(GLuint texture, int width, int height, int screenWidth,
                                                   int screenHeight)
{
    static LowerResBlitTexture* blitTexture = nullptr;
    float saved[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (GetPlayerServiceHooks().getCameraWindowRect != nullptr)
        GetPlayerServiceHooks().getCameraWindowRect(saved);
    else if (ScreenManagerIPhone* screen = ScreenManagerExists())
    {
        // Without a hook to read the window, the fallback is the full screen: the origin stays at
        // 0, 0 and only width and height are filled in, so a 1024 x 768 screen gives 0, 0, 1024,
        // 768.
        saved[2] = float(screen->GetWidth());
        saved[3] = float(screen->GetHeight());
    }
    if (GetPlayerServiceHooks().setCameraWindowRect != nullptr)
        GetPlayerServiceHooks().setCameraWindowRect(0.0f, 0.0f, std::round(float(screenWidth)),
                                                    std::round(float(screenHeight)));

    if (blitTexture == nullptr || FindObjectByInstanceID(blitTexture->GetInstanceID()) != blitTexture)
    {
        blitTexture = CreateLowerResBlitTexture(kDefaultAwakeFromLoad, kMemTexture);
        // The flags keep this helper object out of sight and out of saved data, since it belongs
        // to the player and not to a scene.
        if (blitTexture != nullptr)
            blitTexture->SetHideFlags(kHideAndDontSave);
    }
    // Registered on every call, not just after creation, because the GL name or the size may
    // differ from the previous call.
    if (blitTexture != nullptr)
        RegisterNativeTexture(*blitTexture, texture, width, height);

    // The viewport takes the screen's size, not the texture's, so a 640 x 480 target is stretched
    // over a 1280 x 960 screen.
    GLES_CALL(Viewport, 0, 0, screenWidth, screenHeight);
    GLES_CALL(Clear, GL_COLOR_BUFFER_BIT);
    // Left on, the depth test could reject parts of the draw against values already in the depth
    // buffer.
    DisableDepthTestCached();
    if (GetPlayerServiceHooks().blitWithCopyShader != nullptr && blitTexture != nullptr)
        GetPlayerServiceHooks().blitWithCopyShader(blitTexture);
    else
    {
        ShellDrawTextureFullscreen(texture, width, height, screenWidth, screenHeight);
        // The raw draw changed GL behind the device's cache.
        if (HasGfxDevice())
            CurrentGfxDevice().DropStateCache();
    }

    if (GetPlayerServiceHooks().setCameraWindowRect != nullptr)
        GetPlayerServiceHooks().setCameraWindowRect(saved[0], saved[1], saved[2], saved[3]);
}

bool PlayerShellGraphics::IsScreenshotPending()
{
    return IsScreenshotRequested();
}

// The leading :: selects the global function; without it the method would call itself without end.
void PlayerShellGraphics::CaptureScreenshotNow()
{
    ::CaptureScreenshotNow();
}
