#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Images/TextureDecompression.h"
#include "Runtime/Images/TextureFormat.h"

namespace
{
void PutBigEndian(uint8_t* p, uint64_t word)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(word >> (56 - 8 * i));
}

// A differential ETC2 block: base (r, g, b) in 5 bits, no deltas, intensity
// table 0 for both halves, flip off, the given pixel indices (pixel (x, y) at
// x * 4 + y) and the differential (opaque) bit.
uint64_t DifferentialBlock(int r, int g, int b, const int indices[16], bool differentialBit)
{
    uint64_t high = uint64_t(r) << 27 | uint64_t(g) << 19 | uint64_t(b) << 11 | (differentialBit ? 2u : 0u);
    uint64_t low = 0;
    for (int i = 0; i < 16; ++i)
        low |= uint64_t(indices[i] >> 1) << (16 + i) | uint64_t(indices[i] & 1) << i;
    return high << 32 | low;
}
} // namespace

TEST(TextureDecompression, RefusesFormatsItDoesNotDecode)
{
    const std::vector<uint8_t> source(64, 0x42);
    std::vector<uint8_t> out(8 * 8 * 4, 0xEE);
    for (int format : {int(kTexFormatDXT1), int(kTexFormatDXT5), int(kTexFormatETC1_RGB), int(kTexFormatATC_RGBA),
                       int(kTexFormatEAC_RG), int(kTexFormatRGBA32), 0, 99})
    {
        EXPECT_FALSE(DecompressTextureImage(format, 8, 8, source.data(), source.size(), 8, 8, out.data())) << format;
        EXPECT_FALSE(
            DecompressTextureImageCopy2(format, 8, 8, 2, source.data(), source.size(), 8, 8, out.data()))
            << format;
    }
    EXPECT_FALSE(DecompressTextureImage(kTexFormatETC2_RGB, 8, 8, source.data(), source.size(), -4, 8, out.data()));
    for (uint8_t b : out)
        ASSERT_EQ(b, 0xEE);
}

TEST(TextureDecompression, ETC2ImagesDecodeInWholeBlocksUpToThePaddedSize)
{
    // A 6x6 ETC2_RGB image: four blocks, each a flat grey (index 0 of table 0
    // adds 2 to the base 16 -> 132, so 134).
    const int zero[16] = {};
    std::vector<uint8_t> source(32);
    for (int i = 0; i < 4; ++i)
        PutBigEndian(&source[i * 8], DifferentialBlock(16 + i, 16, 16, zero, true));

    std::vector<uint8_t> padded(8 * 8 * 4 + 4, 0xEE);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC2_RGB, 6, 6, source.data(), source.size(), 8, 8, padded.data()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* p = &padded[(y * 8 + x) * 4];
            const int block = (y / 4) * 2 + x / 4, r = 16 + block;
            EXPECT_EQ(p[0], ((r << 3) | (r >> 2)) + 2) << x << "," << y;
            EXPECT_EQ(p[1], 134);
            EXPECT_EQ(p[3], 255);
        }
    EXPECT_EQ(padded[256], 0xEE);

    // At 6x6 only 6x6 pixels are written, rows 24 bytes apart.
    std::vector<uint8_t> tight(6 * 6 * 4 + 4, 0xEE);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC2_RGB, 6, 6, source.data(), source.size(), 6, 6, tight.data()));
    EXPECT_EQ(memcmp(&tight[24], &padded[32], 24), 0); // row 1
    EXPECT_EQ(memcmp(&tight[5 * 24], &padded[5 * 32], 24), 0);
    EXPECT_EQ(tight[144], 0xEE);

    // The image's own byte count (18 bytes for 6x6) holds two whole blocks:
    // the others are not read and decode as zero.
    ASSERT_EQ(TextureImageBytes(6, 6, kTexFormatETC2_RGB), 18);
    std::vector<uint8_t> sized(source.begin(), source.begin() + 18);
    std::vector<uint8_t> cut(8 * 8 * 4, 0xEE);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC2_RGB, 6, 6, sized.data(), sized.size(), 8, 8, cut.data()));
    EXPECT_EQ(memcmp(cut.data(), padded.data(), 32), 0); // row 0 from blocks 0 and 1
    for (int y = 4; y < 8; ++y)
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(cut[y * 32 + i], 0) << y;
}

TEST(TextureDecompression, PunchThroughAndEACAlpha)
{
    // A non-opaque block: index 2 is transparent black, index 0 has no
    // intensity change, indices 1 and 3 keep theirs (+8, -8).
    const int indices[16] = {2, 0, 1, 3, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1, 1, 1};
    uint8_t block[8];
    PutBigEndian(block, DifferentialBlock(16, 16, 16, indices, false));
    uint8_t rgba[16 * 4];
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC2_RGBA1, 4, 4, block, 8, 4, 4, rgba));
    const uint8_t* p00 = &rgba[0];
    EXPECT_EQ(p00[0] | p00[1] | p00[2] | p00[3], 0); // pixel (0, 0): index 2
    EXPECT_EQ(rgba[4 * 4 + 0], 132);                 // pixel (0, 1): index 0
    EXPECT_EQ(rgba[4 * 4 + 3], 255);
    EXPECT_EQ(rgba[8 * 4 + 0], 140);  // pixel (0, 2): index 1
    EXPECT_EQ(rgba[12 * 4 + 0], 124); // pixel (0, 3): index 3
    EXPECT_EQ(rgba[1 * 4 + 3], 0);    // pixel (1, 0): index 2
    // With the opaque bit set the same indices are ordinary: index 2 is -2.
    PutBigEndian(block, DifferentialBlock(16, 16, 16, indices, true));
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC2_RGBA1, 4, 4, block, 8, 4, 4, rgba));
    EXPECT_EQ(rgba[0], 130);
    EXPECT_EQ(rgba[3], 255);

    // EAC alpha with multiplier 0: every pixel has the base alpha.
    uint8_t rgba8[16];
    PutBigEndian(rgba8, 0x5A07FEDCBA987654ull);
    PutBigEndian(rgba8 + 8, DifferentialBlock(16, 16, 16, indices, true));
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC2_RGBA8, 4, 4, rgba8, 16, 4, 4, rgba));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rgba[i * 4 + 3], 0x5A) << i;
    // Multiplier 3, table 13 ({-1, -2, -3, -10, 0, 1, 2, 9}), indices running
    // column by column from the top bits: pixel (0, 0) index 3, pixel (0, 1)
    // index 7, the rest 0.
    const uint64_t eac = 0x64ull << 56 | 3ull << 52 | 13ull << 48 | 3ull << 45 | 7ull << 42;
    PutBigEndian(rgba8, eac);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC2_RGBA8, 4, 4, rgba8, 16, 4, 4, rgba));
    EXPECT_EQ(rgba[3], 100 - 30);
    EXPECT_EQ(rgba[4 * 4 + 3], 100 + 27);
    EXPECT_EQ(rgba[1 * 4 + 3], 100 - 3);
}
