#pragma once
// A view of pixels owned elsewhere: size, format, row pitch and data. Rows are
// stored bottom row first.
#include <cstdint>

struct ImageView
{
    int width = 0;
    int height = 0;
    int format = 0;
    int rowBytes = 0;
    uint8_t* data = nullptr;

    ImageView() = default;
    ImageView(int w, int h, int fmt, int pitch, void* pixels)
        : width(w), height(h), format(fmt), rowBytes(pitch), data(static_cast<uint8_t*>(pixels))
    {
    }
    uint8_t* Row(int y) const { return data + (intptr_t)y * rowBytes; }
};

// Copies the overlapping bottom-left part of `source` into `destination`
// without scaling, converting between the 8-bit-per-channel formats (Alpha8,
// RGB24, RGBA32, ARGB32, BGRA32). False for any other format.
bool BlitImageUnscaled(const ImageView& source, const ImageView& destination);
