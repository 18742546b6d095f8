#pragma once
// The media reader's fuzz entry: the bytes are a movie file, opened, its
// header checked against the frame budget, and every frame decoded to BGRA
// as a reader does.
#include <cstddef>
#include <cstdint>
#include <vector>

void SetUpMediaReaderFuzzing();
int FuzzMediaReaderInput(const uint8_t* data, size_t size);
// Small movies in the containers FFmpeg writes here: the corpus seeds.
std::vector<std::vector<uint8_t>> MakeMediaReaderSeeds();
