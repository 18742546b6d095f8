/*
 * Turns engine texture calls into GLES 2 calls on level 0 of 2D textures. The overrides that take
 * no row stride work one out and forward to the overloads that do; these pick a GL format, repack
 * the pixels when GL could not read them as they lie, then bind and send. A full upload creates
 * the GL name on first use and enters it in TextureIdMap, where the other calls look it up. Region
 * updates, sampling, deletion and read-back do nothing for an identifier without a name, so a full
 * upload has to come first.
 */
#include "Classes/Platform/GlTextureUpload.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <cstring>
#include <vector>

#include "Classes/Platform/GlContext.h"
#include "Runtime/Images/ImageView.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Without a current context the answer is false, so a device built that early keeps its optional
// features off.
bool ContextHas(const char* name)
{
    GlContext* context = GlContext::Current();
    return context != nullptr && context->HasExtension(name);
}

struct GlPixelFormat
{
    // GLES 2 does not convert between formats on upload, so internalFormat and format hold the
    // same value in each case of GlFormatFor.
    GLenum internalFormat = 0;
    GLenum format = 0;
    GLenum type = GL_UNSIGNED_BYTE;
    bool reorderToRGBA = false; // ARGB, or BGRA without the BGRA extension, goes up as RGBA
};

// Answers false and leaves `out` untouched for a format with no mapping; callers must then send
// nothing.
bool GlFormatFor(int format, bool hasBGRA, GlPixelFormat& out)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        out = {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE};
        return true;
    case kTexFormatRGB24:
        out = {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE};
        return true;
    case kTexFormatRGBA32:
        out = {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
        return true;
    case kTexFormatARGB32:
        out = {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, true};
        return true;
    case kTexFormatBGRA32:
        if (hasBGRA)
            out = {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE};
        else
            out = {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, true};
        return true;
    default:
        return false;
    }
}

// GLES 2 has no unpack row length: rows that are not tightly packed, or
// bytes in an order GL does not take, go through a packed copy.
const void* PackedPixels(const void* pixels, int width, int height, int format, int rowBytes,
                         const GlPixelFormat& fmt, std::vector<unsigned char>& scratch)
{
    // After a reorder the bytes are RGBA32 whatever came in, so the packed row is measured in the
    // outgoing format.
    const int uploaded = fmt.reorderToRGBA ? int(kTexFormatRGBA32) : format;
    const int packedRow = width * TextureBytesPerPixel(uploaded);
    // Null passes through, which lets glTexImage2D allocate storage without contents. Otherwise
    // the caller's rows are used directly only if tightly packed: RGB24 of width 3 packs to 9
    // bytes, so rows 12 bytes apart take the copy.
    if (pixels == nullptr || (rowBytes == packedRow && !fmt.reorderToRGBA))
        return pixels;
    // The buffer belongs to the caller because the returned pointer may aim into it. Widening to
    // size_t before the multiplication keeps a large image from overflowing int.
    scratch.resize(size_t(packedRow) * height);
    // The const_cast only satisfies ImageView's constructor; the caller's pixels are the source of
    // the blit.
    ImageView(uploaded, width, height, packedRow, scratch.data())
        .BlitFrom(ImageView(format, width, height, rowBytes, const_cast<void*>(pixels)), kBlitNoScale);
    return scratch.data();
}
} // namespace

GlTextureUploadDevice::GlTextureUploadDevice()
{
    // Extensions are asked for once, here; later uploads and sampling calls rely on these stored
    // answers.
    m_HasBGRA = ContextHas("GL_EXT_texture_format_BGRA8888");
    m_HasAniso = ContextHas("GL_EXT_texture_filter_anisotropic");
    GetGfxDeviceCaps().npot = ContextHas("GL_OES_texture_npot") || ContextHas("GL_ARB_texture_non_power_of_two")
                                  ? kNPOTFull
                                  : kNPOTRestricted;
}

unsigned GlTextureUploadDevice::EnsureName(GfxTextureId id)
{
    unsigned name = TextureIdMap::QueryNativeTexture(id);
    // glGenTextures does not hand out 0, so 0 can stand for "no name yet".
    if (name == 0)
    {
        GLES_CHK(glGenTextures(1, &name));
        TextureIdMap::UpdateTexture(id, name);
    }
    return name;
}

void GlTextureUploadDevice::PushTexture2D(GfxTextureId id, int, const void* data, int, int width, int height,
                                          int format, int, int, int, int, int colorSpace)
{
    // The data is taken as rows of TextureRowBytes; the dimension, data size, mip count and flags
    // are ignored.
    PushTexture2D(id, width, height, format, data, TextureRowBytes(width, format), colorSpace);
}

void GlTextureUploadDevice::PushTexture2DRegion(GfxTextureId id, const void* data, int, int mipLevel, int x, int y,
                                                int width, int height, int format, int colorSpace)
{
    if (mipLevel != 0)
        return; // this stand-in keeps one level
    PushTexture2DRegion(id, x, y, width, height, format, data, TextureRowBytes(width, format), colorSpace);
}

