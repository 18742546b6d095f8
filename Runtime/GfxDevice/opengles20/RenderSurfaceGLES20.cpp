/*
 * Creates, binds, resolves and frees the colour and depth surfaces that the ES 2.0 device renders
 * to. A surface record is backed by a texture or by a renderbuffer, and the attach helpers choose
 * the GL call from that. Two shared singletons carry the state: a cache of framebuffer names keyed
 * by a colour and depth object, and the record of what is bound now. SetRenderTargetsGLES20 ties
 * them together: it discards old contents, binds and attaches, rebuilds mipmaps of the surface
 * just left, updates the record and then clears the new target. The default framebuffer's name has
 * to be known before the first switch away from it.
 */
#include "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>

#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The three format arguments of glTexImage2D. ES 2.0 wants the internal format to equal the pixel
// format, so each pair below matches and the type alone sets the precision.
struct ColorStorage
{
    GLenum internalFormat, format, type;
};

// Maps a render texture format number to its texture storage. Numbers without a case, 0 among
// them, get 8-bit RGBA.
ColorStorage ColorStorageFor(int format, bool srgb)
{
    ColorStorage s = {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    switch (format)
    {
    case 2: s = {GL_RGBA, GL_RGBA, GL_HALF_FLOAT_OES}; break;
    case 4: s = {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; break;
    case 5: s = {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4}; break;
    case 6: s = {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1}; break;
    case 11: s = {GL_RGBA, GL_RGBA, GL_FLOAT}; break;
    case 12: s = {GL_RG_EXT, GL_RG_EXT, GL_FLOAT}; break;
    case 13: s = {GL_RG_EXT, GL_RG_EXT, GL_HALF_FLOAT_OES}; break;
    case 14: s = {GL_RED_EXT, GL_RED_EXT, GL_FLOAT}; break;
    case 15: s = {GL_RED_EXT, GL_RED_EXT, GL_HALF_FLOAT_OES}; break;
    case 16: s = {GL_RED_EXT, GL_RED_EXT, GL_UNSIGNED_BYTE}; break;
    default: break;
    }
    // Without the sRGB extension the sRGB formats would fail: such surfaces are linear.
    if (srgb && GetGfxDeviceCaps().hasSRGBReadWrite)
        s.internalFormat = s.format = GL_SRGB_ALPHA_EXT;
    return s;
}

// Gives the sized format a colour renderbuffer needs, or 0 when the format has none here; the
// caller then skips the storage call.
GLenum ColorRenderbufferFormat(int format)
{
    if (format == 0)
        return GL_RGBA8_OES;
    if (format == 4)
        return GL_RGB565;
    return 0;
}

// Renderbuffers take a sized format while textures take an unsized format plus a type, so both
// descriptions of the same depth layout are kept together.
struct DepthStorage
{
    GLenum renderbufferFormat, textureFormat, textureType;
    bool stencil;
};

// Picks the best depth layout the device supports. Format 2 tries packed 24-bit depth with 8-bit
// stencil, then 24-bit depth alone, then falls through to 16 bits; the stencil member tells the
// caller which one it got.
DepthStorage DepthStorageFor(int depthFormat)
{
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    if (depthFormat == 1)
        return {caps.gles20HasNonLinearDepth ? GLenum(GL_DEPTH_COMPONENT16_NONLINEAR_NV) : GLenum(GL_DEPTH_COMPONENT16),
                GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false};
    if (depthFormat == 2 && caps.hasRenderTargetStencil)
        return {GL_DEPTH24_STENCIL8_OES, GL_DEPTH_STENCIL_OES, GL_UNSIGNED_INT_24_8_OES, true};
    if (depthFormat == 2 && caps.gles20HasDepth24)
        return {GL_DEPTH_COMPONENT24_OES, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false};
    // Also the answer for format 0, whose caller makes no renderbuffer for it but may still back
    // it with a texture.
    return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false};
}

// Translates the engine's texture ID into the GL name. Zero means the surface has no texture,
// which the callers take as the sign to use the renderbuffer.
GLuint TextureName(const RenderSurfaceGLES20* s)
{
    return s->textureID != 0 ? TextureIdMap::QueryNativeTexture(s->textureID) : 0;
}

// Binds to unit 0 through the device instead of calling GL directly. A dimension other than cube
// is bound as 2D.
void BindSurfaceTexture(const RenderSurfaceGLES20* s)
{
    CurrentGfxDevice().BindTextureToUnit(0, 0, 0, s->textureID, s->dimension == kTexDimCUBE ? kTexDimCUBE : kTexDim2D,
                                         0.0f);
}

// The record both kinds start from.
RenderSurfaceGLES20* InitRecord(RenderSurfaceGLES20* record, GfxTextureId textureID, GLuint existingObject, int width,
                                int height, int samples, uint32_t flags, bool color)
{
    // Both creators pass null and so get a new record, which the caller then owns.
    if (record == nullptr)
        record = new RenderSurfaceGLES20();
    record->textureID = textureID;
    record->width = width;
    record->height = height;
    // Clamps the request to the device limit, with that limit taken as at least 1: asking for 8
    // with a maximum of 4 gives 4, and a maximum of 0 gives 1.
    record->samples = std::min(samples, std::max(GetGfxDeviceCaps().gles20MaxSamples, 1));
    record->flags = flags;
    record->isColor = color ? 1 : 0;
    record->renderbuffer = existingObject;
    // A texture surface with no object supplied needs a GL name now, because the creators test
    // TextureName to decide between texture and renderbuffer storage.
    if (textureID != 0 && existingObject == 0)
        EnsureTextureName(textureID);
    return record;
}

// Allocates storage for the renderbuffer bound at the moment, so MakeRenderbuffer has to come
// first. One sample uses the core call; more samples use the Apple extension, or the IMG one where
// allowImg permits it, which the depth path does and the colour path does not.
void RenderbufferStorage(GLenum internalFormat, int samples, int width, int height, bool allowImg)
{
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    if (samples < 2)
        GLES_CALL(RenderbufferStorage, GL_RENDERBUFFER, internalFormat, width, height);
    else if (caps.gles20HasAppleMSAA && Gles().RenderbufferStorageMultisampleAPPLE != nullptr)
        GLES_CALL(RenderbufferStorageMultisampleAPPLE, GL_RENDERBUFFER, samples, internalFormat, width, height);
    else if (allowImg && caps.gles20HasImgMSAA && Gles().RenderbufferStorageMultisampleIMG != nullptr)
        GLES_CALL(RenderbufferStorageMultisampleIMG, GL_RENDERBUFFER, samples, internalFormat, width, height);
}

// Leaves the new renderbuffer bound, which the storage call that follows relies on.
GLuint MakeRenderbuffer()
{
    GLuint name = 0;
    GLES_CALL(GenRenderbuffers, 1, &name);
    GLES_CALL(BindRenderbuffer, GL_RENDERBUFFER, name);
    return name;
}

// Compares surfaces by address. The counts are compared first, so the loop reads just the slots
// that are in use on both sides.
bool SameTarget(const RenderTargetStateGLES20& state, int count, RenderSurfaceGLES20* const* colors,
                RenderSurfaceGLES20* depth, int face)
{
    if (state.colorCount != count || state.depth != depth || state.cubeFace != face)
        return false;
    for (int i = 0; i < count; ++i)
        if (state.colors[i] != colors[i])
            return false;
    return true;
}

// Attaches a colour surface to the bound framebuffer at the given index and reports through
// drawBuffer whether that slot can be written.
void AttachColor(int index, const RenderSurfaceGLES20* s, int face, GLenum& drawBuffer)
{
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + index;
    const GLuint texture = TextureName(s);
    drawBuffer = attachment;
    // Depth formats have no colour texture to attach, so they take the renderbuffer path. A
    // renderbuffer name of 0 detaches whatever the cached framebuffer held there, and the slot is
    // then switched off with GL_NONE.
    if (IsDepthRenderTextureFormat(s->format) || texture == 0)
    {
        GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, s->renderbuffer);
        if (s->renderbuffer == 0)
            drawBuffer = GL_NONE;
        return;
    }
    if (s->dimension == kTexDimCUBE)
    {
        // The face constants are consecutive, so face 3 selects the negative Y side. A face of -1,
        // meaning none chosen, falls back to positive X.
        GLES_CALL(FramebufferTexture2D, GL_FRAMEBUFFER, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::max(face, 0),
                  texture, 0);
        return;
    }
    // With the IMG extension the texture itself stays single-sampled; the driver renders with
    // several samples and resolves them into it.
    if (s->samples >= 2 && GetGfxDeviceCaps().gles20HasImgMSAA && Gles().FramebufferTexture2DMultisampleIMG != nullptr)
    {
        GLES_CALL(FramebufferTexture2DMultisampleIMG, GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0,
                  s->samples);
        return;
    }
    GLES_CALL(FramebufferTexture2D, GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
}

// Sets both the depth and the stencil attachment each time. The framebuffer comes from a cache, so
// a stencil attachment left from earlier use has to be replaced or removed explicitly.
void AttachDepth(const RenderSurfaceGLES20* s)
{
    const GLuint texture = TextureName(s);
    if (texture != 0)
    {
        GLES_CALL(FramebufferTexture2D, GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
        // A packed texture serves both attachments. Where the surface has no stencil, or the
        // device can't use it from a texture, name 0 detaches the stencil.
        const bool stencil = s->hasStencil && GetGfxDeviceCaps().hasStencilInDepthTexture;
        GLES_CALL(FramebufferTexture2D, GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, stencil ? texture : 0,
                  0);
        return;
    }
    // A surface made with depth format 0 and no texture or existing object has renderbuffer 0
    // here, which leaves the framebuffer without depth.
    GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s->renderbuffer);
    GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
              s->hasStencil ? s->renderbuffer : 0);
}

