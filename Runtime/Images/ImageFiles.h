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
#include "Runtime/Images/ImageBudget.h"
#include "Runtime/Images/ImageView.h"
#include "Runtime/Utilities/dynamic_array.h"

// PNG bytes of the view: RGB for RGB24 and RGB565 views, RGBA for every
// other format; zlib level 1. False on a library error or when nothing was written.
bool EncodeImageAsPNG(const ImageView& view, dynamic_array<uint8_t>& bytes);
bool WriteImageAsPNGFile(const ImageView& view, const std::string& path);

// The largest side a decoded picture may have: the texture limit
// (kMaxTextureSide). Decoders refuse a header that claims more.
constexpr int kMaxImageFileSide = 10000;

// The bytes of a JPEG file's entropy-coded scans (what carries its pixels):
// the markers walked from the start of the image to its end or to where the
// bytes stop.
size_t JPEGScanBytes(const uint8_t* bytes, size_t length);
// The bytes of a PNG file's image data (its IDAT chunks' zlib stream, up to
// IEND or to where the bytes stop) that can carry pixels: each deflate block
// counts at most the bytes it inflates to, so empty blocks count nothing. The
// walk inflates into a scratch buffer and stops once `enough` is reached.
uint64_t PNGPixelCarryingBytes(const uint8_t* bytes, size_t length, uint64_t enough);

// The picture left in a texture no decoder accepted: 8 x 8 RGB24, row 0 the
// bottom row, a red question mark on white.
extern const uint8_t kImagePlaceholderRGB24[192];

// --- JPEG ---------------------------------------------------------------
// Memory libjpeg may take for one file (its pools and the coefficient
// buffers of a progressive picture).
constexpr long kJPEGMemoryLimit = 256L << 20;
// Scans a file may have: every scan of a progressive picture walks all of it.
constexpr int kJPEGMaxScans = 100;

// The standard error manager whose exit jumps back to `jump` (value 1).
// libjpeg's corrupt-data warnings (a premature end, a bad code, a marker
// inside a scan) are errors; `progress` stops a file with more than
// kJPEGMaxScans scans.
struct JPEGErrorManager
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    void (*standardEmit)(j_common_ptr, int) = nullptr;
    jpeg_progress_mgr progress;
};
// Fills the manager and makes it the decoder's; messages go to the engine
// log unless quiet.
void JPEGInitErrors(jpeg_decompress_struct& decoder, JPEGErrorManager& errors, bool quiet);
void JPEGErrorExit(j_common_ptr decoder);
// libjpeg's messages go to the engine log as plain lines.
void JPEGOutputMessage(j_common_ptr decoder);
// On a created decoder, after the caller's setjmp: caps the memory, installs
// the memory source and reads the header, which must name a Huffman-coded
// picture within the budget whose blocks the scans' bytes can hold (every
// block codes at least one bit). Anything else is an error jump, taken
// before any pixel memory is allocated.
void JPEGReadCheckedHeader(j_decompress_ptr decoder, const uint8_t* bytes, size_t length,
                           const ImageBudget& budget);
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
// The reading side's handlers: an error stops the read without a message of
// libpng's own; a warning (corrupt data libpng would read on past) is an error.
void PNGErrorStop(png_structp png, png_const_charp message);
void PNGWarningAsError(png_structp png, png_const_charp message);
void PNGWriteToArray(png_structp png, png_bytep bytes, png_size_t count);
void PNGFlushNothing(png_structp png);
bool HasPNGSignature(const uint8_t* bytes, size_t length);

// A read structure over PNG bytes: reads through PNGReadFromMemory, every
// warning and benign error an error, ancillary chunks other than tRNS and
// gAMA skipped unread, headers beyond the budget refused by the library itself.
struct PNGReadState
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    PNGMemoryReader reader = {nullptr, 0};
    ImageBudget budget = kPictureImageBudget;
    const uint8_t* file = nullptr; // the bytes PNGHeaderFits walks
    size_t fileLength = 0;
    ~PNGReadState();
};
// False (nothing made) without the signature or when libpng makes nothing.
bool PNGBeginRead(PNGReadState& state, const uint8_t* bytes, size_t length, const ImageBudget& budget);
// After png_read_info: whether the picture its header claims is within the
// budget and its pixel-carrying bytes can hold it (deflate expands a byte to
// at most 1032).
bool PNGHeaderFits(const PNGReadState& state);
// Whether the bytes are a PNG file whose header passes PNGHeaderFits (only
// the header is read).
bool PNGFileHeaderFits(const uint8_t* bytes, size_t length, const ImageBudget& budget);
// The transformations to 8 bits a channel, grey made RGB, palettes and tRNS
// expanded, alpha (255 where the file has none) in front; with swapAlpha
// false a file's own alpha stays last (the compressed branch).
void PNGAskForARGB(const PNGReadState& state, bool swapAlpha);
