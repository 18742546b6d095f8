// PVRTC version 1 decoding at 2 and 4 bits per pixel: every pixel blends
// colours A and B, each interpolated bilinearly between the centres of the
// four surrounding blocks, by the modulation weight of its own block.
#include <cstring>

#include "Runtime/Images/TextureDecompression.h"

namespace
{
inline bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// The bits of `value` below the smaller grid side, spread to every other bit
// starting at `firstBit`, and the rest above the interleaved part.
uint32_t TwiddlePart(int gridWidth, int gridHeight, int value, int firstBit, bool longerSide)
{
    const int smaller = gridWidth < gridHeight ? gridWidth : gridHeight;
    uint32_t out = 0;
    int shift = 0;
    for (int bit = 1; bit < smaller; bit <<= 1, ++shift)
        if (value & bit)
            out |= 1u << (2 * shift + firstBit);
    if (longerSide)
        out |= uint32_t(value >> shift) << (2 * shift);
    return out;
}

const int kWeights[4] = {0, 3, 5, 8};

// The modulation of a 2x2 block neighbourhood: weights out of 8 at each pixel
// (block p at the top left), punch-through marks, and for 2 bpp the pixels
// whose weight is the average of their neighbours'.
struct Neighbourhood
{
    static const int kMaxWidth = 16, kHeight = 8;
    int weight[kHeight][kMaxWidth];
    uint8_t punch[kHeight][kMaxWidth];
    uint8_t average[kHeight][kMaxWidth]; // 0 stored, 1 all four, 2 left and right, 3 above and below
    PVRTCColour a[4], b[4];              // p, q, r, s
};

void UnpackModulation2bpp(uint32_t modulation, uint32_t colourWord, Neighbourhood& n, int ox, int oy)
{
    if ((colourWord & 1) == 0)
    {
        // One bit a pixel.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x, modulation >>= 1)
            {
                n.weight[oy + y][ox + x] = (modulation & 1) ? 8 : 0;
                n.punch[oy + y][ox + x] = 0;
                n.average[oy + y][ox + x] = 0;
            }
        return;
    }
    // Two bits for each pixel of a checkerboard; the rest are averaged. The
    // first pixel's low bit says which average the block uses (with the
    // centre pixel's low bit), so both of those pixels repeat their high bit.
    int mode = 1;
    if (modulation & 1)
    {
        mode = (modulation & (1u << 20)) ? 3 : 2;
        modulation = (modulation & ~(1u << 20)) | ((modulation >> 1) & (1u << 20));
    }
    modulation = (modulation & ~1u) | ((modulation >> 1) & 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            n.punch[oy + y][ox + x] = 0;
            if (((x ^ y) & 1) == 0)
            {
                n.weight[oy + y][ox + x] = kWeights[modulation & 3];
                n.average[oy + y][ox + x] = 0;
                modulation >>= 2;
            }
            else
            {
                n.weight[oy + y][ox + x] = 0;
                n.average[oy + y][ox + x] = uint8_t(mode);
            }
        }
}

void UnpackModulation4bpp(uint32_t modulation, uint32_t colourWord, Neighbourhood& n, int ox, int oy)
{
    const bool punchThroughMode = (colourWord & 1) != 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x, modulation >>= 2)
        {
            const int v = int(modulation & 3);
            n.weight[oy + y][ox + x] = punchThroughMode ? (v == 0 ? 0 : v == 3 ? 8 : 4) : kWeights[v];
            n.punch[oy + y][ox + x] = punchThroughMode && v == 2;
            n.average[oy + y][ox + x] = 0;
        }
}

int WeightAt(const Neighbourhood& n, int x, int y)
{
    switch (n.average[y][x])
    {
    case 1:
        return (n.weight[y][x - 1] + n.weight[y][x + 1] + n.weight[y - 1][x] + n.weight[y + 1][x] + 2) / 4;
    case 2:
        return (n.weight[y][x - 1] + n.weight[y][x + 1] + 1) / 2;
    case 3:
        return (n.weight[y - 1][x] + n.weight[y + 1][x] + 1) / 2;
    default:
        return n.weight[y][x];
    }
}

