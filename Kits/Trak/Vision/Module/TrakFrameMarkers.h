#pragma once
// Finding the kit's frame markers in a grey frame.
#include <vector>
#include <opencv2/core.hpp>

struct TrakFoundMarker
{
    int number = -1;
    // The marker's corners in frame pixels: top-left, top-right, bottom-right, bottom-left.
    cv::Point2f corners[4];
};

// Dark quads found by their contours whose cells read as a marker.
void FindTrakFrameMarkers(const cv::Mat& gray, std::vector<TrakFoundMarker>& out);
