#pragma once
// The graphics devices as the shell's GL surfaces use them: the device's
// surface wrappers (by API level: 1 the ES 1.1 device, anything else ES 2.0),
// the device's default framebuffer, the lower-resolution render target drawn
// over the screen, and the screenshot module.
#include "Classes/Rarod/ShellGraphics.h"

class PlayerShellGraphics : public ShellGraphics
{
public:
    // Null, or nothing, without the device's wrappers (GfxDeviceHooks).
    void* WrapColorSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width, int height,
                           bool use32bitColor) override;
    void* WrapDepthSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width, int height,
                           bool use24bitDepth) override;
    void FreeColorSurface(int api, void* surface) override;
    void FreeDepthSurface(int api, void* surface) override;
    void SetDefaultFramebuffer(GLuint name) override;
    // With the copy shader where the player has one (else the shell's own
    // draw), the camera window set to the screen meanwhile.
    void BlitRenderTargetToScreen(GLuint texture, int width, int height, int screenWidth, int screenHeight) override;
    bool IsScreenshotPending() override;
    void CaptureScreenshotNow() override;
};
