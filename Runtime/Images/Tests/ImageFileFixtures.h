#pragma once
// Image files that test the decoders' header checks: a PNG and progressive
// JPEGs whose headers claim far more pixels than their bytes hold, and real
// JPEGs to cut short. Shared by the tests of every decoder caller.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <jpeglib.h>
#include <png.h>
#include "Runtime/Utilities/Crc32.h"

namespace imagefixture
{
inline void PutBE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

inline void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutBE32(out, uint32_t(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBE32(out, UpdateCrc32(0, typed.data(), typed.size()));
}

// An 8-bit RGB header of width x height, one IDAT of the given data, IEND.
inline std::vector<uint8_t> PngWithImageData(uint32_t width, uint32_t height, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBE32(header, width);
    PutBE32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", data);
    PutChunk(out, "IEND", {});
    return out;
}

// 69 bytes: an 8-bit RGB header of width x height, one IDAT holding a zlib
// stream of a single zero byte, IEND.
inline std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height)
{
    return PngWithImageData(width, height, {0x78, 0x01, 0x01, 0x01, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x01});
}

// JPEG bytes of packed rows (top row first) of 1, 3 or 4 components.
inline std::vector<uint8_t> EncodeJpeg(int width, int height, int components, const uint8_t* pixels,
                                       bool progressive = false, int quality = 75)
{
    jpeg_compress_struct encoder;
    jpeg_error_mgr errors;
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&encoder, &buffer, &size);
    encoder.image_width = JDIMENSION(width);
    encoder.image_height = JDIMENSION(height);
    encoder.input_components = components;
    encoder.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&encoder);
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(encoder.next_scanline) * width * components);
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A JPEG of width x height colour pixels (a smooth pattern), baseline or progressive.
inline std::vector<uint8_t> MakeColourJpeg(int width, int height, bool progressive, int quality = 75)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(x * 255 / width);
            p[1] = uint8_t(y * 255 / height);
            p[2] = uint8_t((x ^ y) & 0xFF);
        }
    return EncodeJpeg(width, height, 3, pixels.data(), progressive, quality);
}

// A small progressive JPEG (a few hundred bytes) whose frame header is
// rewritten to claim width x height.
inline std::vector<uint8_t> ProgressiveJpegClaiming(uint16_t width, uint16_t height)
{
    std::vector<uint8_t> bytes = MakeColourJpeg(16, 16, true, 50);
    for (size_t i = 0; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC2)
        {
            bytes[i + 5] = uint8_t(height >> 8);
            bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8);
            bytes[i + 8] = uint8_t(width);
            break;
        }
    return bytes;
}

// The first tenth of a real 64 x 64 JPEG.
inline std::vector<uint8_t> TruncatedJpeg()
{
    std::vector<uint8_t> bytes = MakeColourJpeg(64, 64, false);
    bytes.resize(bytes.size() / 10);
    return bytes;
}

// PngClaiming with a private chunk of `padding` bytes before its IDAT: a
// file long enough to hold its header's pixels, though its image data is not.
inline std::vector<uint8_t> PngPaddedWithChunks(uint32_t width, uint32_t height, size_t padding)
{
    std::vector<uint8_t> out = PngClaiming(width, height);
    std::vector<uint8_t> chunk;
    PutChunk(chunk, "prVt", std::vector<uint8_t>(padding, 0x5A));
    out.insert(out.begin() + 33, chunk.begin(), chunk.end()); // after the signature and IHDR
    return out;
}

// An 8-bit RGB header of width x height whose IDAT holds `padding` bytes of
// empty stored deflate blocks before one block of a single zero byte: image
// data long enough for its header, none of which carries pixels.
inline std::vector<uint8_t> PngOfEmptyDeflateBlocks(uint32_t width, uint32_t height, size_t padding)
{
    std::vector<uint8_t> data = {0x78, 0x01};
    while (data.size() < padding)
        data.insert(data.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
    data.insert(data.end(), {0x01, 0x01, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x01});
    return PngWithImageData(width, height, data);
}

// Where a JPEG's first scan data begins (after its SOS header), or 0.
inline size_t JpegScanStart(const std::vector<uint8_t>& bytes)
{
    for (size_t i = 2; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            return i + 2 + ((size_t(bytes[i + 2]) << 8) | bytes[i + 3]);
    return 0;
}

// A real baseline 16 x 16 JPEG whose frame header claims width x height,
// padded with copies of its quantization table up to `padding` bytes: a file
// long enough for its header, with a scan that is not.
inline std::vector<uint8_t> JpegPaddedWithTables(uint16_t width, uint16_t height, size_t padding)
{
    std::vector<uint8_t> bytes = MakeColourJpeg(16, 16, false, 50);
    std::vector<uint8_t> table;
    for (size_t i = 0; i + 9 < bytes.size(); ++i)
    {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0)
        {
            bytes[i + 5] = uint8_t(height >> 8);
            bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8);
            bytes[i + 8] = uint8_t(width);
        }
        if (table.empty() && bytes[i] == 0xFF && bytes[i + 1] == 0xDB)
            table.assign(bytes.begin() + long(i), bytes.begin() + long(i + 2 + ((bytes[i + 2] << 8) | bytes[i + 3])));
    }
    std::vector<uint8_t> tables;
    while (tables.size() < padding)
        tables.insert(tables.end(), table.begin(), table.end());
    bytes.insert(bytes.begin() + 2, tables.begin(), tables.end());
    return bytes;
}

