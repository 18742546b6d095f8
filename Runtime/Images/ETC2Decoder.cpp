// ETC2 and EAC block decoding, following the Khronos definition of the formats.
#include <algorithm>
#include <cstring>

#include "Runtime/Images/TextureDecompression.h"

namespace
{
// Each row is a small and a large step; the sign comes from the high bit of the pixel index, so
// only magnitudes are stored.
const int kIntensityTables[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
const int kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// In each row the first four entries are negative and the last four zero or more, so the top bit
// of the 3-bit index acts as the sign.
const int kAlphaModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10}, {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},  {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

inline uint8_t Clamp255(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// The count must stay below 32, as a shift by the full word width is undefined.
inline uint32_t Bits(uint32_t word, int low, int count)
{
    return (word >> low) & ((1u << count) - 1);
}

// Repeating the high bits in the low ones makes the range end exactly at 255: 15 gives 255 and 10
// gives 170. The other Extend helpers do the same for their widths.
inline int Extend4(uint32_t v)
{
    return int((v << 4) | v);
}

inline int Extend5(uint32_t v)
{
    return int((v << 3) | (v >> 2));
}

inline int Extend6(uint32_t v)
{
    return int((v << 2) | (v >> 4));
}

inline int Extend7(uint32_t v)
{
    return int((v << 1) | (v >> 6));
}

// The 2-bit index of pixel (x, y): the pixels run column by column.
inline int PixelIndex(uint32_t low, int x, int y)
{
    // Pixel (1, 2) has i = 6, so its high index bit is bit 22 and its low one bit 6.
    const int i = x * 4 + y;
    return int(((low >> (16 + i)) & 1) << 1 | ((low >> i) & 1));
}

// Signed ints, because a base plus or minus a modifier may leave 0-255 until Put clamps it.
struct Rgb
{
    int r, g, b;
};

inline void Put(uint8_t* colour, uint8_t* alpha, int x, int y, const Rgb& c, uint8_t a)
{
    // The output runs row by row, unlike the indices: pixel (1, 2) is p = 9 and its colour starts
    // at byte 27.
    const int p = y * 4 + x;
    colour[p * 3 + 0] = Clamp255(c.r);
    colour[p * 3 + 1] = Clamp255(c.g);
    colour[p * 3 + 2] = Clamp255(c.b);
    alpha[p] = a;
}

// Individual and differential modes: two sub-blocks, each a base colour and
// an intensity table.
void DecodeSubBlocks(uint32_t high, uint32_t low, const Rgb base[2], uint8_t* colour, uint8_t* alpha, bool opaque)
{
    const int tables[2] = {int(Bits(high, 5, 3)), int(Bits(high, 2, 3))};
    const bool flip = (high & 1) != 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // With flip set the halves are top and bottom, otherwise left and right.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int index = PixelIndex(low, x, y);
            const int* table = kIntensityTables[tables[sub]];
            // In a block that is not opaque, index 2 means a transparent black pixel instead of
            // minus the small step.
            if (!opaque && index == 2)
            {
                Put(colour, alpha, x, y, Rgb{0, 0, 0}, 0);
                continue;
            }
            // With table 0, the indices 0, 1, 2 and 3 give 2, 8, -2 and -8.
            int modifier = (index & 1) ? table[1] : table[0];
            if (index & 2)
                modifier = -modifier;
            // Without the opaque bit, index 0 is the plain base colour; only indices 1 and 3 still
            // use the large step.
            if (!opaque && index == 0)
                modifier = 0;
            const Rgb& b = base[sub];
            Put(colour, alpha, x, y, Rgb{b.r + modifier, b.g + modifier, b.b + modifier}, 255);
        }
}

// T and H modes: four paint colours picked by the pixel index.
void DecodePaint(uint32_t low, const Rgb paint[4], uint8_t* colour, uint8_t* alpha, bool opaque)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int index = PixelIndex(low, x, y);
            if (!opaque && index == 2)
                Put(colour, alpha, x, y, Rgb{0, 0, 0}, 0);
            else
                Put(colour, alpha, x, y, paint[index], 255);
        }
}

// Red of the first colour is split around bit 26, the sign of the red delta. That bit and bits
// 29-31 are left out because they serve to push the red sum out of range, which is what selects
// this mode.
void DecodeT(uint32_t high, uint32_t low, uint8_t* colour, uint8_t* alpha, bool opaque)
{
    const Rgb c1 = {Extend4(Bits(high, 27, 2) << 2 | Bits(high, 24, 2)), Extend4(Bits(high, 20, 4)),
                    Extend4(Bits(high, 16, 4))};
    const Rgb c2 = {Extend4(Bits(high, 12, 4)), Extend4(Bits(high, 8, 4)), Extend4(Bits(high, 4, 4))};
    // Bit 1 is skipped since it is the differential bit. Bits 3-2 of 10 and bit 0 of 1 make index
    // 5, a distance of 32.
    const int d = kDistances[Bits(high, 2, 2) << 1 | (high & 1)];
    const Rgb paint[4] = {c1, {c2.r + d, c2.g + d, c2.b + d}, c2, {c2.r - d, c2.g - d, c2.b - d}};
    DecodePaint(low, paint, colour, alpha, opaque);
}

