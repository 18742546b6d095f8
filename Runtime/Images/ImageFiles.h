#pragma once
// PNG and JPEG files in memory: the encoder that turns an image view into
// PNG bytes (and a file), and the library glue the texture decoders drive
// (the JPEG memory source and error exit, the PNG memory reader and writer).
// Files are top row first; images bottom row first.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include "Runtime/Images/ImageView.h"
#include "Runtime/Utilities/dynamic_array.h"

// PNG bytes of the view: RGB for RGB24 and RGB565 views, RGBA for every
// other format; zlib level 1. False on a library error or when nothing was written.
bool EncodeImageAsPNG(const ImageView& view, dynamic_array<uint8_t>& bytes);
bool WriteImageAsPNGFile(const ImageView& view, const std::string& path);

// The picture left in a texture no decoder accepted: 8 x 8 RGB24, row 0 the
// bottom row, a red question mark on white.
extern const uint8_t kImagePlaceholderRGB24[192];

// --- JPEG ---------------------------------------------------------------
// The standard error manager whose exit jumps back to `jump` (value 1).
struct JPEGErrorManager
{
    jpeg_error_mgr pub;
    jmp_buf jump;
};
void JPEGErrorExit(j_common_ptr decoder);
// libjpeg's messages go to the engine log as plain lines.
void JPEGOutputMessage(j_common_ptr decoder);
// Reads from memory; a buffer that runs out ends with a substitute end-of-image marker.
void JPEGSetMemorySource(j_decompress_ptr decoder, const uint8_t* bytes, size_t length);
void JPEGMemoryInitSource(j_decompress_ptr decoder);
boolean JPEGMemoryFillInputBuffer(j_decompress_ptr decoder);
void JPEGMemorySkipInputData(j_decompress_ptr decoder, long count);
void JPEGMemoryTermSource(j_decompress_ptr decoder);

// --- PNG ----------------------------------------------------------------
struct PNGMemoryReader
{
    const uint8_t* position;
    size_t remaining;
};
// Copies the bytes asked for; a read past the end is a library error.
void PNGReadFromMemory(png_structp png, png_bytep destination, png_size_t count);
void PNGWarningIgnore(png_structp png, png_const_charp message);
void PNGWriteToArray(png_structp png, png_bytep bytes, png_size_t count);
void PNGFlushNothing(png_structp png);
bool HasPNGSignature(const uint8_t* bytes, size_t length);
