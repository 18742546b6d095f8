/*
 * Creates, binds, copies and destroys render surfaces for the ES 1.1 device, and supplies its
 * texture upload formats. A surface record pairs a size and format with a texture or a
 * renderbuffer. Binding attaches a colour and a depth record to the framebuffer passed in, or
 * returns to the back buffer when either is missing. One shared target state remembers what is
 * bound, so repeated binds are skipped, and leaving a mip-mapped target rebuilds its smaller
 * levels. The back buffer's name is read from GL once and kept until the state is forgotten.
 */
#include "Runtime/GfxDevice/opengles11/RenderTexturesGLES.h"
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <limits>
#include "Runtime/GfxDevice/GlesTextureUpload.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

#ifndef GL_HALF_FLOAT_OES
// Fallbacks for GLES headers that lack these extension names. Defining them does not make a
// context accept them; colour surfaces still check the capabilities at run time.
#define GL_HALF_FLOAT_OES 0x8D61
#endif
#ifndef GL_RED_EXT
#define GL_RED_EXT 0x1903
#endif
#ifndef GL_RG_EXT
#define GL_RG_EXT 0x8227
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace
{
// What the last bind left in place. The default, two null surfaces and level -1, is the same
// triple that DestroySurfaceGLES passes to return to the back buffer. The records are only pointed
// to, so an active one must be left before it is deleted.
struct TargetState
{
    RenderSurfaceGLES* color = nullptr;
    RenderSurfaceGLES* depth = nullptr;
    int level = -1;
    // Wider than a GL name, so that -1 cannot collide with a real 32-bit name, and 0 stays a valid
    // answer.
    int64_t backBuffer = -1; // framebuffer name; -1 not read yet
};

TargetState& Targets()
{
    static TargetState state;
    return state;
}

struct RenderTextureStorage
{
    GLenum format;
    GLenum type;
};

// Maps a render-texture format code to the format and type of its pixel upload. The format also
// serves as the internal format, since ES 1.1 wants the two to be equal. Code 4, for example,
// gives GL_RGB with 5-6-5 shorts, 2 bytes a pixel. Codes not listed give zeros; depth formats
// never get here because MakeColorSurfaceGLES returns before asking.
RenderTextureStorage StorageOf(int format)
{
    switch (format)
    {
    case 0: return {GL_RGBA, GL_UNSIGNED_BYTE};
    case 2: return {GL_RGBA, GL_HALF_FLOAT_OES};
    case 4: return {GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case 5: return {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    case 6: return {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
    case 11: return {GL_RGBA, GL_FLOAT};
    case 12: return {GL_RG_EXT, GL_FLOAT};
    case 13: return {GL_RG_EXT, GL_HALF_FLOAT_OES};
    case 14: return {GL_RED_EXT, GL_FLOAT};
    case 15: return {GL_RED_EXT, GL_HALF_FLOAT_OES};
    case 16: return {GL_RED_EXT, GL_UNSIGNED_BYTE};
    default: return {0, 0};
    }
}

// This device's texture formats: no sRGB column, no half floats, no ATC.
GlesTextureFormat MakeFormatRow(int code)
{
    // Compressed rows have type 0, because GL's compressed uploads take no pixel type. A code
    // without a row yields all zeros.
    switch (code)
    {
    case kTexFormatAlpha8: return {GL_ALPHA, 0, GL_UNSIGNED_BYTE};
    case kTexFormatARGB4444: return {GL_RGBA, 0, GL_UNSIGNED_SHORT_4_4_4_4};
    case kTexFormatRGB24: return {GL_RGB, 0, GL_UNSIGNED_BYTE};
    case kTexFormatRGBA32: return {GL_RGBA, 0, GL_UNSIGNED_BYTE};
    case kTexFormatRGB565: return {GL_RGB, 0, GL_UNSIGNED_SHORT_5_6_5};
    case kTexFormatDXT1: return {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0};
    case kTexFormatDXT3: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0};
    case kTexFormatDXT5: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0};
    case kTexFormatRGBA4444: return {GL_RGBA, 0, GL_UNSIGNED_SHORT_4_4_4_4};
    case kTexFormatPVRTC2_RGB: return {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0};
    case kTexFormatPVRTC2_RGBA: return {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0};
    case kTexFormatPVRTC4_RGB: return {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0};
    case kTexFormatPVRTC4_RGBA: return {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0};
    case kTexFormatETC1_RGB: return {GL_ETC1_RGB8_OES, 0, 0};
    case kTexFormatBGRA32: return {GL_BGRA_EXT, 0, GL_UNSIGNED_BYTE};
    default: return {0, 0, 0};
    }
}

// The table is filled on the first call and lives on, so the returned reference stays valid. Codes
// below 0 or from kTexFormatCount up get the zero row instead of reading outside the array.
const GlesTextureFormat& FormatRowGLES(int code)
{
    static const struct Table
    {
        GlesTextureFormat rows[kTexFormatCount];
        Table()
        {
            for (int i = 0; i < kTexFormatCount; ++i)
                rows[i] = MakeFormatRow(i);
        }
    } table;
    static const GlesTextureFormat none = {0, 0, 0};
    return code >= 0 && code < kTexFormatCount ? table.rows[code] : none;
}

const GlesUploadTable kTableGLES = {&FormatRowGLES, nullptr};

bool RenderTexturesAvailable()
{
    return GetGfxDeviceCaps().hasRenderToTexture;
}

GLuint TextureNameOf(const RenderSurfaceGLES* s)
{
    return s != nullptr && s->textureID != 0 ? TextureIdMap::QueryNativeTexture(s->textureID) : 0;
}

// The shared part of making a record: the refusals, the fields, a GL name.
RenderSurfaceGLES* MakeRecord(RenderSurfaceGLES* given, GfxTextureId texture, int width, int height, bool color)
{
    // Refused before anything is allocated or written, so on null a record passed in by the caller
    // is unchanged.
    if (!RenderTexturesAvailable())
        return nullptr;
    // A given record is refilled in place, which keeps pointers to it valid. Only the common
    // fields are set here; the callers fill in the rest.
    RenderSurfaceGLES* s = given != nullptr ? given : new RenderSurfaceGLES();
    s->textureID = texture;
    s->width = width;
    s->height = height;
    s->isColor = color ? 1 : 0;
    // The GL name must exist before TextureNameOf looks it up to attach the texture.
    if (texture != 0)
        EnsureTextureNameGLES(texture);
    return s;
}

// Binds through the device rather than directly with GL, so the device's record of what each unit
// holds stays true. The texture calls that follow act on this binding.
void BindOnUnit0(GfxTextureId texture)
{
    CurrentGfxDevice().BindTextureToUnit(0, 0, 0, texture, kTexDim2D, std::numeric_limits<float>::infinity());
}
} // namespace

// ---------------------------------------------------------------------------
// Surfaces

RenderSurfaceGLES* MakeColorSurfaceGLES(GfxTextureId texture, int width, int height, int dimension, uint32_t flags,
                                        int format)
{
    // The range test comes first because the format indexes the capability array.
    if (format < 0 || format >= kRenderTextureFormatCount || !GetGfxDeviceCaps().supportsRenderTextureFormat[format])
        return nullptr;
    RenderSurfaceGLES* s = MakeRecord(nullptr, texture, width, height, true);
    if (s == nullptr)
        return nullptr;
    s->format = format;
    s->dimension = dimension;
    s->flags = flags;
    // These records get no storage here: a depth format has no entry in StorageOf, and texture 0
    // leaves nothing to allocate.
    if (IsDepthRenderTextureFormat(format) || texture == 0)
        return s;
    BindOnUnit0(texture);
    // GL's default minifying filter reads mip maps, and a texture with only level 0 would then be
    // incomplete and sample as if texturing were off. Clamping matters too, as limited support for
    // sizes that are not powers of two excludes repeating.
    GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const RenderTextureStorage storage = StorageOf(format);
    GLES_CALL(TexImage2D, GL_TEXTURE_2D, 0, GLint(storage.format), width, height, 0, storage.format, storage.type,
              nullptr);
    // Must follow TexImage2D: the chain is derived from level 0's size and format, and this
    // allocates the smaller levels.
    if (flags & RenderSurfaceGLES::kMipChain)
        GLES_CALL(GenerateMipmap, GL_TEXTURE_2D);
    return s;
}

RenderSurfaceGLES* MakeDepthSurfaceGLES(GfxTextureId texture, int width, int height, int depthFormat)
{
    RenderSurfaceGLES* s = MakeRecord(nullptr, texture, width, height, false);
    if (s == nullptr)
        return nullptr;
    s->format = depthFormat;
    if (texture != 0)
    {
        BindOnUnit0(texture);
        GLES_CALL(TexImage2D, GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16_OES, width, height, 0, GL_DEPTH_COMPONENT16_OES,
                  GL_UNSIGNED_BYTE, nullptr);
        return s;
    }
    // Depth format 0 makes a record without allocating a renderbuffer. It still counts as a depth
    // surface, which matters because BindRenderTargetsGLES needs both records to leave the back
    // buffer.
    if (depthFormat != 0)
    {
        // Format 2 gets 24 bits only where the context offers them, otherwise 16; the record's
        // format stays 2 either way.
        const GLenum storage = depthFormat == 2 && GetGfxDeviceCaps().gles1HasDepth24 ? GL_DEPTH_COMPONENT24_OES
                                                                                      : GL_DEPTH_COMPONENT16_OES;
        GLES_CALL(GenRenderbuffers, 1, &s->renderbuffer);
        GLES_CALL(BindRenderbuffer, GL_RENDERBUFFER_OES, s->renderbuffer);
        GLES_CALL(RenderbufferStorage, GL_RENDERBUFFER_OES, storage, width, height);
    }
    return s;
}

// Deletes the record together with its texture and renderbuffer, and nulls the caller's reference.
// A null surface is ignored.
void DestroySurfaceGLES(RenderSurfaceRef& surface)
{
    RenderSurfaceGLES* s = SurfaceGLES(surface);
    if (s == nullptr)
        return;
    TargetState& targets = Targets();
    // Leave first: leaving a mip-mapped target regenerates its mip maps, which
    // needs the texture still there.
    if (s == targets.color || s == targets.depth)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        BindRenderTargetsGLES(nullptr, nullptr, -1, BackBufferFramebufferGLES());
    }
    if (s->textureID != 0)
        CurrentGfxDevice().DestroyTexture(s->textureID);
    if (s->renderbuffer != 0)
        GLES_CALL(DeleteRenderbuffers, 1, &s->renderbuffer);
    delete s;
    surface = nullptr;
}

