#pragma once
// Image files that test the decoders' header checks: a PNG and progressive
// JPEGs whose headers claim far more pixels than their bytes hold, and real
// JPEGs to cut short. Shared by the tests of every decoder caller.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <jpeglib.h>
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

// 69 bytes: an 8-bit RGB header of width x height, one IDAT holding a zlib
// stream of a single zero byte, IEND.
inline std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBE32(header, width);
    PutBE32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", {0x78, 0x01, 0x01, 0x01, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x01});
    PutChunk(out, "IEND", {});
    return out;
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

// The header bombs: what each claims, for messages.
struct Bomb
{
    std::string name;
    std::vector<uint8_t> bytes;
};
inline std::vector<Bomb> HeaderBombs()
{
    return {{"PNG 30000 x 30000", PngClaiming(30000, 30000)},
            {"PNG 9999 x 9999", PngClaiming(9999, 9999)},
            {"progressive JPEG 4000 x 4000", ProgressiveJpegClaiming(4000, 4000)},
            {"progressive JPEG 9999 x 9999", ProgressiveJpegClaiming(9999, 9999)},
            {"progressive JPEG 65500 x 65500", ProgressiveJpegClaiming(65500, 65500)}};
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
