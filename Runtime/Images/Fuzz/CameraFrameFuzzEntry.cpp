/*
 * Feeds arbitrary bytes to the image file reader and aborts when the reader breaks its contract.
 * The reader asks for its pixel memory through a callback, which checks the size against the
 * camera budget and stores the buffer in a frame local to the run. Each input then counts as
 * decoded or refused in one process-wide tally. The seed builder supplies small JPEG and PNG files
 * as starting inputs for mutation.
 */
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

// The context is the Frame that FuzzCameraFrameInput passes along. The vector keeps ownership of
// the returned three bytes per pixel, and another call for the same frame may invalidate the
// earlier pointer.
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
    return imagefixture::EncodePng(uint32_t(width), uint32_t(height), colorType, depth, interlaced,
                                   [](uint32_t y, std::vector<uint8_t>& row) {
                                       for (size_t i = 0; i < row.size(); ++i)
                                           row[i] = uint8_t(i * 7 + y * 5);
                                   });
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
    // The conditional yields the counter itself, so the increment lands in the shared tally.
    ++(decoded ? gStats.decoded : gStats.refused);
    return 0;
}

CameraFrameFuzzStats& GetCameraFrameFuzzStats()
{
    return gStats;
}

// CameraFrameFuzzReplay fails unless the decoded count after the seeds reaches the number of
// seeds, so a seed added here must be one the reader accepts.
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
