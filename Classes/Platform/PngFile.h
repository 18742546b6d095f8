#pragma once
// Reading PNG files through the checked image reader (WriteImageAsPNGFile,
// Runtime/Images/ImageFiles.h, writes them): the pixels as stored,
// interlaced files put together.
#include <cstdint>
#include <string>
#include "Runtime/Images/ImageBudget.h"
#include "Runtime/Utilities/dynamic_array.h"

struct PngImage
{
    int width = 0, height = 0, channels = 0; // as stored in the file
    int bitDepth = 0;
    dynamic_array<uint8_t> pixels{kMemTexture}; // top row first
};
// False, out empty, when the file is missing, no PNG, beyond the budget
// (the splash's is the screen's) or corrupt.
bool ReadPngFile(const std::string& path, PngImage& out, const ImageBudget& budget = kScreenImageBudget);
