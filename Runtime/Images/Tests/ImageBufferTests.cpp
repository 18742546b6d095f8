/*
 * Checks pixel views over borrowed memory, an image that owns its buffer, and functions that work
 * on raw texture bytes, mostly against byte values worked out by hand. Buffers are often filled
 * beforehand with a value such as 0xEE, 7 or 0x33, so a write outside the intended pixels shows
 * up. Refused pixel reads and writes must return false and log a given message once, with a fresh
 * log capture for each case. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Images/ImageOperations.h"
#include "Runtime/Images/ImageView.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Math/Color.h"

// GetData doubles as the test for a usable view: it is null for compressed formats, for R16, for
// an empty size and for null memory. The other properties survive, so a DXT1 view still reports
// its width of 4.
TEST(ImageView, DataOnlyForAddressableFormatsAndSizes)
{
    uint8_t pixels[64] = {};
    EXPECT_EQ(ImageView(kTexFormatDXT1, 4, 4, 8, pixels).GetData(), nullptr);
    EXPECT_EQ(ImageView(kTexFormatDXT1, 4, 4, 8, pixels).GetWidth(), 4);
    EXPECT_EQ(ImageView(kTexFormatRGBAFloat, 1, 1, 16, pixels).GetData(), pixels);
    EXPECT_EQ(ImageView(kTexFormatR16, 2, 2, 4, pixels).GetData(), nullptr);
    EXPECT_EQ(ImageView(kTexFormatRGBA32, 0, 4, 0, pixels).GetData(), nullptr);
    EXPECT_EQ(ImageView(kTexFormatRGBA32, 2, 2, 8, nullptr).GetData(), nullptr);
}

// The origin is clamped into the view first, and the size is then cut to what remains from there.
// At (6, 7) a 5x5 request keeps 2 columns and 1 row.
TEST(ImageView, SubViewsClampTheOriginAndCutAtTheFarEdges)
{
    std::vector<uint8_t> pixels(8 * 8 * 4);
    const ImageView view(kTexFormatRGBA32, 8, 8, 32, pixels.data());
    struct Case
    {
        int x, y, w, h;
        int ex, ey, ew, eh; // origin and size of the result
    } cases[] = {
        {-2, 3, 4, 10, 0, 3, 4, 5}, // begins left of the view: keeps its width from column 0
        {2, 2, 3, 3, 2, 2, 3, 3},
        {6, 7, 5, 5, 6, 7, 2, 1},
        {9, 0, 2, 2, 8, 0, 0, 2},   // past the right edge: nothing left
        {1, 1, -3, 2, 1, 1, 0, 2},
    };
    for (const Case& c : cases)
    {
        const ImageView sub = ImageView::MakeSubView(view, c.x, c.y, c.w, c.h);
        EXPECT_EQ(sub.GetWidth(), c.ew) << c.x << "," << c.y;
        EXPECT_EQ(sub.GetHeight(), c.eh) << c.x << "," << c.y;
        // A sub-view keeps the parent's pitch, as its rows still lie 32 bytes apart in the
        // parent's memory. The data pointer for (6, 7) is 7 * 32 + 6 * 4 = 248 bytes in.
        EXPECT_EQ(sub.GetRowBytes(), 32);
        if (c.ew > 0 && c.eh > 0)
            EXPECT_EQ(sub.GetData(), pixels.data() + c.ey * 32 + c.ex * 4);
        else
            EXPECT_EQ(sub.GetData(), nullptr);
    }
    // A compressed parent has no addressable pixels, so the result is empty even though the
    // rectangle fits; only the format is carried over.
    const ImageView empty = ImageView::MakeSubView(ImageView(kTexFormatETC2_RGB, 8, 8, 0, pixels.data()), 0, 0, 4, 4);
    EXPECT_EQ(empty.GetFormat(), kTexFormatETC2_RGB);
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetData(), nullptr);
}

// Rows are exchanged in place from the outside inwards, so a single row, like the middle one of
// three, stays where it is.
TEST(ImageView, FlipVerticalSwapsMirroredRows)
{
    uint8_t one[3] = {1, 2, 3};
    ImageView(kTexFormatRGB24, 1, 1, 3, one).FlipVertical();
    EXPECT_EQ(one[0], 1);

    // Three rows of two RGB565 pixels, rows 6 bytes apart (2 of padding).
    uint8_t rows[18];
    for (int i = 0; i < 18; ++i)
        rows[i] = uint8_t(i);
    ImageView(kTexFormatRGB565, 2, 3, 6, rows).FlipVertical();
    // Only the 4 pixel bytes of each row move. The padding bytes 4, 5 and 16, 17 stay with their
    // place in memory, not with the row.
    const uint8_t expected[18] = {12, 13, 14, 15, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 16, 17};
    EXPECT_EQ(memcmp(rows, expected, 18), 0);

    float floats[2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8};
    ImageView(kTexFormatRGBAFloat, 1, 2, 16, floats).FlipVertical();
    EXPECT_EQ(floats[0], 5.0f);
    EXPECT_EQ(floats[7], 4.0f);
}

TEST(ImageView, PadFromEdgesRepeatsTheLastColumnAndRow)
{
    // A 2x2 Alpha8 image in the corner of a 4x3 view.
    uint8_t pixels[12] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0};
    ImageView(kTexFormatAlpha8, 4, 3, 4, pixels).PadFromEdges(2, 2);
    // The corner beyond both edges repeats the last used pixel, 4, because the added row equals
    // the row above it with its padding included.
    const uint8_t expected[12] = {1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4};
    EXPECT_EQ(memcmp(pixels, expected, 12), 0);

    // An empty used rectangle has no edge to repeat; compressed views have no data.
    uint8_t untouched[4] = {9, 9, 9, 9};
    ImageView(kTexFormatAlpha8, 2, 2, 2, untouched).PadFromEdges(0, 2);
    ImageView(kTexFormatDXT5, 2, 2, 2, untouched).PadFromEdges(1, 1);
    for (uint8_t b : untouched)
        EXPECT_EQ(b, 9);
}

// One image is taken through a conversion, a repeated request, a scaling and a compressed format.
// Each step starts from the pixels left by the one before, so the order matters.
TEST(PixelImage, OwnsAlignedRowsAndReformats)
{
    PixelImage image(3, 2, kTexFormatRGBA32);
    ASSERT_NE(image.GetData(), nullptr);
    // Only the start of the buffer is aligned. The pitch stays 3 * 4 = 12 and is not rounded up to
    // 16.
    EXPECT_EQ(uintptr_t(image.GetData()) % 16, 0u);
    EXPECT_EQ(image.GetRowBytes(), 12);
    for (int i = 0; i < 24; ++i)
        image.GetData()[i] = uint8_t(i);

    image.Reformat(3, 2, kTexFormatRGB24, kBlitNoScale);
    EXPECT_EQ(image.GetFormat(), kTexFormatRGB24);
    EXPECT_EQ(image.GetRowBytes(), 9);
    // Every fourth byte, the alpha, is gone, and the rows are packed at the new pitch of 9.
    const uint8_t rgb[18] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22};
    EXPECT_EQ(memcmp(image.GetData(), rgb, 18), 0);

    // The same sizes and format: nothing to do, the buffer stays.
    uint8_t* before = image.GetData();
    image.Reformat(3, 2, kTexFormatRGB24, kBlitNoScale);
    EXPECT_EQ(image.GetData(), before);

    image.Reformat(6, 4, kTexFormatRGB24, kBlitNearest);
    EXPECT_EQ(image.GetWidth(), 6);
    // Pixel (2, 1) is number 5 of the old image and began at byte 15 of `rgb`, which holds 20.
    EXPECT_EQ(image.GetData()[(3 * 6 + 5) * 3], 20); // pixel (5, 3) samples (2, 1)

    // A compressed format leaves no pixel buffer, yet the requested size is still recorded.
    image.Reformat(4, 4, kTexFormatPVRTC4_RGB, kBlitNoScale);
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(PixelImage(0, 3, kTexFormatRGBA32).GetData(), nullptr);
}

// Sizes are given in pixels but copied in 4x4 blocks. The last argument decides whether
// destination blocks without a source are zeroed or left alone.
TEST(ImageOperations, CopyBlockImagePadded)
{
    // ETC2_RGB (8-byte blocks): 8x4 (two blocks) into 12x8 (three by two).
    uint8_t source[16];
    for (int i = 0; i < 16; ++i)
        source[i] = uint8_t(i + 1);
    uint8_t padded[48];
    memset(padded, 0xEE, sizeof(padded));
    // The source fills the first two of three blocks in the upper row. The third block and the
    // whole lower row, bytes 16 to 47, are padding.
    CopyBlockImagePadded(kTexFormatETC2_RGB, source, 8, 4, padded, 12, 8, true);
    EXPECT_EQ(memcmp(padded, source, 16), 0);
    for (int i = 16; i < 48; ++i)
        EXPECT_EQ(padded[i], 0) << i;

    memset(padded, 0xEE, sizeof(padded));
    CopyBlockImagePadded(kTexFormatETC2_RGB, source, 8, 4, padded, 12, 8, false);
    EXPECT_EQ(memcmp(padded, source, 16), 0);
    EXPECT_EQ(padded[16], 0xEE);

    // 16-byte blocks; a destination narrower than the source (8x8 into 4x8)
    // is not overrun: each block row keeps its first block.
    uint8_t wide[64];
    for (int i = 0; i < 64; ++i)
        wide[i] = uint8_t(100 + i);
    // One byte more than the two blocks need, to catch a write past the end.
    uint8_t dxt5[32 + 1];
    memset(dxt5, 0xEE, sizeof(dxt5));
    CopyBlockImagePadded(kTexFormatDXT5, wide, 8, 8, dxt5, 4, 8, true);
    EXPECT_EQ(memcmp(dxt5, wide, 16), 0);
    // The second block row of the source begins after two blocks of 16 bytes, so the copy must
    // step by the source's own row size.
    EXPECT_EQ(memcmp(dxt5 + 16, wide + 32, 16), 0);
    EXPECT_EQ(dxt5[32], 0xEE);
}

// Levels lie one after another in a single buffer, each computed from the one before it, so an
// error in level 1 would carry on into level 2.
TEST(ImageOperations, MipChainsAreBoxFiltered)
{
    // 4x2 RGBA32: level 1 is 2x1 (averages of 2x2 blocks), level 2 is 1x1.
    std::vector<uint8_t> chain(TextureImageBytesFullChain(4, 2, kTexFormatRGBA32), 0xEE);
    const uint8_t values[8] = {0, 4, 8, 12, 16, 20, 24, 28};
    // All four channels of a pixel get the same value, so looking at one byte per pixel is enough.
    for (int i = 0; i < 8; ++i)
        memset(&chain[i * 4], values[i], 4);
    GenerateMipChainBox(chain.data(), 4, 2, 1, kTexFormatRGBA32);
    EXPECT_EQ(chain[32], (0 + 4 + 16 + 20) / 4);
    EXPECT_EQ(chain[36], (8 + 12 + 24 + 28) / 4);
    // Level 1 is one pixel high, so level 2 averages just its two pixels, 10 and 18, to 14. The
    // chain takes 32 + 8 + 4 = 44 bytes.
    EXPECT_EQ(chain[40], (10 + 18) / 2);
    EXPECT_EQ(chain.size(), 44u);

    // A 4x4x3 Alpha8 volume: level 1 is 2x2x1 from slices 0 and 1 only.
    std::vector<uint8_t> volume(48 + 4 + 1, 0xEE);
    // Slice 2 holds 200, which would raise the result at once if it were mixed in. Without it the
    // average is 15.5, cut to 15. The spare byte at the end of `volume` is level 2.
    for (int slice = 0; slice < 3; ++slice)
        memset(&volume[slice * 16], slice == 0 ? 10 : slice == 1 ? 21 : 200, 16);
    GenerateMipChainBox(volume.data(), 4, 4, 3, kTexFormatAlpha8);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(volume[48 + i], (10 + 21) / 2) << i;
    EXPECT_EQ(volume[52], 15); // level 2, 1x1x1

    // Compressed formats are left alone.
    std::vector<uint8_t> dxt(16, 0x5A);
    GenerateMipChainBox(dxt.data(), 4, 4, 1, kTexFormatDXT1);
    for (uint8_t b : dxt)
        EXPECT_EQ(b, 0x5A);
}

// Some of the rectangles break more than one bound, and the expected text names the later one: x =
// -1 with width 6 is reported as -1 + 6 > 4, and as the bottom edge once 3 + 2 > 4 fails too.
TEST(ImageOperations, GetPixelsChecksInOrderAndReportsTheLastMatch)
{
    uint8_t pixels[4 * 4 * 4] = {};
    ColorRGBAf colours[16];
    struct Case
    {
        int x, y, w, h;
        const char* message;
    } cases[] = {
        {0, 0, 0, 1, "Width and height must be positive"},
        {-1, 0, 2, 2, "Texture rectangle is out of bounds (-1 < 0)"},
        {0, -2, 2, 2, "Texture rectangle is out of bounds (-2 < 0)"},
        {-1, 0, 6, 1, "Texture rectangle is out of bounds (-1 + 6 > 4)"},
        {-1, 3, 6, 2, "Texture rectangle is out of bounds (3 + 2 > 4)"},
        // The sum is taken wide: a huge width cannot wrap into the image.
        {1, 0, std::numeric_limits<int>::max(), 1, "Texture rectangle is out of bounds (1 + 2147483647 > 4)"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(ImageGetPixelsFloat(pixels, 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, colours));
        EXPECT_EQ(log.Count(c.message), 1) << c.message << "\n" << log.Output();
    }
    // The rectangle is valid here, so the format is the only reason left to refuse.
    LogCapture log;
    EXPECT_FALSE(ImageGetPixelsFloat(pixels, 4, 4, kTexFormatRGB565, 0, 0, 1, 1, colours));
    EXPECT_EQ(log.Count("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8 or DXT"), 1);
}

TEST(ImageOperations, GetPixelsReadsEachByteOrder)
{
    const uint8_t bytes[4] = {51, 102, 153, 204};
    struct Case
    {
        int format;
        // Expected channels as source bytes, except that 1 stands for a full 1.0, used where the
        // format lacks the channel.
        float r, g, b, a;
    } cases[] = {
        {kTexFormatAlpha8, 1, 1, 1, 51},
        {kTexFormatRGB24, 51, 102, 153, 1},
        {kTexFormatRGBA32, 51, 102, 153, 204},
        {kTexFormatARGB32, 102, 153, 204, 51},
        {kTexFormatBGRA32, 153, 102, 51, 204},
    };
    for (const Case& c : cases)
    {
        // The wanted pixel is (1, 1) of a 2x2 image.
        const int bpp = TextureBytesPerPixel(c.format);
        // The pixel is the last of four and the others are zero, so a wrong row or column reads 0
        // instead of a plausible colour.
        std::vector<uint8_t> image(4 * bpp, 0);
        memcpy(&image[3 * bpp], bytes, bpp);
        ColorRGBAf colour;
        ASSERT_TRUE(ImageGetPixelsFloat(image.data(), 2, 2, c.format, 1, 1, 1, 1, &colour));
        // The value 1 can serve as a marker because none of the source bytes is 1.
        const auto scaled = [](float v) { return v == 1 ? 1.0f : v / 255.0f; };
        EXPECT_FLOAT_EQ(colour.r, scaled(c.r)) << c.format;
        EXPECT_FLOAT_EQ(colour.g, scaled(c.g)) << c.format;
        EXPECT_FLOAT_EQ(colour.b, scaled(c.b)) << c.format;
        EXPECT_FLOAT_EQ(colour.a, scaled(c.a)) << c.format;
    }

    // DXT is not decoded here: the colours are zero, never stale memory, and
    // the rectangle may be unaligned.
    std::vector<uint8_t> dxt(TextureImageBytes(8, 8, kTexFormatDXT5), 0xFF);
    ColorRGBAf colours[5 * 3];
    // Filled with 9 so that colours the call does not write differ from the expected zeros.
    for (ColorRGBAf& c : colours)
        c = ColorRGBAf(9, 9, 9, 9);
    EXPECT_TRUE(ImageGetPixelsFloat(dxt.data(), 8, 8, kTexFormatDXT5, 2, 3, 5, 3, colours));
    for (const ColorRGBAf& c : colours)
        EXPECT_EQ(c, ColorRGBAf(0, 0, 0, 0));
    // A large area goes through heap memory.
    std::vector<uint8_t> big(TextureImageBytes(64, 64, kTexFormatDXT1), 0xFF);
    std::vector<ColorRGBAf> many(60 * 60);
    EXPECT_TRUE(ImageGetPixelsFloat(big.data(), 64, 64, kTexFormatDXT1, 1, 1, 60, 60, many.data()));
    EXPECT_EQ(many.back(), ColorRGBAf(0, 0, 0, 0));
}

TEST(ImageOperations, SetPixelsConvertsAndRefuses)
{
    // 1.0, 0.5, -0.1, 2.0 and NaN into one RGBA32 pixel and one Alpha8 pixel.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The float 0.5 scales to 127.5 and rounds up to 128. Values below 0 and NaN become 0, and
    // values above 1 become 255.
    const ColorRGBAf values[2] = {ColorRGBAf(1.0f, 0.5f, -0.1f, 2.0f), ColorRGBAf(0, 0, 0, nan)};
    uint8_t rgba[8] = {};
    ASSERT_TRUE(ImageSetPixelsFloat(rgba, 2, 1, kTexFormatRGBA32, 0, 0, 2, 1, 2, values));
    const uint8_t expected[8] = {255, 128, 0, 255, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(rgba, expected, 8), 0);

    uint8_t argb[4] = {};
    ASSERT_TRUE(ImageSetPixelsFloat(argb, 1, 1, kTexFormatARGB32, 0, 0, 1, 1, 1, values));
    // Alpha comes first in memory: the 2.0 gives 255, followed by red 255, green 128 and blue 0.
    const uint8_t expectedArgb[4] = {255, 255, 128, 0};
    EXPECT_EQ(memcmp(argb, expectedArgb, 4), 0);

    // A rectangle inside a larger image touches only its pixels.
    uint8_t alpha[9];
    memset(alpha, 7, sizeof(alpha));
    const ColorRGBAf half[1] = {ColorRGBAf(0, 0, 0, 0.5f)};
    // Pixel (2, 1) of a 3x3 image is byte 1 * 3 + 2 = 5; byte 4 is its left neighbour.
    ASSERT_TRUE(ImageSetPixelsFloat(alpha, 3, 3, kTexFormatAlpha8, 2, 1, 1, 1, 1, half));
    EXPECT_EQ(alpha[5], 128);
    EXPECT_EQ(alpha[4], 7);

    const char* kUnsupported = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8";
    struct Case
    {
        // The rows follow the order of the tests: format, size, array length, bounds. Each row is
        // meant to pass the earlier ones, which is why the huge width comes with an equally huge
        // count.
        int format, x, y, w, h, count;
        const char* message;
    } refused[] = {
        {kTexFormatDXT1, 0, 0, 0, 0, 0, kUnsupported}, // the format is checked first
        {kTexFormatRGBA32, 0, 0, 0, 1, 1, "Width and height must be positive"},
        {kTexFormatRGBA32, 0, 0, 2, 2, 3, "Array size must be at least width*height"},
        {kTexFormatRGBA32, 1, 0, 2, 2, 4, "Texture rectangle is out of bounds"},
        {kTexFormatRGBA32, 0, -1, 1, 1, 1, "Texture rectangle is out of bounds"},
        {kTexFormatRGBA32, 1, 0, std::numeric_limits<int>::max(), 1, std::numeric_limits<int>::max(),
         "Texture rectangle is out of bounds"},
        {kTexFormatBGRA32, 0, 0, 1, 1, 1, kUnsupported}, // readable, but not writable
        {kTexFormatRGB565, 0, 0, 1, 1, 1, kUnsupported},
    };
    uint8_t target[16];
    memset(target, 0x33, sizeof(target));
    // Only four colours exist, whatever count a case claims, so a refusal has to come before any
    // colour is read. White would also show clearly against the 0x33 filler.
    const ColorRGBAf white[4] = {ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1),
                                 ColorRGBAf(1, 1, 1, 1)};
    for (const Case& c : refused)
    {
        LogCapture log;
        EXPECT_FALSE(ImageSetPixelsFloat(target, 2, 2, c.format, c.x, c.y, c.w, c.h, c.count, white));
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
    }
    for (uint8_t b : target)
        EXPECT_EQ(b, 0x33);
}
