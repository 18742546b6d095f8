/*
 * Builds, binds, presents and frees the GL framebuffers behind a rendering surface. There are up
 * to three: a multisampled one, a texture-backed one for when the rendering size differs from the
 * screen's, and the system one, whose color storage comes from the layer. The engine draws into
 * the first that exists, and presenting moves the picture on towards the system one. Build the
 * system framebuffer first, then the target ones, then depth, then the wrappers, as each step
 * reads names, formats or sizes that must already be in place.
 */
#include "Classes/Rarod/GlesHelper.h"

#include <GLES2/gl2.h>
#include "Classes/Rarod/ShellGraphics.h"
#include "Classes/Rarod/ShellPlayerSettings.h"
#include "Classes/Rarod/ShellService.h"
#include "Runtime/GfxDevice/GlesCalls.h"

#define CHK() CheckGLESError(__FILE_NAME__, __LINE__)

namespace
{
// Framebuffer calls are skipped where the context has no entry point (an ES 1.1
// context without the framebuffer-object extension).
bool Usable(const GlContext* context)
{
    return context != nullptr && context->HasFramebuffers();
}
} // namespace

ShellGLExtensionFlags& ShellGLExtensions()
{
    static ShellGLExtensionFlags flags;
    return flags;
}

void ShellQueryGLExtensions()
{
    // Run this before building framebuffers: BuildTargetFramebuffers reads the multisample flag
    // and BuildDepthBuffer the packed depth one.
    ShellGLExtensionFlags& flags = ShellGLExtensions();
    ShellPlayerSettings& host = ShellService<ShellPlayerSettings>();
    flags.discard = host.IsGLExtensionPresent("GL_EXT_discard_framebuffer");
    flags.multisample = host.IsGLExtensionPresent("GL_APPLE_framebuffer_multisample");
    flags.packedDepthStencil = host.IsGLExtensionPresent("GL_OES_packed_depth_stencil");
}

GlContext* ShellCreateGLContext(GlContext* share)
{
    // A shared context takes the API of the one it shares with, and no other is tried. Without a
    // share, ES 2 is tried before ES 1, skipping what the settings forbid; null means neither
    // could be made.
    if (share)
        return GlContext::Create(share->API(), share);
    for (int api = 2; api >= 1; --api)
    {
        if (!ShellService<ShellPlayerSettings>().IsRenderingAPIAllowed(api))
            continue;
        if (GlContext* context = GlContext::Create(api))
            return context;
    }
    return nullptr;
}

ScopedCurrentContext::ScopedCurrentContext(GlContext* wanted)
{
    m_Previous = GlContext::Current();
    // A null context is a valid wish: if another is current, it is replaced by none until the
    // scope ends. Callers can therefore open the scope first and test the surface's context
    // afterwards.
    m_Changed = wanted != m_Previous;
    if (m_Changed)
        GlContext::SetCurrent(wanted);
}

ScopedCurrentContext::~ScopedCurrentContext()
{
    if (m_Changed)
        GlContext::SetCurrent(m_Previous);
}

// ---------------------------------------------------------------------------

void ReleaseSystemFramebuffer(RarodRenderingSurface* s)
{
    ScopedCurrentContext scope(s->context);
    if (!Usable(s->context))
        return;
    GLES_CALL(BindRenderbuffer, kGL_RENDERBUFFER, 0); CHK();
    GLES_CALL(BindFramebuffer, kGL_FRAMEBUFFER, 0); CHK();
    if (s->systemColorRB)
    {
        // The storage call works on the bound renderbuffer, so the name is bound again to swap the
        // layer for a null drawable before it is deleted.
        GLES_CALL(BindRenderbuffer, kGL_RENDERBUFFER, s->systemColorRB); CHK();
        s->context->RenderbufferStorageFromDrawable(nullptr); CHK();
        GLES_CALL(BindRenderbuffer, kGL_RENDERBUFFER, 0); CHK();
        GLES_CALL(DeleteRenderbuffers, 1, &s->systemColorRB); CHK();
        s->systemColorRB = 0;
    }
    // Without a target or multisample framebuffer the depth buffer hangs on this one.
    if (s->depthRB && !s->targetFB && !s->msaaFB)
    {
        // After this the surface has no depth buffer, so rebuilding the system framebuffer must be
        // followed by BuildDepthBuffer.
        GLES_CALL(DeleteRenderbuffers, 1, &s->depthRB); CHK();
        s->depthRB = 0;
    }
    if (s->systemFB)
    {
        GLES_CALL(DeleteFramebuffers, 1, &s->systemFB); CHK();
        s->systemFB = 0;
    }
}

