// Frame markers: the frame's dark regions (Otsu's threshold), their outlines
// simplified to convex quads, the corners refined on the grey frame, then the
// quad's cells read in each of its four turns.
#include "Kits/Trak/Vision/Module/TrakFrameMarkers.h"
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include "Kits/Trak/Vision/TrakFrameMarker.h"
#include "Kits/Trak/Vision/Module/TrakPlanePose.h"

namespace
{
constexpr int kCellPixels = 8;
constexpr int kSide = kTrakFrameMarkerCells * kCellPixels;
constexpr double kMinArea = 300.0;  // frame pixels
constexpr double kMinContrast = 30.0; // grey levels between the darkest and lightest cell

// Reads the cells of the quad taken as top-left, top-right, bottom-right,
// bottom-left; the marker's number or -1.
int ReadCells(const cv::Mat& gray, const cv::Point2f quad[4], cv::Mat& warped)
{
    const cv::Point2f square[4] = {{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}};
    const cv::Mat h = cv::getPerspectiveTransform(square, quad);
    cv::warpPerspective(gray, warped, h, cv::Size(kSide, kSide), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_REPLICATE);
    double means[kTrakFrameMarkerCells * kTrakFrameMarkerCells];
    double low = 255, high = 0;
    for (int r = 0; r < kTrakFrameMarkerCells; ++r)
        for (int c = 0; c < kTrakFrameMarkerCells; ++c)
        {
            // The middle of each cell, away from its neighbours' blur.
            const cv::Rect middle(c * kCellPixels + 2, r * kCellPixels + 2, kCellPixels - 4, kCellPixels - 4);
            const double m = cv::mean(warped(middle))[0];
            means[r * kTrakFrameMarkerCells + c] = m;
            low = std::min(low, m), high = std::max(high, m);
        }
    if (high - low < kMinContrast)
        return -1;
    const double split = 0.5 * (low + high);
    bool cells[kTrakFrameMarkerCells * kTrakFrameMarkerCells];
    for (int i = 0; i < kTrakFrameMarkerCells * kTrakFrameMarkerCells; ++i)
        cells[i] = means[i] < split;
    return TrakFrameMarkerNumberOfCells(cells);
}
} // namespace

void FindTrakFrameMarkers(const cv::Mat& gray, std::vector<TrakFoundMarker>& out)
{
    out.clear();
    cv::Mat dark;
    cv::threshold(gray, dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(dark, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    std::vector<cv::Point> quad;
    cv::Mat warped;
    for (const std::vector<cv::Point>& contour : contours)
    {
        if (contour.size() < 16 || std::fabs(cv::contourArea(contour)) < kMinArea)
            continue;
        cv::approxPolyDP(contour, quad, 0.03 * cv::arcLength(contour, true), true);
        if (quad.size() != 4 || !cv::isContourConvex(quad))
            continue;
        // Clockwise on the frame (y down), as the cells are read.
        std::vector<cv::Point2f> corners(quad.begin(), quad.end());
        const cv::Point2f a = corners[1] - corners[0], b = corners[2] - corners[1];
        if (a.x * b.y - a.y * b.x < 0)
            std::reverse(corners.begin(), corners.end());
        double shortest = 1e9;
        for (int i = 0; i < 4; ++i)
            shortest = std::min(shortest, double(cv::norm(corners[size_t(i)] - corners[size_t((i + 1) % 4)])));
        const int window = std::clamp(int(shortest / 16), 2, 6);
        cv::cornerSubPix(gray, corners, cv::Size(window, window), cv::Size(-1, -1),
                         cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01));
        for (int turn = 0; turn < 4; ++turn)
        {
            cv::Point2f turned[4];
            for (int i = 0; i < 4; ++i)
                turned[i] = corners[size_t((i + turn) % 4)];
            const int number = ReadCells(gray, turned, warped);
            if (number < 0)
                continue;
            TrakFoundMarker found;
            found.number = number;
            std::copy(turned, turned + 4, found.corners);
            // The outline of the marker's white inside is found too, but reads as no marker.
            out.push_back(found);
            break;
        }
    }
}

namespace TrakVisionInternal
{
void FrameMarkerTracker::Add(int32_t id, int number, float size)
{
    Marker m;
    m.id = id, m.number = number, m.size = size;
    m_Markers[id] = m;
}

void FrameMarkerTracker::Forget()
{
    for (auto& [id, m] : m_Markers)
        m.seen = false;
}

void FrameMarkerTracker::KeepSeen(std::vector<bool>& seen) const
{
    seen.clear();
    for (const auto& [id, m] : m_Markers)
        seen.push_back(m.seen);
}

void FrameMarkerTracker::RestoreSeen(const std::vector<bool>& seen)
{
    size_t i = 0;
    for (auto& [id, marker] : m_Markers)
        marker.seen = seen[i++];
}

int FrameMarkerTracker::Find(const Frame& frame, TrakVisionResult* out, int capacity)
{
    FindTrakFrameMarkers(frame.gray, m_Found);
    int written = 0;
    for (auto& [id, m] : m_Markers)
    {
        const TrakFoundMarker* found = nullptr;
        for (const TrakFoundMarker& f : m_Found)
            if (f.number == m.number)
                found = &f;
        // Its pose too must reproject its corners before it is reported.
        TrakVisionResult r;
        r.id = m.id;
        if (found != nullptr)
        {
            // Marker coordinates as the targets': x right, y down, centre at 0.
            const float h = 0.5f * m.size;
            const std::vector<cv::Point3f> object = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
            const std::vector<cv::Point2f> image(found->corners, found->corners + 4);
            for (int i = 0; i < 4; ++i)
                r.corners[2 * i] = image[size_t(i)].x, r.corners[2 * i + 1] = image[size_t(i)].y;
            const double reprojection = TrakSolvePose(frame.camera, object, image, r.position, r.rotation);
            if (reprojection < 0 || reprojection > kMaxReprojection)
                found = nullptr;
        }
        const bool wasSeen = m.seen;
        m.seen = found != nullptr;
        if (written >= capacity || (found == nullptr && !wasSeen))
            continue;
        if (found == nullptr)
            r = TrakVisionResult(), r.id = m.id, r.status = kTrakStatusLost;
        else
            r.status = wasSeen ? kTrakStatusTracked : kTrakStatusDetected;
        out[written++] = r;
    }
    return written;
}
} // namespace TrakVisionInternal
