#pragma once
// An image target as the tracker holds it (its picture, pyramid, detection
// views, the points it is followed by, its buttons and where it is) and the
// frame every step of the tracking reads, with the picture geometry they share.
#include <cstdint>
#include <string>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include "Kits/Trak/Vision/TrakVision.h"

namespace TrakVisionInternal
{
constexpr int kMinInliers = 15;
constexpr int kFrameLevels = 3;   // the frame and its half and quarter sizes
constexpr int kPictureLevels = 5; // the picture down to a sixteenth
// A target's thumbnail: its side, and the cells of a side the checks compare.
constexpr int kThumbSide = 64, kThumbCells = 4;
// How far a pose may stray in reprojecting its points (root mean square, frame pixels).
constexpr double kMaxReprojection = 2.5;

// A virtual button and how many frames running it has been covered (at most 2).
struct Button
{
    TrakVisionButton desc;
    int coveredFrames = 0;
};

// Features of the picture as one detection view sees it, at picture pixels.
struct View
{
    std::vector<cv::Point2f> keypoints;
    cv::Mat descriptors;
};

struct Target
{
    int32_t id = 0;
    float width = 1, height = 1;
    cv::Mat picture;
    cv::Mat pictures[kPictureLevels]; // the picture, its half size and so on
    int levels = 1;                   // of `pictures`
    std::vector<View> views;          // the data set's first
    cv::Mat thumb;                    // kThumbSide square
    // Corners of the picture in picture pixels, ordered so that any first few
    // are spread over the picture: the strongest of each cell, then the next.
    std::vector<cv::Point2f> trackPoints;

    std::vector<Button> buttons;

    bool tracking = false;
    bool moving = false;    // `previous` holds the frame before
    cv::Matx33d homography; // picture pixels -> frame pixels
    cv::Matx33d previous;
};

// The frame being tracked: its grey, the levels of its pyramid made of it
// so far, and the camera's matrix.
struct Frame
{
    cv::Mat gray;
    cv::Mat levels[kFrameLevels];
    int levelCount = 0;
    cv::Matx33d camera;

    // A level of the pyramid, made when first needed: a frame that is only
    // searched never needs the smaller ones.
    const cv::Mat& Level(int level)
    {
        for (; levelCount <= level; ++levelCount)
            cv::pyrDown(levels[levelCount - 1], levels[levelCount]);
        return levels[level];
    }
};

// Makes `t` of a target's picture (PNG) and its data set's features; false
// with the reason in `error` when the picture cannot be decoded.
bool BuildTarget(Target& t, const uint8_t* png, size_t pngBytes, int pictureWidth, int pictureHeight,
                 const TrakKeypoint* keypoints, const uint8_t* descriptors, int count, std::string& error);

cv::Point2f Apply(const cv::Matx33d& h, const cv::Point2f& p);
void PictureCorners(const Target& t, cv::Point2f out[4]);
// Frame pixels from picture to level pixels: a pyramid level halves the
// coordinates (its pixel i lies on pixel 2i of the level below).
cv::Matx33d LevelScale(int level);
// The area of the picture's quad in the frame, in frame pixels.
double QuadArea(const Target& t, const cv::Matx33d& h);
// How far apart two homographies put the picture's corners, in frame pixels.
double CornerDistance(const Target& t, const cv::Matx33d& a, const cv::Matx33d& b);
// A homography that keeps the picture a convex, reasonably sized quad in front of the camera.
bool Plausible(const Target& t, const cv::Matx33d& h, const cv::Size& frame);
} // namespace TrakVisionInternal
