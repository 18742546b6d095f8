#pragma once
// The camera calibration a recording folder may hold ("camera-calibration.txt",
// TRAK_CALIBRATION_FILE_NAME): pairs of a key and a number, whitespace
// apart, read up to the first pair that is not one. Outside input: only the
// six known keys are kept, and the file is read up to a bound.
#include <cstddef>
#include <string>

constexpr size_t kTrakMaxCalibrationBytes = 64 << 10;

// fx fy cx cy width height into `out` (the last of a repeated key counts):
// all six present and finite, fx, fy, width and height above 0. False, `out`
// untouched, otherwise.
bool ParseTrakCalibration(const std::string& text, float out[6]);
// The file's text through ParseTrakCalibration; false for a missing file or
// one longer than kTrakMaxCalibrationBytes.
bool ReadTrakCalibrationFile(const std::string& path, float out[6]);
