#pragma once
// The entry that fuzzes the camera frame reader: the bytes are a frame file,
// decoded to BGR within the camera budget and the pixels thrown away. Shared
// by the libFuzzer target and the replay test.
#include <cstddef>
#include <cstdint>
#include <vector>

int FuzzCameraFrameInput(const uint8_t* data, size_t size);

struct CameraFrameFuzzStats
{
    size_t decoded = 0;
    size_t refused = 0;
};
CameraFrameFuzzStats& GetCameraFrameFuzzStats();
// Camera-like pictures in every kind the reader takes: the seeds.
std::vector<std::vector<uint8_t>> MakeCameraFrameSeeds();
