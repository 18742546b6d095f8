// The player tests' movie tool:
//   rarod-test-movie write FILE FRAMES WIDTH HEIGHT
//     writes a movie of FRAMES frames at 10 a second, each one flat colour
//     coding its number, the top quarter white, with a tone;
//   rarod-test-movie still FILE WIDTH HEIGHT FRAME
//     writes a PNG picture of frame FRAME's colour (a movie of one frame
//     whose header gives no length);
//   rarod-test-movie frames DIR
//     reads DIR's frame_NNNNNN.png files in order and prints what each one
//     shows, runs of the same counted once: a movie frame's number (its
//     centre codes it, its corner is the black background) or "-" for
//     anything else (the game);
//   rarod-test-movie pixel FILE X Y
//     prints the colour of the PNG file's pixel (X, Y from the top left) as
//     "R G B";
//   rarod-test-movie count FILE X Y W H R G B
//     prints how many pixels of the rectangle are within 48 of the colour
//     in each channel.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "Classes/Platform/PngFile.h"
#include "Classes/Tests/TestMovie.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/TextureFormat.h"
#include <vector>

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "write") == 0)
    {
        TestMovieSpec spec;
        spec.frames = std::atoi(argv[3]);
        spec.width = std::atoi(argv[4]);
        spec.height = std::atoi(argv[5]);
        spec.whiteTop = true;
        return WriteTestMovie(argv[2], spec) ? 0 : 1;
    }
    if (argc == 6 && std::strcmp(argv[1], "still") == 0)
    {
        const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
        if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
            return 2;
        uint8_t rgb[3];
        FrameColour(std::atoi(argv[5]), rgb);
        std::vector<uint8_t> rgba((size_t)width * height * 4, 255);
        for (size_t i = 0; i < rgba.size(); i += 4)
            std::memcpy(&rgba[i], rgb, 3);
        return WriteImageAsPNGFile(ImageView(kTexFormatRGBA32, width, height, width * 4, rgba.data()), argv[2]) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "frames") == 0)
    {
        std::string last;
        for (int i = 0;; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "/frame_%06d.png", i);
            PngImage png;
            if (!ReadPngFile(std::string(argv[2]) + name, png))
                break;
            const unsigned char* centre = &png.pixels[((size_t)(png.height / 2) * png.width + png.width / 2) * 3];
            const unsigned char* corner = &png.pixels[((size_t)2 * png.width + 2) * 3];
            const bool black = corner[0] < 8 && corner[1] < 8 && corner[2] < 8;
            const int frame = black ? FrameOfColour(centre) : -1;
            const std::string shown = frame < 0 ? "-" : std::to_string(frame);
            if (shown != last)
                std::printf("%s ", shown.c_str());
            last = shown;
        }
        std::printf("\n");
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "pixel") == 0)
    {
        PngImage png;
        const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
        if (!ReadPngFile(argv[2], png) || x < 0 || y < 0 || x >= png.width || y >= png.height)
            return 1;
        const unsigned char* pixel = &png.pixels[((size_t)y * png.width + x) * png.channels];
        std::printf("%d %d %d\n", pixel[0], pixel[1], pixel[2]);
        return 0;
    }
    if (argc == 10 && std::strcmp(argv[1], "count") == 0)
    {
        PngImage png;
        int v[7];
        for (int i = 0; i < 7; ++i)
            v[i] = std::atoi(argv[3 + i]);
        if (!ReadPngFile(argv[2], png) || png.channels < 3)
            return 1;
        int count = 0;
        for (int y = std::max(0, v[1]); y < std::min(png.height, v[1] + v[3]); ++y)
            for (int x = std::max(0, v[0]); x < std::min(png.width, v[0] + v[2]); ++x)
            {
                const unsigned char* pixel = &png.pixels[((size_t)y * png.width + x) * png.channels];
                count += std::abs(pixel[0] - v[4]) <= 48 && std::abs(pixel[1] - v[5]) <= 48 &&
                         std::abs(pixel[2] - v[6]) <= 48;
            }
        std::printf("%d\n", count);
        return 0;
    }
    std::fprintf(stderr, "usage: rarod-test-movie write FILE FRAMES WIDTH HEIGHT | still FILE WIDTH HEIGHT FRAME | frames DIR | pixel FILE X Y | "
                         "count FILE X Y W H R G B\n");
    return 2;
}
