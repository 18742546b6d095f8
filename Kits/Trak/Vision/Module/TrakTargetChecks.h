#pragma once
// The checks before an image target's pose is reported: the alignment may
// not jump far from where the picture was expected, the frame warped back
// onto the picture must look like it (cell by cell, normalised correlation,
// so light and a partial cover do not matter), and the pose, read off the
// homography and refined on a few of the fitted points, must reproject
// them. A tracked target failing any is lost; a detection failing any is none.
#include <vector>
#include <opencv2/core.hpp>
#include "Kits/Trak/Vision/Module/TrakPlanarTarget.h"
#include "Kits/Trak/Vision/TrakVision.h"

namespace TrakVisionInternal
{
// Whether an alignment moved the picture's corners too far from the expected ones.
bool Jumped(const Target& t, const cv::Matx33d& expected, const cv::Matx33d& aligned);

class TargetChecks
{
public:
    // The checks a fit passes before it is reported (`inlierShare`: the
    // share of the followed points it kept); fills the result's corners and pose.
    bool Accept(Frame& frame, const Target& t, const cv::Matx33d& h, const std::vector<cv::Point2f>& model,
                const std::vector<cv::Point2f>& image, double inlierShare, TrakVisionResult& r);

private:
    bool LooksLikeThePicture(Frame& tracked, const Target& t, const cv::Matx33d& h);
    double Describe(const Frame& frame, const Target& t, const cv::Matx33d& h, const std::vector<cv::Point2f>& model,
                    TrakVisionResult& r);

    // Work buffers, kept to spare allocations.
    cv::Mat m_Back, m_Forward, m_Reference, m_PartThumb;
    std::vector<cv::Point2f> m_PoseImage;
    std::vector<cv::Point3f> m_Object;
};
} // namespace TrakVisionInternal
