// PVRTC blocks made by a small encoder here; the expected pixels are worked
// out by hand from the format's published decoding (see the comments).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Images/TextureDecompression.h"
#include "Runtime/Images/TextureFormat.h"

namespace
{
uint32_t OpaqueA(int r5, int g5, int b4)
{
    return 0x8000u | uint32_t(r5) << 10 | uint32_t(g5) << 5 | uint32_t(b4) << 1;
}
uint32_t OpaqueB(int r5, int g5, int b5)
{
    return 0x8000u | uint32_t(r5) << 10 | uint32_t(g5) << 5 | uint32_t(b5);
}
uint32_t TranslucentA(int a3, int r4, int g4, int b3)
{
    return uint32_t(a3) << 12 | uint32_t(r4) << 8 | uint32_t(g4) << 4 | uint32_t(b3) << 1;
}

struct Block
{
    uint32_t modulation;
    uint32_t a, b; // colour halves
    bool modeBit;
};

// Block (x, y) of a grid at its Morton place: y and x bits interleaved, y lowest.
size_t MortonPlace(int gridWidth, int gridHeight, int x, int y)
{
    size_t place = 0;
    int bit = 0;
    for (; (1 << bit) < std::min(gridWidth, gridHeight); ++bit)
        place |= size_t((y >> bit) & 1) << (2 * bit) | size_t((x >> bit) & 1) << (2 * bit + 1);
    return place | size_t(gridWidth > gridHeight ? x >> bit : y >> bit) << (2 * bit);
}

std::vector<uint8_t> Encode(int gridWidth, int gridHeight, const std::function<Block(int, int)>& blockAt)
{
    std::vector<uint8_t> bytes(size_t(gridWidth) * gridHeight * 8);
    for (int y = 0; y < gridHeight; ++y)
        for (int x = 0; x < gridWidth; ++x)
        {
            const Block b = blockAt(x, y);
            const uint32_t words[2] = {b.modulation, b.b << 16 | b.a | (b.modeBit ? 1u : 0u)};
            memcpy(&bytes[MortonPlace(gridWidth, gridHeight, x, y) * 8], words, 8);
        }
    return bytes;
}

struct Pixel
{
    int x, y;
    int r, g, b, a;
};

void ExpectPixels(const std::vector<uint8_t>& rgba, int width, std::initializer_list<Pixel> pixels, const char* what)
{
    for (const Pixel& p : pixels)
    {
        const uint8_t* got = &rgba[(size_t(p.y) * width + p.x) * 4];
        EXPECT_EQ(got[0], p.r) << what << " pixel " << p.x << "," << p.y;
        EXPECT_EQ(got[1], p.g) << what << " pixel " << p.x << "," << p.y;
        EXPECT_EQ(got[2], p.b) << what << " pixel " << p.x << "," << p.y;
        EXPECT_EQ(got[3], p.a) << what << " pixel " << p.x << "," << p.y;
    }
}

std::vector<uint8_t> Decode(int format, int width, int height, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 0xEE);
    EXPECT_TRUE(DecompressTextureImage(format, width, height, bytes.data(), bytes.size(), width, height, rgba.data()));
    return rgba;
}
} // namespace

