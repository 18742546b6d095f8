#pragma once
// PNG files of 8-bit pixels through libpng.
#include <cstdint>
#include <string>
#include "Runtime/Utilities/dynamic_array.h"

// Writes `height` rows of `width` pixels with `channels` bytes each (3 RGB,
// 4 RGBA). `bottomRowFirst` says the buffer holds the bottom row first, as
// GL reads it; the file always starts with the top row. False on any failure.
bool WritePngFile(const std::string& path, const uint8_t* pixels, int width, int height, int channels,
                  bool bottomRowFirst);

struct PngImage
{
    int width = 0, height = 0, channels = 0; // as stored in the file
    int bitDepth = 0;
    dynamic_array<uint8_t> pixels{kMemTexture}; // top row first
};
bool ReadPngFile(const std::string& path, PngImage& out);
