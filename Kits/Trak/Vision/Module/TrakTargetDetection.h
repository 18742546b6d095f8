#pragma once
// Detection of an image target in a frame: ORB features of the frame
// matched to those of the target's views (Hamming, ratio test), and a
// RANSAC homography (TrakHomography) of at least kMinInliers inliers. The
// first view that fits wins.
#include <cstdint>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include "Kits/Trak/Vision/Module/TrakPlanarTarget.h"

namespace TrakVisionInternal
{
class TargetDetector
{
public:
    TargetDetector();
    // A new frame: its features are found again when first needed.
    void NewFrame() { m_FrameFeaturesReady = false; }
    // Where the target is in the frame (picture pixels -> frame pixels); false when it is not found.
    bool Detect(const Frame& frame, const Target& t, cv::Matx33d& h);

private:
    bool DetectInView(const Frame& frame, const Target& t, const View& v, cv::Matx33d& h);

    cv::Ptr<cv::ORB> m_Orb;
    // The frame's features, made by the first detection of the frame.
    std::vector<cv::KeyPoint> m_FrameKeypoints;
    cv::Mat m_FrameDescriptors;
    bool m_FrameFeaturesReady = false;
    // Work buffers, kept to spare allocations.
    std::vector<int> m_Best, m_First, m_Second;
    std::vector<uint8_t> m_Inliers;
};
} // namespace TrakVisionInternal
