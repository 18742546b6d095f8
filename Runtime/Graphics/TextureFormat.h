#pragma once
// The texture format codes that the textures here use, and their row sizes.
enum TextureFormat
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatRGB565 = 7,
    kTexFormatBGRA32 = 37
};

// Bytes of one pixel; 0 for codes this table does not know.
int TextureBytesPerPixel(int format);
// Bytes of one row of `width` pixels.
int TextureRowBytes(int width, int format);
