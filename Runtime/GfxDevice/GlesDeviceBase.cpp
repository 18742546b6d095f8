/*
 * Carries out a graphics device's requests through GLES_CALL, keeping a record of what GL was last
 * told so that many repeated settings cost no call. What differs between devices comes in through
 * the constructor: enum tables, target functions, the upload table and the immediate batch. State
 * objects are made from descriptors with their GL enums already looked up, and applying depth or
 * stencil state compares the object with the last one applied. Code that changes such GL state by
 * another route must therefore clear the matching m_Last pointer, or the next apply is taken for a
 * repeat. After a lost context, RecreateGpuResources rebuilds the resources and drops the cached
 * state.
 */
#include "Runtime/GfxDevice/GlesDeviceBase.h"
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GlesTextureUpload.h"
#include "Runtime/GfxDevice/ShaderSubProgram.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Texture stage of ApplyTextureSampling's bind.
const int kTextureSamplingStage = 2;
// Minification filters for textures with mip maps, indexed by the clamped filter mode. The first
// two read a single mip level, the last blends two.
const GLint kMipFilters[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
// Room for the devices' matrices and state blocks.
const size_t kDeviceAlignment = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;
} // namespace

// A new expression for a derived device passes the full derived size here, so the alignment covers
// the members of the whole object.
void* GlesDeviceBase::operator new(size_t size)
{
    return RAROD_MALLOC_ALIGNED(kMemGfxDevice, size, kDeviceAlignment);
}

void GlesDeviceBase::operator delete(void* p)
{
    // The label has to match the one operator new allocates under.
    RAROD_FREE(kMemGfxDevice, p);
}

void GlesStateBlock::ApplyFrontFace()
{
    // Each flag flips the winding, so two flips cancel: with neither or both set the front face is
    // clockwise, with just one set it is counter-clockwise.
    GLES_CALL(FrontFace, mirrored == cullingReversed ? GL_CW : GL_CCW);
}

GlesDeviceBase::GlesDeviceBase(GfxRendererKind renderer, GlesStateBlock& glState, const GlesEnumTables& tables,
                               const GlesTargetFunctions& targets, const GlesUploadTable& uploads,
                               GlesImmediateBatch& immediate, bool unknownScissorIsOn)
    : m_GlState(glState), m_Tables(tables), m_Targets(targets), m_Uploads(uploads), m_Immediate(immediate),
      m_UnknownScissorIsOn(unknownScissorIsOn)
{
    // The reset runs first so that the renderer and the two coordinate flags set below have the
    // last word.
    ResetBaseState();
    m_Renderer = renderer;
    m_UsesOpenGLTextureCoords = true;
    m_UsesHalfTexelOffset = false;
}

GlesDeviceBase::~GlesDeviceBase()
{
    // The device owns the shared dynamic buffer. It may never have been made, which the drop
    // accepts.
    DropSharedDynamicBuffer();
}

// ---------------------------------------------------------------------------
// Viewport and scissor

void GlesDeviceBase::SetViewportRect(int x, int y, int width, int height)
{
    // Recorded so that ViewportRect can answer without a glGet, which may stall. The rectangle
    // goes to GL on each call, even when it is unchanged.
    m_Viewport[0] = x;
    m_Viewport[1] = y;
    m_Viewport[2] = width;
    m_Viewport[3] = height;
    GLES_CALL(Viewport, x, y, width, height);
}

void GlesDeviceBase::ViewportRect(int out[4]) const
{
    std::memcpy(out, m_Viewport, sizeof(m_Viewport));
}

void GlesDeviceBase::EnableScissorRect(int x, int y, int width, int height)
{
    // The flag has three meanings: 1 is on, 0 is off, and any other value means GL's state is not
    // known. Unknown counts as not on here, so the enable is sent.
    if (m_ScissorEnabled != 1)
    {
        GLES_CALL(Enable, GL_SCISSOR_TEST);
        m_ScissorEnabled = 1;
    }
    m_Scissor[0] = x;
    m_Scissor[1] = y;
    m_Scissor[2] = width;
    m_Scissor[3] = height;
    GLES_CALL(Scissor, x, y, width, height);
}