TEST(PVRTC, TwiddledBlockOrder)
{
    struct Case
    {
        int gridWidth, gridHeight, x, y;
        uint32_t offset;
    } cases[] = {
        {2, 2, 0, 1, 1}, {2, 2, 1, 0, 2}, {2, 2, 1, 1, 3},
        {4, 4, 2, 1, 9},  // y0 x0 y1 x1 = 1 0 0 1
        {4, 2, 3, 1, 7},  // one interleaved bit pair, then x >> 1 above it
        {4, 2, 2, 0, 4},
        {2, 4, 1, 3, 7},  // the taller grid puts y >> 1 above
        {2, 4, 0, 2, 4},
        {8, 2, 5, 1, 1 | 2 | (2 << 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PVRTCTwiddleColumn(c.gridWidth, c.gridHeight, c.x) + PVRTCTwiddleRow(c.gridWidth, c.gridHeight, c.y),
                  c.offset)
            << c.gridWidth << "x" << c.gridHeight << " block " << c.x << "," << c.y;
}

TEST(PVRTC, FourBitModulationModes)
{
    // An 8x8 image of four equal blocks: colour A opaque red (31, 0, 0),
    // colour B opaque green; the bilinear colours are then those colours,
    // widened to 8 bits (31 * 16 >> 1 = 248, + 248 >> 5 = 255). Pixel (x, y)
    // has modulation value (x + y) & 3.
    uint32_t modulation = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            modulation |= uint32_t((x + y) & 3) << (2 * (y * 4 + x));
    for (bool punchThrough : {false, true})
    {
        const std::vector<uint8_t> bytes = Encode(2, 2, [&](int, int) {
            return Block{modulation, OpaqueA(31, 0, 0), OpaqueB(0, 31, 0), punchThrough};
        });
        const std::vector<uint8_t> rgba = Decode(kTexFormatPVRTC4_RGBA, 8, 8, bytes);
        // Each channel is (A * (8 - w) + B * w) / 8.
        if (!punchThrough) // weights 0, 3, 5, 8
            ExpectPixels(rgba, 8,
                         {{0, 0, 255, 0, 0, 255}, {1, 0, 159, 95, 0, 255}, {2, 0, 95, 159, 0, 255},
                          {3, 0, 0, 255, 0, 255}, {5, 6, 0, 255, 0, 255}, {7, 7, 95, 159, 0, 255}},
                         "standard");
        else // weights 0, 4, 4 with alpha 0, 8
            ExpectPixels(rgba, 8,
                         {{0, 0, 255, 0, 0, 255}, {1, 0, 127, 127, 0, 255}, {2, 0, 127, 127, 0, 0},
                          {3, 0, 0, 255, 0, 255}, {6, 4, 127, 127, 0, 0}},
                         "punch-through");
    }
}

TEST(PVRTC, ColoursInterpolateBetweenBlockCentres)
{
    // 8x8 PVRTC4_RGBA from four blocks, every modulation weight 0 (colour A):
    //   (0, 0) opaque (0, 0, 0), alpha 15
    //   (1, 0) opaque (16, 8, blue 4 -> 5 bits 8)
    //   (0, 1) translucent alpha 3 -> 6, red 15 -> 31, green 0, blue 5 -> 22
    //   (1, 1) opaque (31, 31, 15 -> 31)
    const uint32_t colours[2][2] = {{OpaqueA(0, 0, 0), OpaqueA(16, 8, 4)},
                                    {TranslucentA(3, 15, 0, 5), OpaqueA(31, 31, 15)}};
    const std::vector<uint8_t> bytes =
        Encode(2, 2, [&](int x, int y) { return Block{0, colours[y][x], OpaqueB(31, 31, 31), false}; });
    const std::vector<uint8_t> rgba = Decode(kTexFormatPVRTC4_RGBA, 8, 8, bytes);
    // Weights out of 16, then colour v = sum >> 1, v + (v >> 5); alpha v + (v >> 4).
    ExpectPixels(rgba, 8,
                 {
                     {2, 2, 0, 0, 0, 255},     // the centre of block (0, 0)
                     {6, 2, 132, 66, 66, 255}, // the centre of block (1, 0): 16 * 16 = 256 -> 128 -> 132
                     {4, 2, 66, 33, 33, 255},  // halfway: 8 * 16 = 128 -> 64 -> 66
                     // (0, 0) lies between the centres of all four blocks
                     // (wrapping), each weight 4: red 4 * (31 + 31 + 16) = 312
                     // -> 156 -> 160; alpha 4 * (15 + 6 + 15 + 15) = 204 -> 216.
                     {0, 0, 160, 80, 125, 216},
                     // (3, 5): weights p 3, q 1, r 9, s 3: red 16 + 279 + 93 =
                     // 388 -> 194 -> 200; blue 8 + 198 + 93 = 299 -> 149 -> 153.
                     {3, 5, 200, 51, 153, 168},
                 },
                 "bilinear");

    // The grid is stored twiddled: a 16x8 image (4x2 blocks), each block a
    // colour of its own, shows each colour at its block's centre.
    const std::vector<uint8_t> grid = Encode(4, 2, [](int x, int y) {
        return Block{0, OpaqueA(x * 8 + y, 31 - x, 0), OpaqueB(0, 0, 0), false};
    });
    const std::vector<uint8_t> wide = Decode(kTexFormatPVRTC4_RGB, 16, 8, grid);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int r = x * 8 + y, g = 31 - x;
            const int r8 = r * 8 + (r * 8 >> 5), g8 = g * 8 + (g * 8 >> 5);
            ExpectPixels(wide, 16, {{x * 4 + 2, y * 4 + 2, r8, g8, 0, 255}}, "grid");
        }
}

TEST(PVRTC, TwoBitModulation)
{
    // 16x8 PVRTC2 from four equal blocks, A opaque black, B opaque white: a
    // pixel of weight w is 255 * w / 8 in every colour channel.
    const int kLevel[9] = {0, 31, 63, 95, 127, 159, 191, 223, 255};

    // Mode bit clear: one bit a pixel, bit y * 8 + x.
    const uint32_t bits = 0xA5C396F0u;
    std::vector<uint8_t> rgba =
        Decode(kTexFormatPVRTC2_RGB, 16, 8, Encode(2, 2, [&](int, int) {
                   return Block{bits, OpaqueA(0, 0, 0), OpaqueB(31, 31, 31), false};
               }));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const int level = (bits >> ((y & 3) * 8 + (x & 7))) & 1 ? 255 : 0;
            ExpectPixels(rgba, 16, {{x, y, level, level, level, 255}}, "one bit");
        }

    // Mode bit set: 2-bit values on a checkerboard (x + y even), in row order,
    // weights 0, 3, 5, 8; the other pixels average their neighbours.
    // Stored pixel 1 is (2, 0) = 3 (weight 8), stored pixel 4 is (1, 1) = 2
    // (weight 5), the rest 0. Modulation bit 0 picks the averaging with bit
    // 20 (the centre pixel (4, 2)'s low bit); both pixels then repeat their
    // high bit as the low bit.
    const uint32_t stored = 3u << 2 | 2u << 8;
    struct Case
    {
        const char* name;
        uint32_t modulation;
        std::initializer_list<Pixel> pixels;
    } cases[] = {
        {"all four",
         stored,
         {
             {2, 0, kLevel[8], 0, 0, 0},
             {1, 1, kLevel[5], 0, 0, 0},
             {1, 0, kLevel[3], 0, 0, 0}, // (0 + 8 + 0 + 5 + 2) / 4, the pixel above wrapping to row 7
             {3, 0, kLevel[2], 0, 0, 0}, // (8 + 0 + 0 + 0 + 2) / 4
             {2, 1, kLevel[3], 0, 0, 0}, // (5 + 0 + 8 + 0 + 2) / 4
             {0, 1, kLevel[1], 0, 0, 0}, // (0 + 5 + 0 + 0 + 2) / 4, its left neighbour in the next block
         }},
        {"left and right",
         stored | 1u | 2u | 1u << 21, // pixel (0, 0) and the centre become 3
         {
             {0, 0, kLevel[8], 0, 0, 0},
             {4, 2, kLevel[8], 0, 0, 0},
             {3, 0, kLevel[4], 0, 0, 0}, // (8 + 0 + 1) / 2
             {7, 0, kLevel[4], 0, 0, 0}, // (0 + 8 + 1) / 2: the right neighbour is (0, 0) of the next block
             {5, 2, kLevel[4], 0, 0, 0},
             {2, 1, kLevel[3], 0, 0, 0}, // (5 + 0 + 1) / 2
         }},
        {"above and below",
         stored | 1u | 1u << 20, // the centre's low bit goes: it repeats bit 21 (0)
         {
             {1, 0, kLevel[3], 0, 0, 0}, // (0 + 5 + 1) / 2
             {2, 1, kLevel[4], 0, 0, 0}, // (8 + 0 + 1) / 2
             {4, 2, kLevel[0], 0, 0, 0},
             {4, 1, kLevel[0], 0, 0, 0}, // (0 + 0 + 1) / 2
         }},
    };
    for (const Case& c : cases)
    {
        rgba = Decode(kTexFormatPVRTC2_RGBA, 16, 8, Encode(2, 2, [&](int, int) {
                          return Block{c.modulation, OpaqueA(0, 0, 0), OpaqueB(31, 31, 31), true};
                      }));
        std::vector<Pixel> grey;
        for (Pixel p : c.pixels)
        {
            p.g = p.b = p.r;
            p.a = 255;
            grey.push_back(p);
            grey.push_back({p.x + 8, p.y + 4, p.r, p.r, p.r, 255}); // the same place in another block
        }
        for (const Pixel& p : grey)
            ExpectPixels(rgba, 16, {p}, c.name);
    }
}

