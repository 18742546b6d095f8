#pragma once
// A homography fitted robustly to point pairs: RANSAC over samples of four,
// then the reprojection error of the winning sample's inliers minimised.
// The library's own fit spends most of its time in its general solvers;
// this one solves its small systems in place, on every frame.
#include <cstdint>
#include <vector>
#include <opencv2/core.hpp>

// Fits `h` (src -> dst) to at least four pairs. `inliers` marks the pairs
// within `threshold` pixels of the fit (first the winning sample's, then the
// fit refined over that sample's inliers). Sampling stops when
// another sample would improve it with less than 1 - `confidence` chance or
// after `maxIterations`; and, where a fit of fewer than `minInliers` inliers
// is of no use to the caller, once a sample of such a fit's inliers would
// have been drawn with that confidence, the samples skipped counted too
// (pairs without one fit then cost a few hundred samples at most, not the
// cap). Samples whose points lie on a line or turn differently in the two
// sets are skipped. The same input gives the same answer. False when no
// sample fits `minInliers` pairs (and at least four). `samplesDrawn`, where
// given, gets how many samples were drawn, skipped ones included.
bool FitTrakHomography(const std::vector<cv::Point2f>& src, const std::vector<cv::Point2f>& dst, double threshold,
                       int maxIterations, double confidence, cv::Matx33d& h, std::vector<uint8_t>& inliers,
                       int minInliers = 4, int* samplesDrawn = nullptr);
