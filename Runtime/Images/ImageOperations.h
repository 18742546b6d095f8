#pragma once
// Whole-image operations for the texture code: padded copies of block images,
// box-filtered mip chains, and reading and writing rectangles of pixels as
// floating-point colours.
#include <cstdint>

struct ColorRGBAf;

// Copies a block-compressed image into the corner of a larger block image,
// block row by block row; with `zeroFill` the rest of the destination is
// cleared. Never writes past the destination's block rows.
void CopyBlockImagePadded(int format, const void* source, int sourceWidth, int sourceHeight, void* destination,
                          int destinationWidth, int destinationHeight, bool zeroFill);

// Fills every mip level behind level 0 of an uncompressed image laid out
// level after level (a volume when depth > 1).
void GenerateMipChainBox(void* data, int width, int height, int depth, int format);

// Reads a rectangle as colours (row after row, `width` per row). Reports and
// answers false for an empty or outside rectangle and an unsupported format.
bool ImageGetPixelsFloat(const void* data, int imageWidth, int imageHeight, int format, int x, int y, int width,
                         int height, ColorRGBAf* colours);
// Writes a rectangle of colours; on any refusal nothing is written.
bool ImageSetPixelsFloat(void* data, int imageWidth, int imageHeight, int format, int x, int y, int width, int height,
                         int colourCount, const ColorRGBAf* colours);
