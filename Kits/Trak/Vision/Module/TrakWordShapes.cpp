// Following a read word with optical flow, and its letter masks: the word
// tracker's own work beside the reader.
#include <algorithm>
#include <cstring>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include "Kits/Trak/Vision/Module/TrakTextReader.h"

// Moves the corners in place by the motion of the texture inside them. They are meaningful only on
// true: a corner that leaves the picture ends the loop after it and those before it were already
// rewritten.
bool TrakFollowQuad(const uint8_t* from, const uint8_t* to, int width, int height, float corners[8])
{
    const cv::Mat a(height, width, CV_8U, const_cast<uint8_t*>(from)), b(height, width, CV_8U, const_cast<uint8_t*>(to));
    std::vector<cv::Point> quad;
    for (int i = 0; i < 4; ++i)
        quad.emplace_back(int(corners[2 * i]), int(corners[2 * i + 1]));
    // Keeps the chosen points inside the word, so that the background does not steer the motion.
    cv::Mat mask = cv::Mat::zeros(a.size(), CV_8U);
    cv::fillConvexPoly(mask, quad, cv::Scalar(255));
    std::vector<cv::Point2f> points, moved;
    cv::goodFeaturesToTrack(a, points, 60, 0.01, 2.0, mask, 3);
    if (points.size() < 6)
        return false;
    std::vector<uint8_t> ok;
    std::vector<float> err;
    cv::calcOpticalFlowPyrLK(a, b, points, moved, ok, err, cv::Size(15, 15), 2);
    std::vector<cv::Point2f> p0, p1;
    for (size_t i = 0; i < points.size(); ++i)
        if (ok[i])
            p0.push_back(points[i]), p1.push_back(moved[i]);
    if (p0.size() < 6)
        return false;
    std::vector<uint8_t> inliers;
    // Fits rotation, one scale and a shift, which two pairs determine; asking for six inliers
    // guards against a chance fit.
    const cv::Mat m = cv::estimateAffinePartial2D(p0, p1, inliers, cv::RANSAC, 1.5);
    if (m.empty() || cv::countNonZero(inliers) < 6)
        return false;
    for (int i = 0; i < 4; ++i)
    {
        // Both coordinates are read before either is overwritten, since each new one depends on
        // both.
        const double x = corners[2 * i], y = corners[2 * i + 1];
        corners[2 * i] = float(m.at<double>(0, 0) * x + m.at<double>(0, 1) * y + m.at<double>(0, 2));
        corners[2 * i + 1] = float(m.at<double>(1, 0) * x + m.at<double>(1, 1) * y + m.at<double>(1, 2));
        if (corners[2 * i] < 0 || corners[2 * i + 1] < 0 || corners[2 * i] > float(width - 1) ||
            corners[2 * i + 1] > float(height - 1))
            return false; // leaving the picture
    }
    return true;
}

// Otsu's method picks the threshold from the picture, so the 0 passed is ignored; pixels at or
// below it become 255.
void TrakLetterMask(const uint8_t* gray, int width, int height, uint8_t* out, int outWidth, int outHeight)
{
    const cv::Mat in(height, width, CV_8U, const_cast<uint8_t*>(gray));
    cv::Mat dark, scaled;
    cv::threshold(in, dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    // Nearest neighbour keeps the mask to 0 and 255, without blended edges.
    cv::resize(dark, scaled, cv::Size(outWidth, outHeight), 0, 0, cv::INTER_NEAREST);
    // The output rows are packed with no padding, so each is copied by its own width.
    for (int y = 0; y < outHeight; ++y)
        std::memcpy(out + size_t(y) * size_t(outWidth), scaled.ptr(y), size_t(outWidth));
}
