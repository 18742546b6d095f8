#pragma once
// A printed page of words, rendered with a Debian-packaged font, and a camera
// recording of it: grey table, the page sliding into view, across and out.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#define TRAK_PAGE_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

// Black words on white, each at its baseline-left point, `pixels` high.
inline cv::Mat RenderTrakPage(int width, int height, const std::vector<std::pair<std::string, cv::Point>>& words,
                              int pixels)
{
    cv::Mat page(height, width, CV_8U, cv::Scalar(255));
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0)
        return cv::Mat();
    if (FT_New_Face(library, TRAK_PAGE_FONT, 0, &face) != 0)
    {
        FT_Done_FreeType(library);
        return cv::Mat();
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
    for (const auto& [text, origin] : words)
    {
        int penX = origin.x;
        for (char c : text)
        {
            if (FT_Load_Char(face, FT_ULong(uint8_t(c)), FT_LOAD_RENDER) != 0)
                continue;
            const FT_Bitmap& b = face->glyph->bitmap;
            const int left = penX + face->glyph->bitmap_left, top = origin.y - face->glyph->bitmap_top;
            for (int y = 0; y < int(b.rows); ++y)
                for (int x = 0; x < int(b.width); ++x)
                {
                    const int px = left + x, py = top + y;
                    if (px < 0 || py < 0 || px >= width || py >= height)
                        continue;
                    const int ink = b.buffer[y * b.pitch + x];
                    uint8_t& p = page.at<uint8_t>(py, px);
                    p = uint8_t(std::min<int>(p, 255 - ink));
                }
            penX += int(face->glyph->advance.x >> 6);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return page;
}

// The page HELLO, WORLD and TABLE, one word a line.
inline cv::Mat RenderHelloWorldTablePage()
{
    return RenderTrakPage(480, 400, {{"HELLO", {50, 100}}, {"WORLD", {50, 220}}, {"TABLE", {50, 340}}}, 64);
}

// Frames `frame%03d.png` in `folder`, 640 x 480: the table alone for `before`
// frames, the page in view (moving 1 pixel a frame to the right) for
// `during`, then the table alone for `after`. Returns the page's first frame.
inline int WriteTrakPageRecording(const std::string& folder, const cv::Mat& page, int before, int during, int after)
{
    const int total = before + during + after;
    for (int i = 0; i < total; ++i)
    {
        cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(96, 104, 110));
        if (i >= before && i < before + during)
        {
            cv::Mat color;
            cv::cvtColor(page, color, cv::COLOR_GRAY2BGR);
            color.copyTo(frame(cv::Rect(60 + (i - before), 40, page.cols, page.rows)));
        }
        char name[32];
        std::snprintf(name, sizeof name, "/frame%03d.png", i);
        cv::imwrite(folder + name, frame);
    }
    return before;
}