// Asks GL itself instead of the tracked state, so it also sees framebuffers that were bound
// outside these functions.
GLuint BoundFramebuffer()
{
    GLint bound = 0;
    GLES_CALL(GetIntegerv, GL_FRAMEBUFFER_BINDING, &bound);
    return GLuint(bound);
}
} // namespace

// ---------------------------------------------------------------------------
// The cache and the target state

GLuint FramebufferCacheGLES20::Find(uint32_t color, uint32_t depth)
{
    const Key key(color, depth);
    auto it = m_Framebuffers.find(key);
    if (it != m_Framebuffers.end())
        return it->second;
    GLuint name = 0;
    GLES_CALL(GenFramebuffers, 1, &name);
    m_Framebuffers[key] = name;
    return name;
}

// Drops the framebuffers that use the object as colour or as depth. Without this, a later object
// given the same number would find a framebuffer made for the old one.
void FramebufferCacheGLES20::Forget(uint32_t object)
{
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        if (it->first.first == object || it->first.second == object)
        {
            // The name is read from the entry, so it is deleted before the erase; erase returns
            // the next valid iterator, which is why the loop header doesn't advance.
            GLES_CALL(DeleteFramebuffers, 1, &it->second);
            it = m_Framebuffers.erase(it);
        }
        else
            ++it;
    }
}

