#pragma once
// Render textures and texture upload of the ES 1.1 device. Render textures
// use one framebuffer object (GL_OES_framebuffer_object) whose attachments
// are swapped; the shell's display buffers are wrapped as surfaces so they
// bind like render textures. Uploads send every level of a 2D mip chain
// through the loop the ES 2.0 device uses, with this device's formats.
// Main thread only.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesTextureUpload.h"

struct RenderSurfaceGLES : RenderSurfaceBase
{
    enum Flags : uint32_t
    {
        kMipChain = 2 // colour: mip maps are generated when the surface is left
    };
    GfxTextureId textureID = 0; // 0: renderbuffer
    int width = 0;
    int height = 0;
    uint8_t isColor = 0;
    GLuint renderbuffer = 0;
    int format = 0;    // colour: render-texture format; depth: 0 none, 1 16-bit, 2 24-bit
    int dimension = kTexDim2D;
    uint32_t flags = 0;
};

inline RenderSurfaceGLES* SurfaceGLES(RenderSurfaceRef surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}

// Where render-target changes are counted among the further counters of GfxFrameStats.
enum
{
    kStatRenderTargetChangesGLES = 4
};

RenderSurfaceGLES* MakeColorSurfaceGLES(GfxTextureId texture, int width, int height, int dimension, uint32_t flags,
                                        int format);
RenderSurfaceGLES* MakeDepthSurfaceGLES(GfxTextureId texture, int width, int height, int depthFormat);
void DestroySurfaceGLES(RenderSurfaceRef& surface);
// 1 when the target changed, 0 when it was active already.
int BindRenderTargetsGLES(RenderSurfaceRef color, RenderSurfaceRef depth, int level, GLuint framebuffer);
void CopyScreenToSurfaceGLES(RenderSurfaceRef color, RenderSurfaceRef depth, int x, int y, int width, int height,
                             GLuint framebuffer);
// The one colour surface (this device binds one), whichever index is asked.
RenderSurfaceRef ActiveColorSurfaceGLES(int index);
RenderSurfaceRef ActiveDepthSurfaceGLES();
void SurfaceSizeGLES(RenderSurfaceRef surface, int& width, int& height);
// The render-texture format of the active colour surface, else of the back
// buffer by its channel bits.
int CurrentColorTargetFormatGLES();
// True without an active colour surface or when its format is not a depth format.
bool ActiveColorTargetIsColorGLES();
// The framebuffer bound at the first clear or target change (the shell's).
GLuint BackBufferFramebufferGLES();
// Nothing active, level -1, the back buffer unknown, without GL calls.
void ForgetRenderTargetsGLES();

// The shell's display buffers.
RenderSurfaceGLES* WrapColorSurfaceGLES(RenderSurfaceGLES* surface, GfxTextureId texture, GLuint renderbuffer,
                                        int width, int height, bool use32bitColor);
RenderSurfaceGLES* WrapDepthSurfaceGLES(RenderSurfaceGLES* surface, GfxTextureId texture, GLuint renderbuffer,
                                        int width, int height, bool use24bitDepth);
void FreeWrappedColorSurfaceGLES(RenderSurfaceGLES* surface);
void FreeWrappedDepthSurfaceGLES(RenderSurfaceGLES* surface);

// Texture upload and read-back: the device's formats (no sRGB column).
const GlesUploadTable& UploadTableGLES();
int ChooseUploadFormatGLES(int sourceFormat, bool& compressed, bool& decompress);