void GlesDeviceBase::DisableScissorRect()
{
    // With the flag at 0 there is nothing to do. When it is unknown, m_UnknownScissorIsOn decides:
    // if true, the disable is sent and the flag becomes 0; if false, the call returns and the flag
    // stays unknown.
    if (m_ScissorEnabled == 0 || (m_ScissorEnabled != 1 && !m_UnknownScissorIsOn))
        return;
    GLES_CALL(Disable, GL_SCISSOR_TEST);
    m_ScissorEnabled = 0;
}

void GlesDeviceBase::ScissorRect(int out[4]) const
{
    std::memcpy(out, m_Scissor, sizeof(m_Scissor));
}

bool GlesDeviceBase::AnyUnitUsesPositionTexGen() const
{
    // Coordinate generation belongs to the fixed pipeline, so a bound shader program makes the
    // answer false whatever the mask holds.
    return m_GlState.positionTexGenMask != 0 && !HasBoundShaderProgram();
}

bool GlesDeviceBase::AnyUnitUsesNormalTexGen() const
{
    return m_GlState.normalTexGenMask != 0 && !HasBoundShaderProgram();
}

// Zeroes the recorded rectangles only. GL keeps its own viewport and scissor, and the scissor
// enable flag is not touched.
void GlesDeviceBase::ClearViewportAndScissorRects()
{
    std::fill(m_Viewport, m_Viewport + 4, 0);
    std::fill(m_Scissor, m_Scissor + 4, 0);
}

// ---------------------------------------------------------------------------
// Clearing and sampling

