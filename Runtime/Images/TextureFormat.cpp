/*
 * Answers questions about a texture format code: its class, its pixel size and the bytes of an
 * image or a mip chain. TextureImageBytes picks one of three rules, whole blocks, bits per row
 * with a minimum size, or plain pixels, and the mip functions add up its results level by level.
 * Nothing is stored between calls. Many tests are ranges over the codes, so the numeric order of
 * the enumerators matters when one is added or moved.
 */
#include "Runtime/Images/TextureFormat.h"

#include <algorithm>

namespace
{
// Bytes per pixel of the codes below BGRA32.
const uint8_t kBytesPerPixel[kTexFormatBGRA32] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0, 2, // 0-13
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 14-29
    0, 0, 0, 0, 0, 0, 0, // 30-36
};

// Bits-per-row rule: `bitsPerPixel` per pixel, rows at least `minWidth`
// pixels wide, at least `minHeight` rows.
int BitsPerRowBytes(int width, int height, int bitsPerPixel, int minWidth, int minHeight)
{
    // 64-bit arithmetic keeps the bit count of a large image from overflowing before the division
    // by 8.
    const int64_t rowBits = width < minWidth ? int64_t(bitsPerPixel) * minWidth : int64_t(bitsPerPixel) * width;
    // Adding 7 rounds a partial byte up: 5x5 at 4 bits is 100 bits and gives 13 bytes.
    return int((rowBits * std::max(height, minHeight) + 7) / 8);
}

int BlockBytes(int width, int height, int blockBytes)
{
    // Each side is rounded up to whole 4-pixel blocks: 7x3 is 2 x 1 blocks. A side of 0 gives 0
    // blocks.
    return int(int64_t(blockBytes) * ((int64_t(width) + 3) / 4) * ((int64_t(height) + 3) / 4));
}
} // namespace

bool IsValidTextureFormat(int format)
{
    return (format >= 1 && format <= 13) || (format >= 30 && format <= 47);
}

bool IsCompressedTextureFormat(int format)
{
    // Codes 38-40 fall inside the second range, so they count as compressed although their image
    // size is 0.
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) ||
           (format >= kTexFormatPVRTC2_RGB && format <= kTexFormatETC2_RGBA8 && format != kTexFormatBGRA32);
}

bool IsBlitterAddressableTextureFormat(int format)
{
    return (format >= 1 && format <= 8) || format == kTexFormatRGBA4444 || format == kTexFormatBGRA32;
}

int TextureBytesPerPixel(int format)
{
    // The lower bound keeps a negative code from indexing in front of the table.
    if (format >= 0 && format < kTexFormatBGRA32)
        return kBytesPerPixel[format];
    return format == kTexFormatBGRA32 ? 4 : 0;
}

int TextureRowBytes(int width, int format)
{
    return width * TextureBytesPerPixel(format);
}

int TextureImageBytes(int width, int height, int format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB:
        return BlockBytes(width, height, 8);
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA:
        return BlockBytes(width, height, 16);
    case kTexFormatPVRTC2_RGB:
    case kTexFormatPVRTC2_RGBA:
        return BitsPerRowBytes(width, height, 2, 16, 8);
    case kTexFormatPVRTC4_RGB:
    case kTexFormatPVRTC4_RGBA:
        return BitsPerRowBytes(width, height, 4, 8, 8);
    case kTexFormatETC1_RGB:
    case kTexFormatEAC_R:
    case kTexFormatEAC_R_SIGNED:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
        return BitsPerRowBytes(width, height, 4, 4, 4);
    case kTexFormatEAC_RG:
    case kTexFormatEAC_RG_SIGNED:
    case kTexFormatETC2_RGBA8:
        return BitsPerRowBytes(width, height, 8, 4, 4);
    case kTexFormatNoImage38:
    case kTexFormatNoImage39:
    case kTexFormatNoImage40:
        return 0;
    default:
        // Compressed codes have their own cases above, so this is for plain pixels. Invalid codes
        // arrive here too and get 0, since their pixel size is 0.
        return int(int64_t(height) * TextureRowBytes(width, format));
    }
}

int TextureMipCount(int width, int height, int depth)
{
    // The 0 in the list keeps negative sizes from turning into huge unsigned values.
    const unsigned largest = unsigned(std::max({width, height, depth, 0}));
    int count = 0;
    for (unsigned v = largest; v != 0; v >>= 1)
        ++count;
    return count;
}

int TextureImageBytesForMips(int width, int height, int format, int mipCount)
{
    // Tested up front because the loop clamps sides to 1 and would otherwise count a zero side as
    // one pixel.
    if (width == 0 || height == 0 || mipCount <= 0)
        return 0;
    int64_t total = 0;
    for (int i = 0; i < mipCount; ++i)
    {
        // Shifting a 32-bit int by 32 or more is undefined; at 31 a non-negative side is already 0
        // and gets clamped to 1.
        const int shift = std::min(i, 31);
        total += TextureImageBytes(std::max(1, width >> shift), std::max(1, height >> shift), format);
    }
    return int(total);
}

int TextureImageBytesFullChain(int width, int height, int format)
{
    // The larger side sets the level count: 4x2 has three levels, the last two with a height of 1.
    return TextureImageBytesForMips(width, height, format, TextureMipCount(width, height, 1));
}

int TextureBlockSize(int format)
{
    const bool fourByFour = (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) ||
                            (format >= kTexFormatETC1_RGB && format <= kTexFormatATC_RGBA) ||
                            (format >= kTexFormatEAC_R && format <= kTexFormatETC2_RGBA8);
    return fourByFour ? 4 : 1;
}

int TextureMinDecompressSize(int format)
{
    // Both are the side of a square that holds two blocks each way; a 2-bit block is 8 pixels
    // wide, which makes 16.
    if (format == kTexFormatPVRTC2_RGB || format == kTexFormatPVRTC2_RGBA)
        return 16;
    if (format == kTexFormatPVRTC4_RGB || format == kTexFormatPVRTC4_RGBA)
        return 8;
    return TextureBlockSize(format);
}

bool IsDepthRenderTextureFormat(int renderTextureFormat)
{
    // These numbers belong to the render-texture codes; 1 and 3 mean other things as TextureFormat
    // codes.
    return renderTextureFormat == 1 || renderTextureFormat == 3;
}

bool RenderTextureFormatNeedsPointFilter(int renderTextureFormat)
{
    switch (renderTextureFormat)
    {
    case 1:
    case 2:
    case 3:
    case 13:
    case 15:
        return true;
    default:
        return false;
    }
}
