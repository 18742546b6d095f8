#pragma once
// A textured card on a plain table and a camera recording of it, for
// user-defined targets: the table alone, the card over part of the frame's
// middle, then the card over all of it, sliding slowly.
#include <algorithm>
#include <cstdio>
#include <string>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

// Grey discs and boxes on a light card.
inline cv::Mat RenderTrakCard(int side)
{
    cv::Mat card(side, side, CV_8U, cv::Scalar(210));
    cv::RNG rng(161);
    for (int i = 0; i < 260; ++i)
    {
        const cv::Point at(rng.uniform(0, side), rng.uniform(0, side));
        const cv::Scalar grey(rng.uniform(0, 200));
        if (i % 2 == 0)
            cv::circle(card, at, rng.uniform(4, 24), grey, cv::FILLED, cv::LINE_AA);
        else
            cv::rectangle(card, at, at + cv::Point(rng.uniform(6, 36), rng.uniform(6, 36)), grey, cv::FILLED);
    }
    return card;
}

// The phases of the recording, in frames.
constexpr int kTrakCardTableFrames = 6;   // 0-5: the table alone
constexpr int kTrakCardPartFrames = 6;    // 6-11: the card's edge over the middle's right third
constexpr int kTrakCardCoverFrames = 60;  // 12-71: the card over the middle, 1 pixel a frame right, then still
constexpr int kTrakCardFrames = kTrakCardTableFrames + kTrakCardPartFrames + kTrakCardCoverFrames;

// The card's left edge in frame `i` of the recording (640 x 480), -1 when out of view.
inline int TrakCardLeft(int i)
{
    if (i < kTrakCardTableFrames)
        return -1;
    if (i < kTrakCardTableFrames + kTrakCardPartFrames)
        return 380;
    return 100 + std::min(i - kTrakCardTableFrames - kTrakCardPartFrames, 40);
}

// Frames `frame%03d.png` of the card (400 pixels square, its top at row 40) in `folder`.
inline void WriteTrakCardRecording(const std::string& folder)
{
    cv::Mat card;
    cv::cvtColor(RenderTrakCard(400), card, cv::COLOR_GRAY2BGR);
    for (int i = 0; i < kTrakCardFrames; ++i)
    {
        cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(96, 104, 110));
        const int left = TrakCardLeft(i);
        if (left >= 0)
        {
            const int width = std::min(400, 640 - left);
            card(cv::Rect(0, 0, width, 400)).copyTo(frame(cv::Rect(left, 40, width, 400)));
        }
        char name[32];
        std::snprintf(name, sizeof name, "/frame%03d.png", i);
        cv::imwrite(folder + name, frame);
    }
}