TEST(PVRTC, RefusesSidesThatAreNotPowersOfTwoAndReadsOnlyTheSource)
{
    std::vector<uint8_t> bytes(TextureImageBytes(16, 16, kTexFormatPVRTC4_RGBA), 0x55);
    std::vector<uint8_t> out(16 * 16 * 4, 0xEE);
    EXPECT_FALSE(DecompressTextureImage(kTexFormatPVRTC4_RGBA, 12, 8, bytes.data(), bytes.size(), 12, 8, out.data()));
    EXPECT_FALSE(DecompressTextureImage(kTexFormatPVRTC2_RGB, 16, 12, bytes.data(), bytes.size(), 16, 12, out.data()));
    EXPECT_FALSE(DecompressTextureImage(kTexFormatPVRTC2_RGB, 0, 8, bytes.data(), bytes.size(), 0, 8, out.data()));
    for (uint8_t b : out)
        ASSERT_EQ(b, 0xEE);

    // A 4x4 image is decoded from its 2x2 grid (32 bytes) and cut.
    const std::vector<uint8_t> small =
        Encode(2, 2, [](int, int) { return Block{0, OpaqueA(31, 31, 15), OpaqueB(0, 0, 0), false}; });
    ASSERT_EQ(small.size(), size_t(TextureImageBytes(4, 4, kTexFormatPVRTC4_RGB)));
    std::vector<uint8_t> four(4 * 4 * 4 + 4, 0xEE);
    EXPECT_TRUE(DecompressTextureImage(kTexFormatPVRTC4_RGB, 4, 4, small.data(), small.size(), 4, 4, four.data()));
    ExpectPixels(four, 4, {{0, 0, 255, 255, 255, 255}, {3, 3, 255, 255, 255, 255}}, "small");
    EXPECT_EQ(four[64], 0xEE);

    // Blocks past the given bytes decode as zero: with two of four blocks
    // (places 0 and 1: blocks (0, 0) and (0, 1)), block (1, 0) is transparent black.
    const std::vector<uint8_t> full =
        Encode(2, 2, [](int, int) { return Block{0, OpaqueA(31, 0, 0), OpaqueB(0, 0, 0), false}; });
    std::vector<uint8_t> rgba(8 * 8 * 4, 0xEE);
    EXPECT_TRUE(DecompressTextureImage(kTexFormatPVRTC4_RGBA, 8, 8, full.data(), 16, 8, 8, rgba.data()));
    ExpectPixels(rgba, 8, {{2, 2, 255, 0, 0, 255}, {2, 6, 255, 0, 0, 255}, {6, 2, 0, 0, 0, 0}}, "short source");
}
