#pragma once
// Render surfaces of the ES 2.0 device: colour and depth storage of render
// textures and of the shell's display buffers, bound as the current target
// through a cache of GL framebuffers keyed by what they attach; discards and
// clears on leaving and entering, multisample resolves, copies of the screen
// and the colour format of the current target. Main thread only.
#include <cstdint>
#include <map>
#include <utility>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlesCalls.h"

struct RenderSurfaceGLES20 : RenderSurfaceBase
{
    enum Flags : uint32_t
    {
        kMipChain = 2, // colour: keep a mipmap chain
        kSrgb = 4,     // colour
        kShadowMap = 8 // depth: comparison sampling
    };
    GfxTextureId textureID = 0; // 0: renderbuffer only
    int width = 0;
    int height = 0;
    int samples = 0;
    uint32_t flags = 0;
    uint8_t isColor = 0;
    uint8_t hasStencil = 0;
    uint8_t discardPending = 0;
    uint8_t clearPending = 0;
    GLuint renderbuffer = 0; // made here, or the wrapped object
    int format = 0;          // colour: render-texture format; depth: 0 none, 1 16-bit, 2 24-bit
    int dimension = kTexDim2D;

    // What the framebuffer cache keys this surface by.
    uint32_t CacheObject() const { return textureID != 0 ? uint32_t(textureID) : renderbuffer; }
};

inline RenderSurfaceGLES20* SurfaceGLES20(RenderSurfaceRef surface)
{
    return static_cast<RenderSurfaceGLES20*>(surface);
}

enum
{
    kMaxColorSurfacesGLES20 = 4,
    // Where render-target changes are counted among the further counters of GfxFrameStats.
    kStatRenderTargetChanges = 4
};

// (colour object, depth object) -> GL framebuffer.
class FramebufferCacheGLES20
{
public:
    typedef std::pair<uint32_t, uint32_t> Key;
    // The framebuffer of the pair, made on first use.
    GLuint Find(uint32_t color, uint32_t depth);
    // Deletes the framebuffers whose key holds the object.
    void Forget(uint32_t object);
    // After a lost context: empties the cache without GL calls.
    void Clear() { m_Framebuffers.clear(); }
    size_t Size() const { return m_Framebuffers.size(); }

private:
    std::map<Key, GLuint> m_Framebuffers;
};
FramebufferCacheGLES20& GetFramebufferCacheGLES20();

// The target state (one set for the device).
struct RenderTargetStateGLES20
{
    RenderSurfaceGLES20* colors[kMaxColorSurfacesGLES20] = {};
    int colorCount = 0;
    RenderSurfaceGLES20* depth = nullptr;
    int cubeFace = -1;
    GLuint defaultFramebuffer = 0;
    bool defaultFramebufferRead = false;
    bool backBufferDepthRead = false; // the device's back-buffer depth format
};
RenderTargetStateGLES20& GetRenderTargetStateGLES20();

// The shell's framebuffer stands for the back buffer.
void SetDefaultFramebufferGLES20(GLuint name);
// The default framebuffer, read from the binding the first time it is asked.
GLuint QueryDefaultFramebuffer();

RenderSurfaceGLES20* CreateColorSurfaceGLES20(GfxTextureId textureID, GLuint existingObject, int width, int height,
                                              int dimension, uint32_t flags, int format, int samples);
RenderSurfaceGLES20* CreateDepthSurfaceGLES20(GfxTextureId textureID, GLuint existingObject, int width, int height,
                                              uint32_t flags, int depthFormat, int samples);
void DestroySurfaceGLES20(RenderSurfaceRef& surface);
// 1 when the target changed, 0 when it was current already.
int SetRenderTargetsGLES20(int count, const RenderSurfaceRef* colors, RenderSurfaceRef depth, int cubeFace);
// Takes the clear flags (entering) or the discard flags (leaving) of the
// active surfaces and acts on them.
void ApplySurfaceLoadActions(bool entering);
void MarkSurfaceDiscardableGLES20(RenderSurfaceRef surface);
void ResolveColorSurfaceGLES20(RenderSurfaceRef source, RenderSurfaceRef destination, GLuint drawFramebuffer,
                               GLuint readFramebuffer);
void CopyScreenToSurfaceGLES20(RenderSurfaceRef color, RenderSurfaceRef depth, int x, int y, int width, int height);
// Frame start: nothing active, face -1, the default framebuffer bound.
void ResetRenderTargetsGLES20();
// Frame start on tile-based GPUs: clears the colour and/or depth of the target.
void ClearSurfacesGLES20(bool color, bool depth);
void ClearFramebufferCacheGLES20();
// With the device: no active surfaces and an empty cache, without GL calls.
void ForgetRenderTargetsGLES20();

RenderSurfaceRef ActiveColorSurfaceGLES20(int index);
RenderSurfaceRef ActiveDepthSurfaceGLES20();
void SurfaceSizeGLES20(RenderSurfaceRef surface, int& width, int& height);
// Whether the active colour target holds colour (true without one).
bool ActiveColorTargetIsColorGLES20();
// The render-texture format of the active colour surface, else of the bound
// framebuffer by its channel bits.
int CurrentColorTargetFormat();
// 4,4,4,4 -> 5; 5,6,5,0 -> 4; 5,5,5,1 -> 6; anything else 0.
int RenderTextureFormatFromBits(int red, int green, int blue, int alpha);
// The bound framebuffer's render-texture format by its channel bits (both devices).
int BoundFramebufferRenderTextureFormat();

// The shell's display buffers (wrapped before or after the device is made).
RenderSurfaceGLES20* WrapColorSurfaceGLES20(RenderSurfaceGLES20* surface, GLuint texture, GLuint renderbuffer,
                                            int width, int height, bool use32bitColor);
RenderSurfaceGLES20* WrapDepthSurfaceGLES20(RenderSurfaceGLES20* surface, GLuint texture, GLuint renderbuffer,
                                            int width, int height, bool use24bitDepth);
void FreeWrappedColorSurfaceGLES20(RenderSurfaceGLES20* surface);
void FreeWrappedDepthSurfaceGLES20(RenderSurfaceGLES20* surface);