FramebufferCacheGLES20& GetFramebufferCacheGLES20()
{
    static FramebufferCacheGLES20 cache;
    return cache;
}

RenderTargetStateGLES20& GetRenderTargetStateGLES20()
{
    static RenderTargetStateGLES20 state;
    return state;
}

// Supplies the name directly and marks it as read, so that QueryDefaultFramebuffer will not
// replace it with whatever is bound at its first call.
void SetDefaultFramebufferGLES20(GLuint name)
{
    RenderTargetStateGLES20& state = GetRenderTargetStateGLES20();
    state.defaultFramebuffer = name;
    state.defaultFramebufferRead = true;
}

// Reads the bound framebuffer once and remembers it as the default. The first call must therefore
// come while the default framebuffer is still bound, unless the name was set beforehand.
GLuint QueryDefaultFramebuffer()
{
    RenderTargetStateGLES20& state = GetRenderTargetStateGLES20();
    if (!state.defaultFramebufferRead)
    {
        state.defaultFramebuffer = BoundFramebuffer();
        state.defaultFramebufferRead = true;
    }
    return state.defaultFramebuffer;
}

// ---------------------------------------------------------------------------
// Making and freeing

RenderSurfaceGLES20* CreateColorSurfaceGLES20(GfxTextureId textureID, GLuint existingObject, int width, int height,
                                              int dimension, uint32_t flags, int format, int samples)
{
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    // The range tests stand before the table lookup so that a bad format number is never used as
    // an index. The result is null and nothing has been allocated yet.
    if (!caps.hasRenderToTexture || format < 0 || format >= kRenderTextureFormatCount ||
        !caps.supportsRenderTextureFormat[format])
        return nullptr;
    RenderSurfaceGLES20* s = InitRecord(nullptr, textureID, existingObject, width, height, samples, flags, true);
    s->format = format;
    s->dimension = dimension;
    // For a depth format the colour surface is a bare record: size and format are kept, but no
    // storage is allocated for it here.
    if (IsDepthRenderTextureFormat(format))
        return s;
    const ColorStorage storage = ColorStorageFor(format, (flags & RenderSurfaceGLES20::kSrgb) != 0);
    if (dimension == kTexDimCUBE)
    {
        BindSurfaceTexture(s);
        // Each of the six faces needs its own level 0 of the same size and format before the cube
        // can be rendered to. The null data pointer leaves the contents undefined.
        for (int face = 0; face < 6; ++face)
            GLES_CALL(TexImage2D, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, storage.internalFormat, width, height, 0,
                      storage.format, storage.type, nullptr);
    }
    else if (TextureName(s) != 0)
    {
        BindSurfaceTexture(s);
        // GL's default minification filter expects mipmaps, and ES 2.0 restricts sizes that are
        // not powers of two to clamped wrapping. These settings make a texture with a single level
        // usable at such sizes.
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        GLES_CALL(TexImage2D, GL_TEXTURE_2D, 0, storage.internalFormat, width, height, 0, storage.format,
                  storage.type, nullptr);
        if (flags & RenderSurfaceGLES20::kMipChain)
        {
            ConsolePrintf("WARNING: Render target created with mip-map chain - potential performance penalty!\n");
            // Allocates the smaller levels now; their contents are rebuilt when
            // SetRenderTargetsGLES20 leaves the surface.
            GLES_CALL(GenerateMipmap, GL_TEXTURE_2D);
        }
    }
    else if (s->renderbuffer == 0)
    {
        s->renderbuffer = MakeRenderbuffer();
        // Formats without renderbuffer storage leave the buffer empty.
        if (const GLenum rbFormat = ColorRenderbufferFormat(format))
            RenderbufferStorage(rbFormat, s->samples, width, height, false);
    }
    return s;
}

