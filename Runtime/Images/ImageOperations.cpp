/*
 * Works on raw pixel memory in four separate jobs: copying block-compressed rows, building mip
 * levels, and reading or writing rectangles of float colours. Reading and writing share one table
 * of channel positions, so a format's byte order is stated once. Block-compressed DXT data takes a
 * longer path: the blocks under the rectangle are decompressed into a temporary area, which is
 * then read like an ordinary four-byte image. The read and write entry points check their
 * arguments before touching pixels, and the helpers rely on that.
 */
#include "Runtime/Images/ImageOperations.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Images/ImageView.h"
#include "Runtime/Images/TextureDecompression.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Bytes per compressed block. Formats not listed fall through to 16, so a new 8-byte format must
// be added here or row sizes come out doubled.
int BlockBytesOf(int format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatETC1_RGB:
    case kTexFormatATC_RGB:
    case kTexFormatEAC_R:
    case kTexFormatEAC_R_SIGNED:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
        return 8;
    default:
        return 16;
    }
}

// Rounds to the nearest byte by adding a half before truncation: 0.5 gives 127.5 + 0.5, stored as
// 128. Both ends are cut off first because converting an out-of-range float to an integer is
// undefined.
inline uint8_t ColourByte(float v)
{
    if (!(v >= 0.0f)) // below 0, or not a number
        return 0;
    if (v > 1.0f)
        return 255;
    return uint8_t(v * 255.0f + 0.5f);
}

// Byte positions of red, green, blue and alpha; -1 where the format has none.
struct ByteLayout
{
    int r, g, b, a;
};

// Fills `layout` only when the answer is true; on false the caller's variable stays as it was, so
// it must not be read.
bool ReadableLayout(int format, ByteLayout& layout)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        layout = {-1, -1, -1, 0};
        return true;
    case kTexFormatRGB24:
        layout = {0, 1, 2, -1};
        return true;
    case kTexFormatRGBA32:
        layout = {0, 1, 2, 3};
        return true;
    case kTexFormatARGB32:
        layout = {1, 2, 3, 0};
        return true;
    case kTexFormatBGRA32:
        layout = {2, 1, 0, 3};
        return true;
    default:
        return false;
    }
}

// A missing channel reads as 1, so an RGB24 pixel comes back opaque and an Alpha8 pixel comes back
// white with its stored alpha.
inline float ChannelOf(const uint8_t* pixel, int offset)
{
    return offset < 0 ? 1.0f : pixel[offset] / 255.0f;
}

// `pitch` is the distance between row starts in the source, while the colours are written tightly
// packed. The caller must have checked the rectangle and provided room for width * height colours.
void ReadColours(const uint8_t* first, int pitch, int bytesPerPixel, const ByteLayout& layout, int width, int height,
                 ColorRGBAf* colours)
{
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* p = first + intptr_t(row) * pitch;
        for (int column = 0; column < width; ++column, p += bytesPerPixel)
            *colours++ = ColorRGBAf(ChannelOf(p, layout.r), ChannelOf(p, layout.g), ChannelOf(p, layout.b),
                                    ChannelOf(p, layout.a));
    }
}

bool IsDXT(int format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

// Decompresses just the blocks that the rectangle touches, then picks the wanted pixels out of
// them. Expects a rectangle already checked against the image.
void ReadDXTColours(const uint8_t* data, int imageWidth, int imageHeight, int format, int x, int y, int width,
                    int height, ColorRGBAf* colours)
{
    // Widens the rectangle to whole 4x4 blocks. With x = 5 and width = 6, left is 4 and areaWidth
    // is 14 / 4 * 4 - 4 = 8, covering columns 4 to 11 for the wanted 5 to 10.
    const int left = x / 4 * 4, bottom = y / 4 * 4;
    const int areaWidth = int((int64_t(x) + width + 3) / 4 * 4) - left;
    const int areaHeight = int((int64_t(y) + height + 3) / 4 * 4) - bottom;
    const size_t areaBytes = size_t(areaWidth) * areaHeight * 4;
    uint8_t stackArea[2000];
    uint8_t* heapArea = nullptr;
    uint8_t* raw = stackArea;
    // Small areas avoid the allocator. A block takes 64 bytes here, so up to 31 blocks (1984 + 15
    // = 1999 bytes) stay on the stack.
    if (areaBytes + 15 >= sizeof(stackArea))
        raw = heapArea = static_cast<uint8_t*>(RAROD_MALLOC(kMemTextureTemp, areaBytes + 15));
    // Rounds up to a 16-byte boundary; the 15 spare bytes make room for the shift. `heapArea`
    // keeps the unshifted address, which is the one that has to be freed.
    uint8_t* area = reinterpret_cast<uint8_t*>((uintptr_t(raw) + 15) & ~uintptr_t(15));
    // The decompressor may leave the area as it is: never hand back stale memory.
    memset(area, 0, areaBytes);

    const int blockBytes = format == kTexFormatDXT1 ? 8 : 16;
    // An image narrower than 4 pixels still occupies one block per row.
    const int64_t blocksPerRow = std::max(1, imageWidth / 4);
    const int64_t imageBytes = TextureImageBytes(imageWidth, imageHeight, format);
    // Goes one block row at a time, because neighbouring rows of the area lie a whole image row
    // apart in the source.
    for (int band = 0; band < areaHeight / 4; ++band)
    {
        // For DXT1, 16 pixels wide, with x = 5 and y = 4, the first band starts at (1 * 4 + 1) * 8
        // = byte 40. The byte count passed on runs to the end of the image, and a band starting
        // past that end gets null and zero bytes.
        const int64_t offset = ((int64_t(y) / 4 + band) * blocksPerRow + x / 4) * blockBytes;
        const size_t available = offset < imageBytes ? size_t(imageBytes - offset) : 0;
        DecompressTextureImage(format, areaWidth, 4, available ? data + offset : nullptr, available, areaWidth, 4,
                               area + size_t(band) * 4 * areaWidth * 4);
    }
    // Steps over the pixels added by the widening: x = 5 with left = 4 skips one pixel in each
    // row.
    const uint8_t* first = area + (size_t(y - bottom) * areaWidth + (x - left)) * 4;
    ReadColours(first, areaWidth * 4, 4, ByteLayout{0, 1, 2, 3}, width, height, colours);
    if (heapArea != nullptr)
        RAROD_FREE(kMemTextureTemp, heapArea);
}
} // namespace

