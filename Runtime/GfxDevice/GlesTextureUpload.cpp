/*
 * Sends texture images to GL and reads framebuffer pixels back into images. Each upload first
 * settles a plan: the format the pixels arrive in, the format GL gets, and whether they must be
 * decompressed. The full uploads then drop the old memory record, make sure a GL name exists, bind
 * it on unit 0 and walk the levels; each level is turned into sendable pixels and handed to GL,
 * sharing one scratch buffer. Memory is recorded only after the last level, so a failed upload
 * leaves the texture without a record.
 */
#include "Runtime/GfxDevice/GlesTextureUpload.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Images/ImageView.h"
#include "Runtime/Images/TextureDecompression.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
bool InRange(int v, int low, int high)
{
    return v >= low && v <= high;
}

// The image keeps 32-bit float channels; GL gets the half floats it was told.
// Round to nearest, overflow to infinity, tiny values to zero.
uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    // Moves the exponent from bias 127 to bias 15: 1.0 stores 127, gets 15 and ends as 0x3C00.
    const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    // A NaN must keep a mantissa bit or it would read as infinity, so its payload is replaced by
    // 0x200.
    if (((bits >> 23) & 0xFF) == 0xFF)
        return uint16_t(sign | 0x7C00u | (mantissa ? 0x200u : 0u));
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00u);
    if (exponent <= 0)
    {
        // Exactly 2 to the -25 passes this test and rounds up to the smallest half; anything below
        // it becomes zero.
        if (exponent < -10)
            return uint16_t(sign);
        const uint32_t m = mantissa | 0x800000u;
        // A subnormal half has no implicit leading one, so it was made explicit above. For 2 to
        // the -15 the exponent is 0, the shift 14, and 0x800000 becomes 0x200.
        const int shift = 14 - exponent;
        uint32_t half = m >> shift;
        if ((m >> (shift - 1)) & 1u)
            ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = sign | (uint32_t(exponent) << 10) | (mantissa >> 13);
    // Ties go away from zero. 65520 starts as 0x7BFF with this bit set and carries to 0x7C00,
    // infinity.
    if (mantissa & 0x1000u)
        ++half; // a carry into the exponent is the correct rounding
    return uint16_t(half);
}

// One upload's scratch buffer: allocated at the first level that needs it,
// sized by that (largest) level, freed on every way out.
class UploadScratch
{
public:
    ~UploadScratch()
    {
        if (m_Data != nullptr)
            RAROD_FREE(kMemTexture, m_Data);
    }
    // A larger request frees the old block first, so earlier pointers and contents are lost.
    // Levels never grow, so the first one prepared usually sets the size.
    uint8_t* Get(size_t bytes)
    {
        if (bytes > m_Size)
        {
            if (m_Data != nullptr)
                RAROD_FREE(kMemTexture, m_Data);
            m_Data = static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(kMemTexture, bytes, 16));
            m_Size = bytes;
        }
        return m_Data;
    }

private:
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
};

enum LevelResult
{
    kLevelSent,
    kLevelFailed
};

// What one upload knows about its formats.
struct UploadPlan
{
    int source;
    int upload;
    // Not true together with decompress: blocks either go to GL as they are or are unpacked first.
    bool compressed;
    bool decompress;
    bool srgb;
};

UploadPlan PlanUpload(const GlesUploadTable& table, int sourceFormat, int colorSpace)
{
    UploadPlan plan;
    plan.source = sourceFormat;
    // Support is judged under the source code, before the swap below; the GL format is later
    // looked up under the swapped code.
    plan.upload = ChooseUploadFormatWith(table, sourceFormat, plan.compressed, plan.decompress);
    // The image keeps alpha in the top nibble of code 2; GL's 4-4-4-4 wants
    // red there, so the pixels are reordered into code 13 on the way.
    if (plan.upload == kTexFormatARGB4444)
        plan.upload = kTexFormatRGBA4444;
    plan.srgb = table.useSrgb != nullptr && table.useSrgb(colorSpace);
    return plan;
}

