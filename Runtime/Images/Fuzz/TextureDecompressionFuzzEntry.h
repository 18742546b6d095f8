#pragma once
// The one entry that fuzzes the texture decompressor: the first four bytes
// choose the format, the sizes and the padded sizes, the rest is the
// compressed image. The destination is sized exactly, so a write past it is
// caught by the sanitizers; a refusal that writes, or an answer that does not
// fit the format, aborts. Shared by the libFuzzer target and the replay test.
#include <cstddef>
#include <cstdint>
#include <vector>

int FuzzTextureDecompressionInput(const uint8_t* data, size_t size);

struct TextureDecompressionFuzzStats
{
    size_t decoded = 0; // inputs the decoder answered true for
    size_t refused = 0;
};
TextureDecompressionFuzzStats& GetTextureDecompressionFuzzStats();
// One whole image of every decoded format and a refused one: the seeds.
std::vector<std::vector<uint8_t>> MakeTextureDecompressionSeeds();