void GlesDeviceBase::ClearTargets(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    m_Targets.boundFramebuffer();
    // A clear writes every colour channel and depth: the masks are forced
    // open, and the state objects that set them forgotten, so that applying
    // them again reaches GL.
    GLbitfield bits = 0;
    // A colour clear is dropped when the active colour target holds no colour; depth and stencil
    // can still be cleared in the same call.
    if ((clearFlags & kClearColor) && ActiveColorTargetIsColor())
    {
        // 15 opens all four channels. The blend object is forgotten only if the mask really
        // changed, since otherwise GL still matches it.
        if (SetColorWriteMask(15))
            m_LastBlend = nullptr;
        GLES_CALL(ClearColor, color[0], color[1], color[2], color[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clearFlags & kClearDepth)
    {
        GLES_CALL(DepthMask, GL_TRUE);
        // Keeps the cached depth mask in step with the direct call above.
        m_GlState.depthWrite = 1;
        m_LastDepth = nullptr;
        GLES_CALL(ClearDepthf, depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & kClearStencil)
    {
        GLES_CALL(ClearStencil, stencil);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // Nothing is left to clear when, for example, only colour was asked for and the target holds
    // none.
    if (bits != 0)
        GLES_CALL(Clear, bits);
}

// ---------------------------------------------------------------------------
// State objects

BlendStateObject* GlesDeviceBase::MakeBlendState(const GfxBlendDesc& desc)
{
    // Binding to an array reference of fixed size makes the compiler reject a table with a
    // different number of entries.
    const GLenum(&functions)[kFuncCount] = m_Tables.compareFunctions;
    return m_BlendStates.FindOrMake(
        desc, [&](GlesBlendState& state) { state.glAlphaFunc = LookupGLES(functions, state.desc.alphaTest); });
}

DepthStateObject* GlesDeviceBase::MakeDepthState(const GfxDepthDesc& desc)
{
    const GLenum(&functions)[kFuncCount] = m_Tables.compareFunctions;
    return m_DepthStates.FindOrMake(
        desc, [&](GlesDepthState& state) {
            // A descriptor whose test changes nothing gets the marker kGlesDepthTestOff in place
            // of a GL compare function.
            state.glFunc = DepthTestChangesNothing(state.desc) ? kGlesDepthTestOff
                                                                : LookupGLES(functions, state.desc.depthFunc);
        });
}

StencilStateObject* GlesDeviceBase::MakeStencilState(const GfxStencilDesc& desc)
{
    const GLenum(&functions)[kFuncCount] = m_Tables.compareFunctions;
    const GLenum(&ops)[kStencilOpCount] = m_Tables.stencilOps;
    return m_StencilStates.FindOrMake(desc, [&](GlesStencilState& state) {
        const GfxStencilDesc& d = state.desc;
        // Entries 0 to 3 are the front face's function, fail, depth-fail and pass values; 4 to 7
        // are the same for the back face. Readers of glValues depend on this order.
        const GLenum values[8] = {LookupGLES(functions, d.stencilFuncFront), LookupGLES(ops, d.stencilFailOpFront),
                                  LookupGLES(ops, d.stencilZFailOpFront),    LookupGLES(ops, d.stencilPassOpFront),
                                  LookupGLES(functions, d.stencilFuncBack),  LookupGLES(ops, d.stencilFailOpBack),
                                  LookupGLES(ops, d.stencilZFailOpBack),     LookupGLES(ops, d.stencilPassOpBack)};
        std::memcpy(state.glValues, values, sizeof(values));
    });
}

RasterStateObject* GlesDeviceBase::MakeRasterState(const GfxRasterDesc& desc)
{
    // No enums are looked up here, because ApplyRasterState works from the descriptor itself.
    return m_RasterStates.FindOrMake(desc);
}

void GlesDeviceBase::ApplyDepthState(const DepthStateObject* state)
{
    if (state == m_LastDepth)
        return;
    // Null is recorded but sends nothing, so GL keeps its old depth state and the next real object
    // is sent even if it was the one before the null.
    m_LastDepth = state;
    if (state != nullptr)
        SendDepthState(*static_cast<const GlesDepthState*>(state));
}

void GlesDeviceBase::ApplyStencilState(const StencilStateObject* state, int stencilRef)
{
    // The reference value is part of the comparison: the same object with reference 1 and then 2
    // is sent twice.
    if (state == m_LastStencil && stencilRef == m_LastStencilRef)
        return;
    m_LastStencil = state;
    m_LastStencilRef = stencilRef;
    if (state != nullptr)
        SendStencilState(*static_cast<const GlesStencilState*>(state), stencilRef);
}

void GlesDeviceBase::ApplyRasterState(const RasterStateObject* state)
{
    // Unlike depth and stencil there is no early return for a repeated object. Each value is
    // compared with the state block instead, so two objects that differ only in bias cause no cull
    // calls.
    m_LastRaster = state;
    if (state == nullptr)
        return;
    const GfxRasterDesc& desc = state->desc;
    GlesStateBlock& s = m_GlState;
    if (desc.cullMode != s.cullMode)
    {
        // Any mode other than back or front turns culling off.
        if (desc.cullMode == kCullBack || desc.cullMode == kCullFront)
        {
            GLES_CALL(CullFace, desc.cullMode == kCullBack ? GL_BACK : GL_FRONT);
            GLES_CALL(Enable, GL_CULL_FACE);
        }
        else
            GLES_CALL(Disable, GL_CULL_FACE);
        s.cullMode = desc.cullMode;
    }
    const float factor = desc.slopeScaledDepthBias;
    const float units = float(desc.depthBias);
    // Going from (0, 0) to (-1, -1) sends the offset and enables it, applying (-1, -1) again sends
    // nothing, and going back to (0, 0) disables it.
    if (factor != s.polygonOffsetFactor || units != s.polygonOffsetUnits)
    {
        GLES_CALL(PolygonOffset, factor, units);
        if (factor == 0.0f && units == 0.0f)
            GLES_CALL(Disable, GL_POLYGON_OFFSET_FILL);
        else
            GLES_CALL(Enable, GL_POLYGON_OFFSET_FILL);
        s.polygonOffsetFactor = factor;
        s.polygonOffsetUnits = units;
    }
}

// GL's front face changes at once; the cull mode stays as it is.
void GlesDeviceBase::SetCullingReversed(bool reversed)
{
    if (uint8_t(reversed) == m_GlState.cullingReversed)
        return;
    // Stored before ApplyFrontFace, which works out the winding from the block.
    m_GlState.cullingReversed = reversed;
    m_GlState.ApplyFrontFace();
}

void GlesDeviceBase::SetNormalizeAndMirror(int normalizeMode, bool mirrored)
{
    if (normalizeMode != m_GlState.normalizeMode)
    {
        // The hook runs while the block still holds the previous mode.
        SendNormalizeMode(normalizeMode);
        m_GlState.normalizeMode = normalizeMode;
    }
    if (uint8_t(mirrored) == m_GlState.mirrored)
        return;
    m_GlState.mirrored = mirrored;
    m_GlState.ApplyFrontFace();
}

bool GlesDeviceBase::SetColorWriteMask(int mask)
{
    if (mask == m_GlState.colorWriteMask)
        return false;
    // Bit 8 is red, 4 green, 2 blue and 1 alpha, so mask 14 writes colour and leaves alpha alone.
    GLES_CALL(ColorMask, GLboolean((mask & 8) != 0), GLboolean((mask & 4) != 0), GLboolean((mask & 2) != 0),
              GLboolean((mask & 1) != 0));
    m_GlState.colorWriteMask = mask;
    // True tells the caller that GL's mask changed, which ClearTargets uses to decide whether the
    // last blend object still holds.
    return true;
}

void GlesDeviceBase::DisableDepthTestCached()
{
    NoteDepthTestOff();
    // The test is switched off outside any state object, so the last one no longer describes GL
    // and has to be sent again.
    m_LastDepth = nullptr;
    GLES_CALL(Disable, GL_DEPTH_TEST);
}

// Makes no GL call and leaves the values in the state block alone; only the shortcuts that compare
// objects are reset.
void GlesDeviceBase::ForgetAppliedStateObjects()
{
    m_LastBlend = nullptr;
    m_LastDepth = nullptr;
    m_LastStencil = nullptr;
    m_LastStencilRef = -1;
    m_LastRaster = nullptr;
}

void GlesDeviceBase::SetActiveUnit(int unit)
{
    if (m_GlState.activeUnit == unit)
        return;
    // GL numbers its unit enums consecutively, so unit 3 becomes GL_TEXTURE3.
    GLES_CALL(ActiveTexture, GLenum(GL_TEXTURE0 + unit));
    m_GlState.activeUnit = unit;
}

void GlesDeviceBase::ApplyTextureSampling(GfxTextureId texture, int dimension, int filterMode, int wrapMode,
                                          int anisoLevel, bool hasMipMaps, int)
{
    // The id needs a GL name before it can be bound.
    EnsureTextureName(texture);
    BindTextureToUnit(kTextureSamplingStage, 0, 0, texture, dimension, std::numeric_limits<float>::infinity());
    const GLenum target = SamplerTarget(dimension);
    // A dimension without a GL target has no parameters to set.
    if (target == 0)
        return;
    // The parameters go to the texture of unit 0, whichever unit was active.
    SetActiveUnit(0);
    ApplySamplerParameters(target, filterMode, wrapMode, anisoLevel, hasMipMaps);
}

void GlesDeviceBase::ApplySamplerParameters(GLenum target, int filterMode, int wrapMode, int anisoLevel,
                                            bool hasMipMaps)
{
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    // The parameter comes from an extension, so it is sent only where supported, and capped: level
    // 9 on a device with a maximum of 4 sends 4.
    if (caps.hasAnisoFilter)
        GLES_CALL(TexParameteri, target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(caps.maxAnisoLevel, anisoLevel));
    const GLint wrap = wrapMode == kTexWrapClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    GLES_CALL(TexParameteri, target, GL_TEXTURE_WRAP_S, wrap);
    GLES_CALL(TexParameteri, target, GL_TEXTURE_WRAP_T, wrap);
    // The clamp also keeps the index into kMipFilters in range.
    int filter = std::clamp(filterMode, int(kTexFilterNearest), int(kTexFilterTrilinear));
    if (filter == kTexFilterTrilinear && !hasMipMaps)
        filter = kTexFilterBilinear;
    const GLint magnification = filter == kTexFilterNearest ? GL_NEAREST : GL_LINEAR;
    GLES_CALL(TexParameteri, target, GL_TEXTURE_MAG_FILTER, magnification);
    // Without mip maps the minification filter must not be a mip-map one, or GL treats the texture
    // as incomplete. Trilinear with mip maps gives GL_LINEAR_MIPMAP_LINEAR here and GL_LINEAR for
    // magnification.
    GLES_CALL(TexParameteri, target, GL_TEXTURE_MIN_FILTER, hasMipMaps ? kMipFilters[filter] : magnification);
}

// ---------------------------------------------------------------------------
// Textures, programs, vertex buffers

void GlesDeviceBase::DestroyTexture(GfxTextureId texture)
{
    const uint32_t name = TextureIdMap::QueryNativeTexture(texture);
    // No GL texture stands behind the id, so there is nothing to delete or untrack.
    if (name == 0)
        return;
    UntrackTextureMemoryGLES(texture);
    GLES_CALL(DeleteTextures, 1, &name);
    // GL unbinds a deleted texture and may hand its name out again. A unit still recorded as
    // holding the name could make a later bind of the new texture look redundant.
    ForgetTextureOnUnits(name);
    TextureIdMap::RemoveTexture(texture);
}

uint32_t GlesDeviceBase::TextureNameFor(GfxTextureId texture) const
{
    return TextureIdMap::QueryNativeTexture(texture);
}

void GlesDeviceBase::PushTexture3D(GfxTextureId, const void*, int, int, int, int, int, int, int)
{
    // Only logs; the texture and its data are left alone.
    ErrorString("3D textures are not supported by OpenGLES!");
}

void GlesDeviceBase::ReleaseSubProgram(ShaderScript::SubProgram* subProgram)
{
    delete subProgram;
}

VBO* GlesDeviceBase::NewVertexBuffer()
{
    VBO* vbo = MakeVertexBuffer();
    // Buffers made here are to be released through FreeVertexBuffer, which undoes the
    // registration.
    RegisterVBO(vbo);
    return vbo;
}

void GlesDeviceBase::FreeVertexBuffer(VBO* vbo)
{
    if (vbo == nullptr)
        return;
    // Taken off the register while the pointer is still valid.
    UnregisterVBO(vbo);
    delete vbo;
}

DynamicVBO& GlesDeviceBase::SharedDynamicBuffer()
{
    // Made on first use, and again on the first use after a drop, so a reference kept across
    // DropSharedDynamicBuffer dangles.
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = MakeSharedDynamicBuffer();
    return *m_DynamicVBO;
}

void GlesDeviceBase::DropSharedDynamicBuffer()
{
    delete m_DynamicVBO;
    m_DynamicVBO = nullptr;
}

// ---------------------------------------------------------------------------
// A lost context and the frame's target

void GlesDeviceBase::RecreateGpuResources()
{
    DropAllVBOBuffers();
    ReloadGraphicsResources(kReloadTextures | kReloadShaders | kReloadRenderTextures);
    ForgetLostContextObjects();
    // Comes last so that nothing the steps above left in the cache outlives the rebuild.
    DropStateCache();
}

int GlesDeviceBase::DefaultColorTargetFormat() const
{
    const int format = m_Targets.currentColorTargetFormat();
    // The range is checked before the format indexes the capability table; a format of -1, or one
    // the device does not support, answers 0.
    return format >= 0 && format < kRenderTextureFormatCount && GetGfxDeviceCaps().supportsRenderTextureFormat[format]
               ? format
               : 0;
}

// ---------------------------------------------------------------------------
// Render surfaces (the device's target layer)

bool GlesDeviceBase::ActiveColorTargetIsColor() const
{
    return m_Targets.activeColorTargetIsColor();
}

void GlesDeviceBase::FreeSurface(RenderSurfaceRef& surface)
{
    m_Targets.destroySurface(surface);
    // Destroying a surface can undo GL bindings the cache has on record, so all of it is dropped.
    DropStateCache();
}

RenderSurfaceRef GlesDeviceBase::ActiveColorSurface(int index) const
{
    return m_Targets.activeColorSurface(index);
}

RenderSurfaceRef GlesDeviceBase::ActiveDepthSurface() const
{
    return m_Targets.activeDepthSurface();
}

void GlesDeviceBase::SurfaceSize(RenderSurfaceRef surface, int& width, int& height) const
{
    m_Targets.surfaceSize(surface, width, height);
}

void GlesDeviceBase::BindRenderTargets(int colorCount, const RenderSurfaceRef* colors, RenderSurfaceRef depth,
                                       int cubeFace)
{
    // When SetRenderTargets answers true, the next blend object is applied afresh even if it is
    // the same one; the depth, stencil and raster records are not cleared here.
    if (SetRenderTargets(colorCount, colors, depth, cubeFace))
        m_LastBlend = nullptr;
}

// The unnamed parameters are accepted but play no part in the upload.
void GlesDeviceBase::PushTexture2D(GfxTextureId texture, int dimension, const void* data, int, int width, int height,
                                   int format, int mipCount, int, int skipMips, int, int colorSpace)
{
    UploadTexture2DWith(m_Uploads, texture, dimension, data, width, height, format, mipCount, skipMips, colorSpace);
}

void GlesDeviceBase::PushTexture2DRegion(GfxTextureId texture, const void* data, int, int mipLevel, int x, int y,
                                         int width, int height, int format, int colorSpace)
{
    UploadTexture2DRegionWith(m_Uploads, texture, data, mipLevel, x, y, width, height, format, colorSpace);
}

bool GlesDeviceBase::ReadBackImage(ReadbackImage& image, int x, int y, int width, int height, int destX, int destY)
{
    return ReadPixelsWith(m_Uploads, image, x, y, width, height, destX, destY);
}

// ---------------------------------------------------------------------------
// Frames

void GlesDeviceBase::ShowFrame()
{
    // Presenting is the host's job; without a host function the frame is not shown and no error is
    // raised.
    if (const GfxDeviceHostFunctions::PresentFrame present = GetGfxDeviceHostFunctions().presentFrame)
        present();
}

void GlesDeviceBase::WaitForGpuIdle()
{
    // glFinish blocks until GL has completed all earlier commands, so it is costly inside a frame.
    GLES_CALL(Finish);
}

bool GlesDeviceBase::ReadScreenPixels(int x, int y, int width, int height, uint8_t* rgba)
{
    // Reads the bound framebuffer, bottom row first. The caller's buffer needs four bytes a pixel:
    // 64 by 32 takes 8192 bytes.
    GLES_CALL(ReadPixels, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return true;
}

// ---------------------------------------------------------------------------
// Immediate mode (the device's vertex collection draws)

void GlesDeviceBase::PutImmediateVertex(float x, float y, float z)
{
    // Vertices and the close pass the device along to the batch, while normals, colours and
    // texture coordinates hand over values alone.
    m_Immediate.PutVertex(*this, x, y, z);
}

void GlesDeviceBase::PutImmediateNormal(float x, float y, float z)
{
    m_Immediate.PutNormal(x, y, z);
}

void GlesDeviceBase::PutImmediateColor(float r, float g, float b, float a)
{
    m_Immediate.PutColor(r, g, b, a);
}

void GlesDeviceBase::PutImmediateTexCoordAll(float x, float y, float z)
{
    m_Immediate.PutTexCoordAll(x, y, z);
}

void GlesDeviceBase::PutImmediateTexCoord(int unit, float x, float y, float z)
{
    m_Immediate.PutTexCoord(unit, x, y, z);
}

void GlesDeviceBase::OpenImmediateBatch(int primitive)
{
    m_Immediate.Open(primitive);
}

void GlesDeviceBase::CloseImmediateBatch()
{
    // Ends what OpenImmediateBatch began.
    m_Immediate.Close(*this);
}
