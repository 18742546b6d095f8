#pragma once
// Reading PNG files of 8-bit pixels through libpng (WriteImageAsPNGFile,
// Runtime/Images/ImageFiles.h, writes them).
#include <cstdint>
#include <string>
#include "Runtime/Utilities/dynamic_array.h"

struct PngImage
{
    int width = 0, height = 0, channels = 0; // as stored in the file
    int bitDepth = 0;
    dynamic_array<uint8_t> pixels{kMemTexture}; // top row first
};
bool ReadPngFile(const std::string& path, PngImage& out);
