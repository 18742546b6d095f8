#pragma once
#include <cstdint>

// The largest picture a caller takes, checked on the file's header before
// anything is decoded: its longer side at most longSide, its shorter side at
// most shortSide.
struct ImageBudget
{
    int longSide;
    int shortSide;
};
// Banners and the splash fill at most the largest device class's screen.
constexpr ImageBudget kScreenImageBudget = {2048, 1536};
// Camera frames from files (recordings, single pictures, video files used as
// the camera): the largest capture preset's picture.
constexpr ImageBudget kCameraImageBudget = {1280, 720};
// Pictures scripts load, player photos and album saves: 64 MB as ARGB32.
constexpr ImageBudget kPictureImageBudget = {4096, 4096};
bool ImageFitsBudget(uint64_t width, uint64_t height, const ImageBudget& budget);
