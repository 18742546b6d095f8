#pragma once
// PNG and JPEG files in memory: the encoder that turns an image view into
// PNG bytes (and a file), and the engine's side of the checked readers the
// texture decoders drive (ImageFileReading): libjpeg's messages in the
// engine log, the PNG memory writer. Files are top row first; images bottom
// row first.
#include <string>
#include "Runtime/Images/ImageFileReading.h"
#include "Runtime/Images/ImageView.h"
#include "Runtime/Utilities/dynamic_array.h"

// PNG bytes of the view: RGB for RGB24 and RGB565 views, RGBA for every
// other format; zlib level 1. False on a library error or when nothing was written.
bool EncodeImageAsPNG(const ImageView& view, dynamic_array<uint8_t>& bytes);
bool WriteImageAsPNGFile(const ImageView& view, const std::string& path);

// The largest side a decoded picture may have: the texture limit
// (kMaxTextureSide). Decoders refuse a header that claims more.
constexpr int kMaxImageFileSide = 10000;

// The picture left in a texture no decoder accepted: 8 x 8 RGB24, row 0 the
// bottom row, a red question mark on white.
extern const uint8_t kImagePlaceholderRGB24[192];

// Fills the manager and makes it the decoder's; messages go to the engine
// log unless quiet.
void JPEGInitErrors(jpeg_decompress_struct& decoder, JPEGErrorManager& errors, bool quiet);
// libjpeg's messages go to the engine log as plain lines.
void JPEGOutputMessage(j_common_ptr decoder);
// A decompressor and its error manager, destroyed with the holder. Begin
// runs after setjmp(errors.jump): it creates the decompressor and reads the
// checked header.
struct JPEGDecoder
{
    jpeg_decompress_struct decoder;
    JPEGErrorManager errors;
    bool created = false;
    explicit JPEGDecoder(bool quiet) { JPEGInitErrors(decoder, errors, quiet); }
    ~JPEGDecoder()
    {
        if (created)
            jpeg_destroy_decompress(&decoder);
    }
    JPEGDecoder(const JPEGDecoder&) = delete;
    JPEGDecoder& operator=(const JPEGDecoder&) = delete;
    void Begin(const uint8_t* bytes, size_t length, const ImageBudget& budget)
    {
        jpeg_create_decompress(&decoder);
        created = true;
        JPEGReadCheckedHeader(&decoder, bytes, length, budget);
    }
};

void PNGWriteToArray(png_structp png, png_bytep bytes, png_size_t count);
void PNGFlushNothing(png_structp png);