// Converts or decompresses one level when it must; answers the pixels to
// send, or null (after the error) when the level cannot be made.
const void* PrepareLevel(const UploadPlan& plan, const uint8_t* source, int width, int height,
                         UploadScratch& scratch)
{
    if (plan.decompress)
    {
        // Small levels get room for a whole 4x4 block: a 2x1 level takes 64 bytes, not 8.
        const int paddedWidth = std::max(width, 4);
        const int paddedHeight = std::max(height, 4);
        uint8_t* out = scratch.Get(size_t(paddedWidth) * paddedHeight * 4);
        const size_t sourceBytes = size_t(TextureImageBytes(width, height, plan.source));
        if (!DecompressTextureImage(plan.source, width, height, source, sourceBytes, width, height, out))
        {
            ErrorStringMsg("Format not supported: %d!", plan.source);
            return nullptr;
        }
        // Reverses the four bytes of each pixel in place, so 0 1 2 3 becomes 3 2 1 0; DXT1 output
        // stays as it is.
        if (plan.source == kTexFormatDXT3 || plan.source == kTexFormatDXT5)
        {
            ConsolePrintf("swapping DXT channels\n");
            for (size_t i = 0, n = size_t(width) * height; i < n; ++i)
                std::reverse(out + i * 4, out + i * 4 + 4);
        }
        return out;
    }
    const size_t pixels = size_t(width) * height;
    // Must stand before the equal-formats test, which would pass the 32-bit floats straight to GL.
    // Each pixel shrinks from 16 bytes to 8.
    if (plan.source == kTexFormatRGBAFloat && plan.upload == kTexFormatRGBAFloat)
    {
        uint16_t* out = reinterpret_cast<uint16_t*>(scratch.Get(pixels * 8));
        const float* in = reinterpret_cast<const float*>(source);
        for (size_t i = 0; i < pixels * 4; ++i)
            out[i] = FloatToHalf(in[i]);
        return out;
    }
    if (plan.source == plan.upload)
        return source;
    uint8_t* out = scratch.Get(pixels * TextureBytesPerPixel(plan.upload) + ImageAllocationExtraBytes());
    if (!IsBlitterAddressableTextureFormat(plan.source))
    {
        // Code 9: one 16-bit channel, of which the alpha fallback keeps the top byte.
        if (plan.source == kTexFormatR16 && plan.upload == kTexFormatAlpha8)
        {
            // In little-endian order the second byte is the high one: 0xABCD is stored as CD AB
            // and gives AB.
            for (size_t i = 0; i < pixels; ++i)
                out[i] = source[i * 2 + 1];
            return out;
        }
        ErrorStringMsg("Format not supported: %d!", plan.source);
        return nullptr;
    }
    // The blit converts between two tightly packed views. The cast is there because the view takes
    // a writable pointer; the source is only the blit's input.
    ImageView destination(plan.upload, width, height, TextureRowBytes(width, plan.upload), out);
    destination.BlitFrom(ImageView(plan.source, width, height, TextureRowBytes(width, plan.source),
                                   const_cast<uint8_t*>(source)));
    return out;
}

LevelResult SendLevel(const GlesUploadTable& table, const UploadPlan& plan, GLenum target, int level, int width, int height, const void* pixels)
{
    if (plan.compressed)
    {
        GLenum internalFormat = 0;
        int size = 0;
        CompressedImageParamsWith(table, plan.upload, plan.srgb, width, height, internalFormat, size);
        if (GLint(internalFormat) <= 0)
        {
            ErrorStringMsg("Format not supported: %d!", plan.upload);
            return kLevelFailed;
        }
        GLES_CALL(CompressedTexImage2D, target, level, internalFormat, width, height, 0, size, pixels);
        return kLevelSent;
    }
    const GlesTextureFormat& gl = table.formatFor(plan.upload);
    const GLenum format = plan.srgb ? gl.srgb : gl.linear;
    if (GLint(format) <= 0)
    {
        ErrorStringMsg("Format not supported: %d!", plan.upload);
        return kLevelFailed;
    }
    // ES 2 wants the internal format to equal the pixel format; Apple's BGRA extension is the
    // exception, with RGBA storage fed by BGRA pixels.
    const GLint internalFormat = plan.upload == kTexFormatBGRA32 ? GL_RGBA : GLint(format);
    GLES_CALL(TexImage2D, target, level, internalFormat, width, height, 0, format, gl.type, pixels);
    return kLevelSent;
}

