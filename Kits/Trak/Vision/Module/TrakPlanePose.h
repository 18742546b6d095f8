#pragma once
// The pose of a flat thing the camera sees, in the engine camera's axes
// (x right, y up, z forward): position, and rotation as x, y, z, w.
#include <vector>
#include <opencv2/core.hpp>

namespace TrakVisionInternal
{
// Planar PnP, in the engine camera's axes. Returns the root mean square of the points' reprojection in
// pixels, negative when there is no pose.
double TrakSolvePose(const cv::Matx33d& camera, const std::vector<cv::Point3f>& object,
                     const std::vector<cv::Point2f>& image, float position[3], float rotation[4]);

// The pose of a plane (z 0) whose points `toImage` maps into the frame: the
// rotation's first two columns and the position read off the homography,
// then the reprojection error of `object` (points on that plane, with
// `image` where the homography puts them) minimised over the six degrees of
// freedom. Returns the root mean square of the points' reprojection in
// pixels, negative when there is no pose.
double PlanePose(const cv::Matx33d& camera, const cv::Matx33d& toImage, const std::vector<cv::Point3f>& object,
                 const std::vector<cv::Point2f>& image, float position[3], float rotation[4]);
} // namespace TrakVisionInternal
