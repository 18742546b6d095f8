// Detection of image targets in the frame's features.
#include "Kits/Trak/Vision/Module/TrakTargetDetection.h"
#include <algorithm>
#include "Kits/Trak/Vision/Module/TrakFeatures.h"
#include "Kits/Trak/Vision/Module/TrakHomography.h"

namespace TrakVisionInternal
{
namespace
{
constexpr float kRatio = 0.8f;
// The frame's features: the strongest 800 over 5 levels (scale factor 1.2,
// down to 0.48), a lower corner threshold than the pictures', for dim frames.
// The picture's small and steep views cover the scales beyond.
constexpr int kFrameFeatures = 800, kFrameFeatureLevels = 5, kFrameFastThreshold = 10;
} // namespace

TargetDetector::TargetDetector() : m_Orb(MakeTrakOrb(kFrameFeatures, kFrameFastThreshold, kFrameFeatureLevels)) {}

bool TargetDetector::Detect(const Frame& frame, const Target& t, cv::Matx33d& h)
{
    if (!m_FrameFeaturesReady)
    {
        m_FrameKeypoints.clear();
        m_Orb->detectAndCompute(frame.gray, cv::noArray(), m_FrameKeypoints, m_FrameDescriptors);
        m_FrameFeaturesReady = true;
    }
    if (m_FrameDescriptors.rows < kMinInliers)
        return false;
    for (const View& v : t.views)
        if (DetectInView(frame, t, v, h))
            return true;
    return false;
}

bool TargetDetector::DetectInView(const Frame& frame, const Target& t, const View& v, cv::Matx33d& h)
{
    if (v.descriptors.rows < kMinInliers)
        return false;
    const int n = m_FrameDescriptors.rows;
    m_Best.resize(size_t(n));
    m_First.resize(size_t(n));
    m_Second.resize(size_t(n));
    MatchTrakDescriptors(m_FrameDescriptors.ptr<uint8_t>(), n, v.descriptors.ptr<uint8_t>(), v.descriptors.rows,
                         m_Best.data(), m_First.data(), m_Second.data());
    std::vector<cv::Point2f> src, dst;
    for (int i = 0; i < n; ++i)
    {
        if (m_Best[size_t(i)] >= 0 && float(m_First[size_t(i)]) < kRatio * float(m_Second[size_t(i)]))
        {
            src.push_back(v.keypoints[size_t(m_Best[size_t(i)])]);
            dst.push_back(m_FrameKeypoints[size_t(i)].pt);
        }
    }
    if (int(src.size()) < kMinInliers)
        return false;
    if (!FitTrakHomography(src, dst, 4.0, 2000, 0.995, h, m_Inliers, kMinInliers) ||
        std::count(m_Inliers.begin(), m_Inliers.end(), 1) < kMinInliers)
        return false;
    return Plausible(t, h, frame.gray.size());
}
} // namespace TrakVisionInternal
