// The stand-in's graphics: wrappers are plain records and screenshots are
// the shell's own, whose writer stands above the surfaces the seam serves.
#include "Classes/Rarod/ShellGraphics.h"
#include <GLES2/gl2.h>
#include "Classes/Rarod/Screenshot.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GlesCalls.h"

// `previous` is the handle from an earlier wrap or null. A non-null one is overwritten in place,
// so a pointer the surface already holds stays good and describes the new buffers; only null
// allocates. `high` carries 32-bit colour or 24-bit depth, depending on `color`.
static void* WrapSurface(void* previous, bool color, int api, GLuint texture, GLuint renderbuffer, int width,
                         int height, bool high)
{
    ShellSurfaceHandle* handle = (ShellSurfaceHandle*)previous;
    if (!handle)
        handle = (ShellSurfaceHandle*)RAROD_MALLOC(kMemGfxDevice, sizeof(ShellSurfaceHandle));
    *handle = ShellSurfaceHandle{api, color, texture, renderbuffer, width, height, high};
    return handle;
}

void* HeadlessGraphics::WrapColorSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width,
                                         int height, bool use32bitColor)
{
    return WrapSurface(previous, true, api, texture, renderbuffer, width, height, use32bitColor);
}

void* HeadlessGraphics::WrapDepthSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width,
                                         int height, bool use24bitDepth)
{
    return WrapSurface(previous, false, api, texture, renderbuffer, width, height, use24bitDepth);
}

void HeadlessGraphics::FreeHandle(void* surface)
{
    // Freed under the same kMemGfxDevice label WrapSurface allocates with; null is accepted.
    if (surface)
        RAROD_FREE(kMemGfxDevice, surface);
}

void HeadlessGraphics::BlitRenderTargetToScreen(GLuint texture, int width, int height, int screenWidth,
                                                int screenHeight)
{
    // The viewport and the disabled depth test are not put back here, and the clear uses whatever
    // clear colour the context holds.
    GLES_CALL(Viewport, 0, 0, screenWidth, screenHeight);
    GLES_CALL(Clear, GL_COLOR_BUFFER_BIT);
    GLES_CALL(Disable, GL_DEPTH_TEST);
    ShellDrawTextureFullscreen(texture, width, height, screenWidth, screenHeight);
}

bool HeadlessGraphics::IsScreenshotPending()
{
    return IsScreenshotRequested();
}

// The leading :: picks the free function; without it the call would name this member and recurse
// without end.
void HeadlessGraphics::CaptureScreenshotNow()
{
    ::CaptureScreenshotNow();
}