inline uint32_t ReadLittleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint8_t Blend(int a, int b, int weight)
{
    return uint8_t(((b - a) * weight + 8 * a) >> 3);
}

// Integer bilinear weights over a block of `width` x 4 pixels (they sum to
// width x 4); the caller scales the sums down.
PVRTCColour Interpolate(const PVRTCColour& p, const PVRTCColour& q, const PVRTCColour& r, const PVRTCColour& s,
                        int x, int y, int width)
{
    const int wp = (width - x) * (4 - y), wq = x * (4 - y), wr = (width - x) * y, ws = x * y;
    return {p.r * wp + q.r * wq + r.r * wr + s.r * ws, p.g * wp + q.g * wq + r.g * wr + s.g * ws,
            p.b * wp + q.b * wq + r.b * wr + s.b * ws, p.a * wp + q.a * wq + r.a * wr + s.a * ws};
}

inline PVRTCColour Widen(const PVRTCColour& c, int colourShift, int alphaShift)
{
    const int r = c.r >> colourShift, g = c.g >> colourShift, b = c.b >> colourShift, a = c.a >> alphaShift;
    return {r + (r >> 5), g + (g >> 5), b + (b >> 5), a + (a >> 4)};
}
} // namespace

uint32_t PVRTCTwiddleRow(int gridWidth, int gridHeight, int row)
{
    return TwiddlePart(gridWidth, gridHeight, row, 0, gridHeight > gridWidth);
}

uint32_t PVRTCTwiddleColumn(int gridWidth, int gridHeight, int column)
{
    return TwiddlePart(gridWidth, gridHeight, column, 1, gridWidth >= gridHeight);
}

void PVRTCUnpackColours(uint32_t colourWord, PVRTCColour out[2])
{
    const uint32_t a = colourWord & 0xFFFF, b = colourWord >> 16;
    if (a & 0x8000) // opaque: red 5, green 5, blue 4
        out[0] = {int((a >> 10) & 31), int((a >> 5) & 31), int(((a >> 1) & 15) << 1 | ((a >> 4) & 1)), 15};
    else // alpha 3, red 4, green 4, blue 3
    {
        const int r = int((a >> 8) & 15), g = int((a >> 4) & 15), bl = int((a >> 1) & 7);
        out[0] = {r << 1 | r >> 3, g << 1 | g >> 3, bl << 2 | bl >> 1, int((a >> 12) & 7) << 1};
    }
    if (b & 0x8000) // opaque: red 5, green 5, blue 5
        out[1] = {int((b >> 10) & 31), int((b >> 5) & 31), int(b & 31), 15};
    else // alpha 3, red 4, green 4, blue 4
    {
        const int r = int((b >> 8) & 15), g = int((b >> 4) & 15), bl = int(b & 15);
        out[1] = {r << 1 | r >> 3, g << 1 | g >> 3, bl << 1 | bl >> 3, int((b >> 12) & 7) << 1};
    }
}

PVRTCColour PVRTCBilinear2bpp(const PVRTCColour& p, const PVRTCColour& q, const PVRTCColour& r, const PVRTCColour& s,
                              int x, int y)
{
    // Weights out of 32: colours carry 10 bits, alpha 9.
    return Widen(Interpolate(p, q, r, s, x, y, 8), 2, 1);
}

PVRTCColour PVRTCBilinear4bpp(const PVRTCColour& p, const PVRTCColour& q, const PVRTCColour& r, const PVRTCColour& s,
                              int x, int y)
{
    // Weights out of 16: colours carry 9 bits, alpha 8.
    return Widen(Interpolate(p, q, r, s, x, y, 4), 1, 0);
}

