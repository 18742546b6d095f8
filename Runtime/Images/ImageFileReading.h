#pragma once
// The checked reading side of PNG and JPEG files in memory, which needs
// nothing of the engine (the camera modules build it in too): the budget and
// the bounds on what a file's pixel data can code, checked on the header
// before any pixel memory is allocated; the JPEG memory source and error
// exit, the PNG memory reader; and a decoder to 8-bit BGR.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include "Runtime/Images/ImageBudget.h"

// The bytes of a JPEG file's entropy-coded scans (what carries its pixels):
// the markers walked from the start of the image to its end or to where the
// bytes stop.
size_t JPEGScanBytes(const uint8_t* bytes, size_t length);
// The bytes of a PNG file's image data (its IDAT chunks' zlib stream, up to
// IEND or to where the bytes stop) that can carry pixels: each deflate block
// counts at most the bytes it inflates to, so empty blocks count nothing. The
// walk inflates into a scratch buffer and stops once `enough` is reached.
uint64_t PNGPixelCarryingBytes(const uint8_t* bytes, size_t length, uint64_t enough);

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
    char message[JMSG_LENGTH_MAX] = ""; // the error that ended the read
};
// Fills the manager and makes it the decoder's; libjpeg's messages go to
// `outputMessage` (JPEGQuietMessage drops them).
void JPEGInitCheckedErrors(jpeg_decompress_struct& decoder, JPEGErrorManager& errors,
                           void (*outputMessage)(j_common_ptr));
void JPEGQuietMessage(j_common_ptr decoder);
void JPEGErrorExit(j_common_ptr decoder);
// On a created decoder, after the caller's setjmp: caps the memory, installs
// the memory source and reads the header, which must name a Huffman-coded
// picture within the budget whose blocks the scans' bytes can hold (every
// block codes at least one bit). Anything else is an error jump, taken
// before any pixel memory is allocated.
void JPEGReadCheckedHeader(j_decompress_ptr decoder, const uint8_t* bytes, size_t length,
                           const ImageBudget& budget);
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
    char message[128] = ""; // the error that ended the read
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

// --- Whole files to BGR -------------------------------------------------
// The bytes of a decoded pixel: BGR, or BGR and an opaque alpha byte (the
// pixels a texture or the tracker takes as they come, with no pass of
// their own to add it).
enum ImageFilePixels
{
    kImageFileBGR = 3,
    kImageFileBGRA = 4
};
// Where DecodeImageFileBGR puts the pixels: `allocate(context, width,
// height)` gives width * 3 (or 4) * height bytes (rows top first, no
// padding) or null to refuse.
using ImageRowsAllocator = uint8_t* (*)(void* context, int width, int height);
// A JPEG or PNG file decoded to 8-bit BGR within the budget, with every
// check above: headers beyond the budget or the file's pixel data, files that
// end early, corrupt data and arithmetic coding are refused before or while
// decoding, with the reason in `why`. Grey, palette and 16-bit files come out
// as 8-bit BGR; the file's alpha is dropped (kImageFileBGRA: every pixel's
// is 255); a JPEG's orientation tag is not applied.
bool DecodeImageFileBGR(const uint8_t* bytes, size_t length, const ImageBudget& budget,
                        ImageRowsAllocator allocate, void* context, std::string& why,
                        ImageFilePixels layout = kImageFileBGR);
// The same for a file on disk of at most maxBytes; false with the reason
// when it cannot be opened or is longer.
bool ReadImageFileBGR(const std::string& path, size_t maxBytes, const ImageBudget& budget,
                      ImageRowsAllocator allocate, void* context, std::string& why,
                      ImageFilePixels layout = kImageFileBGR);