RenderSurfaceGLES20* CreateDepthSurfaceGLES20(GfxTextureId textureID, GLuint existingObject, int width, int height,
                                              uint32_t flags, int depthFormat, int samples)
{
    if (!GetGfxDeviceCaps().hasRenderToTexture)
        return nullptr;
    RenderSurfaceGLES20* s = InitRecord(nullptr, textureID, existingObject, width, height, samples, flags, false);
    s->format = depthFormat;
    const DepthStorage storage = DepthStorageFor(depthFormat);
    // Taken from the layout that was chosen, not from the one requested: format 2 on a device
    // without packed stencil ends with hasStencil 0, and AttachDepth then attaches no stencil.
    s->hasStencil = storage.stencil ? 1 : 0;
    if (TextureName(s) != 0)
    {
        BindSurfaceTexture(s);
        GLES_CALL(TexImage2D, GL_TEXTURE_2D, 0, storage.textureFormat, width, height, 0, storage.textureFormat,
                  storage.textureType, nullptr);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Comparison mode makes a shadow sampler return the result of testing the reference depth
        // against the stored one, passing when it is less or equal, instead of the depth itself.
        if (flags & RenderSurfaceGLES20::kShadowMap)
        {
            GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_EXT, GL_COMPARE_REF_TO_TEXTURE_EXT);
            GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_EXT, GL_LEQUAL);
        }
    }
    else if (depthFormat != 0 && s->renderbuffer == 0)
    {
        s->renderbuffer = MakeRenderbuffer();
        RenderbufferStorage(storage.renderbufferFormat, s->samples, width, height, true);
    }
    return s;
}

// Frees the record with its texture, renderbuffer and cached framebuffers, and nulls the caller's
// reference. A null reference is ignored, so destroying twice through the same reference does
// nothing the second time.
void DestroySurfaceGLES20(RenderSurfaceRef& surface)
{
    RenderSurfaceGLES20* s = SurfaceGLES20(surface);
    if (s == nullptr)
        return;
    RenderTargetStateGLES20& state = GetRenderTargetStateGLES20();
    // The surface may be bound as depth or in one of the colour slots; either counts as active,
    // since the bound state would otherwise keep a pointer to a deleted record.
    bool active = state.depth == s;
    for (int i = 0; i < state.colorCount; ++i)
        active = active || state.colors[i] == s;
    // Leave the surface while its texture still exists: leaving may
    // regenerate its mipmaps.
    if (active)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        RenderSurfaceRef none = nullptr;
        SetRenderTargetsGLES20(1, &none, nullptr, -1);
    }
    if (s->textureID != 0)
        CurrentGfxDevice().DestroyTexture(s->textureID);
    // CacheObject is read from the record, so this comes before the delete, and before GL can hand
    // out the renderbuffer's name again.
    GetFramebufferCacheGLES20().Forget(s->CacheObject());
    if (s->renderbuffer != 0)
        GLES_CALL(DeleteRenderbuffers, 1, &s->renderbuffer);
    delete s;
    surface = nullptr;
}

// ---------------------------------------------------------------------------
// Binding

