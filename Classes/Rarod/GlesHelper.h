#pragma once
// The framebuffers of one screen's rendering surface: the system framebuffer
// over the layer's colour storage, an optional target framebuffer with a
// colour texture when the engine renders at another size, an optional
// multisample framebuffer, one depth (or depth-stencil) renderbuffer, and the
// engine's wrappers of the colour and depth targets.
#include <cstdint>
#include "Classes/Platform/GlContext.h"

struct RarodRenderingSurface
{
    GlLayer* layer;           // the view's layer; not owned
    GlContext* context;       // owned by the display connection
    void* rarodColorBuffer;   // the engine's wrapper of the colour target
    void* rarodDepthBuffer;   // the engine's wrapper of the depth target
    uint32_t systemFB;
    uint32_t systemColorRB;
    uint32_t targetFB;        // 0 when the target size equals the system size
    uint32_t targetColorRT;
    uint32_t msaaFB;          // 0 without multisampling
    uint32_t msaaColorRB;
    uint32_t depthRB;
    uint32_t systemW, systemH;
    uint32_t targetW, targetH;
    uint32_t colorFormat;     // GL_RGBA8_OES or GL_RGB565_OES
    uint32_t depthFormat;
    int32_t msaaSamples;
    bool use32bitColor;
    bool use24bitDepth;
    bool allowScreenshot;     // only the main surface takes pending screenshots
};

// The three extension flags, false until ShellQueryGLExtensions runs.
struct ShellGLExtensionFlags
{
    bool discard = false;            // GL_EXT_discard_framebuffer
    bool multisample = false;        // GL_APPLE_framebuffer_multisample
    bool packedDepthStencil = false; // GL_OES_packed_depth_stencil
};
ShellGLExtensionFlags& ShellGLExtensions();
void ShellQueryGLExtensions();

// A context sharing with `share` (same API level), or, without one, the first
// of ES 2 and ES 1.1 that the player settings allow. Null when none.
GlContext* ShellCreateGLContext(GlContext* share);

void BuildSystemFramebuffer(RarodRenderingSurface* surface);
void ReleaseSystemFramebuffer(RarodRenderingSurface* surface);
void BuildTargetFramebuffers(RarodRenderingSurface* surface);
void ReleaseTargetFramebuffers(RarodRenderingSurface* surface);
void BuildDepthBuffer(RarodRenderingSurface* surface);
void ReleaseDepthBuffer(RarodRenderingSurface* surface);
void WrapSurfaceForEngine(RarodRenderingSurface* surface);
void ReleaseSurfaceWrappers(RarodRenderingSurface* surface);

// The framebuffer the engine renders into: msaaFB, else targetFB, else systemFB.
uint32_t EngineFramebuffer(const RarodRenderingSurface* surface);
// Binds the engine framebuffer and makes it the devices' default framebuffer.
void BindSurfaceFramebuffer(RarodRenderingSurface* surface);
// The GL work of a present before the colour renderbuffer is shown.
void PresentRenderingSurface(RarodRenderingSurface* surface, GlContext* mainContext);

// A multisampled surface resolved into another framebuffer's attachments
// (the display manager's ResolveMainSurfaceMSAAInto does it for the main one).
bool ResolveSurfaceMSAAInto(const RarodRenderingSurface* surface, GLuint framebuffer, GLuint colorTexture,
                            GLuint colorRenderbuffer, GLuint depthTexture, GLuint depthRenderbuffer);
bool SurfaceNeedsMSAAResolve(const RarodRenderingSurface* surface, GLuint framebuffer);
bool SurfaceIsGLES20(const RarodRenderingSurface* surface);

// Makes a context current for a scope and puts the previous one back.
class ScopedCurrentContext
{
public:
    explicit ScopedCurrentContext(GlContext* wanted);
    ~ScopedCurrentContext();
    ScopedCurrentContext(const ScopedCurrentContext&) = delete;
    ScopedCurrentContext& operator=(const ScopedCurrentContext&) = delete;

private:
    GlContext* m_Previous;
    bool m_Changed;
};
