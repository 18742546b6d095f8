/*
 * Copies, converts and scales uncompressed images whose pixels are described by channel masks. A
 * texture format becomes a PixelFormat, which is stored with the size and data pointer in a
 * BlitImage. Blit compares the two formats and sizes to choose an operation, BlitConverter::Setup
 * turns that into one row function plus channel shifts, and Blit then calls the function once per
 * destination row with a BlitRow. Positions in the source are 16.16 fixed point throughout, and
 * the row functions rely on Setup and StepsFor for valid shifts and columns, as they check nothing
 * themselves.
 */
#include "Runtime/Images/Blitter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Images/ImageView.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

// ---------------------------------------------------------------------------
// Descriptors

bool PixelFormat::Equals(const PixelFormat& other) const
{
    // Widths and top bits are left out because the builders below derive them from the masks, or
    // from the bit count for float formats.
    return sizeWord == other.sizeWord && redMask == other.redMask && greenMask == other.greenMask &&
           blueMask == other.blueMask && alphaMask == other.alphaMask;
}

// Describes a channel's field: 0x07E0 has six set bits, the highest at bit 10, so it gives width 6
// and top bit 10.
void MaskWidthAndTopBit(uint32_t mask, uint8_t& width, uint8_t& topBit)
{
    width = uint8_t(__builtin_popcount(mask));
    // __builtin_clz is undefined for zero, so an absent channel gets 255 instead. MakeShift
    // returns before using that value.
    topBit = mask == 0 ? 255 : uint8_t(31 - __builtin_clz(mask));
}

namespace
{
PixelFormat MakePixelFormat(uint32_t kind, int bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue,
                            uint32_t alpha)
{
    PixelFormat f;
    // The kind flags and the bit count share one word, so Equals tells a luminance-alpha format
    // from a colour format even when their masks agree.
    f.sizeWord = kind | kPixelFormatFilled | (uint32_t(bitsPerPixel) & kPixelFormatBitsMask);
    f.redMask = red;
    f.greenMask = green;
    f.blueMask = blue;
    f.alphaMask = alpha;
    MaskWidthAndTopBit(blue, f.widths[kChannelBlue], f.topBits[kChannelBlue]);
    MaskWidthAndTopBit(green, f.widths[kChannelGreen], f.topBits[kChannelGreen]);
    MaskWidthAndTopBit(red, f.widths[kChannelRed], f.topBits[kChannelRed]);
    MaskWidthAndTopBit(alpha, f.widths[kChannelAlpha], f.topBits[kChannelAlpha]);
    return f;
}
} // namespace

PixelFormat MakeMaskedPixelFormat(int bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    return MakePixelFormat(kPixelFormatMasked, bitsPerPixel, red, green, blue, alpha);
}

// Luminance is kept in the blue mask and red and green stay empty. Code that reads such a format
// has to test IsLuminanceAlpha and take blue for the grey value.
PixelFormat MakeLuminanceAlphaPixelFormat(int bitsPerPixel, uint32_t luminance, uint32_t alpha)
{
    return MakePixelFormat(kPixelFormatMasked | kPixelFormatLuminanceAlpha, bitsPerPixel, 0, 0, luminance, alpha);
}

PixelFormat MakeFloatPixelFormat(int bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    PixelFormat f;
    f.sizeWord = kPixelFormatFloat | kPixelFormatFilled | (uint32_t(bitsPerPixel) & kPixelFormatBitsMask);
    f.redMask = red;
    f.greenMask = green;
    f.blueMask = blue;
    f.alphaMask = alpha;
    // The bits are split evenly over four channels, so 128 bits give 32 each. Top bits are not set
    // here, since Blit refuses to convert or scale float formats.
    const uint8_t channelBits = uint8_t(bitsPerPixel / 4);
    std::fill(f.widths, f.widths + 4, channelBits);
    return f;
}

