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
// The writer's bytes of a static font and of dynamic fonts holding real
// faces: small TrueType faces and a collection of them (one a glyph bomb),
// and with machineFaces the machine's own TrueType faces and the start of
// its CJK collection (too large to replay in every test run).
std::vector<std::vector<uint8_t>> MakeFontReaderSeeds(bool machineFaces = false);
