#pragma once
// Texture format codes and the byte-size arithmetic of images and mip chains.
// A format is a 32-bit integer code; valid codes are 1-13 and 30-47.
#include <cstdint>

enum TextureFormat
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatRGBAFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatRGB24Packed = 8,  // a 24-bit pixel with the channels of RGB24
    kTexFormatR16 = 9,          // one 16-bit channel (the attenuation lookup); the blitter has no descriptor for it
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatPVRTC2_RGB = 30,
    kTexFormatPVRTC2_RGBA = 31,
    kTexFormatPVRTC4_RGB = 32,
    kTexFormatPVRTC4_RGBA = 33,
    kTexFormatETC1_RGB = 34,
    kTexFormatATC_RGB = 35,
    kTexFormatATC_RGBA = 36,
    kTexFormatBGRA32 = 37,
    // 38-40 carry no image data in this system.
    kTexFormatNoImage38 = 38,
    kTexFormatNoImage39 = 39,
    kTexFormatNoImage40 = 40,
    // 41-44 are sized (4 and 8 bits per pixel, 4x4 blocks) but never decoded.
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
};

bool IsValidTextureFormat(int format);
// Block-compressed codes (10-12, 30-47 without BGRA32): no addressable pixels.
bool IsCompressedTextureFormat(int format);
// Codes whose pixels an image view addresses: 1-8, 13 and 37.
bool IsBlitterAddressableTextureFormat(int format);

// Bytes of one pixel; 0 for compressed and invalid codes.
int TextureBytesPerPixel(int format);
// Bytes of one row of `width` pixels.
int TextureRowBytes(int width, int format);
// Bytes of one image (one mip level). The 4- and 8-bit-per-pixel rules count
// bits per row and do not round the size up to whole 4x4 blocks.
int TextureImageBytes(int width, int height, int format);

// 1 + floor(log2(max(width, height, depth))); three sizes of 0 give 0.
int TextureMipCount(int width, int height, int depth);
// Bytes of the first `mipCount` levels; 0 for a zero side or no levels.
int TextureImageBytesForMips(int width, int height, int format, int mipCount);
// Bytes of the whole mip chain down to 1x1.
int TextureImageBytesFullChain(int width, int height, int format);

// The side texture code rounds sizes to (4 for the 4x4-block codes, else 1).
int TextureBlockSize(int format);
// The side an image handed to the software decompressor is enlarged to.
int TextureMinDecompressSize(int format);
// Slack behind every image buffer.
inline int ImageAllocationExtraBytes()
{
    return 16;
}

// Render-texture format codes (not TextureFormat codes).
bool IsDepthRenderTextureFormat(int renderTextureFormat);
// Formats a device may be unable to filter: such render textures switch to
// point filtering.
bool RenderTextureFormatNeedsPointFilter(int renderTextureFormat);