bool DecodePVRTCImage(uint8_t* destination, const uint8_t* source, size_t sourceBytes, int width, int height,
                      bool twoBitsPerPixel)
{
    // The grid wraps by masking: a side that is not a power of two has no
    // meaning in this format.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
        return false;
    const int blockWidth = twoBitsPerPixel ? 8 : 4, blockHeight = 4;
    const int gridWidth = width / blockWidth > 2 ? width / blockWidth : 2;
    const int gridHeight = height / blockHeight > 2 ? height / blockHeight : 2;
    const int fullWidth = gridWidth * blockWidth, fullHeight = gridHeight * blockHeight;

    auto readBlock = [&](int column, int row, uint32_t& modulation, uint32_t& colour) {
        const size_t offset = size_t(PVRTCTwiddleColumn(gridWidth, gridHeight, column) +
                                     PVRTCTwiddleRow(gridWidth, gridHeight, row)) * 8;
        // Blocks beyond the source read as zero bytes: transparent black.
        if (source == nullptr || offset + 8 > sourceBytes)
            modulation = colour = 0;
        else
        {
            modulation = ReadLittleEndian32(source + offset);
            colour = ReadLittleEndian32(source + offset + 4);
        }
    };

    Neighbourhood n;
    int cachedColumn = -1, cachedRow = -1;
    for (int y = 0; y < height; ++y)
    {
        const int py = (y - blockHeight / 2) & (fullHeight - 1);
        const int row = py / blockHeight, localY = py - row * blockHeight;
        uint8_t* out = destination + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x, out += 4)
        {
            const int px = (x - blockWidth / 2) & (fullWidth - 1);
            const int column = px / blockWidth, localX = px - column * blockWidth;
            if (column != cachedColumn || row != cachedRow)
            {
                const int columns[4] = {column, (column + 1) % gridWidth, column, (column + 1) % gridWidth};
                const int rows[4] = {row, row, (row + 1) % gridHeight, (row + 1) % gridHeight};
                // One block column on: the right-hand blocks become the left-hand ones.
                const bool step = row == cachedRow && column == (cachedColumn + 1) % gridWidth;
                if (step)
                {
                    n.a[0] = n.a[1];
                    n.b[0] = n.b[1];
                    n.a[2] = n.a[3];
                    n.b[2] = n.b[3];
                    for (int my = 0; my < 2 * blockHeight; ++my)
                    {
                        memcpy(n.weight[my], n.weight[my] + blockWidth, sizeof(int) * blockWidth);
                        memcpy(n.punch[my], n.punch[my] + blockWidth, blockWidth);
                        memcpy(n.average[my], n.average[my] + blockWidth, blockWidth);
                    }
                }
                for (int i = step ? 1 : 0; i < 4; i += step ? 2 : 1)
                {
                    uint32_t modulation, colour;
                    readBlock(columns[i], rows[i], modulation, colour);
                    PVRTCColour ab[2];
                    PVRTCUnpackColours(colour, ab);
                    n.a[i] = ab[0];
                    n.b[i] = ab[1];
                    const int ox = (i & 1) * blockWidth, oy = (i >> 1) * blockHeight;
                    if (twoBitsPerPixel)
                        UnpackModulation2bpp(modulation, colour, n, ox, oy);
                    else
                        UnpackModulation4bpp(modulation, colour, n, ox, oy);
                }
                cachedColumn = column;
                cachedRow = row;
            }
            const PVRTCColour a = twoBitsPerPixel
                                      ? PVRTCBilinear2bpp(n.a[0], n.a[1], n.a[2], n.a[3], localX, localY)
                                      : PVRTCBilinear4bpp(n.a[0], n.a[1], n.a[2], n.a[3], localX, localY);
            const PVRTCColour b = twoBitsPerPixel
                                      ? PVRTCBilinear2bpp(n.b[0], n.b[1], n.b[2], n.b[3], localX, localY)
                                      : PVRTCBilinear4bpp(n.b[0], n.b[1], n.b[2], n.b[3], localX, localY);
            // The pixel's own place in the neighbourhood.
            const int mx = localX + blockWidth / 2, my = localY + blockHeight / 2;
            const int weight = WeightAt(n, mx, my);
            out[0] = Blend(a.r, b.r, weight);
            out[1] = Blend(a.g, b.g, weight);
            out[2] = Blend(a.b, b.b, weight);
            out[3] = n.punch[my][mx] ? 0 : Blend(a.a, b.a, weight);
        }
    }
    return true;
}
