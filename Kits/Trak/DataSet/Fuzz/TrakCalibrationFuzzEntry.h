#pragma once
// The camera calibration's fuzz entry: the bytes are a calibration file's text.
#include <cstddef>
#include <cstdint>
#include <vector>

int FuzzTrakCalibrationInput(const uint8_t* data, size_t size);
// Calibration files as a recording folder holds them: the corpus seeds.
std::vector<std::vector<uint8_t>> MakeTrakCalibrationSeeds();