// A real baseline JPEG cut inside its scan and closed with an end-of-image
// marker, as if it were whole.
inline std::vector<uint8_t> JpegCutWithMarker(int width, int height)
{
    std::vector<uint8_t> bytes = MakeColourJpeg(width, height, false);
    const size_t start = JpegScanStart(bytes);
    bytes.resize(start + (bytes.size() - start) / 4);
    if (bytes.back() == 0xFF)
        bytes.pop_back();
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    return bytes;
}

// A PNG written by libpng (no filters): width x height of the colour type
// and bit depth, a palette of four entries (one half transparent) for
// palette files, row y's bytes from row(y, bytes).
template <class RowFill>
inline std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, int colorType, int depth, bool interlaced,
                                      RowFill row)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep b, png_size_t n) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), b, b + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, depth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
    {
        png_color palette[4] = {{0, 0, 0}, {90, 20, 200}, {255, 128, 0}, {255, 255, 255}};
        png_set_PLTE(png, info, palette, 4);
        png_byte alpha[1] = {128};
        png_set_tRNS(png, info, alpha, 1, nullptr);
    }
    png_write_info(png, info);
    const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
    std::vector<uint8_t> bytes((size_t(width) * channels * depth + 7) / 8);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y)
        {
            row(y, bytes);
            png_write_row(png, bytes.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A valid 1-bit grey PNG of width x height (rows of alternating bytes,
// which deflate packs small) written by libpng.
inline std::vector<uint8_t> ValidGreyPng(uint32_t width, uint32_t height)
{
    return EncodePng(width, height, PNG_COLOR_TYPE_GRAY, 1, false, [](uint32_t y, std::vector<uint8_t>& row) {
        std::fill(row.begin(), row.end(), uint8_t((y & 1) ? 0xAA : 0x0F));
    });
}

// The hostile images every reader refuses (each within the smallest budget
// unless its name says otherwise, so that the bound on its data refuses it):
// what each claims, for messages.
struct Bomb
{
    std::string name;
    std::vector<uint8_t> bytes;
};
inline std::vector<Bomb> HeaderBombs()
{
    // 10000 x 10000 of valid pixels in about 100 KB: beyond every budget.
    static const std::vector<uint8_t> valid = ValidGreyPng(10000, 10000);
    return {{"PNG 30000 x 30000", PngClaiming(30000, 30000)},
            {"PNG 30000 x 8", PngClaiming(30000, 8)},
            {"PNG 9999 x 9999", PngClaiming(9999, 9999)},
            {"PNG 2048 x 1536 padded with a private chunk", PngPaddedWithChunks(2048, 1536, 16 << 10)},
            {"PNG 2048 x 1536 of empty deflate blocks", PngOfEmptyDeflateBlocks(2048, 1536, 16 << 10)},
            {"progressive JPEG 4000 x 4000", ProgressiveJpegClaiming(4000, 4000)},
            {"progressive JPEG 9999 x 9999", ProgressiveJpegClaiming(9999, 9999)},
            {"progressive JPEG 65500 x 65500", ProgressiveJpegClaiming(65500, 65500)},
            {"baseline JPEG 2048 x 1536 padded with tables", JpegPaddedWithTables(2048, 1536, 16 << 10)},
            {"baseline JPEG cut and closed with a marker", JpegCutWithMarker(256, 256)},
            {"valid PNG 10000 x 10000", valid}};
}
// The kernel's resident-memory figures of this process, in bytes.
inline size_t StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    size_t kilobytes = 0;
    while (status >> key)
        if (key == field && status >> kilobytes)
            return kilobytes * 1024;
    return 0;
}

// Under AddressSanitizer a freed block waits in quarantine and every block
// carries redzones, so the process's resident memory is not the program's:
// a tight bound on it (a small multiple of the input, many freed reads) holds
// in the other builds only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryIsTheProgramsOwn = false;
#else
constexpr bool kResidentMemoryIsTheProgramsOwn = true;
#endif

// How far the peak resident memory rose above the start while fn ran (the
// high-water mark is reset first; where the kernel refuses that, only what
// is still resident afterwards is seen).
template <class F>
size_t PeakResidentGrowth(F fn)
{
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5" << std::flush;
    const bool reset = bool(refs);
    const size_t before = StatusBytes("VmRSS:");
    fn();
    const size_t peak = StatusBytes(reset ? "VmHWM:" : "VmRSS:");
    return peak > before ? peak - before : 0;
}
} // namespace imagefixture