// Texture blocks are tracked apart from buffers and heap blocks.
void* TextureMemoryKey(GfxTextureId id)
{
    return reinterpret_cast<void*>(uintptr_t(uint32_t(id) | 0xA0000000u));
}

void BindForUpload(GfxTextureId id, int dimension)
{
    // +infinity: the upload leaves the unit's LOD bias alone.
    CurrentGfxDevice().BindTextureToUnit(0, 0, 0, id, dimension, std::numeric_limits<float>::infinity());
    // Rows are packed without padding. A 3-pixel RGB24 row has 9 bytes, and under GL's default
    // alignment of 4 it would be read as 12.
    GLES_CALL(PixelStorei, GL_UNPACK_ALIGNMENT, 1);
}
} // namespace

int FallbackUploadFormatGLES(int format)
{
    if (format == kTexFormatRGB24Packed)
        return kTexFormatRGB24;
    if (format == kTexFormatR16)
        return kTexFormatAlpha8;
    return kTexFormatRGBA32;
}

bool IsCompressedUploadFamily(int format)
{
    return InRange(format, kTexFormatDXT1, kTexFormatDXT5) || InRange(format, kTexFormatPVRTC2_RGB, kTexFormatATC_RGBA) ||
           InRange(format, kTexFormatNoImage38, kTexFormatETC2_RGBA8);
}

int ChooseUploadFormatWith(const GlesUploadTable& table, int sourceFormat, bool& compressed, bool& decompress)
{
    compressed = IsCompressedUploadFamily(sourceFormat);
    decompress = false;
    // The range test guards the caps array. The table is asked below whatever its result, so
    // formatFor must answer for codes outside the range as well.
    const bool supported = sourceFormat >= 0 && sourceFormat < kTexFormatCount &&
                           GetGfxDeviceCaps().supportsTextureFormat[sourceFormat];
    if (GLint(table.formatFor(sourceFormat).linear) > 0 && supported)
        return sourceFormat;
    if (compressed)
    {
        decompress = true;
        compressed = false;
        if (InRange(sourceFormat, kTexFormatPVRTC2_RGB, kTexFormatPVRTC4_RGBA))
            ConsolePrintf("WARNING: PVRTC texture format is not supported, decompressing texture\n");
        else if (InRange(sourceFormat, kTexFormatDXT1, kTexFormatDXT5))
            ConsolePrintf("WARNING: DXT texture format is not supported, decompressing texture\n");
        else if (sourceFormat == kTexFormatETC1_RGB)
            ConsolePrintf("WARNING: ETC texture format is not supported, decompressing texture\n");
        else if (InRange(sourceFormat, kTexFormatATC_RGB, kTexFormatATC_RGBA))
            ConsolePrintf("WARNING: ATC texture format is not supported, decompressing texture\n");
    }
    return FallbackUploadFormatGLES(sourceFormat);
}

void CompressedImageParamsWith(const GlesUploadTable& table, int format, bool srgb, int width, int height,
                               GLenum& internalFormat, int& size)
{
    const GlesTextureFormat& gl = table.formatFor(format);
    internalFormat = srgb ? gl.srgb : gl.linear;
    // Partial blocks count as whole ones: 10x6 has 3 by 2 blocks, so 48 bytes in DXT1 and 96 in
    // DXT5.
    const int blocks = ((width + 3) / 4) * ((height + 3) / 4);
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB: size = blocks * 8; break;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA: size = blocks * 16; break;
    case kTexFormatPVRTC2_RGB:
    // PVRTC has a minimum size, 16x8 here and 8x8 at 4 bits, so a 1x1 level still takes 32 bytes
    // in either.
    case kTexFormatPVRTC2_RGBA: size = (std::max(width, 16) * 2 * std::max(height, 8) + 7) / 8; break;
    case kTexFormatPVRTC4_RGB:
    case kTexFormatPVRTC4_RGBA: size = (std::max(width, 8) * 4 * std::max(height, 8) + 7) / 8; break;
    // The first factor is 8 bytes for each block across, rounded up: width 5 gives 16, so 5x5
    // takes 32 bytes.
    case kTexFormatETC1_RGB: size = ((2 * width + 6) & ~7) * ((height + 3) / 4); break;
    default: size = 0; break;
    }
}

