// Image targets made of their pictures: the data set's features, the
// picture's own detection views (small and steep), its pyramid, thumbnail
// and the corner points it is followed by; and the geometry of a picture in
// the frame.
#include "Kits/Trak/Vision/Module/TrakPlanarTarget.h"
#include <algorithm>
#include <cmath>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Vision/Module/TrakFeatures.h"
#include "Kits/Trak/Vision/Module/TrakMedia.h"

namespace TrakVisionInternal
{
namespace
{
constexpr int kSpreadCells = 8;
// The data set's features of octaves from this one on describe the picture
// at 0.58 of its size and less, where the half-size view and the ones below
// it describe it again: the data set's view leaves them out.
constexpr int kGivenViewOctaves = 3;

// The detection views beyond the data set's: the picture scaled by x and y
// (a steep view foreshortens one axis), with at most this many features.
struct ViewScale
{
    double x, y;
    int features;
};
const ViewScale kViewScales[] = {
    {0.5, 0.5, 500}, {0.25, 0.25, 300}, {0.125, 0.125, 150}, {0.5, 0.2, 300}, {0.2, 0.5, 300}};
// Around a view, so that ORB finds features up to the picture's edge.
constexpr int kViewPad = 32;

// Features of the picture scaled by the view's factors, at picture pixels.
void AddView(Target& t, const ViewScale& scale)
{
    const cv::Size size(std::max(8, int(std::lround(t.picture.cols * scale.x))),
                        std::max(8, int(std::lround(t.picture.rows * scale.y))));
    cv::Mat small, padded;
    cv::resize(t.picture, small, size, 0, 0, cv::INTER_AREA);
    cv::copyMakeBorder(small, padded, kViewPad, kViewPad, kViewPad, kViewPad, cv::BORDER_REPLICATE);
    std::vector<cv::KeyPoint> found;
    View v;
    MakeTrakOrb(scale.features)->detectAndCompute(padded, cv::noArray(), found, v.descriptors);
    const double fx = double(size.width) / t.picture.cols, fy = double(size.height) / t.picture.rows;
    std::vector<int> kept;
    for (size_t i = 0; i < found.size(); ++i)
    {
        const cv::Point2f p(float((found[i].pt.x - kViewPad + 0.5) / fx - 0.5),
                            float((found[i].pt.y - kViewPad + 0.5) / fy - 0.5));
        if (p.x < 0 || p.y < 0 || p.x > float(t.picture.cols - 1) || p.y > float(t.picture.rows - 1))
            continue;
        v.keypoints.push_back(p);
        kept.push_back(int(i));
    }
    if (int(kept.size()) < kMinInliers)
        return;
    cv::Mat rows(int(kept.size()), kTrakDescriptorBytes, CV_8U);
    for (size_t i = 0; i < kept.size(); ++i)
        v.descriptors.row(kept[i]).copyTo(rows.row(int(i)));
    v.descriptors = rows;
    t.views.push_back(std::move(v));
}

// Orders corners (strongest first) round-robin over a grid of cells.
void SpreadOut(const std::vector<cv::Point2f>& corners, const cv::Size& picture, std::vector<cv::Point2f>& out)
{
    std::vector<std::vector<cv::Point2f>> cells(kSpreadCells * kSpreadCells);
    for (const cv::Point2f& p : corners)
    {
        const int cx = std::clamp(int(p.x * kSpreadCells / float(picture.width)), 0, kSpreadCells - 1);
        const int cy = std::clamp(int(p.y * kSpreadCells / float(picture.height)), 0, kSpreadCells - 1);
        cells[size_t(cy * kSpreadCells + cx)].push_back(p);
    }
    out.clear();
    for (size_t rank = 0; out.size() < corners.size(); ++rank)
        for (const std::vector<cv::Point2f>& cell : cells)
            if (rank < cell.size())
                out.push_back(cell[rank]);
}
} // namespace

cv::Point2f Apply(const cv::Matx33d& h, const cv::Point2f& p)
{
    const cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1.0);
    return cv::Point2f(float(v[0] / v[2]), float(v[1] / v[2]));
}

void PictureCorners(const Target& t, cv::Point2f out[4])
{
    const float w = float(t.picture.cols) - 0.5f, h = float(t.picture.rows) - 0.5f;
    out[0] = {-0.5f, -0.5f};
    out[1] = {w, -0.5f};
    out[2] = {w, h};
    out[3] = {-0.5f, h};
}