// Returns 1 when the targets changed and 0 when the same colour, depth and level were already
// bound. Both surfaces are needed to draw into the given framebuffer; if either is null, the back
// buffer is bound.
int BindRenderTargetsGLES(RenderSurfaceRef colorRef, RenderSurfaceRef depthRef, int level, GLuint framebuffer)
{
    RenderSurfaceGLES* color = SurfaceGLES(colorRef);
    RenderSurfaceGLES* depth = SurfaceGLES(depthRef);
    TargetState& targets = Targets();
    if (color == targets.color && depth == targets.depth && level == targets.level)
        return 0;
    // Has to run before the bind below. The first call reads the framebuffer bound at that moment,
    // and after the bind it would record the render-texture framebuffer as the back buffer.
    const GLuint backBuffer = BackBufferFramebufferGLES();
    CurrentGfxDevice().GetFrameStats().furtherCounters[kStatRenderTargetChangesGLES] += 1;
    if (color != nullptr && depth != nullptr)
    {
        GLES_CALL(BindFramebuffer, GL_FRAMEBUFFER_OES, framebuffer);
        if (color->textureID != 0)
            GLES_CALL(FramebufferTexture2D, GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D,
                      TextureNameOf(color), 0);
        else if (color->renderbuffer != 0)
            GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                      color->renderbuffer);
        // Without a depth texture the renderbuffer is attached, and name 0 detaches whatever depth
        // an earlier target left there.
        if (depth->textureID != 0)
            GLES_CALL(FramebufferTexture2D, GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_TEXTURE_2D,
                      TextureNameOf(depth), 0);
        else
            GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                      depth->renderbuffer);
    }
    else
    {
        GLint bound = 0;
        GLES_CALL(GetIntegerv, GL_FRAMEBUFFER_BINDING_OES, &bound);
        // Take the surfaces off the framebuffer being left, since GL detaches a deleted texture
        // only from the framebuffer bound at the time. The back buffer is spared: on platforms
        // where it is a framebuffer object, this would strip its own attachments.
        if (GLuint(bound) != backBuffer)
        {
            GLint type = 0;
            GLES_CALL(GetFramebufferAttachmentParameteriv, GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                      GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_OES, &type);
            if (type == GL_RENDERBUFFER_OES)
                GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                          0);
            else
                GLES_CALL(FramebufferTexture2D, GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0, 0);
            GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 0);
        }
        GLES_CALL(BindFramebuffer, GL_FRAMEBUFFER_OES, backBuffer);
    }
    // Drawing went to level 0 only, so the smaller levels are rebuilt now. The state still names
    // the surface being left, which is why it is overwritten only after this.
    if (targets.color != nullptr && (targets.color->flags & RenderSurfaceGLES::kMipChain) &&
        targets.color->textureID != 0)
    {
        BindOnUnit0(targets.color->textureID);
        GLES_CALL(GenerateMipmap, GL_TEXTURE_2D);
    }
    targets.color = color;
    targets.depth = depth;
    targets.level = level;
    return 1;
}

