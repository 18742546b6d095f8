/*
 * Decodes a PNG with libpng's simplified reader into packed 8-bit RGBA, leaving a partly filled
 * frame when it fails after the header.
 */
#pragma once
// A frame the player wrote, read back as RGBA rows from the top.
#include <png.h>
#include <cstdint>
#include <string>
#include <vector>

struct Frame
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // x and y must lie inside the frame; at width 10, (3, 2) starts at byte 92.
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

inline bool ReadFrame(const std::string& path, Frame& frame)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    frame.width = int(image.width);
    frame.height = int(image.height);
    frame.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, frame.rgba.data(), 0, nullptr) != 0;
}
