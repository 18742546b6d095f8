#pragma once
// The font reader's fuzz entry: bytes read as a Font, woken, then asked for
// what text layout asks of it. Shared by the replay of every test run and the
// libFuzzer target.
#include <cstddef>
#include <cstdint>
#include <vector>

// Starts the engine's memory, classes and FreeType once.
void SetUpFontFuzzing();
int FuzzFontReaderInput(const uint8_t* data, size_t size);
// The writer's bytes of a static and a dynamic font.
std::vector<std::vector<uint8_t>> MakeFontReaderSeeds();
