/*
 * Looks pixel sizes up in a fixed table and multiplies them by the width for unpadded rows; an
 * unknown format makes both 0.
 */
#include "Runtime/Graphics/TextureFormat.h"

int TextureBytesPerPixel(int format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        return 1;
    case kTexFormatARGB4444:
    case kTexFormatRGB565:
        return 2;
    case kTexFormatRGB24:
        return 3;
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGRA32:
        return 4;
    default:
        return 0;
    }
}

int TextureRowBytes(int width, int format)
{
    return width * TextureBytesPerPixel(format);
}
