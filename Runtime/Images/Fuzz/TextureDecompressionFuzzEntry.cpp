#include "Runtime/Images/Fuzz/TextureDecompressionFuzzEntry.h"

#include <cstdio>
#include <cstdlib>

#include "Runtime/Images/TextureDecompression.h"
#include "Runtime/Images/TextureFormat.h"

namespace
{
const int kFormats[] = {kTexFormatPVRTC2_RGB, kTexFormatPVRTC2_RGBA, kTexFormatPVRTC4_RGB, kTexFormatPVRTC4_RGBA,
                        kTexFormatETC2_RGB,   kTexFormatETC2_RGBA1,  kTexFormatETC2_RGBA8, kTexFormatDXT1,
                        kTexFormatETC1_RGB,   kTexFormatATC_RGBA,    kTexFormatBGRA32,     0};
const int kFormatCount = int(sizeof(kFormats) / sizeof(kFormats[0]));
const uint8_t kUntouched = 0xA7;
TextureDecompressionFuzzStats g_Stats;

// A side of 1 to 64: a power of two when the top bit is clear.
int SideOf(uint8_t code)
{
    return (code & 0x80) ? 1 + (code & 63) : 1 << (code % 7);
}

bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

void Fail(const char* what, int format, int width, int height)
{
    fprintf(stderr, "texture decompression fuzz: %s (format %d, %dx%d)\n", what, format, width, height);
    abort();
}
} // namespace

TextureDecompressionFuzzStats& GetTextureDecompressionFuzzStats()
{
    return g_Stats;
}

int FuzzTextureDecompressionInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int format = kFormats[data[0] % kFormatCount];
    const int width = SideOf(data[1]), height = SideOf(data[2]);
    // Padded sizes: the sizes themselves, or raised to whole blocks.
    const int paddedWidth = (data[3] & 1) ? (width + 3) / 4 * 4 : width;
    const int paddedHeight = (data[3] & 2) ? (height + 3) / 4 * 4 : height;
    const bool pvrtc = format >= kTexFormatPVRTC2_RGB && format <= kTexFormatPVRTC4_RGBA;
    const bool etc2 = format >= kTexFormatETC2_RGB && format <= kTexFormatETC2_RGBA8;
    const size_t pixels = pvrtc ? size_t(width) * height : etc2 ? size_t(paddedWidth) * paddedHeight : 16;
    std::vector<uint8_t> destination(pixels * 4, kUntouched);
    // The source is a copy of exactly the given bytes, so a read past them is caught.
    std::vector<uint8_t> source(data + 4, data + size);
    const bool decoded = DecompressTextureImage(format, width, height, source.empty() ? nullptr : source.data(),
                                                source.size(), paddedWidth, paddedHeight, destination.data());
    const bool expected = etc2 || (pvrtc && IsPowerOfTwo(width) && IsPowerOfTwo(height));
    if (decoded != expected)
        Fail(decoded ? "decoded a format it must refuse" : "refused a format it decodes", format, width, height);
    if (!decoded)
    {
        for (uint8_t b : destination)
            if (b != kUntouched)
                Fail("a refusal wrote pixels", format, width, height);
        ++g_Stats.refused;
        return 0;
    }
    ++g_Stats.decoded;
    return 0;
}

std::vector<std::vector<uint8_t>> MakeTextureDecompressionSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    uint32_t state = 0x1234567u;
    for (int f = 0; f < kFormatCount; ++f)
    {
        // 16x8 (side codes 4 and 3), padded; the whole image's bytes.
        std::vector<uint8_t> seed = {uint8_t(f), 4, 3, 3};
        const int bytes = TextureImageBytes(16, 8, kFormats[f]);
        for (int i = 0; i < (bytes > 0 ? bytes : 64); ++i)
        {
            state = state * 1664525u + 1013904223u;
            seed.push_back(uint8_t(state >> 24));
        }
        seeds.push_back(seed);
    }
    // A 6x6 ETC2 image with the bytes its size gives (18): fewer than its blocks.
    std::vector<uint8_t> short6 = {4, 0x85, 0x85, 3};
    short6.resize(4 + 18, 0x5C);
    seeds.push_back(short6);
    return seeds;
}
