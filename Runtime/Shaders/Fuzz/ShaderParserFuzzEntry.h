#pragma once
// The one entry that fuzzes the ShaderScript scanner and parser: the bytes are
// a shader text, parsed for the ES 2.0 device and the tree thrown away. Shared
// by the libFuzzer target and the replay test.
#include <cstddef>
#include <cstdint>
#include <vector>

int FuzzShaderParserInput(const uint8_t* data, size_t size);

struct ShaderParserFuzzStats
{
    size_t parsed = 0;
    size_t refused = 0;
};
ShaderParserFuzzStats& GetShaderParserFuzzStats();
// Shader texts that reach every construct of the language: the seeds.
std::vector<std::vector<uint8_t>> MakeShaderParserSeeds();