// Bits 31, 21-23 and 18 carry no colour: they keep the red sum in range and push the green one
// out, as the mode choice in DecodeETC2Block needs.
void DecodeH(uint32_t high, uint32_t low, uint8_t* colour, uint8_t* alpha, bool opaque)
{
    const uint32_t r1 = Bits(high, 27, 4), g1 = Bits(high, 24, 3) << 1 | Bits(high, 20, 1),
                   b1 = Bits(high, 19, 1) << 3 | Bits(high, 15, 3);
    const uint32_t r2 = Bits(high, 11, 4), g2 = Bits(high, 7, 4), b2 = Bits(high, 3, 4);
    // The distance's lowest bit is the order of the two base colours.
    const uint32_t ordered = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1 : 0;
    // The comparison must use the 4-bit values as stored; equal colours count as ordered. Bit 2
    // set, bit 0 clear and ordered colours give index 5, a distance of 32.
    const int d = kDistances[Bits(high, 2, 1) << 2 | (high & 1) << 1 | ordered];
    const Rgb c1 = {Extend4(r1), Extend4(g1), Extend4(b1)}, c2 = {Extend4(r2), Extend4(g2), Extend4(b2)};
    const Rgb paint[4] = {{c1.r + d, c1.g + d, c1.b + d},
                          {c1.r - d, c1.g - d, c1.b - d},
                          {c2.r + d, c2.g + d, c2.b + d},
                          {c2.r - d, c2.g - d, c2.b - d}};
    DecodePaint(low, paint, colour, alpha, opaque);
}

// Blends three colours: o at pixel (0, 0), h at x = 4 and v at y = 4, both just outside the block.
// The low word holds colour bits here, not pixel indices, so every pixel is opaque even with
// punch-through.
void DecodePlanar(uint32_t high, uint32_t low, uint8_t* colour, uint8_t* alpha)
{
    const Rgb o = {Extend6(Bits(high, 25, 6)), Extend7(Bits(high, 24, 1) << 6 | Bits(high, 17, 6)),
                   Extend6(Bits(high, 16, 1) << 5 | Bits(high, 11, 2) << 3 | Bits(high, 7, 3))};
    const Rgb h = {Extend6(Bits(high, 2, 5) << 1 | (high & 1)), Extend7(Bits(low, 25, 7)), Extend6(Bits(low, 19, 6))};
    const Rgb v = {Extend6(Bits(low, 13, 6)), Extend7(Bits(low, 6, 7)), Extend6(Bits(low, 0, 6))};
    // Adding 2 before the shift rounds to nearest. The result can leave 0-255: o = 255 with h and
    // v = 0 gives -127 at (3, 3), which Put clamps to 0.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            Put(colour, alpha, x, y,
                Rgb{(x * (h.r - o.r) + y * (v.r - o.r) + 4 * o.r + 2) >> 2,
                    (x * (h.g - o.g) + y * (v.g - o.g) + 4 * o.g + 2) >> 2,
                    (x * (h.b - o.b) + y * (v.b - o.b) + 4 * o.b + 2) >> 2},
                255);
}

// Each byte is widened before its shift, so a first byte of 128 or more does not overflow a signed
// int. Reading bytewise also works for any alignment and host byte order.
inline uint32_t ReadBigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

enum EtcKind
{
    kEtcRGB,
    kEtcRGBA1,
    kEtcRGBA8
};

// Writes tightly packed RGBA rows, so the destination needs width * height * 4 bytes. A null or
// short source is accepted.
void DecodeImage(uint8_t* destination, const uint8_t* source, size_t sourceBytes, int width, int height, EtcKind kind)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t blockBytes = kind == kEtcRGBA8 ? 16 : 8;
    // Partial blocks count as whole ones: a 6x6 image has 2x2 blocks, 32 bytes of source at 8
    // bytes each.
    const int blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    const size_t rowBytes = size_t(width) * 4;
    for (int by = 0; by < blocksHigh; ++by)
        for (int bx = 0; bx < blocksWide; ++bx)
        {
            // Cleared for every block, so a missing one comes out as transparent black rather than
            // repeating its neighbour.
            uint8_t colour[48] = {}, alpha[16] = {};
            const size_t offset = (size_t(by) * blocksWide + bx) * blockBytes;
            // A block that is not wholly in the source stays zero.
            if (source != nullptr && offset + blockBytes <= sourceBytes)
            {
                const uint8_t* block = source + offset;
                if (kind == kEtcRGBA8)
                {
                    // The alpha half comes first in the block, but the colour half must be decoded
                    // first: it fills alpha with 255, which the EAC values then replace.
                    DecodeETC2Block(ReadBigEndian32(block + 8), ReadBigEndian32(block + 12), colour, alpha, false);
                    DecodeEACAlphaBlock(uint64_t(ReadBigEndian32(block)) << 32 | ReadBigEndian32(block + 4), alpha);
                }
                else
                    DecodeETC2Block(ReadBigEndian32(block), ReadBigEndian32(block + 4), colour, alpha,
                                    kind == kEtcRGBA1);
            }
            // Clips blocks that hang over the right or bottom edge; at 6x6 the last block writes
            // only 2x2 pixels.
            for (int y = 0; y < 4 && by * 4 + y < height; ++y)
            {
                uint8_t* out = destination + size_t(by * 4 + y) * rowBytes + size_t(bx) * 16;
                for (int x = 0; x < 4 && bx * 4 + x < width; ++x, out += 4)
                {
                    const int p = y * 4 + x;
                    out[0] = colour[p * 3];
                    out[1] = colour[p * 3 + 1];
                    out[2] = colour[p * 3 + 2];
                    out[3] = alpha[p];
                }
            }
        }
}
} // namespace