uint32_t GlTextureUploadDevice::TextureNameFor(GfxTextureId id) const
{
    return TextureIdMap::QueryNativeTexture(id);
}

void GlTextureUploadDevice::PushTexture2D(GfxTextureId id, int width, int height, int format, const void* pixels,
                                          int rowBytes, int)
{
    GlPixelFormat fmt;
    // The format is checked before EnsureName, so a refused format leaves no GL name behind.
    if (!GlFormatFor(format, m_HasBGRA, fmt))
    {
        ErrorStringMsg("Texture format %d cannot be uploaded", format);
        return;
    }
    // Must live until glTexImage2D returns; GL has taken its own copy of the pixels by then.
    std::vector<unsigned char> scratch;
    const void* data = PackedPixels(pixels, width, height, format, rowBytes, fmt, scratch);
    GLES_CHK(glBindTexture(GL_TEXTURE_2D, EnsureName(id)));
    // GL's default alignment of 4 would expect padded rows: for 9-byte RGB24 rows it would step 12
    // bytes and run past the packed data.
    GLES_CHK(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
    GLES_CHK(glTexImage2D(GL_TEXTURE_2D, 0, fmt.internalFormat, width, height, 0, fmt.format, fmt.type, data));
}

void GlTextureUploadDevice::PushTexture2DRegion(GfxTextureId id, int x, int y, int width, int height, int format,
                                                const void* pixels, int rowBytes, int)
{
    const unsigned name = TextureIdMap::QueryNativeTexture(id);
    GlPixelFormat fmt;
    // A region never creates a texture, since glTexSubImage2D can only write into storage an
    // earlier full upload defined.
    if (name == 0 || !GlFormatFor(format, m_HasBGRA, fmt))
        return;
    std::vector<unsigned char> scratch;
    const void* data = PackedPixels(pixels, width, height, format, rowBytes, fmt, scratch);
    GLES_CHK(glBindTexture(GL_TEXTURE_2D, name));
    GLES_CHK(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
    GLES_CHK(glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, fmt.format, fmt.type, data));
}

void GlTextureUploadDevice::ApplyTextureSampling(GfxTextureId id, int dimension, int filterMode, int wrapMode,
                                                 int anisoLevel, bool hasMips, int)
{
    const unsigned name = TextureIdMap::QueryNativeTexture(id);
    // Only dimension 2 is handled, because the calls below all address GL_TEXTURE_2D.
    if (name == 0 || dimension != 2)
        return;
    GLES_CHK(glBindTexture(GL_TEXTURE_2D, name));
    // Mode 0 repeats and any other value clamps to the edge.
    const GLint wrap = wrapMode == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    GLint minFilter, magFilter;
    // Mode 0 is nearest, 1 linear within one mip level, and higher values also blend between
    // levels. Without mips a plain filter is needed, as GL treats a texture lacking its mip chain
    // as incomplete under a mipmap filter; mode 2 then becomes GL_LINEAR.
    if (filterMode == 0)
    {
        magFilter = GL_NEAREST;
        minFilter = hasMips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    }
    else
    {
        magFilter = GL_LINEAR;
        minFilter = !hasMips ? GL_LINEAR : filterMode == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    }
    GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap));
    GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap));
    GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter));
    GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter));
    // The parameter exists only with the extension; setting it otherwise raises a GL error.
    if (m_HasAniso)
        GLES_CHK(glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(anisoLevel)));
}

void GlTextureUploadDevice::DestroyTexture(GfxTextureId id)
{
    const unsigned name = TextureIdMap::QueryNativeTexture(id);
    if (name == 0)
        return;
    // The GL name and its map entry go together, so a later full upload of the same identifier
    // starts with a fresh name.
    GLES_CHK(glDeleteTextures(1, &name));
    TextureIdMap::RemoveTexture(id);
}

void ReadBackTextureRGBA(GfxTextureId id, int width, int height, unsigned char* out)
{
    const unsigned name = TextureIdMap::QueryNativeTexture(id);
    if (name == 0)
        return;
    // The caller's framebuffer binding is remembered and put back on both paths, so a read-back in
    // mid-frame does not redirect later drawing.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fb = 0;
    GLES_CHK(glGenFramebuffers(1, &fb));
    GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, fb));
    GLES_CHK(glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0));
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
    {
        // Rows are written without padding, so `out` needs width * height * 4 bytes.
        GLES_CHK(glPixelStorei(GL_PACK_ALIGNMENT, 1));
        GLES_CHK(glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out));
    }
    else
        ErrorString("Texture cannot be read back: its framebuffer is not complete");
    GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous)));
    GLES_CHK(glDeleteFramebuffers(1, &fb));
}