void BuildSystemFramebuffer(RarodRenderingSurface* s)
{
    // Freeing first lets a surface be rebuilt without leaking names. If the context or layer is
    // missing, the names stay 0.
    ReleaseSystemFramebuffer(s);
    ScopedCurrentContext scope(s->context);
    if (!Usable(s->context) || !s->layer)
        return;
    // The layer's properties are set before storage is allocated from it. The matching GL format
    // is kept in the surface, because BuildTargetFramebuffers gives the multisampled color buffer
    // the same one.
    s->layer->opaque = true;
    s->layer->retainedBacking = false;
    s->layer->colorFormat = s->use32bitColor ? GlLayer::kColorRGBA8 : GlLayer::kColorRGB565;
    s->colorFormat = s->use32bitColor ? kGL_RGBA8_OES : kGL_RGB565_OES;

    GLES_CALL(GenRenderbuffers, 1, &s->systemColorRB); CHK();
    GLES_CALL(BindRenderbuffer, kGL_RENDERBUFFER, s->systemColorRB); CHK();
    s->context->RenderbufferStorageFromDrawable(s->layer); CHK();
    GLES_CALL(GenFramebuffers, 1, &s->systemFB); CHK();
    GLES_CALL(BindFramebuffer, kGL_FRAMEBUFFER, s->systemFB); CHK();
    GLES_CALL(FramebufferRenderbuffer, kGL_FRAMEBUFFER, kGL_COLOR_ATTACHMENT0, kGL_RENDERBUFFER, s->systemColorRB);
    CHK();
}

void ReleaseTargetFramebuffers(RarodRenderingSurface* s)
{
    // The depth buffer is left alone here, though it may have been attached to one of these
    // framebuffers; BuildDepthBuffer makes a new one and attaches it to whichever is left.
    ScopedCurrentContext scope(s->context);
    if (!Usable(s->context))
        return;
    if (s->targetColorRT)
    {
        GLES_CALL(DeleteTextures, 1, &s->targetColorRT); CHK();
        s->targetColorRT = 0;
    }
    if (s->targetFB)
    {
        GLES_CALL(DeleteFramebuffers, 1, &s->targetFB); CHK();
        s->targetFB = 0;
    }
    if (s->msaaColorRB)
    {
        GLES_CALL(DeleteRenderbuffers, 1, &s->msaaColorRB); CHK();
        s->msaaColorRB = 0;
    }
    if (s->msaaFB)
    {
        GLES_CALL(DeleteFramebuffers, 1, &s->msaaFB); CHK();
        s->msaaFB = 0;
    }
}