GLuint EnsureTextureName(GfxTextureId texture)
{
    if (const uint32_t name = TextureIdMap::QueryNativeTexture(texture))
        return name;
    GLuint name = 0;
    GLES_CALL(GenTextures, 1, &name);
    TextureIdMap::UpdateTexture(texture, name);
    return name;
}

void TrackTextureMemoryGLES(GfxTextureId id, uint32_t bytes)
{
    // Without this a second upload of the same texture would add to the device total on top of the
    // first.
    UntrackTextureMemoryGLES(id);
    TrackGfxMemory(TextureMemoryKey(id), bytes, nullptr, __FILE_NAME__, __LINE__);
    if (GfxDevice* device = CurrentGfxDeviceUnchecked())
        device->TextureBytes() += bytes;
}

void UntrackTextureMemoryGLES(GfxTextureId id)
{
    size_t bytes = 0;
    // The recorded size has to be read before the record is removed below.
    if (FindTrackedGfxMemory(TextureMemoryKey(id), &bytes, nullptr))
        if (GfxDevice* device = CurrentGfxDeviceUnchecked())
            device->TextureBytes() = std::max<int64_t>(0, device->TextureBytes() - int64_t(bytes));
    UntrackGfxMemory(TextureMemoryKey(id));
}

void UploadTexture2DWith(const GlesUploadTable& table, GfxTextureId id, int dimension, const void* data, int width,
                         int height, int format, int mipCount, int skipMips, int colorSpace)
{
    if (dimension != kTexDim2D)
    {
        ErrorStringMsg("Incorrect texture dimension! (dimension = %d)", dimension);
        return;
    }
    const UploadPlan plan = PlanUpload(table, format, colorSpace);
    // Dropped before any level is sent, so an upload that stops halfway counts no memory.
    UntrackTextureMemoryGLES(id);
    EnsureTextureName(id);
    BindForUpload(id, kTexDim2D);

    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    const int maxLevel = mipCount - 1;
    // At least the last level is kept: 3 levels with skipMips 5 skip only 2.
    const int skip = std::min(maxLevel, skipMips);
    if (caps.hasMipMaxLevel)
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, maxLevel);

    UploadScratch scratch;
    const uint8_t* level = static_cast<const uint8_t*>(data);
    uint32_t total = 0;
    int dropped = 0;
    int w = width, h = height;
    for (int source = 0; source <= maxLevel; ++source)
    {
        const int levelBytes = TextureImageBytes(w, h, format);
        const bool skipped = source < skip;
        const bool tooLarge = !skipped && (w > caps.maxTextureSize || h > caps.maxTextureSize);
        if (tooLarge)
            ++dropped;
        if (!skipped && !tooLarge)
        {
            const void* pixels = PrepareLevel(plan, level, w, h, scratch);
            // Left-out levels are subtracted so that the first one sent is GL level 0: with a
            // width of 8192, a limit of 2048 and skip 1, level 1 is dropped and level 2 goes out
            // as 2 - 1 - 1 = 0.
            if (pixels == nullptr ||
                SendLevel(table, plan, GL_TEXTURE_2D, source - skip - dropped, w, h, pixels) == kLevelFailed)
                return;
        }
        // Moves past left-out levels too, since the data holds the whole chain; the total likewise
        // counts them, in source format bytes.
        level += levelBytes;
        total += uint32_t(levelBytes);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    TrackTextureMemoryGLES(id, total);
}