// Picks the mode from the bits alone. The T, H and planar modes are signalled by a base plus delta
// outside 0-31, tested in the order red, green, blue; the first overflow decides, so the order
// must not change.
void DecodeETC2Block(uint32_t high, uint32_t low, uint8_t colour[48], uint8_t alpha[16], bool punchThrough)
{
    const bool differential = (high & 2) != 0;
    // With punch-through the differential bit is the opaque bit and every
    // block is read in differential form.
    const bool opaque = !punchThrough || differential;
    if (!punchThrough && !differential)
    {
        const Rgb base[2] = {{Extend4(Bits(high, 28, 4)), Extend4(Bits(high, 20, 4)), Extend4(Bits(high, 12, 4))},
                             {Extend4(Bits(high, 24, 4)), Extend4(Bits(high, 16, 4)), Extend4(Bits(high, 8, 4))}};
        DecodeSubBlocks(high, low, base, colour, alpha, true);
        return;
    }
    const int r = int(Bits(high, 27, 5)), g = int(Bits(high, 19, 5)), b = int(Bits(high, 11, 5));
    // The deltas are 3-bit two's complement numbers.
    const int dr = int(Bits(high, 24, 3) ^ 4) - 4, dg = int(Bits(high, 16, 3) ^ 4) - 4, db = int(Bits(high, 8, 3) ^ 4) - 4;
    // A red base of 31 with delta field 1 sums to 32 and selects T. Delta field 7 is -1, so a base
    // of 0 does too.
    if (r + dr < 0 || r + dr > 31)
        DecodeT(high, low, colour, alpha, opaque);
    else if (g + dg < 0 || g + dg > 31)
        DecodeH(high, low, colour, alpha, opaque);
    else if (b + db < 0 || b + db > 31)
        DecodePlanar(high, low, colour, alpha);
    else
    {
        // All three sums are known to be within 0-31 here, so they fit the 5-bit extension.
        const Rgb base[2] = {{Extend5(uint32_t(r)), Extend5(uint32_t(g)), Extend5(uint32_t(b))},
                             {Extend5(uint32_t(r + dr)), Extend5(uint32_t(g + dg)), Extend5(uint32_t(b + db))}};
        DecodeSubBlocks(high, low, base, colour, alpha, opaque);
    }
}

// The word holds an 8-bit base, a 4-bit multiplier, a 4-bit table number and sixteen 3-bit
// indices. Base 100, multiplier 2, table 0 and index 3 give 100 - 30 = 70; a multiplier of 0
// leaves the base everywhere.
void DecodeEACAlphaBlock(uint64_t word, uint8_t alpha[16])
{
    const int base = int(word >> 56);
    const int multiplier = int((word >> 52) & 15);
    const int* modifiers = kAlphaModifiers[(word >> 48) & 15];
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            // The first pixel's index sits in bits 45-47 and the last in bits 0-2, column by
            // column, while alpha is stored row by row.
            const int i = x * 4 + y;
            alpha[y * 4 + x] = Clamp255(base + multiplier * modifiers[(word >> (45 - 3 * i)) & 7]);
        }
}

void DecodeETC2RGBImage(uint8_t* destination, const uint8_t* source, size_t sourceBytes, int width, int height)
{
    DecodeImage(destination, source, sourceBytes, width, height, kEtcRGB);
}

void DecodeETC2RGBA1Image(uint8_t* destination, const uint8_t* source, size_t sourceBytes, int width, int height)
{
    DecodeImage(destination, source, sourceBytes, width, height, kEtcRGBA1);
}

void DecodeETC2RGBA8Image(uint8_t* destination, const uint8_t* source, size_t sourceBytes, int width, int height)
{
    DecodeImage(destination, source, sourceBytes, width, height, kEtcRGBA8);
}
