/*
 * Pins the size arithmetic, the classes of format codes and the pixel descriptors to fixed
 * numbers. Sizes are compared with hand-computed byte counts, while the classifiers are swept over
 * a range that runs past the valid codes on both sides. The last test follows a format code to its
 * channel masks, which ties the format codes to the blitter. The tests share no state, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include "Runtime/Images/Blitter.h"
#include "Runtime/Images/TextureFormat.h"

TEST(TextureFormat, ImageBytesFollowEachFormatsRule)
{
    struct Case
    {
        // The expected bytes are for a single level. A 5x5 DXT5 image touches 2x2 blocks of 16
        // bytes, so 64; a 6x6 ETC1 image is 6 * 6 * 4 = 144 bits, so 18.
        int width, height, format, bytes;
    } cases[] = {
        {1, 1, kTexFormatDXT1, 8},
        {5, 5, kTexFormatDXT5, 64},
        {4, 4, kTexFormatPVRTC4_RGB, 32},  // at least 8x8
        {8, 8, kTexFormatPVRTC2_RGBA, 32}, // at least 16x8
        {32, 16, kTexFormatPVRTC2_RGB, 128},
        {16, 16, kTexFormatPVRTC4_RGBA, 128},
        {6, 6, kTexFormatETC1_RGB, 18}, // bits per row, not whole blocks
        {6, 6, kTexFormatETC2_RGB, 18},
        {2, 2, kTexFormatETC2_RGBA8, 16},
        {8, 8, kTexFormatETC2_RGBA8, 64},
        {3, 3, kTexFormatEAC_R, 8},
        {4, 4, kTexFormatATC_RGB, 8},
        {5, 4, kTexFormatATC_RGBA, 32},
        {7, 3, kTexFormatDXT3, 32},
        {64, 64, kTexFormatNoImage38, 0},
        {64, 64, kTexFormatNoImage40, 0},
        {3, 2, kTexFormatBGRA32, 24},
        {3, 2, kTexFormatRGB24, 18},
        {3, 2, kTexFormatRGBAFloat, 96},
        {5, 1, kTexFormatR16, 10},
        {4, 4, 20, 0}, // invalid codes have no pixels
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextureImageBytes(c.width, c.height, c.format), c.bytes)
            << c.width << "x" << c.height << " format " << c.format;
}

TEST(TextureFormat, MipChainsAndCounts)
{
    // The levels are 4x2, 2x1 and 1x1 at 4 bytes a pixel.
    EXPECT_EQ(TextureImageBytesFullChain(4, 2, kTexFormatRGBA32), 32 + 8 + 4);
    // A zero side gives 0 even though the sides of each level are clamped to at least 1.
    EXPECT_EQ(TextureImageBytesForMips(0, 4, kTexFormatRGBA32, 3), 0);
    EXPECT_EQ(TextureImageBytesForMips(4, 4, kTexFormatRGBA32, 0), 0);
    // Levels below 1x1 stay 1x1; DXT levels are at least one block.
    EXPECT_EQ(TextureImageBytesForMips(2, 2, kTexFormatAlpha8, 4), 4 + 1 + 1 + 1);
    // 8x8 is four 8-byte blocks; 4x4, 2x2 and 1x1 still take one block each.
    EXPECT_EQ(TextureImageBytesFullChain(8, 8, kTexFormatDXT1), 32 + 8 + 8 + 8);
    // A huge level count stops shifting at 31 bits.
    EXPECT_EQ(TextureImageBytesForMips(1, 1, kTexFormatRGB24, 40), 3 * 40);

    EXPECT_EQ(TextureMipCount(0, 0, 0), 0);
    EXPECT_EQ(TextureMipCount(1, 1, 1), 1);
    EXPECT_EQ(TextureMipCount(4, 2, 1), 3);
    // 5 halves to 2 and then to 1, so it counts like 4, the power of two below it.
    EXPECT_EQ(TextureMipCount(5, 1, 1), 3);
    // Depth counts as well: 16, 8, 4, 2 and 1 make five levels.
    EXPECT_EQ(TextureMipCount(1, 1, 16), 5);
}

TEST(TextureFormat, ClassesOfCodes)
{
    for (int code = -1; code <= 50; ++code)
    {
        const bool valid = (code >= 1 && code <= 13) || (code >= 30 && code <= 47);
        EXPECT_EQ(IsValidTextureFormat(code), valid) << code;
        const bool compressed = (code >= 10 && code <= 12) || (code >= 30 && code <= 47 && code != 37);
        EXPECT_EQ(IsCompressedTextureFormat(code), compressed) << code;
        // Code 9 is the one valid, uncompressed code left out here: it has a pixel size but no
        // blitter descriptor.
        const bool addressable = (code >= 1 && code <= 8) || code == 13 || code == 37;
        EXPECT_EQ(IsBlitterAddressableTextureFormat(code), addressable) << code;
        if (!valid || compressed)
        {
            EXPECT_EQ(TextureBytesPerPixel(code), 0) << code;
        }
        // Exactly the addressable codes have a blitter descriptor.
        EXPECT_EQ(PixelFormatForTextureFormat(code).IsEmpty(), !addressable) << code;
        // Being compressed does not imply a block size of 4: codes 30-33 and 38-40 are compressed
        // and still report 1.
        const bool fourByFour = (code >= 10 && code <= 12) || (code >= 34 && code <= 36) || (code >= 41 && code <= 47);
        EXPECT_EQ(TextureBlockSize(code), fourByFour ? 4 : 1) << code;
    }
    EXPECT_EQ(TextureBytesPerPixel(kTexFormatRGBAFloat), 16);
    EXPECT_EQ(TextureBytesPerPixel(kTexFormatBGRA32), 4);
    EXPECT_EQ(TextureRowBytes(7, kTexFormatRGB565), 14);
    // 16 and 8 are two PVRTC blocks side by side, 8 pixels wide each at 2 bits per pixel and 4
    // pixels wide at 4 bits.
    EXPECT_EQ(TextureMinDecompressSize(kTexFormatPVRTC2_RGB), 16);
    EXPECT_EQ(TextureMinDecompressSize(kTexFormatPVRTC4_RGBA), 8);
    EXPECT_EQ(TextureMinDecompressSize(kTexFormatETC2_RGBA8), 4);
    EXPECT_EQ(TextureMinDecompressSize(kTexFormatRGBA32), 1);
    EXPECT_EQ(ImageAllocationExtraBytes(), 16);
}

TEST(TextureFormat, RenderTextureFormatTests)
{
    for (int code = 0; code <= 16; ++code)
    {
        EXPECT_EQ(IsDepthRenderTextureFormat(code), code == 1 || code == 3) << code;
        // The point-filter set contains both depth codes, 1 and 3.
        const bool point = code == 1 || code == 2 || code == 3 || code == 13 || code == 15;
        EXPECT_EQ(RenderTextureFormatNeedsPointFilter(code), point) << code;
    }
}

TEST(PixelFormat, DescriptorsOfTheAddressableFormats)
{
    const PixelFormat argb4444 = PixelFormatForTextureFormat(kTexFormatARGB4444);
    EXPECT_TRUE(argb4444.IsMasked());
    EXPECT_FALSE(argb4444.IsLuminanceAlpha());
    EXPECT_EQ(argb4444.BitsPerPixel(), 16);
    EXPECT_EQ(argb4444.alphaMask, 0xF000u);
    EXPECT_EQ(argb4444.widths[kChannelRed], 4);
    // Four red bits ending at bit 11 lie just below the alpha mask; blue ends at bit 3, the bottom
    // of the word.
    EXPECT_EQ(argb4444.topBits[kChannelRed], 11);
    EXPECT_EQ(argb4444.topBits[kChannelBlue], 3);

    const PixelFormat alpha8 = PixelFormatForTextureFormat(kTexFormatAlpha8);
    EXPECT_TRUE(alpha8.IsLuminanceAlpha());
    EXPECT_EQ(alpha8.topBits[kChannelBlue], 255); // no luminance
    EXPECT_EQ(alpha8.widths[kChannelAlpha], 8);

    const PixelFormat rgbaFloat = PixelFormatForTextureFormat(kTexFormatRGBAFloat);
    EXPECT_TRUE(rgbaFloat.IsFloat());
    EXPECT_FALSE(rgbaFloat.IsMasked());
    EXPECT_EQ(rgbaFloat.BytesPerPixel(), 16);

    // Code 8 converts like RGB24; equality ignores the derived bytes.
    EXPECT_TRUE(PixelFormatForTextureFormat(kTexFormatRGB24Packed).Equals(PixelFormatForTextureFormat(kTexFormatRGB24)));
    // Both have four 8-bit channels, so equality has to look at where the channels sit, not only
    // at their widths.
    EXPECT_FALSE(PixelFormatForTextureFormat(kTexFormatRGBA32).Equals(PixelFormatForTextureFormat(kTexFormatBGRA32)));

    uint8_t width = 0, top = 0;
    // 0x07E0 has bits 5 to 10 set: six bits, the highest at 10.
    MaskWidthAndTopBit(0x07E0, width, top);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(top, 10);
    // An empty mask has no top bit; 255 marks that, being beyond any bit position of a 32-bit
    // mask.
    MaskWidthAndTopBit(0, width, top);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(top, 255);
}