// Sizes are rounded up to blocks, so a width of 5 counts as two. Without `zeroFill`, destination
// blocks outside the copied part keep their old content. The two buffers must not overlap, since
// rows go through memcpy.
void CopyBlockImagePadded(int format, const void* source, int sourceWidth, int sourceHeight, void* destination,
                          int destinationWidth, int destinationHeight, bool zeroFill)
{
    const size_t blockBytes = size_t(BlockBytesOf(format));
    const size_t sourceRow = size_t(std::max(0, (sourceWidth + 3) / 4)) * blockBytes;
    const size_t destinationRow = size_t(std::max(0, (destinationWidth + 3) / 4)) * blockBytes;
    const int destinationRows = std::max(0, (destinationHeight + 3) / 4);
    // A larger source is cut to the destination instead of overrunning it.
    const size_t copied = std::min(sourceRow, destinationRow);
    const int sourceRows = sourceHeight >= 1 ? std::min((sourceHeight + 3) / 4, destinationRows) : 0;
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint8_t* to = static_cast<uint8_t*>(destination);
    // `from` advances by the full source row even when the copy was cut short. An 8x8 DXT1 source
    // in a 16x16 destination copies 16 bytes and clears 16 in each of two rows.
    for (int row = 0; row < sourceRows; ++row, from += sourceRow, to += destinationRow)
    {
        memcpy(to, from, copied);
        if (zeroFill)
            memset(to + copied, 0, destinationRow - copied);
    }
    // After the loop `to` points at the first row not yet written, so this clears the remaining
    // block rows in one go.
    if (zeroFill)
        memset(to, 0, size_t(destinationRows - sourceRows) * destinationRow);
}

// Builds each level from the one before it, so rounding carries down the chain. The buffer must
// already have room for all the levels, packed without gaps.
void GenerateMipChainBox(void* data, int width, int height, int depth, int format)
{
    if (data == nullptr || !IsBlitterAddressableTextureFormat(format) || width < 1 || height < 1 || depth < 1)
        return;
    const int bpp = TextureBytesPerPixel(format);
    const int steps = TextureMipCount(width, height, depth) - 1;
    uint8_t* level = static_cast<uint8_t*>(data);
    uint8_t* slice = nullptr;
    // Holds one slice of the first generated level. Later levels are no larger, so the same buffer
    // serves the whole chain.
    if (depth >= 2 && steps > 0)
        slice = static_cast<uint8_t*>(RAROD_MALLOC(
            kMemTextureTemp, size_t(bpp) + size_t(std::max(1, width / 2)) * std::max(1, height / 2) * bpp));
    for (int step = 0; step < steps; ++step)
    {
        const int w = std::max(1, width / 2), h = std::max(1, height / 2), d = std::max(1, depth / 2);
        const size_t sourceSlice = size_t(width) * height * bpp, destinationSlice = size_t(w) * h * bpp;
        uint8_t* next = level + sourceSlice * depth;
        // Also handles the tail of a volume's chain, once the depth has shrunk to 1 while width or
        // height can still be halved.
        if (depth < 2)
            ImageView(format, w, h, w * bpp, next).BlitFrom(ImageView(format, width, height, width * bpp, level),
                                                           kBlitBilinear);
        else
        {
            const ImageView temporary(format, w, h, w * bpp, slice);
            // Slice j is the mean of source slices 2j and 2j + 1, each first scaled down in width
            // and height. As d is depth / 2, the index stays in range: depth 5 gives d = 2 and
            // reads slices 0 to 3.
            for (int j = 0; j < d; ++j)
            {
                uint8_t* target = next + destinationSlice * j;
                ImageView(format, w, h, w * bpp, target)
                    .BlitFrom(ImageView(format, width, height, width * bpp, level + sourceSlice * (2 * j)),
                              kBlitBilinear);
                temporary.BlitFrom(ImageView(format, width, height, width * bpp, level + sourceSlice * (2 * j + 1)),
                                   kBlitBilinear);
                // The sum is formed as int, so it cannot wrap at 255; halving rounds down, making
                // 10 and 13 into 11.
                for (size_t i = 0; i < destinationSlice; ++i)
                    target[i] = uint8_t((target[i] + slice[i]) / 2);
            }
        }
        level = next;
        width = w;
        height = h;
        depth = d;
    }
    if (slice != nullptr)
        RAROD_FREE(kMemTextureTemp, slice);
}

