/*
 * Draws 90 random shapes on a light ground, then the game's word and a dark frame over them. One
 * generator supplies each position, size and colour, so adding or moving a single draw changes the
 * shapes that come after it.
 */
#include "Tools/DataAuthoring/AuthorMarker.h"
#include <vector>
#include <opencv2/imgproc.hpp>

cv::Mat RarodMarkerPicture(uint64_t seed)
{
    cv::Mat p(kMarkerPictureSide, kMarkerPictureSide, CV_8UC3, cv::Scalar(235, 240, 245));
    cv::RNG rng(seed);
    for (int i = 0; i < 90; ++i)
    {
        const cv::Point c(rng.uniform(24, kMarkerPictureSide - 24), rng.uniform(24, kMarkerPictureSide - 24));
        const cv::Scalar colour(rng.uniform(0, 200), rng.uniform(0, 200), rng.uniform(0, 200));
        // The shapes take turns: 90 rounds give 23 circles, 23 rectangles, 22 triangles and 22
        // lines.
        switch (i % 4)
        {
        case 0: cv::circle(p, c, rng.uniform(6, 40), colour, cv::FILLED, cv::LINE_AA); break;
        case 1:
            cv::rectangle(p, c, c + cv::Point(rng.uniform(10, 60), rng.uniform(10, 60)), colour, cv::FILLED);
            break;
        case 2:
        {
            std::vector<cv::Point> tri = {c, c + cv::Point(rng.uniform(-50, 50), rng.uniform(10, 50)),
                                          c + cv::Point(rng.uniform(10, 50), rng.uniform(-50, 50))};
            cv::fillConvexPoly(p, tri, colour, cv::LINE_AA);
            break;
        }
        default:
            cv::line(p, c, c + cv::Point(rng.uniform(-80, 80), rng.uniform(-80, 80)), colour, rng.uniform(2, 6),
                     cv::LINE_AA);
        }
    }
    cv::putText(p, "RAROD", cv::Point(60, 300), cv::FONT_HERSHEY_DUPLEX, 3.2, cv::Scalar(30, 20, 160), 8, cv::LINE_AA);
    // The 16 pixel stroke is centred on the border, so about half of it is clipped away.
    cv::rectangle(p, cv::Point(0, 0), cv::Point(kMarkerPictureSide - 1, kMarkerPictureSide - 1), cv::Scalar(20, 20, 20), 16);
    return p;
}

