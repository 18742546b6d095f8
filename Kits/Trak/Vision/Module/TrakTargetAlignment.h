#pragma once
// Tracking an image target from frame to frame: the picture is warped into
// the frame where it is expected and a bounded, well-spread set of its
// corner points is followed from that warp to the frame with pyramidal
// optical flow; the homography is fitted again from their flow. This runs
// at half size; a poor fit (motion blur) is done again at full size.
// Aligning to the picture each frame, never to the previous frame, keeps
// the estimate from drifting. The picture is warped from the level of its
// pyramid nearest the size it has in the frame.
#include <cstdint>
#include <vector>
#include <opencv2/core.hpp>
#include "Kits/Trak/Vision/Module/TrakPlanarTarget.h"

namespace TrakVisionInternal
{
struct AlignPass;

class TargetAligner
{
public:
    // The steady pass, and the thorough one when that fits poorly: `refined`
    // from `guess`, with the fit's inliers in picture (`model`) and frame
    // (`image`) pixels.
    bool Follow(Frame& frame, const Target& t, const cv::Matx33d& guess, cv::Matx33d& refined,
                std::vector<cv::Point2f>& model, std::vector<cv::Point2f>& image);
    // The share of the followed points the last fit kept.
    double InlierShare() const { return m_InlierShare; }

private:
    bool AlignClosely(Frame& frame, const Target& t, const AlignPass& pass, const cv::Matx33d& guess,
                      cv::Matx33d& refined, std::vector<cv::Point2f>& model, std::vector<cv::Point2f>& image);
    bool Align(Frame& tracked, const Target& t, const AlignPass& pass, const cv::Matx33d& guess, cv::Matx33d& refined,
               std::vector<cv::Point2f>& model, std::vector<cv::Point2f>& image);

    // Work buffers, kept to spare allocations.
    cv::Mat m_Warped;
    std::vector<cv::Point2f> m_From, m_To, m_PicturePoints, m_Src, m_Dst, m_AgainModel, m_AgainImage;
    std::vector<uint8_t> m_FlowOk, m_Inliers;
    std::vector<float> m_FlowError;
    // Of the last fit: its inliers' root mean square distance to the
    // homography (frame pixels) and the share of the points they are.
    double m_Residual = 0, m_InlierShare = 0;
};
} // namespace TrakVisionInternal