int SetRenderTargetsGLES20(int count, const RenderSurfaceRef* colorRefs, RenderSurfaceRef depthRef, int cubeFace)
{
    RenderTargetStateGLES20& state = GetRenderTargetStateGLES20();
    count = std::clamp(count, 0, int(kMaxColorSurfacesGLES20));
    RenderSurfaceGLES20* colors[kMaxColorSurfacesGLES20] = {};
    for (int i = 0; i < count; ++i)
        colors[i] = SurfaceGLES20(colorRefs[i]);
    RenderSurfaceGLES20* depth = SurfaceGLES20(depthRef);
    // Leaving early also keeps pending discards and clears pending, and does not count as a target
    // change.
    if (SameTarget(state, count, colors, depth, cubeFace))
        return 0;

    // Has to run before the first BindFramebuffer below, or it could record an offscreen
    // framebuffer as the default.
    QueryDefaultFramebuffer();
    if (!state.backBufferDepthRead)
    {
        // Once, while the back buffer is still bound.
        ReadBackBufferDepthFormatOfDevice();
        state.backBufferDepthRead = true;
    }
    // Discards the contents of the old target. It works on the bound framebuffer and the tracked
    // state, so it must come before either of them changes.
    ApplySurfaceLoadActions(false);
    ++CurrentGfxDevice().GetFrameStats().furtherCounters[kStatRenderTargetChanges];

    // Remembered here because the state is overwritten before the function ends, and the mipmaps
    // of this surface are rebuilt after the switch.
    const RenderSurfaceGLES20* previous = state.colorCount > 0 ? state.colors[0] : nullptr;
    if (count > 0 && colors[0] != nullptr && depth != nullptr)
    {
        // The key holds just the first colour and the depth object. Further colour surfaces and
        // the cube face are not part of it, which is why the attachments are set again on each
        // bind.
        const GLuint framebuffer = GetFramebufferCacheGLES20().Find(colors[0]->CacheObject(), depth->CacheObject());
        GLES_CALL(BindFramebuffer, GL_FRAMEBUFFER, framebuffer);
        // Zero equals GL_NONE, so a null surface within the count leaves its output switched off.
        GLenum drawBuffers[kMaxColorSurfacesGLES20] = {};
        for (int i = 0; i < count; ++i)
        {
            if (colors[i] != nullptr)
                AttachColor(i, colors[i], cubeFace, drawBuffers[i]);
        }
        if (GetGfxDeviceCaps().gles20HasDrawBuffers && Gles().DrawBuffersNV != nullptr)
            GLES_CALL(DrawBuffersNV, count, drawBuffers);
        AttachDepth(depth);
    }
    else
    {
        const GLuint bound = BoundFramebuffer();
        // Detaches the surfaces from the offscreen framebuffer while it is still bound. The
        // default framebuffer is left out, as its attachments don't belong to this code.
        if (bound != state.defaultFramebuffer)
        {
            GLES_CALL(FramebufferTexture2D, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        GLES_CALL(BindFramebuffer, GL_FRAMEBUFFER, state.defaultFramebuffer);
    }

    // The smaller levels still show the old image after rendering into level 0. They are rebuilt
    // after the switch, when the rendering is finished and the texture is no longer the target.
    if (previous != nullptr && (previous->flags & RenderSurfaceGLES20::kMipChain) && TextureName(previous) != 0)
    {
        BindSurfaceTexture(previous);
        GLES_CALL(GenerateMipmap, previous->dimension == kTexDimCUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
    }

    // Writes the full array, not just count entries: slots beyond count are null in the local
    // array, so no old pointer stays behind.
    for (int i = 0; i < kMaxColorSurfacesGLES20; ++i)
        state.colors[i] = colors[i];
    state.colorCount = count;
    state.depth = depth;
    state.cubeFace = cubeFace;
    // Runs last because it clears the surfaces named by the state, and the new framebuffer has to
    // be bound by then.
    ApplySurfaceLoadActions(true);
    return 1;
}

// Handles the pending flags of the first colour surface and the depth surface: discards when
// leaving a target, clears when entering one. SetRenderTargetsGLES20 calls it on both sides of the
// switch.
void ApplySurfaceLoadActions(bool entering)
{
    RenderTargetStateGLES20& state = GetRenderTargetStateGLES20();
    RenderSurfaceGLES20* color = state.colorCount > 0 ? state.colors[0] : nullptr;
    RenderSurfaceGLES20* depth = state.depth;
    // Reads and resets the flag in one step, so a mark takes effect at most once, even if the
    // device turns out not to support the action.
    auto take = [entering](RenderSurfaceGLES20* s) {
        if (s == nullptr)
            return false;
        uint8_t& flag = entering ? s->clearPending : s->discardPending;
        const bool was = flag != 0;
        flag = 0;
        return was;
    };
    const bool colorTaken = take(color);
    const bool depthTaken = take(depth);
    if (!colorTaken && !depthTaken)
        return;
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    if (entering)
    {
        // On a tiled GPU a clear spares the driver from loading the old contents back into tile
        // memory.
        if (!caps.hasTiledGPU)
            return;
        const float black[4] = {0, 0, 0, 1};
        const uint32_t flags = (colorTaken ? kClearColor : 0) | (depthTaken ? kClearDepth | kClearStencil : 0);
        CurrentGfxDevice().ClearTargets(flags, black, 1.0f, 0);
        return;
    }
    if (!caps.gles20HasDiscard || Gles().DiscardFramebufferEXT == nullptr)
        return;
    static const GLenum attachments[3] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    // Depth and stencil sit together at the end of the array. Colour alone passes 1 entry from the
    // start, depth alone passes 2 from the second entry, and both pass 3.
    const int count = colorTaken && depthTaken ? 3 : (depthTaken ? 2 : 1);
    GLES_CALL(DiscardFramebufferEXT, GL_FRAMEBUFFER, count, colorTaken ? attachments : attachments + 1);
}

// Notes that the contents are no longer needed. The discard is marked just for the surface bound
// as first colour target, since it acts on the bound framebuffer; the clear waits until the
// surface is next bound.
void MarkSurfaceDiscardableGLES20(RenderSurfaceRef surface)
{
    RenderSurfaceGLES20* s = SurfaceGLES20(surface);
    if (s == nullptr)
        return;
    const RenderTargetStateGLES20& state = GetRenderTargetStateGLES20();
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    s->discardPending = caps.gles20HasDiscard && state.colorCount > 0 && state.colors[0] == s;
    s->clearPending = caps.hasTiledGPU;
}

// Resolves a multisampled colour renderbuffer into a texture with the Apple extension, using two
// framebuffers the caller supplies. The source must have a renderbuffer and the destination a
// texture; otherwise it warns and copies nothing.
void ResolveColorSurfaceGLES20(RenderSurfaceRef sourceRef, RenderSurfaceRef destinationRef, GLuint drawFramebuffer,
                               GLuint readFramebuffer)
{
    RenderSurfaceGLES20* source = SurfaceGLES20(sourceRef);
    RenderSurfaceGLES20* destination = SurfaceGLES20(destinationRef);
    if (source == nullptr || destination == nullptr)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    if (!source->isColor || !destination->isColor)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const GLuint destinationTexture = TextureName(destination);
    if (source->renderbuffer == 0 || destinationTexture == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    if (!GetGfxDeviceCaps().gles20HasAppleMSAA || Gles().ResolveMultisampleFramebufferAPPLE == nullptr)
        return;
    // The tracked target state is not touched here, so the GL binding has to be put back to match
    // it.
    const GLuint previous = BoundFramebuffer();
    GLES_CALL(BindFramebuffer, GL_DRAW_FRAMEBUFFER_APPLE, drawFramebuffer);
    GLES_CALL(FramebufferTexture2D, GL_DRAW_FRAMEBUFFER_APPLE, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, destinationTexture,
              0);
    GLES_CALL(BindFramebuffer, GL_READ_FRAMEBUFFER_APPLE, readFramebuffer);
    GLES_CALL(FramebufferRenderbuffer, GL_READ_FRAMEBUFFER_APPLE, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
              source->renderbuffer);
    GLES_CALL(ResolveMultisampleFramebufferAPPLE);
    GLES_CALL(FramebufferRenderbuffer, GL_READ_FRAMEBUFFER_APPLE, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    // Binding GL_FRAMEBUFFER sets the draw and read bindings together, which undoes both binds
    // above.
    GLES_CALL(BindFramebuffer, GL_FRAMEBUFFER, previous);
}

// Copies a rectangle of the screen into the colour surface's texture. A single-sampled screen is
// copied directly; a multisampled one is resolved by the host first, straight into the surface for
// the whole screen or through temporaries for a part.
void CopyScreenToSurfaceGLES20(RenderSurfaceRef colorRef, RenderSurfaceRef depthRef, int x, int y, int width,
                               int height)
{
    RenderSurfaceGLES20* color = SurfaceGLES20(colorRef);
    RenderSurfaceGLES20* depth = SurfaceGLES20(depthRef);
    if (color == nullptr)
        return;
    const GLuint framebuffer =
        GetFramebufferCacheGLES20().Find(color->CacheObject(), depth != nullptr ? depth->CacheObject() : 0);
    const GfxDeviceHostFunctions& host = GetGfxDeviceHostFunctions();
    // The host callbacks are optional. Without this one the screen is treated as needing no
    // resolve.
    const bool needsResolve = host.mainSurfaceNeedsMSAAResolve != nullptr && host.mainSurfaceNeedsMSAAResolve(framebuffer);
    if (!needsResolve)
    {
        // Reads from the framebuffer bound now and writes the rectangle at the texture's origin,
        // whatever x and y are.
        BindSurfaceTexture(color);
        GLES_CALL(CopyTexSubImage2D, GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        return;
    }
    int screenWidth = 0, screenHeight = 0;
    if (host.mainSurfaceSize != nullptr)
        host.mainSurfaceSize(&screenWidth, &screenHeight);
    const GLuint depthTexture = depth != nullptr ? TextureName(depth) : 0;
    const GLuint depthRenderbuffer = depth != nullptr ? depth->renderbuffer : 0;
    // The host resolves the whole screen, so the direct path needs an exact match: on a 1280 by
    // 720 screen, a copy of 1280 by 700 goes through the temporaries.
    if (x == 0 && y == 0 && width == screenWidth && height == screenHeight)
    {
        if (host.resolveMainSurfaceMSAAInto != nullptr)
            host.resolveMainSurfaceMSAAInto(framebuffer, TextureName(color), color->renderbuffer, depthTexture, depthRenderbuffer);
        return;
    }
    // A part of the screen: resolve all of it into temporaries and copy the part.
    GfxDevice& device = CurrentGfxDevice();
    RenderTargetStateGLES20& state = GetRenderTargetStateGLES20();
    // Both the GL binding and the tracked surfaces are saved, because binding the temporaries
    // below changes the two of them.
    const GLuint previousFramebuffer = BoundFramebuffer();
    RenderSurfaceRef previousColors[kMaxColorSurfacesGLES20];
    const int previousCount = state.colorCount;
    for (int i = 0; i < kMaxColorSurfacesGLES20; ++i)
        previousColors[i] = state.colors[i];
    RenderSurfaceRef previousDepth = state.depth;
    const int previousFace = state.cubeFace;

    // The temporaries have the screen's size, one sample and the formats of the destination
    // surfaces.
    RenderSurfaceRef tempColor =
        CreateColorSurfaceGLES20(device.NewTextureId(), 0, screenWidth, screenHeight, kTexDim2D, 0, color->format, 1);
    RenderSurfaceRef tempDepth = CreateDepthSurfaceGLES20(device.NewTextureId(), 0, screenWidth, screenHeight, 0,
                                                          depth != nullptr ? depth->format : 0, 1);
    if (tempColor != nullptr && tempDepth != nullptr)
    {
        RenderSurfaceGLES20* tc = SurfaceGLES20(tempColor);
        RenderSurfaceGLES20* td = SurfaceGLES20(tempDepth);
        const GLuint tempFramebuffer = GetFramebufferCacheGLES20().Find(tc->CacheObject(), td->CacheObject());
        if (host.resolveMainSurfaceMSAAInto != nullptr)
            host.resolveMainSurfaceMSAAInto(tempFramebuffer, TextureName(tc), 0, TextureName(td), 0);
        // Makes the resolved temporary the bound framebuffer, since CopyTexSubImage2D reads from
        // whatever is bound.
        SetRenderTargetsGLES20(1, &tempColor, tempDepth, -1);
        BindSurfaceTexture(color);
        GLES_CALL(CopyTexSubImage2D, GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        GLES_CALL(BindFramebuffer, GL_FRAMEBUFFER, previousFramebuffer);
        SetRenderTargetsGLES20(previousCount, previousColors, previousDepth, previousFace);
    }
    // The previous targets are bound again by now, so this doesn't destroy an active surface. A
    // temporary that could not be created is null and is skipped.
    DestroySurfaceGLES20(tempColor);
    DestroySurfaceGLES20(tempDepth);
}

namespace
{
// No colour or depth surface and no cube face bound.
void ForgetBoundSurfaces(RenderTargetStateGLES20& state)
{
    for (RenderSurfaceGLES20*& c : state.colors)
        c = nullptr;
    state.colorCount = 0;
    state.depth = nullptr;
    state.cubeFace = -1;
}
} // namespace

// Returns to the default framebuffer without the usual switch: pending discards and clears are not
// applied and no mipmaps are rebuilt.
void ResetRenderTargetsGLES20()
{
    ForgetBoundSurfaces(GetRenderTargetStateGLES20());
    GLES_CALL(BindFramebuffer, GL_FRAMEBUFFER, QueryDefaultFramebuffer());
}

// Clears the bound target to opaque black and depth 1. Stencil goes with depth, so asking for
// depth alone clears both, and asking for neither makes no call.
void ClearSurfacesGLES20(bool color, bool depth)
{
    const float black[4] = {0, 0, 0, 1};
    const uint32_t flags = (color ? kClearColor : 0) | (depth ? kClearDepth | kClearStencil : 0);
    if (flags != 0)
        CurrentGfxDevice().ClearTargets(flags, black, 1.0f, 0);
}

void ClearFramebufferCacheGLES20()
{
    GetFramebufferCacheGLES20().Clear();
}

// Drops the tracked surfaces and the cached framebuffers together but, unlike
// ResetRenderTargetsGLES20, binds nothing itself.
void ForgetRenderTargetsGLES20()
{
    ForgetBoundSurfaces(GetRenderTargetStateGLES20());
    GetFramebufferCacheGLES20().Clear();
}

// ---------------------------------------------------------------------------
// Queries

RenderSurfaceRef ActiveColorSurfaceGLES20(int index)
{
    const RenderTargetStateGLES20& state = GetRenderTargetStateGLES20();
    return index >= 0 && index < state.colorCount ? state.colors[index] : nullptr;
}

RenderSurfaceRef ActiveDepthSurfaceGLES20()
{
    return GetRenderTargetStateGLES20().depth;
}

// A null surface leaves width and height as they were, so the caller should set them beforehand.
void SurfaceSizeGLES20(RenderSurfaceRef surface, int& width, int& height)
{
    if (const RenderSurfaceGLES20* s = SurfaceGLES20(surface))
    {
        width = s->width;
        height = s->height;
    }
}

// With no surface bound the default framebuffer is the target, and that counts as colour.
bool ActiveColorTargetIsColorGLES20()
{
    const RenderSurfaceGLES20* s = SurfaceGLES20(ActiveColorSurfaceGLES20(0));
    return s == nullptr || !IsDepthRenderTextureFormat(s->format);
}

// Maps channel sizes back to the format numbers ColorStorageFor uses: 5, 6, 5, 0 gives 4, and 5,
// 5, 5, 1 gives 6. Other combinations, 8 bits per channel included, give 0.
int RenderTextureFormatFromBits(int red, int green, int blue, int alpha)
{
    if (red == 4 && green == 4 && blue == 4 && alpha == 4)
        return 5;
    if (red == 5 && green == 6 && blue == 5 && alpha == 0)
        return 4;
    if (red == 5 && green == 5 && blue == 5 && alpha == 1)
        return 6;
    return 0;
}

// Prefers the format recorded in the bound surface, and queries GL for channel sizes when there is
// none.
int CurrentColorTargetFormat()
{
    if (const RenderSurfaceGLES20* s = SurfaceGLES20(ActiveColorSurfaceGLES20(0)))
        return s->format;
    return BoundFramebufferRenderTextureFormat();
}

int BoundFramebufferRenderTextureFormat()
{
    // Starts at zero so that a query that fails and writes nothing leads to format 0.
    GLint bits[4] = {0, 0, 0, 0};
    GLES_CALL(GetIntegerv, GL_RED_BITS, &bits[0]);
    GLES_CALL(GetIntegerv, GL_GREEN_BITS, &bits[1]);
    GLES_CALL(GetIntegerv, GL_BLUE_BITS, &bits[2]);
    GLES_CALL(GetIntegerv, GL_ALPHA_BITS, &bits[3]);
    return RenderTextureFormatFromBits(bits[0], bits[1], bits[2], bits[3]);
}

// ---------------------------------------------------------------------------
// The shell's display buffers

namespace
{
// A display buffer keeps its texture ID across re-wraps; the record is otherwise made afresh.
RenderSurfaceGLES20* WrapDisplaySurface(RenderSurfaceGLES20* surface, GLuint texture, GLuint renderbuffer,
                                        int width, int height)
{
    // Read before the record is reset below, since the reset would lose the ID.
    const GfxTextureId id = surface != nullptr && surface->textureID != 0 ? surface->textureID
                                                                          : CurrentGfxDeviceOrNull().NewTextureId();
    // Points the kept ID at the new GL texture, so users of the ID see the new display buffer.
    TextureIdMap::UpdateTexture(id, texture);
    // Reusing the record in place keeps its address, so pointers to it, such as those in the
    // target state, remain valid.
    RenderSurfaceGLES20* s = surface != nullptr ? surface : new RenderSurfaceGLES20();
    *s = RenderSurfaceGLES20();
    s->textureID = id;
    s->width = width;
    s->height = height;
    s->samples = 1;
    s->renderbuffer = renderbuffer;
    return s;
}
} // namespace

RenderSurfaceGLES20* WrapColorSurfaceGLES20(RenderSurfaceGLES20* surface, GLuint texture, GLuint renderbuffer,
                                            int width, int height, bool use32bitColor)
{
    RenderSurfaceGLES20* s = WrapDisplaySurface(surface, texture, renderbuffer, width, height);
    s->isColor = 1;
    // Formats 0 and 4 are the two that ColorRenderbufferFormat knows, 8-bit RGBA and 5-6-5.
    s->format = use32bitColor ? 0 : 4;
    s->dimension = kTexDim2D;
    return s;
}

RenderSurfaceGLES20* WrapDepthSurfaceGLES20(RenderSurfaceGLES20* surface, GLuint texture, GLuint renderbuffer,
                                            int width, int height, bool use24bitDepth)
{
    RenderSurfaceGLES20* s = WrapDisplaySurface(surface, texture, renderbuffer, width, height);
    // These are the depth format numbers DepthStorageFor takes: 2 for 24 bits, 1 for 16.
    s->format = use24bitDepth ? 2 : 1;
    return s;
}

// Deletes just the record. Unlike DestroySurfaceGLES20, it makes no call to delete the wrapped
// texture or renderbuffer, and it does not check whether the surface is still bound.
void FreeWrappedColorSurfaceGLES20(RenderSurfaceGLES20* surface)
{
    delete surface;
}

void FreeWrappedDepthSurfaceGLES20(RenderSurfaceGLES20* surface)
{
    delete surface;
}