void BuildTargetFramebuffers(RarodRenderingSurface* s)
{
    ReleaseTargetFramebuffers(s);
    ScopedCurrentContext scope(s->context);
    if (!Usable(s->context))
        return;
    // A system size of 2048 x 1536 with a target of 1024 x 768 gets a texture to draw into, scaled
    // up when presenting. With equal sizes this is skipped and targetFB stays 0, which sends
    // drawing straight to the system framebuffer.
    if (s->systemW != s->targetW || s->systemH != s->targetH)
    {
        GLES_CALL(GenTextures, 1, &s->targetColorRT); CHK();
        GLES_CALL(BindTexture, GL_TEXTURE_2D, s->targetColorRT); CHK();
        // Only level 0 is filled, so the default mipmapping filter would leave the texture
        // incomplete. Clamping is needed because ES 2 does not allow repeat on sizes that are not
        // powers of two.
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR); CHK();
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); CHK();
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE); CHK();
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE); CHK();
        if (s->use32bitColor)
            GLES_CALL(TexImage2D, GL_TEXTURE_2D, 0, GL_RGBA, s->targetW, s->targetH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      nullptr);
        else
            GLES_CALL(TexImage2D, GL_TEXTURE_2D, 0, GL_RGB, s->targetW, s->targetH, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                      nullptr);
        CHK();
        GLES_CALL(GenFramebuffers, 1, &s->targetFB); CHK();
        GLES_CALL(BindFramebuffer, kGL_FRAMEBUFFER, s->targetFB); CHK();
        GLES_CALL(FramebufferTexture2D, kGL_FRAMEBUFFER, kGL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->targetColorRT, 0);
        CHK();
        GLES_CALL(BindTexture, GL_TEXTURE_2D, 0); CHK();
    }
    if (ShellGLExtensions().multisample && s->msaaSamples > 1 && Gles().RenderbufferStorageMultisampleAPPLE)
    {
        GLES_CALL(GenRenderbuffers, 1, &s->msaaColorRB); CHK();
        GLES_CALL(BindRenderbuffer, kGL_RENDERBUFFER, s->msaaColorRB); CHK();
        GLES_CALL(GenFramebuffers, 1, &s->msaaFB); CHK();
        GLES_CALL(BindFramebuffer, kGL_FRAMEBUFFER, s->msaaFB); CHK();
        // The buffer has the target's size, not the screen's, since a resolve copies samples
        // without scaling; any scaling is left to the later blit.
        GLES_CALL(RenderbufferStorageMultisampleAPPLE, kGL_RENDERBUFFER, s->msaaSamples, s->colorFormat, s->targetW,
                  s->targetH);
        CHK();
        GLES_CALL(FramebufferRenderbuffer, kGL_FRAMEBUFFER, kGL_COLOR_ATTACHMENT0, kGL_RENDERBUFFER, s->msaaColorRB);
        CHK();
    }
}

void ReleaseDepthBuffer(RarodRenderingSurface* s)
{
    ScopedCurrentContext scope(s->context);
    if (s->depthRB && Usable(s->context))
    {
        GLES_CALL(DeleteRenderbuffers, 1, &s->depthRB); CHK();
        s->depthRB = 0;
    }
}

void BuildDepthBuffer(RarodRenderingSurface* s)
{
    ReleaseDepthBuffer(s);
    ScopedCurrentContext scope(s->context);
    if (!Usable(s->context))
        return;
    // Stencil comes only with 24-bit depth and the packed extension. 24 bits without the
    // extension, or 16 bits, give depth alone.
    const bool packed = ShellGLExtensions().packedDepthStencil;
    if (s->use24bitDepth)
        s->depthFormat = packed ? kGL_DEPTH24_STENCIL8_OES : kGL_DEPTH_COMPONENT24_OES;
    else
        s->depthFormat = kGL_DEPTH_COMPONENT16;

    GLES_CALL(GenRenderbuffers, 1, &s->depthRB); CHK();
    GLES_CALL(BindRenderbuffer, kGL_RENDERBUFFER, s->depthRB); CHK();
    // Depth needs as many samples as the color buffer beside it, or the framebuffer is incomplete.
    if (s->msaaSamples < 2 || !Gles().RenderbufferStorageMultisampleAPPLE)
        GLES_CALL(RenderbufferStorage, kGL_RENDERBUFFER, s->depthFormat, s->targetW, s->targetH);
    else
        GLES_CALL(RenderbufferStorageMultisampleAPPLE, kGL_RENDERBUFFER, s->msaaSamples, s->depthFormat, s->targetW,
                  s->targetH);
    CHK();
    // This picks the framebuffer the engine draws into, so the color framebuffers must exist by
    // now. It also makes that one the engine's default.
    BindSurfaceFramebuffer(s);
    GLES_CALL(FramebufferRenderbuffer, kGL_FRAMEBUFFER, kGL_DEPTH_ATTACHMENT, kGL_RENDERBUFFER, s->depthRB); CHK();
    if (packed && s->use24bitDepth)
    {
        // ES 2 has no joint depth and stencil attachment point, so the same renderbuffer is
        // attached a second time.
        GLES_CALL(FramebufferRenderbuffer, kGL_FRAMEBUFFER, kGL_STENCIL_ATTACHMENT, kGL_RENDERBUFFER, s->depthRB);
        CHK();
    }
}

