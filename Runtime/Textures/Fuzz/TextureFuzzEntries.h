#pragma once
// The textures' fuzz entries: bytes offered to the image-file decoding of a
// texture, and bytes read as a Texture2D (then woken and its pixels walked).
// Shared by the replays that every test run makes and the libFuzzer targets.
#include <cstddef>
#include <cstdint>
#include <vector>

int FuzzImageFileInput(const uint8_t* data, size_t size);
int FuzzTexture2DReaderInput(const uint8_t* data, size_t size);
// Small PNG and JPEG files; the writer's bytes of a few textures.
std::vector<std::vector<uint8_t>> MakeImageFileSeeds();
std::vector<std::vector<uint8_t>> MakeTexture2DReaderSeeds();
class Texture2D;
Texture2D* MakeFuzzTexture();
// Everything a script may ask of a loaded texture.
void WalkFuzzTexturePixels(Texture2D& texture);
// Reports go nowhere while fuzzing.
void SilenceTextureFuzzReports();

// The replay's main: the seeds, then deterministic mutations of them.
int RunTextureFuzzReplay(int argc, char** argv, std::vector<std::vector<uint8_t>> (*makeSeeds)(),
                         int (*entry)(const uint8_t*, size_t), unsigned long long seed, const char* what);