void UploadTexture2DRegionWith(const GlesUploadTable& table, GfxTextureId id, const void* data, int mipLevel, int x,
                               int y, int width, int height, int format, int colorSpace)
{
    UploadPlan plan = PlanUpload(table, format, colorSpace);
    if (TextureIdMap::QueryNativeTexture(id) == 0)
        return;
    if (plan.compressed || plan.decompress)
    {
        // Sub-rectangles of compressed images are never sent.
        ErrorStringMsg("Format not supported: %d!", format);
        return;
    }
    BindForUpload(id, kTexDim2D);
    // TexSubImage2D works on the active unit, and the texture was bound on unit 0.
    GLES_CALL(ActiveTexture, GL_TEXTURE0);
    UploadScratch scratch;
    const void* pixels = PrepareLevel(plan, static_cast<const uint8_t*>(data), width, height, scratch);
    if (pixels == nullptr)
        return;
    // Callers must pass the format and colour space of the full upload, so that the same plan
    // picks the GL format the texture was made with. mipLevel is GL's own number, counted after
    // left-out levels.
    const GlesTextureFormat& gl = table.formatFor(plan.upload);
    const GLenum glFormat = plan.srgb ? gl.srgb : gl.linear;
    GLES_CALL(TexSubImage2D, GL_TEXTURE_2D, mipLevel, x, y, width, height, glFormat, gl.type, pixels);
}

void UploadTextureCubeWith(const GlesUploadTable& table, GfxTextureId id, const void* data, int faceBytes, int size,
                           int format, int mipCount, int colorSpace)
{
    const UploadPlan plan = PlanUpload(table, format, colorSpace);
    UntrackTextureMemoryGLES(id);
    EnsureTextureName(id);
    BindForUpload(id, kTexDimCUBE);
    UploadScratch scratch;
    uint32_t total = 0;
    for (int face = 0; face < 6; ++face)
    {
        // Each face starts at its own offset rather than where the last one ended; the cast keeps
        // the product out of int.
        const uint8_t* level = static_cast<const uint8_t*>(data) + size_t(face) * faceBytes;
        int side = size;
        for (int mip = 0; mip < mipCount; ++mip)
        {
            const void* pixels = PrepareLevel(plan, level, side, side, scratch);
            if (pixels == nullptr ||
                SendLevel(table, plan, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, mip, side, side, pixels) == kLevelFailed)
                return;
            const int levelBytes = TextureImageBytes(side, side, format);
            level += levelBytes;
            total += uint32_t(levelBytes);
            side = std::max(side / 2, 1);
        }
    }
    TrackTextureMemoryGLES(id, total);
}

bool ReadPixelsWith(const GlesUploadTable& table, ReadbackImage& image, int x, int y, int width, int height,
                    int destX, int destY)
{
    GLES_CALL(PixelStorei, GL_PACK_ALIGNMENT, 1);
    const int code = image.format;
    if (code != kTexFormatAlpha8 && code != kTexFormatRGB24 && code != kTexFormatRGBA32 && code != kTexFormatARGB32 &&
        code != kTexFormatRGB565)
        return false;
    const int bpp = TextureBytesPerPixel(code);
    uint8_t* destination = image.data + intptr_t(destY) * image.rowBytes + intptr_t(destX) * bpp;

    GLint readFormat = 0, readType = 0;
    GLES_CALL(GetIntegerv, GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
    GLES_CALL(GetIntegerv, GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
    const GlesTextureFormat& gl = table.formatFor(code);
    // GL writes its rows back to back, so only a full-width rectangle goes straight into the
    // image; the rows of a narrower one would land in the wrong places.
    if (gl.linear != 0 && GLenum(readFormat) == gl.linear && GLenum(readType) == gl.type && width == image.width)
    {
        GLES_CALL(ReadPixels, x, y, width, height, gl.linear, gl.type, destination);
        return true;
    }
    UploadScratch temporary;
    uint8_t* rgba = temporary.Get(size_t(width) * height * 4 + ImageAllocationExtraBytes());
    // RGBA with unsigned bytes is the pair ES offers besides the implementation's own; the blit
    // then converts to the image's code and steps by the image's row size.
    GLES_CALL(ReadPixels, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    ImageView(code, width, height, image.rowBytes, destination)
        .BlitFrom(ImageView(kTexFormatRGBA32, width, height, width * 4, rgba));
    return true;
}