void WrapSurfaceForEngine(RarodRenderingSurface* s)
{
    if (!s->context)
        return;
    const int api = s->context->API();
    GLuint texture = 0, renderbuffer = 0;
    // The order matches EngineFramebuffer, so the wrapper describes the color storage really drawn
    // into. Just one of the two names is set, and the other stays 0.
    if (s->msaaFB)
        renderbuffer = s->msaaColorRB;
    else if (s->targetFB)
        texture = s->targetColorRT;
    else
        renderbuffer = s->systemColorRB;
    ShellGraphics& host = ShellService<ShellGraphics>();
    // The old wrapper goes in and the result replaces it, so the field must hold null or a live
    // wrapper. The target size also fits the system buffer, which is chosen only when both sizes
    // are equal.
    s->rarodColorBuffer = host.WrapColorSurface(api, s->rarodColorBuffer, texture, renderbuffer, s->targetW,
                                                s->targetH, s->use32bitColor);
    s->rarodDepthBuffer = host.WrapDepthSurface(api, s->rarodDepthBuffer, 0, s->depthRB, s->targetW, s->targetH,
                                                s->use24bitDepth);
}

void ReleaseSurfaceWrappers(RarodRenderingSurface* s)
{
    // Wrappers are freed even when the context is gone, with 0 passed as the API.
    const int api = s->context ? s->context->API() : 0;
    ShellGraphics& host = ShellService<ShellGraphics>();
    if (s->rarodColorBuffer)
    {
        host.FreeColorSurface(api, s->rarodColorBuffer);
        s->rarodColorBuffer = nullptr;
    }
    if (s->rarodDepthBuffer)
    {
        host.FreeDepthSurface(api, s->rarodDepthBuffer);
        s->rarodDepthBuffer = nullptr;
    }
}

uint32_t EngineFramebuffer(const RarodRenderingSurface* s)
{
    // With names 0, 5 and 3 for multisample, target and system the result is 5; before anything is
    // built it is 0.
    return s->msaaFB ? s->msaaFB : s->targetFB ? s->targetFB : s->systemFB;
}

void BindSurfaceFramebuffer(RarodRenderingSurface* s)
{
    const uint32_t name = EngineFramebuffer(s);
    ShellService<ShellGraphics>().SetDefaultFramebuffer(name);
    // The test and the bind use the current context, not the surface's, so the caller makes the
    // right one current first. The engine learns the name either way.
    if (Usable(GlContext::Current()))
    {
        GLES_CALL(BindFramebuffer, kGL_FRAMEBUFFER, name); CHK();
    }
}

// Resolves samples, takes a pending screenshot, blits to the system framebuffer and then discards
// what is no longer needed. The order matters, as each step reads what an earlier one wrote.
// Showing the system buffer on the screen is not done here.
void PresentRenderingSurface(RarodRenderingSurface* s, GlContext* mainContext)
{
    const ShellGLExtensionFlags& ext = ShellGLExtensions();
    {
        ScopedCurrentContext scope(s->context);
        // This leaves the whole function, so the blit and the discard are skipped too.
        if (!Usable(s->context))
            return;
        const uint32_t resolved = s->targetFB ? s->targetFB : s->systemFB;
        if (s->msaaSamples > 1 && ext.multisample && Gles().ResolveMultisampleFramebufferAPPLE)
        {
            GLES_CALL(BindFramebuffer, kGL_READ_FRAMEBUFFER, s->msaaFB); CHK();
            GLES_CALL(BindFramebuffer, kGL_DRAW_FRAMEBUFFER, resolved); CHK();
            GLES_CALL(ResolveMultisampleFramebufferAPPLE); CHK();
        }
        if (s->allowScreenshot && ShellService<ShellGraphics>().IsScreenshotPending())
        {
            // Coming after the resolve, the capture finds the finished picture bound, at the
            // target's size and before any scaling to the screen.
            GLES_CALL(BindFramebuffer, kGL_FRAMEBUFFER, resolved); CHK();
            ShellService<ShellGraphics>().CaptureScreenshotNow();
        }
    }
    if (s->targetColorRT)
    {
        // The blit runs in the main context but reads a texture made in the surface's, so the two
        // must share objects. The system framebuffer then remains the engine's default until
        // BindSurfaceFramebuffer is called.
        ScopedCurrentContext scope(mainContext);
        ShellService<ShellGraphics>().SetDefaultFramebuffer(s->systemFB);
        if (Usable(GlContext::Current()))
        {
            GLES_CALL(BindFramebuffer, kGL_FRAMEBUFFER, s->systemFB); CHK();
        }
        ShellService<ShellGraphics>().BlitRenderTargetToScreen(s->targetColorRT, s->targetW, s->targetH, s->systemW, s->systemH);
        CHK();
    }
    if (ext.discard)
    {
        ScopedCurrentContext scope(s->context);
        if (Gles().DiscardFramebufferEXT != nullptr)
        {
            const GLenum attachments[3] = {kGL_COLOR_ATTACHMENT0, kGL_DEPTH_ATTACHMENT, kGL_STENCIL_ATTACHMENT};
            if (s->msaaFB)
            {
                GLES_CALL(DiscardFramebufferEXT, kGL_READ_FRAMEBUFFER, 3, attachments); CHK();
            }
            if (s->targetFB)
            {
                GLES_CALL(BindFramebuffer, kGL_FRAMEBUFFER, s->targetFB); CHK();
                GLES_CALL(DiscardFramebufferEXT, kGL_FRAMEBUFFER, 3, attachments); CHK();
            }
            GLES_CALL(BindFramebuffer, kGL_FRAMEBUFFER, s->systemFB); CHK();
            // The system color is still to be shown, so the list starts at its second entry and
            // drops depth and stencil only.
            GLES_CALL(DiscardFramebufferEXT, kGL_FRAMEBUFFER, 2, attachments + 1); CHK();
        }
    }
}

