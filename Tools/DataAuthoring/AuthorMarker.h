#pragma once
// The game's printed marker picture: the tracker's data set is made from it,
// the camera recordings show it, and the marker display draws it.
#include <cstdint>
#include <opencv2/core.hpp>

constexpr int kMarkerPictureSide = 512;

// A textured, asymmetric picture (BGR): many features, no repeats, a dark
// frame. Another seed draws a look-alike: the same style, text and frame.
cv::Mat RarodMarkerPicture(uint64_t seed = 0x5eed);