// Masks apply to the pixel as a little-endian number, the way ReadPixel assembles it. A red mask
// of 0x000000FF in RGBA32 therefore means that red is the first byte in memory.
PixelFormat PixelFormatForTextureFormat(int format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        // The luminance mask is empty, so converting from this format to a colour format yields
        // black with the stored alpha.
        return MakeLuminanceAlphaPixelFormat(8, 0, 0xFF);
    case kTexFormatARGB4444:
        return MakeMaskedPixelFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
    case kTexFormatRGB24:
    case kTexFormatRGB24Packed:
        return MakeMaskedPixelFormat(24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    case kTexFormatRGBA32:
        return MakeMaskedPixelFormat(32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    case kTexFormatARGB32:
        return MakeMaskedPixelFormat(32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF);
    case kTexFormatRGBAFloat:
        return MakeFloatPixelFormat(128, 2, 4, 8, 1);
    case kTexFormatRGB565:
        return MakeMaskedPixelFormat(16, 0xF800, 0x07E0, 0x001F, 0);
    case kTexFormatRGBA4444:
        return MakeMaskedPixelFormat(16, 0xF000, 0x0F00, 0x00F0, 0x000F);
    case kTexFormatBGRA32:
        return MakeMaskedPixelFormat(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    default:
        // A format outside this list gets a default descriptor with no channels filled in.
        return PixelFormat();
    }
}

void BlitImage::Init(const ImageView& view, const PixelFormat& pixelFormat)
{
    width = view.GetWidth();
    height = view.GetHeight();
    rowBytes = view.GetRowBytes();
    format = pixelFormat;
    // The pointer is borrowed from the view and no pixels are copied, so the view's memory must
    // outlive the blit.
    data = view.GetData();
}

// ---------------------------------------------------------------------------
// Grey table

namespace
{
// The cast truncates toward zero, which equals the floor only for values that are not negative, as
// the table's are.
constexpr int Floor(float v)
{
    return int(v);
}

// Holds each 8-bit level already multiplied by the channel's grey weight, so a grey value costs
// three lookups and two additions per pixel.
struct GreyTableData
{
    GreyEntry entries[256];
    constexpr GreyTableData() : entries()
    {
        for (int i = 0; i < 256; ++i)
            entries[i] = {uint8_t(Floor(float(i) * 0.114f)), uint8_t(Floor(float(i) * 0.587f)),
                          uint8_t(Floor(float(i) * 0.299f))};
    }
};
// Built at compile time: no thread ever sees it half written.
constexpr GreyTableData kGreyTable;
// Each product is rounded down on its own: 29 + 149 + 76 = 254. White thus becomes 254, and the
// sum of any three entries fits in 8 bits.
static_assert(kGreyTable.entries[255].blue + kGreyTable.entries[255].green + kGreyTable.entries[255].red == 254);
} // namespace

const GreyEntry* GreyTable()
{
    return kGreyTable.entries;
}

// ---------------------------------------------------------------------------
// Row converters

namespace
{
// Builds the value byte by byte, so the result doesn't depend on the pointer's alignment, and a
// 3-byte pixel is read without touching the byte after it.
template <int N>
inline uint32_t ReadPixel(const uint8_t* p)
{
    if constexpr (N == 1)
        return p[0];
    else if constexpr (N == 2)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    else if constexpr (N == 3)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    else
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Writes exactly N bytes and drops the higher bits, so a 24-bit pixel never spills into its
// neighbour or past the end of the row.
template <int N>
inline void WritePixel(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    if constexpr (N > 1)
        p[1] = uint8_t(v >> 8);
    if constexpr (N > 2)
        p[2] = uint8_t(v >> 16);
    if constexpr (N > 3)
        p[3] = uint8_t(v >> 24);
}

// Moves one channel from its source field to its destination field. RGB565 green at full value,
// 0x07E0, shifted left by 5 for RGB24 becomes 0xFC00: 252, not 255, because the new low bits stay
// zero. When the target field is narrower, the destination mask cuts off the bits that fall below
// it.
inline uint32_t Move(uint32_t pixel, const BlitChannelShift& s)
{
    return (((pixel & s.sourceMask) >> s.right) << s.left) & s.destinationMask;
}

// Source column of destination pixel i.
template <bool Scaled>
inline uint64_t SourceColumn(const BlitRow& row, int i)
{
    // There is no clamp here. The nearest-pixel steps from StepsFor start half a step in, so the
    // last position stays below the source width.
    if constexpr (Scaled)
        return (row.xStart + uint64_t(i) * row.xStep) >> 16;
    else
        return uint64_t(i);
}

// Source and destination must share a format, since the pixel bytes are copied unchanged and the
// converter is ignored.
template <int N>
void CopyNearest(const BlitConverter&, const BlitRow& row)
{
    uint8_t* d = row.destination;
    for (int i = 0; i < row.count; ++i, d += N)
        memcpy(d, row.source + SourceColumn<true>(row, i) * N, N);
}

// S and D are the source and destination bytes per pixel. Fixing them at compile time leaves no
// size test inside the loop.
template <int S, int D, bool Scaled>
void ConvertMasked(const BlitConverter& c, const BlitRow& row)
{
    uint8_t* d = row.destination;
    for (int i = 0; i < row.count; ++i, d += D)
    {
        const uint32_t p = ReadPixel<S>(row.source + SourceColumn<Scaled>(row, i) * S);
        // The constant carries a full alpha field when the source has no alpha, and is zero
        // otherwise.
        WritePixel<D>(d, Move(p, c.red) | Move(p, c.green) | Move(p, c.blue) | Move(p, c.alpha) | c.constant);
    }
}

template <int S, int D, bool Scaled>
void ConvertLuminance(const BlitConverter& c, const BlitRow& row)
{
    const GreyEntry* grey = GreyTable();
    uint8_t* d = row.destination;
    for (int i = 0; i < row.count; ++i, d += D)
    {
        // The grey table has 256 entries, so the colour shifts must end in 8 bits. Setup ensures
        // this with EightBitShift when the destination is luminance-alpha.
        const uint32_t p = ReadPixel<S>(row.source + SourceColumn<Scaled>(row, i) * S);
        // The colour shifts bring each channel to 8 bits.
        const uint32_t l = grey[Move(p, c.red)].red + grey[Move(p, c.green)].green + grey[Move(p, c.blue)].blue;
        // Only the grey value goes through the luminance shift; alpha moves directly from the
        // source pixel to its destination field.
        WritePixel<D>(d, Move(l, c.luminance) | Move(p, c.alpha) | c.constant);
    }
}

// The three standard formats.
enum StandardFormat
{
    // The first three values index StandardDescriptor and the StandardPair table, so their order
    // must match both. kStdNone lies outside those arrays and must be tested for first.
    kStdRGB565 = 0,
    kStdARGB4444 = 1,
    kStdBGRA32 = 2,
    kStdNone = 3
};

// Direct conversions with constant shifts. Widened colours are not stretched to the full range:
// RGB565 white, 0xFFFF, becomes 0xFFF8FCF8 in BGRA32. Alpha from ARGB4444 is the exception,
// multiplied by 17 so that 15 gives 255, and 0xFFFF becomes 0xFFF0F0F0.
template <int From, int To>
inline uint32_t ConvertStandard(uint32_t p)
{
    if constexpr (From == kStdRGB565 && To == kStdARGB4444)
        return ((p >> 4) & 0x0F00) | ((p >> 3) & 0x00F0) | ((p >> 1) & 0x000F) | 0xF000;
    else if constexpr (From == kStdRGB565 && To == kStdBGRA32)
        return ((p & 0xF800) << 8) | ((p & 0x07E0) << 5) | ((p & 0x001F) << 3) | 0xFF000000;
    else if constexpr (From == kStdARGB4444 && To == kStdRGB565)
        return ((p & 0x0F00) << 4) | ((p & 0x00F0) << 3) | ((p & 0x000F) << 1);
    else if constexpr (From == kStdARGB4444 && To == kStdBGRA32)
        return ((p & 0x0F00) << 12) | ((p & 0x00F0) << 8) | ((p & 0x000F) << 4) | (((p >> 12) & 0xF) * 17) << 24;
    else if constexpr (From == kStdBGRA32 && To == kStdRGB565)
        return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
    else
        return ((p >> 12) & 0x0F00) | ((p >> 8) & 0x00F0) | ((p >> 4) & 0x000F) | ((p >> 16) & 0xF000);
}

constexpr int StandardBytes(int f)
{
    return f == kStdBGRA32 ? 4 : 2;
}

// Needs no shifts from the converter, as the format pair is fixed by the template arguments.
template <int From, int To, bool Scaled>
void ConvertStandardRow(const BlitConverter&, const BlitRow& row)
{
    constexpr int S = StandardBytes(From), D = StandardBytes(To);
    uint8_t* d = row.destination;
    for (int i = 0; i < row.count; ++i, d += D)
        WritePixel<D>(d, ConvertStandard<From, To>(ReadPixel<S>(row.source + SourceColumn<Scaled>(row, i) * S)));
}

// Bilinear scalers: column x, its right neighbour (the last column repeats)
// and the 16-bit column fraction.
struct BilinearTap
{
    // The two columns are equal at the right edge, so blending them there returns the edge pixel
    // and nothing is read past the row.
    uint64_t x0, x1;
    uint32_t fx;
};

inline BilinearTap TapAt(const BlitRow& row, int i)
{
    const uint64_t position = row.xStart + uint64_t(i) * row.xStep;
    const uint64_t last = uint64_t(row.lastColumn);
    const uint64_t x0 = std::min<uint64_t>(position >> 16, last);
    return {x0, std::min<uint64_t>(x0 + 1, last), uint32_t(position & 0xFFFF)};
}

// Inputs are 8-bit values, so the products fit in 32 bits. A fraction of 0 returns a exactly, but
// the largest fraction, 65535, stops just short of b: from 0 to 255 it gives 254.
inline uint32_t Lerp16(uint32_t a, uint32_t b, uint32_t f)
{
    return (a * (65536 - f) + b * f) >> 16;
}

// Generic: every channel of the format at 8 bits, 16-bit weights.
template <int N>
void ScaleBilinearGeneric(const BlitConverter& c, const BlitRow& row)
{
    const BlitChannelShift* channels[4] = {&c.red, &c.green, &c.blue, &c.alpha};
    uint8_t* d = row.destination;
    for (int i = 0; i < row.count; ++i, d += N)
    {
        const BilinearTap t = TapAt(row, i);
        const uint32_t p00 = ReadPixel<N>(row.source + t.x0 * N), p01 = ReadPixel<N>(row.source + t.x1 * N);
        const uint32_t p10 = ReadPixel<N>(row.sourceNext + t.x0 * N), p11 = ReadPixel<N>(row.sourceNext + t.x1 * N);
        uint32_t out = 0;
        for (const BlitChannelShift* s : channels)
        {
            // An absent channel has an empty source mask, and its bits stay zero in the output.
            if (s->sourceMask == 0)
                continue;
            // Down to 8 bits (top bit at bit 7) and back into the field.
            const uint32_t top = Lerp16(((p00 & s->sourceMask) >> s->right) << s->left,
                                        ((p01 & s->sourceMask) >> s->right) << s->left, t.fx);
            const uint32_t next = Lerp16(((p10 & s->sourceMask) >> s->right) << s->left,
                                         ((p11 & s->sourceMask) >> s->right) << s->left, t.fx);
            // Blends the two rows, then undoes the shifts in reverse order. For RGBA4444 alpha,
            // 0x000F was moved left by 4 to 0xF0, so it is moved right by 4 here, and the mask
            // drops the extra precision.
            out |= ((Lerp16(top, next, row.fraction) >> s->left) << s->right) & s->sourceMask;
        }
        WritePixel<N>(d, out);
    }
}

// BGRA32: 8-bit weights, two channels per multiply.
inline uint32_t Lerp8888(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t lo = (((a & 0x00FF00FF) * (256 - w) + (b & 0x00FF00FF) * w) >> 8) & 0x00FF00FF;
    const uint32_t hi = ((((a >> 8) & 0x00FF00FF) * (256 - w) + ((b >> 8) & 0x00FF00FF) * w) >> 8) & 0x00FF00FF;
    return lo | (hi << 8);
}

// ARGB4444: 4-bit weights.
inline uint32_t Lerp4444(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t lo = (((a & 0x0F0F) * (16 - w) + (b & 0x0F0F) * w) >> 4) & 0x0F0F;
    const uint32_t hi = ((((a >> 4) & 0x0F0F) * (16 - w) + ((b >> 4) & 0x0F0F) * w) >> 4) & 0x0F0F;
    return lo | (hi << 4);
}

// RGB565: 5-bit weights; green is moved to the top half so that the three
// channels are multiplied at once.
inline uint32_t Lerp565(uint32_t a, uint32_t b, uint32_t w)
{
    // Blue sits at bits 0 to 4, red at 11 to 15 and green at 21 to 26. Each has at least five free
    // bits above it, which a multiplication by up to 32 needs: 63 * 32 = 2016 takes green exactly
    // to bit 31.
    const uint32_t wa = (a | (a << 16)) & 0x07E0F81F, wb = (b | (b << 16)) & 0x07E0F81F;
    const uint32_t r = ((wa * (32 - w) + wb * w) >> 5) & 0x07E0F81F;
    // Folds green from the upper half back to bits 5 to 10 and clears the leftover copy above bit
    // 15.
    return (r | (r >> 16)) & 0xFFFF;
}

template <int Format>
void ScaleBilinearStandard(const BlitConverter&, const BlitRow& row)
{
    constexpr int N = StandardBytes(Format);
    uint8_t* d = row.destination;
    for (int i = 0; i < row.count; ++i, d += N)
    {
        // The 16-bit fractions are cut down to the precision of each blend: 8 bits for BGRA32, 4
        // for ARGB4444 and 5 for RGB565. Both rows are blended across first, then with each other.
        const BilinearTap t = TapAt(row, i);
        const uint32_t p00 = ReadPixel<N>(row.source + t.x0 * N), p01 = ReadPixel<N>(row.source + t.x1 * N);
        const uint32_t p10 = ReadPixel<N>(row.sourceNext + t.x0 * N), p11 = ReadPixel<N>(row.sourceNext + t.x1 * N);
        uint32_t out;
        if constexpr (Format == kStdBGRA32)
            out = Lerp8888(Lerp8888(p00, p01, t.fx >> 8), Lerp8888(p10, p11, t.fx >> 8), row.fraction >> 8);
        else if constexpr (Format == kStdARGB4444)
            out = Lerp4444(Lerp4444(p00, p01, t.fx >> 12), Lerp4444(p10, p11, t.fx >> 12), row.fraction >> 12);
        else
            out = Lerp565(Lerp565(p00, p01, t.fx >> 11), Lerp565(p10, p11, t.fx >> 11), row.fraction >> 11);
        WritePixel<N>(d, out);
    }
}

// ---------------------------------------------------------------------------
// Converter tables

const PixelFormat& StandardDescriptor(int which)
{
    // Guarded static initialisation: built once, safely, on first use.
    static const PixelFormat formats[3] = {PixelFormatForTextureFormat(kTexFormatRGB565),
                                           PixelFormatForTextureFormat(kTexFormatARGB4444),
                                           PixelFormatForTextureFormat(kTexFormatBGRA32)};
    // The index must be 0 to 2; kStdNone would read past the array.
    return formats[which];
}

// Matches by the descriptor's contents, so a format built by hand from the same masks also gets
// the fast paths.
int StandardFormatOf(const PixelFormat& f)
{
    for (int i = 0; i < 3; ++i)
        if (f.Equals(StandardDescriptor(i)))
            return i;
    return kStdNone;
}

template <bool Scaled>
BlitConverter::RowFunction StandardPair(int from, int to)
{
    // Rows are source formats and columns destinations. The diagonal is null because equal formats
    // need no conversion, and Setup reports that as a failure.
    static const BlitConverter::RowFunction table[3][3] = {
        {nullptr, &ConvertStandardRow<kStdRGB565, kStdARGB4444, Scaled>,
         &ConvertStandardRow<kStdRGB565, kStdBGRA32, Scaled>},
        {&ConvertStandardRow<kStdARGB4444, kStdRGB565, Scaled>, nullptr,
         &ConvertStandardRow<kStdARGB4444, kStdBGRA32, Scaled>},
        {&ConvertStandardRow<kStdBGRA32, kStdRGB565, Scaled>, &ConvertStandardRow<kStdBGRA32, kStdARGB4444, Scaled>,
         nullptr},
    };
    return table[from][to];
}

template <bool Luminance, bool Scaled>
BlitConverter::RowFunction GenericConverter(int sourceBytes, int destinationBytes)
{
// The template flag picks the converter family, so each instantiation fills its table with one
// kind of function for all sixteen pairs of pixel sizes.
#define RAROD_ROW(S, D) (Luminance ? &ConvertLuminance<S, D, Scaled> : &ConvertMasked<S, D, Scaled>)
    static const BlitConverter::RowFunction table[4][4] = {
        {RAROD_ROW(1, 1), RAROD_ROW(1, 2), RAROD_ROW(1, 3), RAROD_ROW(1, 4)},
        {RAROD_ROW(2, 1), RAROD_ROW(2, 2), RAROD_ROW(2, 3), RAROD_ROW(2, 4)},
        {RAROD_ROW(3, 1), RAROD_ROW(3, 2), RAROD_ROW(3, 3), RAROD_ROW(3, 4)},
        {RAROD_ROW(4, 1), RAROD_ROW(4, 2), RAROD_ROW(4, 3), RAROD_ROW(4, 4)},
    };
#undef RAROD_ROW
    // Both sizes must be 1 to 4, which Setup checks before it calls this.
    return table[sourceBytes - 1][destinationBytes - 1];
}

// A shift that moves the field `mask` (top bit `top`) so that its top bit lands
// on `toTop`, then masks it with `destinationMask`.
BlitChannelShift MakeShift(uint32_t mask, uint8_t top, uint8_t toTop, uint32_t destinationMask)
{
    BlitChannelShift s;
    if (mask == 0 || destinationMask == 0)
        return s; // carries nothing
    // Aligning the top bits keeps the most significant part of the channel. Blue of RGB565, 0x001F
    // with top bit 4, going to RGB24 blue with top bit 23, shifts left by 19 and gives 0xF80000.
    s.sourceMask = mask;
    s.destinationMask = destinationMask;
    if (top > toTop)
        s.right = uint8_t(top - toTop);
    else
        s.left = uint8_t(toTop - top);
    return s;
}

// A channel of the format at 8 bits (top bit at bit 7), for the bilinear scalers.
BlitChannelShift EightBitShift(uint32_t mask, uint8_t top)
{
    return MakeShift(mask, top, 7, 0xFF);
}
} // namespace

// Chooses the row function and fills the shifts it needs. Returns false for pixels over 32 bits or
// under one byte, for an unsupported type and for two equal standard formats; the caller must not
// run the converter then.
bool BlitConverter::Setup(BlitConverter& c, const PixelFormat& destination, const PixelFormat& source, int type)
{
    c = BlitConverter();
    c.type = type;
    if (destination.BitsPerPixel() > 32 || source.BitsPerPixel() > 32)
        return false;
    const int sourceBytes = source.BytesPerPixel(), destinationBytes = destination.BytesPerPixel();
    if (sourceBytes < 1 || destinationBytes < 1)
        return false;
    c.sourceBytes = sourceBytes;
    c.destinationBytes = destinationBytes;

    // Plain scaling copies whole pixels by the source's size and never compares the formats, so
    // the caller must pass equal ones. The filtered scaling below relies on the same.
    if (type == kBlitTypeScale)
    {
        static const RowFunction copies[4] = {&CopyNearest<1>, &CopyNearest<2>, &CopyNearest<3>, &CopyNearest<4>};
        c.function = copies[sourceBytes - 1];
        return true;
    }
    if (type == kBlitTypeFilterScale)
    {
        switch (StandardFormatOf(source))
        {
        case kStdRGB565:
            c.function = &ScaleBilinearStandard<kStdRGB565>;
            return true;
        case kStdARGB4444:
            c.function = &ScaleBilinearStandard<kStdARGB4444>;
            return true;
        case kStdBGRA32:
            c.function = &ScaleBilinearStandard<kStdBGRA32>;
            return true;
        default:
            break;
        }
        // Other formats are filtered per channel at 8 bits. A luminance-alpha source sets up only
        // blue and alpha, and the scaler skips the two empty colours.
        const uint8_t* top = source.topBits;
        if (source.IsLuminanceAlpha())
            c.blue = EightBitShift(source.blueMask, top[kChannelBlue]);
        else
        {
            c.red = EightBitShift(source.redMask, top[kChannelRed]);
            c.green = EightBitShift(source.greenMask, top[kChannelGreen]);
            c.blue = EightBitShift(source.blueMask, top[kChannelBlue]);
        }
        c.alpha = EightBitShift(source.alphaMask, top[kChannelAlpha]);
        static const RowFunction scalers[4] = {&ScaleBilinearGeneric<1>, &ScaleBilinearGeneric<2>,
                                               &ScaleBilinearGeneric<3>, &ScaleBilinearGeneric<4>};
        c.function = scalers[sourceBytes - 1];
        return true;
    }
    if (type != kBlitTypeConvert && type != kBlitTypeConvertScale)
        return false;

    const bool scaled = type == kBlitTypeConvertScale;
    const int from = StandardFormatOf(source), to = StandardFormatOf(destination);
    // With both formats standard, the fixed conversion replaces the shifts computed below. If
    // either one is not, the generic converters take over.
    if (from != kStdNone && to != kStdNone)
    {
        c.function = scaled ? StandardPair<true>(from, to) : StandardPair<false>(from, to);
        return c.function != nullptr;
    }

    // A luminance-alpha source gives its luminance for all three colours.
    const bool lumSource = source.IsLuminanceAlpha();
    const uint32_t srcRed = lumSource ? source.blueMask : source.redMask;
    const uint32_t srcGreen = lumSource ? source.blueMask : source.greenMask;
    const uint8_t srcRedTop = lumSource ? source.topBits[kChannelBlue] : source.topBits[kChannelRed];
    const uint8_t srcGreenTop = lumSource ? source.topBits[kChannelBlue] : source.topBits[kChannelGreen];
    const uint8_t* dstTop = destination.topBits;
    const bool lumDestination = destination.IsLuminanceAlpha();
    if (lumDestination)
    {
        // The grey table is indexed with these values, so the colours go to 8 bits rather than
        // into the destination's fields.
        c.red = EightBitShift(srcRed, srcRedTop);
        c.green = EightBitShift(srcGreen, srcGreenTop);
        c.blue = EightBitShift(source.blueMask, source.topBits[kChannelBlue]);
        // The luminance (at most 8 bits, top bit 7) into the destination's field.
        c.luminance = MakeShift(0xFF, 7, dstTop[kChannelBlue], destination.blueMask);
    }
    else
    {
        c.red = MakeShift(srcRed, srcRedTop, dstTop[kChannelRed], destination.redMask);
        c.green = MakeShift(srcGreen, srcGreenTop, dstTop[kChannelGreen], destination.greenMask);
        c.blue = MakeShift(source.blueMask, source.topBits[kChannelBlue], dstTop[kChannelBlue], destination.blueMask);
    }
    c.alpha = MakeShift(source.alphaMask, source.topBits[kChannelAlpha], dstTop[kChannelAlpha], destination.alphaMask);
    // A source without alpha becomes opaque: RGB565 to RGBA32 sets 0xFF000000 in every pixel. If
    // the destination has no alpha either, its mask is zero and nothing is added.
    c.constant = source.alphaMask == 0 ? destination.alphaMask : 0;
    c.function = lumDestination
                     ? (scaled ? GenericConverter<true, true>(sourceBytes, destinationBytes)
                               : GenericConverter<true, false>(sourceBytes, destinationBytes))
                     : (scaled ? GenericConverter<false, true>(sourceBytes, destinationBytes)
                               : GenericConverter<false, false>(sourceBytes, destinationBytes));
    return true;
}

// ---------------------------------------------------------------------------
// Blit

namespace
{
struct AxisSteps
{
    // Both are 16.16 fixed point in 64 bits, so that multiplying a large size by 65536 can't
    // overflow.
    uint64_t start, step;
};

AxisSteps StepsFor(int source, int destination, bool filtered)
{
    const uint64_t s = uint64_t(source), d = uint64_t(destination);
    if (filtered)
    {
        if (d < s)
        {
            // Shrinking samples around pixel centres. The step is at least 65536 here, so half of
            // it minus 32768 can't go below zero.
            const uint64_t step = s * 65536 / d;
            return {step / 2 - 32768, step};
        }
        // Enlarging maps the first pixel to the first and the last to about the last: 2 to 4 gives
        // a step of 21845 and a final position of 65535. The maximum avoids dividing by zero when
        // the destination is one pixel wide.
        return {0, (s - 1) * 65536 / std::max<uint64_t>(1, d - 1)};
    }
    // Nearest sampling takes the middle of each step. Shrinking 4 to 2 starts at 65536 with step
    // 131072 and picks 1 and 3; enlarging 2 to 4 picks 0, 0, 1, 1.
    const uint64_t step = s * 65536 / d;
    return {step / 2, step};
}
} // namespace

// Draws the source into the destination, scaled to fill it in the nearest and bilinear modes.
// Without scaling, only the overlap from the first row and column is written and the rest of the
// destination stays as it was. Empty or null images are ignored.
void Blit(const BlitImage& destination, const BlitImage& source, int mode)
{
    if (destination.width <= 0 || destination.height <= 0 || destination.data == nullptr || source.width <= 0 ||
        source.height <= 0 || source.data == nullptr)
        return;
    const bool differ = !destination.format.Equals(source.format);
    const bool sameSize = destination.width == source.width && destination.height == source.height;
    int type = differ ? kBlitTypeConvert : kBlitTypeCopy;
    // Equal sizes add no scaling in either mode, so a bilinear blit between equal formats of the
    // same size ends up as a plain copy.
    if (mode == kBlitBilinear)
        type += sameSize ? 0 : kBlitTypeFilterScale;
    else if (mode == kBlitNearest)
        type += sameSize ? 0 : kBlitTypeScale;

    // This comes before the test for masked formats, so float images can still be copied. The rows
    // are copied with memcpy, so the two images must not overlap in memory.
    if (type == kBlitTypeCopy)
    {
        const int rows = std::min(source.height, destination.height);
        const size_t bytes = size_t(std::min(source.width, destination.width)) * source.format.BytesPerPixel();
        for (int y = 0; y < rows; ++y)
            memcpy(destination.data + intptr_t(y) * destination.rowBytes, source.data + intptr_t(y) * source.rowBytes,
                   bytes);
        return;
    }
    if (!destination.format.IsMasked() || !source.format.IsMasked())
    {
        ErrorString("Float blitting is not supported in the standalone player");
        return;
    }
    // Converting and scaling together always samples the nearest pixel.
    if (differ)
        type &= ~kBlitTypeFilter;

    BlitConverter converter;
    if (!BlitConverter::Setup(converter, destination.format, source.format, type))
        return;
    BlitRow row;
    row.lastColumn = source.width - 1;
    if ((type & kBlitTypeScale) == 0)
    {
        row.count = std::min(source.width, destination.width);
        row.xStart = 0;
        // A step of 65536 is exactly one source column per destination pixel.
        row.xStep = 65536;
        row.fraction = 0;
        const int rows = std::min(source.height, destination.height);
        for (int y = 0; y < rows; ++y)
        {
            row.destination = destination.data + intptr_t(y) * destination.rowBytes;
            row.source = row.sourceNext = source.data + intptr_t(y) * source.rowBytes;
            converter.function(converter, row);
        }
        return;
    }

    const bool filtered = (type & kBlitTypeFilter) != 0;
    const AxisSteps xs = StepsFor(source.width, destination.width, filtered);
    const AxisSteps ys = StepsFor(source.height, destination.height, filtered);
    row.count = destination.width;
    row.xStart = xs.start;
    row.xStep = xs.step;
    for (int i = 0; i < destination.height; ++i)
    {
        const uint64_t y = ys.start + uint64_t(i) * ys.step;
        // The clamp keeps the last rows inside the image, and at the bottom edge both row pointers
        // name the same row.
        const int sourceRow = int(std::min<uint64_t>(y >> 16, uint64_t(source.height - 1)));
        const int nextRow = std::min(sourceRow + 1, source.height - 1);
        row.destination = destination.data + intptr_t(i) * destination.rowBytes;
        row.source = source.data + intptr_t(sourceRow) * source.rowBytes;
        row.sourceNext = source.data + intptr_t(nextRow) * source.rowBytes;
        // Only the bilinear functions read the fraction. Halving both sides puts it at 32768, so
        // each result averages a block of two by two pixels.
        row.fraction = uint32_t(y & 0xFFFF);
        converter.function(converter, row);
    }
}

// Turns the image upside down in place by swapping rows from both ends inwards. With five rows, 0
// swaps with 4 and 1 with 3, and row 2 stays.
void FlipImageRows(const BlitImage& image)
{
    if (image.data == nullptr || image.height < 2 || image.width < 1)
        return;
    const int bytesPerPixel = image.format.BytesPerPixel();
    // Accepts float pixels made of whole 4-byte units and masked pixels of 1 to 4 bytes; other
    // descriptors leave the image unchanged.
    const bool units = image.format.IsFloat() ? bytesPerPixel > 0 && bytesPerPixel % 4 == 0
                                              : image.format.IsMasked() && bytesPerPixel >= 1 && bytesPerPixel <= 4;
    if (!units)
        return;
    // Counts pixel bytes alone, so any padding at the end of a row is not swapped.
    const size_t bytes = size_t(image.width) * bytesPerPixel;
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
    {
        uint8_t* a = image.data + intptr_t(top) * image.rowBytes;
        uint8_t* b = image.data + intptr_t(bottom) * image.rowBytes;
        std::swap_ranges(a, a + bytes, b);
    }
}