bool SurfaceNeedsMSAAResolve(const RarodRenderingSurface* s, GLuint framebuffer)
{
    if (!s || s->msaaSamples < 2 || !ShellGLExtensions().multisample)
        return false;
    // The multisampled framebuffer is the source itself, and the system one gets its picture when
    // the surface is presented; any other destination needs a resolve.
    return framebuffer != s->msaaFB && framebuffer != s->systemFB;
}

bool ResolveSurfaceMSAAInto(const RarodRenderingSurface* s, GLuint framebuffer, GLuint colorTexture,
                            GLuint colorRenderbuffer, GLuint depthTexture, GLuint depthRenderbuffer)
{
    // False means nothing was touched. No context is switched here, so the surface's must already
    // be current.
    if (!SurfaceNeedsMSAAResolve(s, framebuffer))
        return false;
    if (Gles().ResolveMultisampleFramebufferAPPLE == nullptr)
        return false;
    GLint previous = 0;
    GLES_CALL(GetIntegerv, kGL_FRAMEBUFFER_BINDING, &previous); CHK();
    GLES_CALL(BindFramebuffer, kGL_DRAW_FRAMEBUFFER, framebuffer); CHK();
    // A texture wins over a renderbuffer when both are given. With neither, the destination keeps
    // the attachment it has; depth below follows the same rule.
    if (colorTexture)
        GLES_CALL(FramebufferTexture2D, kGL_DRAW_FRAMEBUFFER, kGL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
    else if (colorRenderbuffer)
        GLES_CALL(FramebufferRenderbuffer, kGL_DRAW_FRAMEBUFFER, kGL_COLOR_ATTACHMENT0, kGL_RENDERBUFFER,
                  colorRenderbuffer);
    CHK();
    if (depthTexture)
        GLES_CALL(FramebufferTexture2D, kGL_DRAW_FRAMEBUFFER, kGL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
    else if (depthRenderbuffer)
        GLES_CALL(FramebufferRenderbuffer, kGL_DRAW_FRAMEBUFFER, kGL_DEPTH_ATTACHMENT, kGL_RENDERBUFFER,
                  depthRenderbuffer);
    CHK();
    if (ShellGLExtensions().packedDepthStencil)
    {
        // Renderbuffer 0 detaches the destination's stencil, and it is not put back afterwards.
        GLES_CALL(FramebufferRenderbuffer, kGL_DRAW_FRAMEBUFFER, kGL_STENCIL_ATTACHMENT, kGL_RENDERBUFFER, 0); CHK();
    }
    GLES_CALL(BindFramebuffer, kGL_READ_FRAMEBUFFER, s->msaaFB); CHK();
    GLES_CALL(ResolveMultisampleFramebufferAPPLE); CHK();
    // Binding to the plain framebuffer target sets both read and draw, so one call undoes the two
    // binds above.
    GLES_CALL(BindFramebuffer, kGL_FRAMEBUFFER, (GLuint)previous); CHK();
    return true;
}

bool SurfaceIsGLES20(const RarodRenderingSurface* s)
{
    return s && s->context && s->context->API() == 2;
}
