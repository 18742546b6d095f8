#pragma once
// The pixel-format blitter: copies one image into another, converting between
// pixel formats described by bit masks and scaling with nearest or bilinear
// sampling. A converter is chosen once per blit and run once per row.
// Pixel arithmetic is integer only; positions are 16.16 fixed point.
#include <cstdint>

class ImageView;

enum PixelFormatKind : uint32_t
{
    kPixelFormatMasked = 1u << 31,          // masked integer channels (luminance-alpha ones too)
    kPixelFormatFloat = 1u << 29,
    kPixelFormatFilled = 1u << 28,          // set by every builder
    kPixelFormatLuminanceAlpha = 1u << 27,
    kPixelFormatBitsMask = 0x00FFFFFFu,
};

// Channel slots of the width and top-bit arrays.
enum PixelChannel
{
    kChannelBlue = 0, // the luminance in the luminance-alpha kind
    kChannelGreen = 1,
    kChannelRed = 2,
    kChannelAlpha = 3,
};

struct PixelFormat
{
    uint32_t sizeWord = 0; // bits per pixel in the low bits, kind flags in the top byte
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0; // blueMask is the luminance mask
    uint8_t widths[4] = {};  // blue (luminance), green, red, alpha
    uint8_t topBits[4] = {}; // 255 for an empty mask

    int BitsPerPixel() const { return int(sizeWord & kPixelFormatBitsMask); }
    int BytesPerPixel() const { return BitsPerPixel() / 8; }
    bool IsMasked() const { return (sizeWord & kPixelFormatMasked) != 0; }
    bool IsFloat() const { return (sizeWord & kPixelFormatFloat) != 0; }
    bool IsLuminanceAlpha() const { return (sizeWord & kPixelFormatLuminanceAlpha) != 0; }
    bool IsEmpty() const { return sizeWord == 0; }
    bool Equals(const PixelFormat& other) const;
};

// Width in bits of a mask and the index of its top bit (255 when empty).
void MaskWidthAndTopBit(uint32_t mask, uint8_t& width, uint8_t& topBit);
PixelFormat MakeMaskedPixelFormat(int bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
PixelFormat MakeLuminanceAlphaPixelFormat(int bitsPerPixel, uint32_t luminance, uint32_t alpha);
// Four channels of `bitsPerPixel / 4` bits each; the words hold channel
// numbers, not masks.
PixelFormat MakeFloatPixelFormat(int bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
// The descriptor of a texture format code; all zero for codes the blitter does
// not address.
PixelFormat PixelFormatForTextureFormat(int format);

struct BlitImage
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    PixelFormat format;
    uint8_t* data = nullptr;

    void Init(const ImageView& view, const PixelFormat& pixelFormat);
};

enum BlitMode
{
    kBlitNoScale = 0,
    kBlitNearest = 1,
    kBlitBilinear = 2,
};

// Blit types: bit 1 converts, bit 0 scales, bit 2 filters.
enum BlitType
{
    kBlitTypeCopy = 0,
    kBlitTypeScale = 1,
    kBlitTypeConvert = 2,
    kBlitTypeConvertScale = 3,
    kBlitTypeFilter = 4,
    kBlitTypeFilterScale = 5,
};

// One destination row's work.
struct BlitRow
{
    uint8_t* destination;
    const uint8_t* source;
    const uint8_t* sourceNext; // the row below for bilinear sampling
    int count;
    uint64_t xStart, xStep; // 16.16 fixed point (wide so large images do not wrap)
    uint32_t fraction;      // row fraction, 16 bits
    int lastColumn;         // of the source: the bilinear right neighbour stops there
};

struct BlitChannelShift
{
    uint8_t right = 0, left = 0;
    uint32_t sourceMask = 0; // 0: the channel is not carried over
    uint32_t destinationMask = 0;
};

struct BlitConverter
{
    typedef void (*RowFunction)(const BlitConverter& converter, const BlitRow& row);

    BlitChannelShift red, green, blue, alpha, luminance;
    uint32_t constant = 0;
    int type = 0;
    int sourceBytes = 0, destinationBytes = 0;
    RowFunction function = nullptr;

    // Fills the state and picks the row converter; false when either format
    // has more than 32 bits per pixel.
    static bool Setup(BlitConverter& converter, const PixelFormat& destination, const PixelFormat& source, int type);
};

// Copies `source` into `destination`: mode kBlitNoScale copies the
// overlapping rows and columns from row 0 and column 0, the other modes scale
// to the destination's size. Refuses (with an error report) to convert or
// scale a floating-point format.
void Blit(const BlitImage& destination, const BlitImage& source, int mode);

// Mirrors the rows in place.
void FlipImageRows(const BlitImage& image);

// Grey contributions of 0-255: blue, green, red (0.114, 0.587, 0.299).
struct GreyEntry
{
    uint8_t blue, green, red;
};
const GreyEntry* GreyTable();