// The rectangle is checked before the format, so a bad rectangle in an unsupported format is
// reported as a bad rectangle. `colours` stays untouched on failure.
bool ImageGetPixelsFloat(const void* data, int imageWidth, int imageHeight, int format, int x, int y, int width,
                         int height, ColorRGBAf* colours)
{
    if (width < 1 || height < 1)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // The last matching text is the one reported; sums are taken wide, so a
    // huge size is out of bounds instead of wrapping around.
    std::string outside;
    if (x < 0)
        outside = FormatToString("Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        outside = FormatToString("Texture rectangle is out of bounds (%d < 0)", y);
    if (int64_t(x) + width > imageWidth)
        outside = FormatToString("Texture rectangle is out of bounds (%d + %d > %d)", x, width, imageWidth);
    if (int64_t(y) + height > imageHeight)
        outside = FormatToString("Texture rectangle is out of bounds (%d + %d > %d)", y, height, imageHeight);
    if (!outside.empty())
    {
        ErrorString(outside.c_str());
        return false;
    }

    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    ByteLayout layout;
    if (ReadableLayout(format, layout))
    {
        const int bpp = TextureBytesPerPixel(format);
        const int pitch = TextureRowBytes(imageWidth, format);
        ReadColours(bytes + intptr_t(y) * pitch + intptr_t(x) * bpp, pitch, bpp, layout, width, height, colours);
        return true;
    }
    if (IsDXT(format))
    {
        ReadDXTColours(bytes, imageWidth, imageHeight, format, x, y, width, height, colours);
        return true;
    }
    ErrorString("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8 or DXT");
    return false;
}

// Every check comes before the first store, which is what keeps a refused call from leaving a
// half-written rectangle. Surplus colours beyond width * height are ignored.
bool ImageSetPixelsFloat(void* data, int imageWidth, int imageHeight, int format, int x, int y, int width, int height,
                         int colourCount, const ColorRGBAf* colours)
{
    static const char* const kUnsupported =
        "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8";
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kUnsupported);
        return false;
    }
    if (width < 1 || height < 1)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // Multiplied in 64 bits: 65536 * 65536 would wrap to 0 in 32 bits and let a short array pass.
    if (int64_t(colourCount) < int64_t(width) * height)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    const int64_t right = int64_t(x) + width, top = int64_t(y) + height;
    if (x < 0 || y < 0 || right < 0 || top < 0 || right > imageWidth || top > imageHeight)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    ByteLayout layout;
    // BGRA32 can be read through the shared table but is refused for writing, so it is tested
    // separately.
    if (format == kTexFormatBGRA32 || !ReadableLayout(format, layout))
    {
        ErrorString(kUnsupported);
        return false;
    }
    const int bpp = TextureBytesPerPixel(format);
    const int pitch = TextureRowBytes(imageWidth, format);
    uint8_t* first = static_cast<uint8_t*>(data) + intptr_t(y) * pitch + intptr_t(x) * bpp;
    for (int row = 0; row < height; ++row)
    {
        uint8_t* p = first + intptr_t(row) * pitch;
        for (int column = 0; column < width; ++column, p += bpp)
        {
            const ColorRGBAf& c = *colours++;
            const float channels[4] = {c.r, c.g, c.b, c.a};
            const int offsets[4] = {layout.r, layout.g, layout.b, layout.a};
            // Channels the format lacks are dropped: RGB24 loses alpha, and Alpha8 stores nothing
            // but alpha.
            for (int i = 0; i < 4; ++i)
                if (offsets[i] >= 0)
                    p[offsets[i]] = ColourByte(channels[i]);
        }
    }
    return true;
}
