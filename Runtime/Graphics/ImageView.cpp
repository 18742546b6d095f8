/*
 * Copies pixels between two views row by row, starting at row 0 of both, over the smaller width
 * and the smaller height. Each format is reduced to the byte offsets of its four channels. Equal
 * formats copy whole rows, while differing ones go through Read and Write one channel at a time.
 */
#include "Runtime/Graphics/ImageView.h"
#include <algorithm>
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
struct Channels
{
    int r, g, b, a; // byte offsets in a pixel, -1 when absent
};

bool ChannelsOf(int format, Channels& out)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        out = {-1, -1, -1, 0};
        return true;
    case kTexFormatRGB24:
        out = {0, 1, 2, -1};
        return true;
    case kTexFormatRGBA32:
        out = {0, 1, 2, 3};
        return true;
    case kTexFormatARGB32:
        out = {1, 2, 3, 0};
        return true;
    case kTexFormatBGRA32:
        out = {2, 1, 0, 3};
        return true;
    default:
        return false;
    }
}

inline uint8_t Read(const uint8_t* pixel, int offset, uint8_t missing)
{
    return offset < 0 ? missing : pixel[offset];
}

inline void Write(uint8_t* pixel, int offset, uint8_t value)
{
    // An Alpha8 destination has offset -1 for the three colours, so those writes are dropped and
    // only alpha lands.
    if (offset >= 0)
        pixel[offset] = value;
}
} // namespace

bool BlitImageUnscaled(const ImageView& source, const ImageView& destination)
{
    Channels from, to;
    if (!ChannelsOf(source.format, from) || !ChannelsOf(destination.format, to))
        return false;
    if (source.data == nullptr || destination.data == nullptr)
        return false;
    const int width = std::min(source.width, destination.width);
    const int height = std::min(source.height, destination.height);
    const int fromBpp = TextureBytesPerPixel(source.format);
    const int toBpp = TextureBytesPerPixel(destination.format);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* s = source.Row(y);
        uint8_t* d = destination.Row(y);
        // Only width * fromBpp bytes are copied, so row padding and pixels right of the overlap
        // keep their old contents.
        if (source.format == destination.format)
        {
            std::copy(s, s + width * fromBpp, d);
            continue;
        }
        // A BGRA32 pixel 1, 2, 3, 4 reads as r 3, g 2, b 1, a 4, so RGBA32 receives 3, 2, 1, 4.
        for (int x = 0; x < width; ++x, s += fromBpp, d += toBpp)
        {
            // Colour missing from the source reads white (Alpha8), alpha opaque.
            Write(d, to.r, Read(s, from.r, 255));
            Write(d, to.g, Read(s, from.g, 255));
            Write(d, to.b, Read(s, from.b, 255));
            Write(d, to.a, Read(s, from.a, 255));
        }
    }
    return true;
}