// The back buffer is not assumed to be framebuffer 0, as on iOS the screen is drawn through a
// framebuffer object. The first call must therefore come while the back buffer is bound.
GLuint BackBufferFramebufferGLES()
{
    TargetState& targets = Targets();
    if (targets.backBuffer != -1)
        return GLuint(targets.backBuffer);
    // Clears older errors, so that the check after the query sees only the query's own and does
    // not discard a good name.
    DrainGlesErrors();
    GLint name = 0;
    if (RenderTexturesAvailable())
    {
        GLES_CALL(GetIntegerv, GL_FRAMEBUFFER_BINDING_OES, &name);
        if (GLES_CALL(GetError) != GL_NO_ERROR)
            name = 0;
    }
    targets.backBuffer = name;
    return GLuint(name);
}

// Frees nothing and makes no GL call. The back buffer's name is read again at the next need, from
// whatever is bound then. A bind of two null surfaces at level -1 right after this counts as
// unchanged and is skipped.
void ForgetRenderTargetsGLES()
{
    Targets() = TargetState();
}

void CopyScreenToSurfaceGLES(RenderSurfaceRef colorRef, RenderSurfaceRef depthRef, int x, int y, int width,
                             int height, GLuint framebuffer)
{
    RenderSurfaceGLES* color = SurfaceGLES(colorRef);
    RenderSurfaceGLES* depth = SurfaceGLES(depthRef);
    if (color == nullptr)
        return;
    const GLuint colorTexture = IsDepthRenderTextureFormat(color->format) ? 0 : TextureNameOf(color);
    const GLuint depthTexture = TextureNameOf(depth);
    // The host gets the first chance to resolve into the surface. A false result falls through to
    // the plain copy.
    if (const GfxDeviceHostFunctions::ResolveSurfaceInto resolve = GetGfxDeviceHostFunctions().resolveMainSurfaceMSAAInto)
        if (resolve(framebuffer, colorTexture, color->renderbuffer, depthTexture,
                    depth != nullptr ? depth->renderbuffer : 0))
            return;
    BindOnUnit0(color->textureID);
    GLES_CALL(PixelStorei, GL_UNPACK_ALIGNMENT, 1);
    // Reads from the framebuffer bound now, starting at x, y, and writes to the corner of level 0.
    // The texture must already have storage at least width by height.
    GLES_CALL(CopyTexSubImage2D, GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

// The index is ignored as there is one colour target. Null means the back buffer is in use.
RenderSurfaceRef ActiveColorSurfaceGLES(int)
{
    return Targets().color;
}

RenderSurfaceRef ActiveDepthSurfaceGLES()
{
    return Targets().depth;
}

// A null surface leaves width and height as they were, so the caller should set them beforehand.
void SurfaceSizeGLES(RenderSurfaceRef surface, int& width, int& height)
{
    if (const RenderSurfaceGLES* s = SurfaceGLES(surface))
    {
        width = s->width;
        height = s->height;
    }
}

int CurrentColorTargetFormatGLES()
{
    if (const RenderSurfaceGLES* s = Targets().color)
        return s->format;
    return BoundFramebufferRenderTextureFormat();
}

// The back buffer, held as null, counts as colour.
bool ActiveColorTargetIsColorGLES()
{
    const RenderSurfaceGLES* s = Targets().color;
    return s == nullptr || !IsDepthRenderTextureFormat(s->format);
}

// Describes a texture or renderbuffer made elsewhere, allocating no pixel storage. Passing an
// earlier record updates it; passing null makes a new one.
RenderSurfaceGLES* WrapColorSurfaceGLES(RenderSurfaceGLES* surface, GfxTextureId texture, GLuint renderbuffer,
                                        int width, int height, bool use32bitColor)
{
    RenderSurfaceGLES* s = MakeRecord(surface, texture, width, height, true);
    if (s == nullptr)
        return nullptr;
    s->renderbuffer = renderbuffer;
    s->dimension = kTexDim2D;
    // Without the mip-chain flag, leaving this target never regenerates mip maps.
    s->flags = 0;
    // The codes of StorageOf: 0 is 8 bits a channel with alpha, 4 is 5-6-5.
    s->format = use32bitColor ? 0 : 4;
    return s;
}

RenderSurfaceGLES* WrapDepthSurfaceGLES(RenderSurfaceGLES* surface, GfxTextureId texture, GLuint renderbuffer,
                                        int width, int height, bool use24bitDepth)
{
    RenderSurfaceGLES* s = MakeRecord(surface, texture, width, height, false);
    if (s == nullptr)
        return nullptr;
    s->renderbuffer = renderbuffer;
    // Code 2 means 24 bits, as in MakeDepthSurfaceGLES.
    s->format = use24bitDepth ? 2 : 1;
    return s;
}

// Only the record is deleted. Unlike DestroySurfaceGLES, this leaves the texture and renderbuffer
// alone, and it does not switch targets, so the surface must not be the active one.
void FreeWrappedColorSurfaceGLES(RenderSurfaceGLES* surface)
{
    delete surface;
}

void FreeWrappedDepthSurfaceGLES(RenderSurfaceGLES* surface)
{
    delete surface;
}

// ---------------------------------------------------------------------------
// Textures

int ChooseUploadFormatGLES(int sourceFormat, bool& compressed, bool& decompress)
{
    return ChooseUploadFormatWith(kTableGLES, sourceFormat, compressed, decompress);
}

const GlesUploadTable& UploadTableGLES()
{
    return kTableGLES;
}
