/*
 * Translates engine texture format codes into the GL format and type constants of ES 2.0 and hands
 * them to shared GLES helpers for upload, size calculation and read-back. The translation is a
 * table built on first use; kTableGLES20 wraps its lookup and the sRGB choice as two function
 * pointers. The upload and read-back functions add nothing of their own beyond passing that pair
 * along with their arguments.
 */
#include "Runtime/GfxDevice/opengles20/TexturesGLES20.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "Runtime/Images/TextureFormat.h"

namespace
{
// Returned for codes outside the table and for codes without a case in MakeFormatTable, so zeros
// mean that there is no GL format.
const GlesTextureFormat kNoFormat = {0, 0, 0};

GlesTextureFormat MakeFormatTable(int code)
{
    // Columns are the linear format, the sRGB format and the pixel type. Block-compressed rows
    // have type 0, as GL takes no pixel type for them. Formats without an sRGB twin either repeat
    // the linear one or hold 0.
    switch (code)
    {
    case kTexFormatAlpha8: return {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE};
    // Same triple as RGBA4444: GL reads alpha from the low four bits, so the table alone does not
    // reorder ARGB texels.
    case kTexFormatARGB4444: return {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    case kTexFormatRGB24: return {GL_RGB, GL_SRGB_EXT, GL_UNSIGNED_BYTE};
    case kTexFormatRGBA32: return {GL_RGBA, GL_SRGB_ALPHA_EXT, GL_UNSIGNED_BYTE};
    // Channels are 16-bit half floats here, so a texel takes 8 bytes, not 16.
    case kTexFormatRGBAFloat: return {GL_RGBA, GL_SRGB_ALPHA_EXT, GL_HALF_FLOAT_OES};
    case kTexFormatRGB565: return {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case kTexFormatDXT1: return {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_NV, 0};
    case kTexFormatDXT3: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_NV, 0};
    case kTexFormatDXT5: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_NV, 0};
    case kTexFormatRGBA4444: return {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    case kTexFormatPVRTC2_RGB: return {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0};
    case kTexFormatPVRTC2_RGBA: return {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0};
    case kTexFormatPVRTC4_RGB: return {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0};
    case kTexFormatPVRTC4_RGBA: return {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0};
    case kTexFormatETC1_RGB: return {GL_ETC1_RGB8_OES, 0, 0};
    case kTexFormatATC_RGB: return {GL_ATC_RGB_AMD, 0, 0};
    case kTexFormatATC_RGBA: return {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0};
    case kTexFormatBGRA32: return {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE};
    default: return kNoFormat;
    }
}

struct FormatTable
{
    GlesTextureFormat rows[kTexFormatCount];
    FormatTable()
    {
        for (int i = 0; i < kTexFormatCount; ++i)
            rows[i] = MakeFormatTable(i);
    }
};

const GlesUploadTable kTableGLES20 = {&GlesTextureFormatFor, &UseSrgbFormatsGLES20};
} // namespace

const GlesTextureFormat& GlesTextureFormatFor(int format)
{
    // Built on the first call and only indexed afterwards; the range check below keeps a bad code
    // from reading outside rows.
    static const FormatTable table;
    if (format < 0 || format >= kTexFormatCount)
        return kNoFormat;
    return table.rows[format];
}

bool UseSrgbFormatsGLES20(int colorSpace)
{
    // Both conditions must hold: colour space 0 gives false even on a context with sRGB support.
    return (colorSpace == 1 || colorSpace == 2) && GetGfxDeviceCaps().hasSRGBReadWrite;
}

int FallbackTextureFormatGLES20(int format)
{
    return FallbackUploadFormatGLES(format);
}

int ResolveUploadFormatGLES20(int sourceFormat, bool& compressed, bool& decompress)
{
    return ChooseUploadFormatWith(kTableGLES20, sourceFormat, compressed, decompress);
}

void CompressedImageParamsGLES20(int format, bool srgb, int width, int height, GLenum& internalFormat, int& size)
{
    CompressedImageParamsWith(kTableGLES20, format, srgb, width, height, internalFormat, size);
}

void TrackTextureMemoryGLES20(GfxTextureId id, uint32_t bytes)
{
    TrackTextureMemoryGLES(id, bytes);
}

void UntrackTextureMemoryGLES20(GfxTextureId id)
{
    UntrackTextureMemoryGLES(id);
}

void UploadTexture2DGLES20(GfxTextureId id, int dimension, const void* data, int width, int height, int format,
                           int mipCount, int, int skipMips, int colorSpace)
{
    UploadTexture2DWith(kTableGLES20, id, dimension, data, width, height, format, mipCount, skipMips, colorSpace);
}

void UploadTexture2DRegionGLES20(GfxTextureId id, const void* data, int mipLevel, int x, int y, int width,
                                 int height, int format, int colorSpace)
{
    UploadTexture2DRegionWith(kTableGLES20, id, data, mipLevel, x, y, width, height, format, colorSpace);
}

void UploadTextureCubeGLES20(GfxTextureId id, const void* data, int faceBytes, int size, int format, int mipCount,
                             int colorSpace)
{
    UploadTextureCubeWith(kTableGLES20, id, data, faceBytes, size, format, mipCount, colorSpace);
}

const GlesUploadTable& UploadTableGLES20()
{
    return kTableGLES20;
}

bool ReadPixelsGLES20(ReadbackImage& image, int x, int y, int width, int height, int destX, int destY)
{
    return ReadPixelsWith(kTableGLES20, image, x, y, width, height, destX, destY);
}
