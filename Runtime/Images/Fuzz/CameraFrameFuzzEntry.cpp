#include "Runtime/Images/Fuzz/CameraFrameFuzzEntry.h"
#include <cstdlib>
#include <string>
#include "Runtime/Images/ImageFileReading.h"
#include "Runtime/Images/Tests/ImageFileFixtures.h"

namespace
{
CameraFrameFuzzStats gStats;

struct Frame
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
};

uint8_t* AllocateFrame(void* context, int width, int height)
{
    Frame& frame = *static_cast<Frame*>(context);
    // What the reader asks for was checked against the budget first.
    if (!ImageFitsBudget(uint64_t(width), uint64_t(height), kCameraImageBudget))
        abort();
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(size_t(width) * size_t(height) * 3, 0);
    return frame.pixels.data();
}

// A smooth picture of the camera's kind, rows top first.
std::vector<uint8_t> CameraPicture(int width, int height, int components)
{
    std::vector<uint8_t> pixels(size_t(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                pixels[(size_t(y) * width + x) * components + c] = uint8_t((x * (c + 1) + y * 3) & 0xFF);
    return pixels;
}

std::vector<uint8_t> EncodePng(int width, int height, int colorType, int depth, bool interlaced)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep b, png_size_t n) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), b, b + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
    {
        png_color palette[4] = {{0, 0, 0}, {90, 20, 200}, {255, 128, 0}, {255, 255, 255}};
        png_set_PLTE(png, info, palette, 4);
        png_byte alpha[1] = {128};
        png_set_tRNS(png, info, alpha, 1, nullptr);
    }
    png_write_info(png, info);
    const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
    const size_t rowBytes = (size_t(width) * channels * depth + 7) / 8;
    std::vector<uint8_t> row(rowBytes);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
        {
            for (size_t i = 0; i < rowBytes; ++i)
                row[i] = uint8_t(colorType == PNG_COLOR_TYPE_PALETTE ? ((i + y) % 4) * 0x55 & 0xFF : i * 7 + y * 5);
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}
} // namespace

int FuzzCameraFrameInput(const uint8_t* data, size_t size)
{
    Frame frame;
    std::string why;
    const bool decoded = DecodeImageFileBGR(data, size, kCameraImageBudget, &AllocateFrame, &frame, why);
    // A frame that is refused always says why; one that decodes has its pixels.
    if (decoded ? frame.pixels.empty() : why.empty())
        abort();
    ++(decoded ? gStats.decoded : gStats.refused);
    return 0;
}

CameraFrameFuzzStats& GetCameraFrameFuzzStats()
{
    return gStats;
}

std::vector<std::vector<uint8_t>> MakeCameraFrameSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    const std::vector<uint8_t> colour = CameraPicture(32, 24, 3);
    const std::vector<uint8_t> grey = CameraPicture(32, 24, 1);
    for (bool progressive : {false, true})
    {
        seeds.push_back(imagefixture::EncodeJpeg(32, 24, 3, colour.data(), progressive));
        seeds.push_back(imagefixture::EncodeJpeg(32, 24, 1, grey.data(), progressive));
    }
    seeds.push_back(EncodePng(32, 24, PNG_COLOR_TYPE_RGB, 8, false));
    seeds.push_back(EncodePng(32, 24, PNG_COLOR_TYPE_RGB_ALPHA, 8, true));
    seeds.push_back(EncodePng(32, 24, PNG_COLOR_TYPE_GRAY, 16, false));
    seeds.push_back(EncodePng(32, 24, PNG_COLOR_TYPE_GRAY, 1, true));
    seeds.push_back(EncodePng(32, 24, PNG_COLOR_TYPE_PALETTE, 2, false));
    return seeds;
}