// Frame pixels from picture to level pixels: a pyramid level halves the
// coordinates (its pixel i lies on pixel 2i of the level below).
cv::Matx33d LevelScale(int level)
{
    const double s = 1.0 / double(1 << level);
    return cv::Matx33d(s, 0, 0, 0, s, 0, 0, 0, 1);
}

// The area of the picture's quad in the frame, in frame pixels.
double QuadArea(const Target& t, const cv::Matx33d& h)
{
    cv::Point2f c[4];
    PictureCorners(t, c);
    std::vector<cv::Point2f> q(4);
    for (int i = 0; i < 4; ++i)
        q[i] = Apply(h, c[i]);
    return cv::contourArea(q);
}

// How far apart two homographies put the picture's corners, in frame pixels.
double CornerDistance(const Target& t, const cv::Matx33d& a, const cv::Matx33d& b)
{
    cv::Point2f c[4];
    PictureCorners(t, c);
    double d = 0;
    for (const cv::Point2f& p : c)
        d = std::max(d, double(cv::norm(Apply(a, p) - Apply(b, p))));
    return d;
}

// A homography that keeps the picture a convex, reasonably sized quad in front of the camera.
bool Plausible(const Target& t, const cv::Matx33d& h, const cv::Size& frame)
{
    cv::Point2f c[4];
    PictureCorners(t, c);
    std::vector<cv::Point2f> q(4);
    for (int i = 0; i < 4; ++i)
    {
        const cv::Vec3d v = h * cv::Vec3d(c[i].x, c[i].y, 1.0);
        if (v[2] <= 0)
            return false;
        q[i] = Apply(h, c[i]);
    }
    if (!cv::isContourConvex(q))
        return false;
    const double area = std::fabs(cv::contourArea(q));
    return area > 400.0 && area < 64.0 * frame.area();
}

bool BuildTarget(Target& t, const uint8_t* png, size_t pngBytes, int pictureWidth, int pictureHeight,
                 const TrakKeypoint* keypoints, const uint8_t* descriptors, int count, std::string& error)
{
    if (!TrakDecodeGrayPng(png, pngBytes, t.picture))
    {
        TrakMedia* media = TrakLoadMedia(error);
        if (media == nullptr)
            return false;
        t.picture = media->DecodeGrayImage(png, pngBytes);
    }
    if (t.picture.empty() || t.picture.cols != pictureWidth || t.picture.rows != pictureHeight)
    {
        error = "the target picture cannot be decoded";
        return false;
    }
    View given;
    std::vector<int> kept;
    for (int i = 0; i < count; ++i)
        if (keypoints[i].octave < kGivenViewOctaves)
        {
            given.keypoints.emplace_back(keypoints[i].x, keypoints[i].y);
            kept.push_back(i);
        }
    given.descriptors = cv::Mat(int(kept.size()), kTrakDescriptorBytes, CV_8U);
    for (size_t row = 0; row < kept.size(); ++row)
        std::copy(descriptors + size_t(kept[row]) * kTrakDescriptorBytes,
                  descriptors + size_t(kept[row] + 1) * kTrakDescriptorBytes, given.descriptors.ptr<uint8_t>(int(row)));
    t.views.push_back(std::move(given));
    for (const ViewScale& v : kViewScales)
        AddView(t, v);
    t.pictures[0] = t.picture;
    for (t.levels = 1;
         t.levels < kPictureLevels && std::min(t.pictures[t.levels - 1].cols, t.pictures[t.levels - 1].rows) >= 64;
         ++t.levels)
        cv::pyrDown(t.pictures[t.levels - 1], t.pictures[t.levels]);
    cv::resize(t.picture, t.thumb, cv::Size(kThumbSide, kThumbSide), 0, 0, cv::INTER_AREA);
    std::vector<cv::Point2f> corners;
    cv::goodFeaturesToTrack(t.picture, corners, 400, 0.01, 10.0);
    if (!corners.empty())
        cv::cornerSubPix(t.picture, corners, cv::Size(5, 5), cv::Size(-1, -1),
                         cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.01));
    SpreadOut(corners, t.picture.size(), t.trackPoints);
    return true;
}
} // namespace TrakVisionInternal
