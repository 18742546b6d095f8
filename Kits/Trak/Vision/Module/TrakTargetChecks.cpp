// Checking an image target's fit against the frame before its pose is reported.
#include "Kits/Trak/Vision/Module/TrakTargetChecks.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include "Kits/Trak/Vision/Module/TrakPlanePose.h"

namespace TrakVisionInternal
{
namespace
{
// A cell of the picture's thumbnail matches the frame when their
// normalised correlation reaches kCellMatch; a cell with less contrast than
// kCellContrast tells nothing; a pose needs kMinCells telling cells in the
// frame, kCellShare of them matching and kMinMatchingCells matching (or,
// where part of the picture is out of the frame, every one of them). Its
// reprojection may stray kMaxReprojection pixels (root mean square); an
// alignment may move the picture's corners from the expected ones by
// kJumpShare of its diagonal plus kJumpSlack pixels.
constexpr double kCellMatch = 0.5, kCellContrast = 6.0, kCellShare = 0.5;
constexpr int kMinCells = 4, kMinMatchingCells = 6;
// Where the followed points disagree on one homography by more than
// kMaxFitResidual (root mean square, frame pixels) and fewer than
// kMinFitShare of them agree, or by more than kWorstFitResidual, the
// picture is smeared (motion blur) and the fit uncertain.
constexpr double kMaxFitResidual = 0.8, kMinFitShare = 0.5, kWorstFitResidual = 1.2;
// How many of a fit's points the pose is solved from.
constexpr int kPosePoints = 32;
constexpr double kJumpShare = 0.3, kJumpSlack = 12.0;
} // namespace

bool Jumped(const Target& t, const cv::Matx33d& expected, const cv::Matx33d& aligned)
{
    cv::Point2f c[4];
    PictureCorners(t, c);
    const double diagonal = std::max(cv::norm(Apply(expected, c[0]) - Apply(expected, c[2])),
                                     cv::norm(Apply(expected, c[1]) - Apply(expected, c[3])));
    return CornerDistance(t, expected, aligned) > kJumpShare * diagonal + kJumpSlack;
}

bool TargetChecks::Accept(Frame& frame, const Target& t, const cv::Matx33d& h, const std::vector<cv::Point2f>& model,
                          const std::vector<cv::Point2f>& image, double inlierShare, TrakVisionResult& r)
{
    double sum = 0;
    for (size_t i = 0; i < model.size(); ++i)
    {
        const cv::Point2f d = Apply(h, model[i]) - image[i];
        sum += d.dot(d);
    }
    const double residual = model.empty() ? 1e9 : std::sqrt(sum / double(model.size()));
    if ((residual > kMaxFitResidual && inlierShare < kMinFitShare) || residual > kWorstFitResidual ||
        !LooksLikeThePicture(frame, t, h))
        return false;
    // The points stray from the pose by how far the homography strays
    // from a rigid plane's and by how far they stray from the homography.
    const double rigid = Describe(frame, t, h, model, r);
    r.inliers = int32_t(model.size());
    return rigid >= 0 && std::hypot(rigid, residual) <= kMaxReprojection;
}

// Whether the frame, warped back onto the picture through `h`, looks like
// it: the thumbnail's cells in the frame, by normalised correlation with
// the thumbnail taken through the same warp there and back (so that a
// steep view blurs both alike).
bool TargetChecks::LooksLikeThePicture(Frame& tracked, const Target& t, const cv::Matx33d& h)
{
    // Where part of the picture lies outside the frame, the thumbnail is
    // taken of the part in it: the bounds of a grid of picture points
    // that land in the frame.
    const cv::Rect whole(0, 0, t.picture.cols, t.picture.rows);
    constexpr int kGrid = 16;
    int px0 = whole.width, py0 = whole.height, px1 = 0, py1 = 0;
    for (int gy = 0; gy <= kGrid; ++gy)
        for (int gx = 0; gx <= kGrid; ++gx)
        {
            const double x = double(whole.width - 1) * gx / kGrid, y = double(whole.height - 1) * gy / kGrid;
            const cv::Vec3d v = h * cv::Vec3d(x, y, 1.0);
            if (v[2] <= 0 || v[0] < 0 || v[1] < 0 || v[0] > double(tracked.gray.cols - 1) * v[2] ||
                v[1] > double(tracked.gray.rows - 1) * v[2])
                continue;
            px0 = std::min(px0, int(x)), py0 = std::min(py0, int(y));
            px1 = std::max(px1, int(std::ceil(x)) + 1), py1 = std::max(py1, int(std::ceil(y)) + 1);
        }
    cv::Rect part = cv::Rect(cv::Point(px0, py0), cv::Point(std::max(px0, px1), std::max(py0, py1))) & whole;
    if (part.width < kThumbSide / 2 || part.height < kThumbSide / 2)
        return false;
    const cv::Mat* thumb = &t.thumb;
    if (part == whole)
        ;
    else
    {
        cv::resize(t.picture(part), m_PartThumb, t.thumb.size(), 0, 0, cv::INTER_AREA);
        thumb = &m_PartThumb;
    }
    // The frame level nearest a thumbnail pixel's size in the frame.
    const double side = std::sqrt(std::fabs(QuadArea(t, h)) * double(part.area()) / double(whole.area()));
    int level = 0;
    while (level + 1 < kFrameLevels && side / double(1 << (level + 1)) >= kThumbSide)
        ++level;
    const double step = double(part.width) / kThumbSide, stepY = double(part.height) / kThumbSide;
    // Thumbnail pixels to picture pixels (pixel centres), then to the level's.
    const cv::Matx33d thumbToPicture(step, 0, part.x + 0.5 * step - 0.5, 0, stepY, part.y + 0.5 * stepY - 0.5, 0, 0, 1);
    const cv::Matx33d toLevel = LevelScale(level) * h * thumbToPicture;
    const cv::Mat& frame = tracked.Level(level);
    cv::warpPerspective(frame, m_Back, toLevel, t.thumb.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_CONSTANT, cv::Scalar(0));
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int k = 0; k < 4; ++k)
    {
        const cv::Point2f q =
            Apply(toLevel, cv::Point2f(k & 1 ? kThumbSide - 0.5f : -0.5f, k & 2 ? kThumbSide - 0.5f : -0.5f));
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
    const cv::Rect box = cv::Rect(cv::Point(int(std::floor(x0)) - 1, int(std::floor(y0)) - 1),
                                  cv::Point(int(std::ceil(x1)) + 2, int(std::ceil(y1)) + 2)) &
                         cv::Rect(0, 0, frame.cols, frame.rows);
    if (box.width < 4 || box.height < 4)
        return false;
    const cv::Matx33d inBox = cv::Matx33d(1, 0, -box.x, 0, 1, -box.y, 0, 0, 1) * toLevel;
    cv::warpPerspective(*thumb, m_Forward, inBox, box.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::warpPerspective(m_Forward, m_Reference, inBox, t.thumb.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_REPLICATE);
    const int cell = kThumbSide / kThumbCells;
    int telling = 0, matching = 0;
    for (int cy = 0; cy < kThumbCells; ++cy)
        for (int cx = 0; cx < kThumbCells; ++cx)
        {
            const cv::Rect area(cx * cell, cy * cell, cell, cell);
            bool inside = true;
            for (int k = 0; k < 4 && inside; ++k)
            {
                const cv::Point2f q = Apply(toLevel, cv::Point2f(float(area.x + (k & 1 ? cell - 1 : 0)),
                                                                 float(area.y + (k & 2 ? cell - 1 : 0))));
                inside = q.x >= 0 && q.y >= 0 && q.x <= float(frame.cols - 1) && q.y <= float(frame.rows - 1);
            }
            if (!inside)
                continue;
            // Means, deviations and correlation in one pass over the cell.
            int64_t sa = 0, saa = 0, sb = 0, sbb = 0, sab = 0;
            for (int y = 0; y < cell; ++y)
            {
                const uint8_t* a = m_Reference.ptr<uint8_t>(area.y + y) + area.x;
                const uint8_t* b = m_Back.ptr<uint8_t>(area.y + y) + area.x;
                for (int x = 0; x < cell; ++x)
                    sa += a[x], saa += a[x] * a[x], sb += b[x], sbb += b[x] * b[x], sab += a[x] * b[x];
            }
            const double count = double(cell * cell), pm = double(sa) / count, fm = double(sb) / count;
            const double ps = std::sqrt(std::max(0.0, double(saa) / count - pm * pm));
            if (ps < kCellContrast)
                continue;
            ++telling;
            const double fs = std::sqrt(std::max(0.0, double(sbb) / count - fm * fm));
            if (fs < 1.0)
                continue;
            matching += (double(sab) / count - pm * fm) / (ps * fs) >= kCellMatch ? 1 : 0;
        }
    // Seen from close by, few cells are whole in the frame: all of them must match.
    return telling >= kMinCells && double(matching) >= kCellShare * double(telling) &&
           (matching >= kMinMatchingCells || (thumb != &t.thumb && matching == telling));
}

double TargetChecks::Describe(const Frame& frame, const Target& t, const cv::Matx33d& h,
                              const std::vector<cv::Point2f>& model, TrakVisionResult& r)
{
    cv::Point2f c[4];
    PictureCorners(t, c);
    for (int i = 0; i < 4; ++i)
    {
        const cv::Point2f q = Apply(h, c[i]);
        r.corners[2 * i] = q.x;
        r.corners[2 * i + 1] = q.y;
    }
    // Target coordinates with the picture's centre at the origin, x right,
    // y down the picture, z into it (the camera's image axes). The pose
    // is solved from a few of the fit's points (they come spread over
    // the picture) where the homography fitted to all of them puts them,
    // which is as exact as all the points and a fraction of the cost.
    const size_t n = std::min(model.size(), size_t(kPosePoints));
    m_Object.clear();
    m_PoseImage.clear();
    const float sx = t.width / float(t.picture.cols), sy = t.height / float(t.picture.rows);
    for (size_t i = 0; i < n; ++i)
    {
        m_Object.emplace_back((model[i].x + 0.5f) * sx - 0.5f * t.width, (model[i].y + 0.5f) * sy - 0.5f * t.height,
                              0.f);
        m_PoseImage.push_back(Apply(h, model[i]));
    }
    // Object units to picture pixels, then the frame.
    const cv::Matx33d fromObject(1 / sx, 0, 0.5 * t.width / sx - 0.5, 0, 1 / sy, 0.5 * t.height / sy - 0.5, 0, 0, 1);
    return PlanePose(frame.camera, h * fromObject, m_Object, m_PoseImage, r.position, r.rotation);
}
} // namespace TrakVisionInternal
