// Detection, tracking and pose of planar image targets.
//
// Detection: ORB features of the frame matched to the target's (Hamming,
// ratio test), a RANSAC homography (TrakHomography) with at least
// kMinInliers inliers. The target's features come in views: the data set's
// (its finer octaves), then the picture made small and seen steeply (so that
// ORB, which handles neither a far smaller scale nor foreshortening, still
// matches); the first view that fits wins.
// Tracking: the target picture is warped into the frame where it is expected
// (moving on as it moved since the frame before) and a bounded, well-spread
// set of corner points of the picture is followed from that warp to the new
// frame with pyramidal optical flow; the homography is fitted again from
// their flow. This runs at half size; a poor fit (motion blur) is done again
// at full size. Aligning to the picture each frame, never to the previous
// frame, keeps the estimate from drifting. The picture is warped from the
// level of its pyramid nearest the size it has in the frame. Pose: read off
// the homography and refined on a few of the fitted points.
// Checks before a pose is reported: the alignment may not jump far from
// where the picture was expected, the frame warped back onto the picture
// must look like it (cell by cell, normalised correlation, so light and a
// partial cover do not matter), and the pose must reproject its points.
// A tracked target failing any is lost; a detection failing any is none.
// Virtual buttons: while a target is in view, each enabled button's area of
// the frame is warped back onto the picture; it is pressed when that area
// differs from the picture beyond its sensitivity's share for two frames
// running. Frame markers are found afresh in every frame (TrakFrameMarkers).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <set>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <cstdio>
#include "Classes/WebCam/CaptureModule/CaptureFrameFile.h"
#include "Classes/WebCam/CaptureModule/CaptureImageSequence.h"
#include "Classes/WebCam/CaptureModule/CaptureModuleApi.h"
#include "Kits/Trak/Vision/Module/TrakFeatures.h"
#include "Kits/Trak/Vision/Module/TrakFrameMarkers.h"
#include "Kits/Trak/Vision/Module/TrakHomography.h"
#include "Kits/Trak/Vision/Module/TrakMedia.h"
#include "Kits/Trak/Vision/Module/TrakTextReader.h"
#include "Kits/Trak/Vision/TrakPoseMath.h"
#include "Kits/Trak/Vision/TrakVision.h"

namespace
{
constexpr int kMinInliers = 15;
constexpr float kRatio = 0.8f;
constexpr int kSpreadCells = 8;
constexpr int kFrameLevels = 3;   // the frame and its half and quarter sizes
constexpr int kPictureLevels = 5; // the picture down to a sixteenth
// The frame's features: the strongest 800 over 5 levels (scale factor 1.2,
// down to 0.48), a lower corner threshold than the pictures', for dim frames.
// The picture's small and steep views cover the scales beyond.
constexpr int kFrameFeatures = 800, kFrameFeatureLevels = 5, kFrameFastThreshold = 10;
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
const ViewScale kViewScales[] = {{0.5, 0.5, 500}, {0.25, 0.25, 300}, {0.125, 0.125, 150}, {0.5, 0.2, 300},
                                 {0.2, 0.5, 300}};
// Around a view, so that ORB finds features up to the picture's edge.
constexpr int kViewPad = 32;

// The checks: a cell of the picture's thumbnail matches the frame when their
// normalised correlation reaches kCellMatch; a cell with less contrast than
// kCellContrast tells nothing; a pose needs kMinCells telling cells in the
// frame, kCellShare of them matching and kMinMatchingCells matching (or,
// where part of the picture is out of the frame, every one of them). Its reprojection may stray
// kMaxReprojection pixels (root mean square); an alignment may move the
// picture's corners from the expected ones by kJumpShare of its diagonal
// plus kJumpSlack pixels.
constexpr int kThumbSide = 64, kThumbCells = 4;
constexpr double kCellMatch = 0.5, kCellContrast = 6.0, kCellShare = 0.5;
constexpr int kMinCells = 4, kMinMatchingCells = 6;
// Where the followed points disagree on one homography by more than
// kMaxFitResidual (root mean square, frame pixels) and fewer than
// kMinFitShare of them agree, or by more than kWorstFitResidual, the
// picture is smeared (motion blur) and the fit uncertain.
constexpr double kMaxFitResidual = 0.8, kMinFitShare = 0.5, kWorstFitResidual = 1.2;
constexpr double kMaxReprojection = 2.5;
// How many of a fit's points the pose is solved from.
constexpr int kPosePoints = 32;
constexpr double kJumpShare = 0.3, kJumpSlack = 12.0;

// How one alignment follows the picture's corners.
struct AlignPass
{
    int level;         // of the frame's and the picture's pyramids: 0 full size, 1 half
    int window;        // of the flow, pixels of that level
    int pyramidLevels; // of the flow, above that level
    int margin;        // around the guessed quad, pixels of that level
    int maxPoints;     // of the picture's corners, spread over it
    double realign;    // frame pixels a corner may move before aligning again
};

// Every frame: at half size with a bounded set of corners, of which a
// homography needs few; its flow reaches some 16 frame pixels from the guess.
const AlignPass kSteadyPass = {1, 9, 1, 8, 100, 4.0};
// When the steady pass fits poorly (motion blur, a partly hidden picture):
// at full size with more corners.
const AlignPass kThoroughPass = {0, 21, 2, 40, 150, 1.5};
// The same from where the steady pass aligned, a pixel or two off: a
// shorter reach.
const AlignPass kCloseThoroughPass = {0, 21, 1, 16, 150, 1.5};
// What a steady fit may leave: the root mean square of its inliers' distance
// to the homography in frame pixels, and the share of its points that are inliers.
constexpr double kSteadyResidual = 0.4;
constexpr double kSteadyInliers = 0.7;

// A grey level difference that counts a pixel of a button's area as changed,
// and the share of changed pixels that counts as covered, by sensitivity
// (0 high, 1 medium, 2 low).
constexpr int kButtonPixelDifference = 48;
constexpr double kButtonCoveredShare[3] = {0.15, 0.3, 0.5};

struct Button
{
    TrakVisionButton desc;
    int coveredFrames = 0;
};

struct Marker
{
    int32_t id = 0;
    int number = 0;
    float size = 1;
    bool seen = false; // in the frame before
};

// Features of the picture as one detection view sees it, at picture pixels.
struct View
{
    std::vector<cv::Point2f> keypoints;
    cv::Mat descriptors;
};

struct Target
{
    int32_t id = 0;
    float width = 1, height = 1;
    cv::Mat picture;
    cv::Mat pictures[kPictureLevels]; // the picture, its half size and so on
    int levels = 1;                   // of `pictures`
    std::vector<View> views;          // the data set's first
    cv::Mat thumb;                    // kThumbSide square
    // Corners of the picture in picture pixels, ordered so that any first few
    // are spread over the picture: the strongest of each cell, then the next.
    std::vector<cv::Point2f> trackPoints;

    std::vector<Button> buttons;

    bool tracking = false;
    bool moving = false;           // `previous` holds the frame before
    cv::Matx33d homography;        // picture pixels -> frame pixels
    cv::Matx33d previous;
};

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

// A pose in the camera's image axes as the engine camera has it: y up, so
// y flips on both sides of the rotation.
void EnginePose(const cv::Matx33d& rot, const cv::Vec3d& tvec, float position[3], float rotation[4])
{
    const cv::Matx33d flip(1, 0, 0, 0, -1, 0, 0, 0, 1);
    const cv::Matx33d m = flip * rot * flip;
    position[0] = float(tvec[0]);
    position[1] = float(-tvec[1]);
    position[2] = float(tvec[2]);
    double rows[3][3];
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            rows[a][b] = m(a, b);
    TrakQuaternionFromMatrix(rows, rotation);
}

// Planar PnP, in the engine camera's axes. Returns the root mean square of the points' reprojection in
// pixels, negative when there is no pose.
double TrakSolvePose(const cv::Matx33d& camera, const std::vector<cv::Point3f>& object,
                     const std::vector<cv::Point2f>& image, float position[3], float rotation[4])
{
    cv::Vec3d rvec, tvec;
    if (object.size() < 4 || !cv::solvePnP(object, image, camera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE))
        return -1;
    cv::solvePnPRefineLM(object, image, camera, cv::noArray(), rvec, tvec);
    std::vector<cv::Point2f> projected;
    cv::projectPoints(object, rvec, tvec, camera, cv::noArray(), projected);
    double sum = 0;
    for (size_t i = 0; i < image.size(); ++i)
    {
        const cv::Point2f d = projected[i] - image[i];
        sum += d.dot(d);
    }
    cv::Matx33d rot;
    cv::Rodrigues(rvec, rot);
    EnginePose(rot, tvec, position, rotation);
    return std::sqrt(sum / double(image.size()));
}

// The pose of a plane (z 0) whose points `toImage` maps into the frame: the
// rotation's first two columns and the position read off the homography,
// then the reprojection error of `object` (points on that plane, with
// `image` where the homography puts them) minimised over the six degrees of
// freedom. Returns the root mean square of the points' reprojection in
// pixels, negative when there is no pose.
double PlanePose(const cv::Matx33d& camera, const cv::Matx33d& toImage, const std::vector<cv::Point3f>& object,
                 const std::vector<cv::Point2f>& image, float position[3], float rotation[4])
{
    const cv::Matx33d a = camera.inv() * toImage;
    const cv::Vec3d a1(a(0, 0), a(1, 0), a(2, 0)), a2(a(0, 1), a(1, 1), a(2, 1)), a3(a(0, 2), a(1, 2), a(2, 2));
    const double n1 = cv::norm(a1), n2 = cv::norm(a2);
    if (object.size() < 4 || n1 < DBL_EPSILON || n2 < DBL_EPSILON)
        return -1;
    double lambda = 2.0 / (n1 + n2);
    if (a3[2] * lambda < 0) // in front of the camera
        lambda = -lambda;
    const cv::Vec3d r1 = a1 * lambda, r2 = a2 * lambda;
    cv::Vec3d t = a3 * lambda;
    const cv::Vec3d r3 = r1.cross(r2);
    cv::Matx33d raw(r1[0], r2[0], r3[0], r1[1], r2[1], r3[1], r1[2], r2[2], r3[2]);
    // The nearest rotation.
    cv::Matx33d u, vt;
    cv::Matx31d w;
    cv::SVD::compute(raw, w, u, vt);
    cv::Matx33d rot = u * vt;
    if (cv::determinant(rot) < 0)
        rot = u * cv::Matx33d(1, 0, 0, 0, 1, 0, 0, 0, -1) * vt;

    const double fx = camera(0, 0), fy = camera(1, 1), cx = camera(0, 2), cy = camera(1, 2);
    auto error = [&](const cv::Matx33d& r, const cv::Vec3d& tr) {
        double e = 0;
        for (size_t i = 0; i < object.size(); ++i)
        {
            const cv::Vec3d c = r * cv::Vec3d(object[i].x, object[i].y, object[i].z) + tr;
            if (c[2] <= 0)
                return DBL_MAX;
            const double du = fx * c[0] / c[2] + cx - image[i].x, dv = fy * c[1] / c[2] + cy - image[i].y;
            e += du * du + dv * dv;
        }
        return e;
    };
    // Levenberg-Marquardt; the rotation is updated by a small turn on the left.
    double e = error(rot, t), damping = 1e-3;
    for (int iteration = 0; iteration < 10 && e > 0 && e < DBL_MAX; ++iteration)
    {
        cv::Matx66d jtj = cv::Matx66d::zeros();
        cv::Vec6d jtr = cv::Vec6d::all(0);
        for (size_t i = 0; i < object.size(); ++i)
        {
            const cv::Vec3d turned = rot * cv::Vec3d(object[i].x, object[i].y, object[i].z), c = turned + t;
            const double iz = 1.0 / c[2];
            const double ru = fx * c[0] * iz + cx - image[i].x, rv = fy * c[1] * iz + cy - image[i].y;
            // d(u, v)/d(camera point), then the camera point by turn (-[turned]x) and by position (identity).
            const double du[3] = {fx * iz, 0, -fx * c[0] * iz * iz}, dv[3] = {0, fy * iz, -fy * c[1] * iz * iz};
            const double x = turned[0], y = turned[1], z = turned[2];
            const double dTurn[3][3] = {{0, z, -y}, {-z, 0, x}, {y, -x, 0}}; // rows: camera point axes
            double ju[6], jv[6];
            for (int k = 0; k < 3; ++k)
            {
                ju[k] = du[0] * dTurn[0][k] + du[1] * dTurn[1][k] + du[2] * dTurn[2][k];
                jv[k] = dv[0] * dTurn[0][k] + dv[1] * dTurn[1][k] + dv[2] * dTurn[2][k];
                ju[3 + k] = du[k];
                jv[3 + k] = dv[k];
            }
            for (int r = 0; r < 6; ++r)
            {
                jtr[r] += ju[r] * ru + jv[r] * rv;
                for (int c2 = 0; c2 < 6; ++c2)
                    jtj(r, c2) += ju[r] * ju[c2] + jv[r] * jv[c2];
            }
        }
        bool improved = false;
        for (int attempt = 0; attempt < 6 && !improved; ++attempt)
        {
            cv::Matx66d damped = jtj;
            for (int k = 0; k < 6; ++k)
                damped(k, k) *= 1.0 + damping;
            cv::Vec6d step;
            if (!cv::solve(damped, -jtr, step, cv::DECOMP_CHOLESKY))
            {
                damping *= 10;
                continue;
            }
            cv::Matx33d turn;
            cv::Rodrigues(cv::Vec3d(step[0], step[1], step[2]), turn);
            const cv::Matx33d nextRot = turn * rot;
            const cv::Vec3d nextT = t + cv::Vec3d(step[3], step[4], step[5]);
            const double next = error(nextRot, nextT);
            if (next >= e)
            {
                damping *= 10;
                continue;
            }
            const bool settled = e - next < 1e-10 * e;
            rot = nextRot, t = nextT, e = next;
            damping = std::max(damping / 10, 1e-9);
            improved = true;
            if (settled)
                iteration = 10;
        }
        if (!improved)
            break;
    }
    if (e == DBL_MAX)
        return -1;
    EnginePose(rot, t, position, rotation);
    return std::sqrt(e / double(object.size()));
}

// The mean and deviation of a warped picture where it is not black, and of
// the frame under it, from every other pixel of every other row: light
// changes slowly across a picture.
void LightWhereWarped(const cv::Mat& warped, const cv::Mat& frame, double& wm, double& ws, double& fm, double& fs)
{
    double n = 0, w = 0, ww = 0, f = 0, ff = 0;
    for (int y = 0; y < warped.rows; y += 2)
    {
        const uint8_t* a = warped.ptr<uint8_t>(y);
        const uint8_t* b = frame.ptr<uint8_t>(y);
        uint64_t rowN = 0, rowW = 0, rowWW = 0, rowF = 0, rowFF = 0;
        for (int x = 0; x < warped.cols; x += 2)
            if (a[x] != 0)
            {
                ++rowN;
                rowW += a[x], rowWW += uint64_t(a[x]) * a[x];
                rowF += b[x], rowFF += uint64_t(b[x]) * b[x];
            }
        n += double(rowN), w += double(rowW), ww += double(rowWW), f += double(rowF), ff += double(rowFF);
    }
    wm = ws = fm = fs = 0;
    if (n == 0)
        return;
    wm = w / n, fm = f / n;
    ws = std::sqrt(std::max(0.0, ww / n - wm * wm));
    fs = std::sqrt(std::max(0.0, ff / n - fm * fm));
}

// A picture of any frame layout in grey, copied.
void GrayPicture(const uint8_t* pixels, int width, int height, int stride, int layout, cv::Mat& out)
{
    uint8_t* p = const_cast<uint8_t*>(pixels);
    if (layout == kTrakPixelsGray)
        cv::Mat(height, width, CV_8U, p, size_t(stride)).copyTo(out);
    else if (layout == kTrakPixelsRGB)
        cv::cvtColor(cv::Mat(height, width, CV_8UC3, p, size_t(stride)), out, cv::COLOR_RGB2GRAY);
    else
        cv::cvtColor(cv::Mat(height, width, CV_8UC4, p, size_t(stride)), out, cv::COLOR_BGRA2GRAY);
}

class Vision final : public TrakVision
{
public:
    Vision() : m_Orb(MakeTrakOrb(kFrameFeatures, kFrameFastThreshold, kFrameFeatureLevels)) {}

    bool AddTarget(int32_t id, const uint8_t* png, size_t pngBytes, int pictureWidth, int pictureHeight,
                   const TrakKeypoint* keypoints, const uint8_t* descriptors, int count, float width,
                   float height) override
    {
        auto t = std::make_unique<Target>();
        t->id = id;
        t->width = width;
        t->height = height;
        if (!TrakDecodeGrayPng(png, pngBytes, t->picture))
        {
            TrakMedia* media = TrakLoadMedia(m_Error);
            if (media == nullptr)
                return false;
            t->picture = media->DecodeGrayImage(png, pngBytes);
        }
        if (t->picture.empty() || t->picture.cols != pictureWidth || t->picture.rows != pictureHeight)
        {
            m_Error = "the target picture cannot be decoded";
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
        t->views.push_back(std::move(given));
        for (const ViewScale& v : kViewScales)
            AddView(*t, v);
        t->pictures[0] = t->picture;
        for (t->levels = 1; t->levels < kPictureLevels && std::min(t->pictures[t->levels - 1].cols,
                                                                    t->pictures[t->levels - 1].rows) >= 64;
             ++t->levels)
            cv::pyrDown(t->pictures[t->levels - 1], t->pictures[t->levels]);
        cv::resize(t->picture, t->thumb, cv::Size(kThumbSide, kThumbSide), 0, 0, cv::INTER_AREA);
        std::vector<cv::Point2f> corners;
        cv::goodFeaturesToTrack(t->picture, corners, 400, 0.01, 10.0);
        if (!corners.empty())
            cv::cornerSubPix(t->picture, corners, cv::Size(5, 5), cv::Size(-1, -1),
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.01));
        SpreadOut(corners, t->picture.size(), t->trackPoints);
        m_Targets[id] = std::move(t);
        return true;
    }

    void SetTargetSize(int32_t id, float width, float height) override
    {
        auto it = m_Targets.find(id);
        if (it != m_Targets.end())
            it->second->width = width, it->second->height = height;
    }

    void RemoveTarget(int32_t id) override { m_Targets.erase(id); }

    void SetTargetButtons(int32_t targetId, const TrakVisionButton* buttons, int count) override
    {
        auto it = m_Targets.find(targetId);
        if (it == m_Targets.end())
            return;
        std::vector<Button> next;
        for (int i = 0; i < count; ++i)
        {
            Button b;
            b.desc = buttons[i];
            for (const Button& old : it->second->buttons)
                if (old.desc.id == b.desc.id)
                    b.coveredFrames = old.coveredFrames;
            if (!b.desc.enabled)
                b.coveredFrames = 0;
            next.push_back(b);
        }
        it->second->buttons.swap(next);
    }

    void AddMarker(int32_t id, int number, float size) override
    {
        Marker m;
        m.id = id, m.number = number, m.size = size;
        m_Markers[id] = m;
    }

    void RemoveMarker(int32_t id) override { m_Markers.erase(id); }

    void SetMaxTargets(int count) override { m_MaxTargets = std::max(1, count); }

    void SetTracking(bool images, bool markers) override
    {
        // What is switched off starts afresh when it is switched on again.
        if (!images)
            ForgetTargets();
        if (!markers)
            ForgetMarkers();
        m_TrackImages = images;
        m_TrackMarkers = markers;
    }

    int ButtonStates(TrakVisionButtonState* out, int capacity) const override
    {
        const int n = std::min(capacity, int(m_ButtonStates.size()));
        std::copy(m_ButtonStates.begin(), m_ButtonStates.begin() + n, out);
        return n;
    }

    void Reset() override
    {
        ForgetTargets();
        ForgetMarkers();
    }

    void KeepState() override
    {
        m_Kept.targets.clear();
        for (const auto& [id, t] : m_Targets)
        {
            KeptTarget k;
            k.target = t.get();
            k.tracking = t->tracking, k.moving = t->moving;
            k.homography = t->homography, k.previous = t->previous;
            for (const Button& b : t->buttons)
                k.coveredFrames.push_back(b.coveredFrames);
            m_Kept.targets.push_back(std::move(k));
        }
        m_Kept.markersSeen.clear();
        for (const auto& [id, m] : m_Markers)
            m_Kept.markersSeen.push_back(m.seen);
        m_Kept.buttonStates = m_ButtonStates;
        m_Kept.trackImages = m_TrackImages, m_Kept.trackMarkers = m_TrackMarkers;
        m_Kept.maxTargets = m_MaxTargets;
    }

    void RestoreState() override
    {
        // Targets, buttons or markers changed since: nothing to go back to.
        bool same = m_Kept.targets.size() == m_Targets.size() && m_Kept.markersSeen.size() == m_Markers.size();
        size_t i = 0;
        for (auto it = m_Targets.begin(); same && it != m_Targets.end(); ++it, ++i)
            same = m_Kept.targets[i].target == it->second.get() &&
                   m_Kept.targets[i].coveredFrames.size() == it->second->buttons.size();
        if (!same)
            return;
        i = 0;
        for (auto& [id, t] : m_Targets)
        {
            const KeptTarget& k = m_Kept.targets[i++];
            t->tracking = k.tracking, t->moving = k.moving;
            t->homography = k.homography, t->previous = k.previous;
            for (size_t b = 0; b < t->buttons.size(); ++b)
                t->buttons[b].coveredFrames = k.coveredFrames[b];
        }
        size_t m = 0;
        for (auto& [id, marker] : m_Markers)
            marker.seen = m_Kept.markersSeen[m++];
        m_ButtonStates = m_Kept.buttonStates;
        m_TrackImages = m_Kept.trackImages, m_TrackMarkers = m_Kept.trackMarkers;
        m_MaxTargets = m_Kept.maxTargets;
    }

    void ForgetTargets()
    {
        for (auto& [id, t] : m_Targets)
        {
            t->tracking = false;
            for (Button& b : t->buttons)
                b.coveredFrames = 0;
        }
    }

    void ForgetMarkers()
    {
        for (auto& [id, m] : m_Markers)
            m.seen = false;
    }

    int ProcessFrame(const uint8_t* pixels, int width, int height, int stride, int layout,
                     const TrakIntrinsics& intrinsics, TrakVisionResult* out, int capacity) override
    {
        // A grey frame is read in place: m_Gray holds the caller's pixels only during this call.
        if (layout == kTrakPixelsGray)
            m_Gray = cv::Mat(height, width, CV_8U, const_cast<uint8_t*>(pixels), size_t(stride));
        else
        {
            if (layout == kTrakPixelsRGB)
                cv::cvtColor(cv::Mat(height, width, CV_8UC3, const_cast<uint8_t*>(pixels), size_t(stride)),
                             m_Converted, cv::COLOR_RGB2GRAY);
            else
                cv::cvtColor(cv::Mat(height, width, CV_8UC4, const_cast<uint8_t*>(pixels), size_t(stride)),
                             m_Converted, cv::COLOR_BGRA2GRAY);
            m_Gray = m_Converted;
        }
        m_FrameFeaturesReady = false;
        m_Frames[0] = m_Gray;
        m_FrameLevels = 1;
        m_Camera = cv::Matx33d(intrinsics.fx, 0, intrinsics.cx, 0, intrinsics.fy, intrinsics.cy, 0, 0, 1);

        int written = 0;
        m_ButtonStates.clear();
        int inView = 0;
        for (const auto& [id, target] : m_Targets)
            inView += m_TrackImages && target->tracking ? 1 : 0;
        for (auto& [id, target] : m_Targets)
        {
            Target& t = *target;
            if (!m_TrackImages)
                continue;
            int status = 0;
            TrakVisionResult r;
            r.id = t.id;
            std::vector<cv::Point2f>& model = m_Model;
            std::vector<cv::Point2f>& image = m_Image;
            if (t.tracking)
            {
                // The picture keeps moving as it moved since the frame before.
                cv::Matx33d guess = t.homography;
                if (t.moving)
                {
                    const cv::Matx33d predicted = t.homography * t.previous.inv() * t.homography;
                    if (Plausible(t, predicted, m_Gray.size()))
                        guess = predicted;
                }
                cv::Matx33d refined;
                if (Follow(t, guess, refined, model, image) && !Jumped(t, guess, refined) &&
                    Accept(t, refined, model, image, r))
                {
                    t.previous = t.homography;
                    t.homography = refined;
                    t.moving = true;
                    status = kTrakStatusTracked;
                }
                else
                {
                    t.tracking = false;
                    --inView;
                    status = kTrakStatusLost;
                }
            }
            else if (inView < m_MaxTargets)
            {
                cv::Matx33d found, refined;
                if (Detect(t, found) && Follow(t, found, refined, model, image) && !Jumped(t, found, refined) &&
                    Accept(t, refined, model, image, r))
                {
                    t.homography = refined;
                    t.tracking = true;
                    t.moving = false;
                    ++inView;
                    status = kTrakStatusDetected;
                }
            }
            if (status == kTrakStatusLost || status == 0)
                for (Button& b : t.buttons)
                    b.coveredFrames = 0;
            else
                PressButtons(t);
            if (status == 0 || written >= capacity)
                continue;
            if (status == kTrakStatusLost)
                r = TrakVisionResult(), r.id = t.id;
            r.status = status;
            out[written++] = r;
        }
        if (m_TrackMarkers && !m_Markers.empty())
            written += FindMarkers(out + written, capacity - written);
        m_Gray.release();
        m_Frames[0].release();
        return written;
    }

    bool OpenSource(const char* path) override
    {
        m_Source.reset();
        m_Sequence.Release();
        // Sequences are stepped by the recording reader (gaps, bad frames and
        // sizes of their own); devices open as they always did; a file only
        // when it is there, and only through the backends that read files
        // (any other runs the camera libraries' device enumeration).
        // A single picture is read as a recording of one frame, through the
        // same checked reader as a sequence's frames.
        const CaptureModuleSourceKind kind = CaptureSourceKind(path);
        bool opened = false;
        std::string why;
        if (kind == kCaptureModuleImageSequence)
            opened = m_Sequence.Open(path);
        else if (kind == kCaptureModuleFile && IsCameraPictureFile(path))
            opened = m_Sequence.OpenFile(path);
        else if (TrakMedia* media = TrakLoadMedia(m_Error))
            opened = (m_Source = media->OpenSource(path, kind == kCaptureModuleFile, why)) != nullptr;
        else
            return false;
        if (!opened)
        {
            m_Error = why.empty() ? std::string("cannot open the camera source ") + path : why;
            return false;
        }
        return true;
    }

    void CloseSource() override
    {
        m_Source.reset();
        m_Sequence.Release();
    }

    bool ReadFrame(uint8_t* bgra, int width, int height, uint8_t* gray) override
    {
        // Runs on the kit's thread: nothing the readers or OpenCV throw may leave it.
        try
        {
            return ConvertFrame(bgra, width, height, gray);
        }
        catch (const std::exception& e)
        {
            if (m_FrameErrors.insert(e.what()).second)
                std::fprintf(stderr, "a camera frame cannot be read (%s); it is skipped\n", e.what());
        }
        return false;
    }

    bool ConvertFrame(uint8_t* bgra, int width, int height, uint8_t* gray)
    {
        cv::Mat frame;
        const bool read = m_Sequence.IsOpened() ? m_Sequence.Read(frame)
                                                : m_Source != nullptr && m_Source->Read(frame);
        if (!read || frame.empty())
            return false;
        cv::Mat out(height, width, CV_8UC4, bgra);
        if (frame.cols != width || frame.rows != height)
            cv::resize(frame, frame, cv::Size(width, height), 0, 0, cv::INTER_AREA);
        if (frame.channels() == 1)
            cv::cvtColor(frame, out, cv::COLOR_GRAY2BGRA);
        else if (frame.channels() == 3)
            cv::cvtColor(frame, out, cv::COLOR_BGR2BGRA);
        else
            frame.copyTo(out);
        // The grey is made here, while the engine draws, rather than when the
        // frame is tracked; of the colour frame it is the BGRA's grey.
        if (gray != nullptr)
        {
            cv::Mat g(height, width, CV_8U, gray);
            if (frame.channels() == 1)
                frame.copyTo(g);
            else
                cv::cvtColor(frame, g, frame.channels() == 3 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
        }
        return true;
    }

    bool StartText() override
    {
        std::string error;
        if (m_Text == nullptr)
        {
            TrakMedia* media = TrakLoadMedia(error);
            if (media == nullptr)
                return m_Error = error, false;
            m_Text = media->CreateWordReader();
        }
        if (m_Text->Start(error))
            return true;
        m_Error = error;
        return false;
    }
    int ReadWords(const uint8_t* gray, int width, int height, int stride, TrakVisionWord* out, int capacity) override
    {
        return m_Text != nullptr ? m_Text->Read(gray, width, height, stride, out, capacity) : 0;
    }
    bool FollowQuad(const uint8_t* from, const uint8_t* to, int width, int height, float corners[8]) const override
    {
        return TrakFollowQuad(from, to, width, height, corners);
    }
    void RectanglePose(const float corners[8], float width, float height, const TrakIntrinsics& k, float position[3],
                       float rotation[4]) const override
    {
        // The rectangle's centre at the origin, x right, y down, z into it, as a target's.
        const std::vector<cv::Point3f> object = {{-0.5f * width, -0.5f * height, 0.f},
                                                 {0.5f * width, -0.5f * height, 0.f},
                                                 {0.5f * width, 0.5f * height, 0.f},
                                                 {-0.5f * width, 0.5f * height, 0.f}};
        std::vector<cv::Point2f> image;
        for (int i = 0; i < 4; ++i)
            image.emplace_back(corners[2 * i], corners[2 * i + 1]);
        const cv::Matx33d camera(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
        TrakSolvePose(camera, object, image, position, rotation);
    }
    void LetterMask(const uint8_t* gray, int width, int height, uint8_t* out, int outWidth,
                    int outHeight) const override
    {
        TrakLetterMask(gray, width, height, out, outWidth, outHeight);
    }

    int PictureFeatures(const uint8_t* pixels, int width, int height, int stride, int layout, TrakKeypoint* keypoints,
                        uint8_t* descriptors, int capacity) const override
    {
        cv::Mat gray;
        GrayPicture(pixels, width, height, stride, layout, gray);
        std::vector<TrakKeypoint> found;
        std::vector<uint8_t> described;
        if (descriptors != nullptr)
            ComputeTrakFeatures(gray, found, described);
        else
        {
            std::vector<cv::KeyPoint> detected;
            MakeTrakOrb(kTrakPictureFeatures)->detect(gray, detected);
            for (const cv::KeyPoint& k : detected)
                found.push_back({k.pt.x, k.pt.y, k.size, k.angle, k.response, k.octave});
        }
        const int n = std::min(capacity, int(found.size()));
        std::copy(found.begin(), found.begin() + n, keypoints);
        if (descriptors != nullptr)
            std::copy(described.begin(), described.begin() + size_t(n) * kTrakDescriptorBytes, descriptors);
        return n;
    }

    size_t EncodePicture(const uint8_t* pixels, int width, int height, int stride, int layout, uint8_t* out,
                         size_t capacity) const override
    {
        cv::Mat gray;
        GrayPicture(pixels, width, height, stride, layout, gray);
        std::string error;
        TrakMedia* media = TrakLoadMedia(error);
        std::vector<uint8_t> png;
        if (media == nullptr || !media->EncodeGrayPng(gray, png))
            return 0;
        if (png.size() <= capacity)
            std::copy(png.begin(), png.end(), out);
        return png.size();
    }

    const char* LastError() const override { return m_Error.c_str(); }
    void Destroy() override { delete this; }

private:
    bool Detect(Target& t, cv::Matx33d& h)
    {
        if (!m_FrameFeaturesReady)
        {
            m_FrameKeypoints.clear();
            m_Orb->detectAndCompute(m_Gray, cv::noArray(), m_FrameKeypoints, m_FrameDescriptors);
            m_FrameFeaturesReady = true;
        }
        if (m_FrameDescriptors.rows < kMinInliers)
            return false;
        for (const View& v : t.views)
            if (DetectInView(t, v, h))
                return true;
        return false;
    }

    bool DetectInView(const Target& t, const View& v, cv::Matx33d& h)
    {
        if (v.descriptors.rows < kMinInliers)
            return false;
        const int n = m_FrameDescriptors.rows;
        m_Best.resize(size_t(n));
        m_First.resize(size_t(n));
        m_Second.resize(size_t(n));
        MatchTrakDescriptors(m_FrameDescriptors.ptr<uint8_t>(), n, v.descriptors.ptr<uint8_t>(), v.descriptors.rows,
                             m_Best.data(), m_First.data(), m_Second.data());
        std::vector<cv::Point2f> src, dst;
        for (int i = 0; i < n; ++i)
        {
            if (m_Best[size_t(i)] >= 0 && float(m_First[size_t(i)]) < kRatio * float(m_Second[size_t(i)]))
            {
                src.push_back(v.keypoints[size_t(m_Best[size_t(i)])]);
                dst.push_back(m_FrameKeypoints[size_t(i)].pt);
            }
        }
        if (int(src.size()) < kMinInliers)
            return false;
        if (!FitTrakHomography(src, dst, 4.0, 2000, 0.995, h, m_Inliers, kMinInliers) ||
            std::count(m_Inliers.begin(), m_Inliers.end(), 1) < kMinInliers)
            return false;
        return Plausible(t, h, m_Gray.size());
    }

    // A level of the frame's pyramid, made when first needed: a frame that
    // is only searched never needs the smaller ones.
    const cv::Mat& FrameLevel(int level)
    {
        for (; m_FrameLevels <= level; ++m_FrameLevels)
            cv::pyrDown(m_Frames[m_FrameLevels - 1], m_Frames[m_FrameLevels]);
        return m_Frames[level];
    }

    // Whether an alignment moved the picture's corners too far from the expected ones.
    bool Jumped(const Target& t, const cv::Matx33d& expected, const cv::Matx33d& aligned) const
    {
        cv::Point2f c[4];
        PictureCorners(t, c);
        const double diagonal = std::max(cv::norm(Apply(expected, c[0]) - Apply(expected, c[2])),
                                         cv::norm(Apply(expected, c[1]) - Apply(expected, c[3])));
        return CornerDistance(t, expected, aligned) > kJumpShare * diagonal + kJumpSlack;
    }

    // Whether the frame, warped back onto the picture through `h`, looks like
    // it: the thumbnail's cells in the frame, by normalised correlation with
    // the thumbnail taken through the same warp there and back (so that a
    // steep view blurs both alike).
    bool LooksLikeThePicture(const Target& t, const cv::Matx33d& h)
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
                if (v[2] <= 0 || v[0] < 0 || v[1] < 0 || v[0] > double(m_Gray.cols - 1) * v[2] ||
                    v[1] > double(m_Gray.rows - 1) * v[2])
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
        const cv::Matx33d thumbToPicture(step, 0, part.x + 0.5 * step - 0.5, 0, stepY, part.y + 0.5 * stepY - 0.5, 0,
                                         0, 1);
        const cv::Matx33d toLevel = LevelScale(level) * h * thumbToPicture;
        const cv::Mat& frame = FrameLevel(level);
        cv::warpPerspective(frame, m_Back, toLevel, t.thumb.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                            cv::BORDER_CONSTANT, cv::Scalar(0));
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (int k = 0; k < 4; ++k)
        {
            const cv::Point2f q = Apply(toLevel, cv::Point2f(k & 1 ? kThumbSide - 0.5f : -0.5f,
                                                             k & 2 ? kThumbSide - 0.5f : -0.5f));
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

    // The checks a fit passes before it is reported; fills the result's corners and pose.
    bool Accept(const Target& t, const cv::Matx33d& h, const std::vector<cv::Point2f>& model,
                const std::vector<cv::Point2f>& image, TrakVisionResult& r)
    {
        double sum = 0;
        for (size_t i = 0; i < model.size(); ++i)
        {
            const cv::Point2f d = Apply(h, model[i]) - image[i];
            sum += d.dot(d);
        }
        const double residual = model.empty() ? 1e9 : std::sqrt(sum / double(model.size()));
        if ((residual > kMaxFitResidual && m_InlierShare < kMinFitShare) || residual > kWorstFitResidual ||
            !LooksLikeThePicture(t, h))
            return false;
        // The points stray from the pose by how far the homography strays
        // from a rigid plane's and by how far they stray from the homography.
        const double rigid = Describe(t, h, model, r);
        r.inliers = int32_t(model.size());
        return rigid >= 0 && std::hypot(rigid, residual) <= kMaxReprojection;
    }

    // The steady pass, and the thorough one when that fits poorly.
    bool Follow(Target& t, const cv::Matx33d& guess, cv::Matx33d& refined, std::vector<cv::Point2f>& model,
                std::vector<cv::Point2f>& image)
    {
        const bool aligned = AlignClosely(t, kSteadyPass, guess, refined, model, image);
        if (aligned && m_Residual <= kSteadyResidual && m_InlierShare >= kSteadyInliers)
            return true;
        return AlignClosely(t, aligned ? kCloseThoroughPass : kThoroughPass, aligned ? refined : guess, refined, model,
                            image);
    }

    // Aligns again from the first answer when it moved far from the guess:
    // the warp of a far guess differs from the frame by more than a shift.
    bool AlignClosely(Target& t, const AlignPass& pass, const cv::Matx33d& guess, cv::Matx33d& refined,
                      std::vector<cv::Point2f>& model, std::vector<cv::Point2f>& image)
    {
        if (!Align(t, pass, guess, refined, model, image))
            return false;
        const double moved = CornerDistance(t, guess, refined);
        if (moved < pass.realign)
            return true;
        cv::Matx33d again;
        if (!Align(t, pass, refined, again, m_AgainModel, m_AgainImage))
            return true;
        refined = again;
        model.swap(m_AgainModel);
        image.swap(m_AgainImage);
        return true;
    }

    // Follows the picture's corner points from the picture warped by `guess`
    // to the frame and fits the homography of their flow. Works on the
    // pass's level of both pyramids; answers in picture and frame pixels.
    bool Align(Target& t, const AlignPass& pass, const cv::Matx33d& guess, cv::Matx33d& refined,
               std::vector<cv::Point2f>& model, std::vector<cv::Point2f>& image)
    {
        // The picture from the level of its pyramid nearest its size at the frame's level.
        const cv::Matx33d down = LevelScale(pass.level);
        const double scale = std::sqrt(std::fabs(QuadArea(t, down * guess)) / double(t.picture.total()));
        int pictureLevel = 0;
        while (pictureLevel + 1 < t.levels && scale * double(1 << (pictureLevel + 1)) <= 1.0)
            ++pictureLevel;
        const cv::Mat& picture = t.pictures[pictureLevel];
        const cv::Mat& gray = FrameLevel(pass.level);
        const cv::Matx33d pictureDown = LevelScale(pictureLevel), pictureUp = pictureDown.inv();
        const cv::Matx33d up = down.inv();
        const cv::Matx33d atLevel = down * guess * pictureUp;
        cv::Point2f c[4];
        PictureCorners(t, c);
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const cv::Point2f& p : c)
        {
            const cv::Point2f q = Apply(down * guess, p);
            x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
        }
        const int margin = pass.margin;
        const cv::Rect frame(0, 0, gray.cols, gray.rows);
        const cv::Rect roi = cv::Rect(cv::Point(int(std::floor(x0)) - margin, int(std::floor(y0)) - margin),
                                      cv::Point(int(std::ceil(x1)) + margin, int(std::ceil(y1)) + margin)) &
                             frame;
        if (roi.width < 32 >> pass.level || roi.height < 32 >> pass.level)
            return false;

        // The warp and the flow work in the region's own coordinates.
        const cv::Matx33d shift(1, 0, -roi.x, 0, 1, -roi.y, 0, 0, 1);
        const cv::Matx33d local = shift * atLevel;
        cv::warpPerspective(picture, m_Warped, local, roi.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        const cv::Matx33d back = local.inv();
        const float right = float(picture.cols) - 1, bottom = float(picture.rows) - 1;
        auto onPicture = [&](int x, int y) {
            const cv::Point2f p = Apply(back, cv::Point2f(float(x), float(y)));
            return p.x >= 0 && p.y >= 0 && p.x <= right && p.y <= bottom;
        };

        m_From.clear();
        m_PicturePoints.clear();
        const int edge = pass.window / 2 + 1;
        for (const cv::Point2f& p : t.trackPoints)
        {
            const cv::Point2f q = Apply(local * pictureDown, p);
            const int qx = int(std::lround(q.x)), qy = int(std::lround(q.y));
            if (qx < edge || qy < edge || qx >= roi.width - edge || qy >= roi.height - edge)
                continue;
            // Keep points whose window stays on the picture.
            if (!onPicture(qx - edge, qy - edge) || !onPicture(qx + edge, qy + edge) ||
                !onPicture(qx + edge, qy - edge) || !onPicture(qx - edge, qy + edge))
                continue;
            m_From.push_back(q);
            m_PicturePoints.push_back(p);
            if (int(m_From.size()) == pass.maxPoints)
                break;
        }
        if (int(m_From.size()) < kMinInliers)
            return false;
        m_To = m_From;
        // The flow assumes equal brightness: the warped picture takes the
        // frame's light (its mean and contrast over the picture's area,
        // where the warp is not black).
        double wm, ws, fm, fs;
        LightWhereWarped(m_Warped, gray(roi), wm, ws, fm, fs);
        if (ws > 1.0 && fs > 1.0)
            m_Warped.convertTo(m_Warped, CV_8U, fs / ws, fm - wm * fs / ws);
        cv::calcOpticalFlowPyrLK(m_Warped, gray(roi), m_From, m_To, m_FlowOk, m_FlowError,
                                 cv::Size(pass.window, pass.window), pass.pyramidLevels,
                                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01),
                                 cv::OPTFLOW_USE_INITIAL_FLOW);
        m_Src.clear();
        m_Dst.clear();
        const cv::Matx33d toFrame = up * cv::Matx33d(1, 0, roi.x, 0, 1, roi.y, 0, 0, 1);
        for (size_t i = 0; i < m_From.size(); ++i)
            if (m_FlowOk[i])
            {
                m_Src.push_back(m_PicturePoints[i]);
                m_Dst.push_back(Apply(toFrame, m_To[i]));
            }
        if (int(m_Src.size()) < kMinInliers)
            return false;
        if (!FitTrakHomography(m_Src, m_Dst, 2.0, 2000, 0.995, refined, m_Inliers, kMinInliers) ||
            std::count(m_Inliers.begin(), m_Inliers.end(), 1) < kMinInliers)
            return false;
        model.clear();
        image.clear();
        for (size_t i = 0; i < m_Src.size(); ++i)
            if (m_Inliers[i])
                model.push_back(m_Src[i]), image.push_back(m_Dst[i]);
        // The fit is refined over its inliers.
        double sum = 0;
        for (size_t i = 0; i < model.size(); ++i)
        {
            const cv::Point2f d = Apply(refined, model[i]) - image[i];
            sum += d.dot(d);
        }
        m_Residual = std::sqrt(sum / double(model.size()));
        m_InlierShare = double(model.size()) / double(m_From.size());
        return Plausible(t, refined, m_Gray.size());
    }

    double Describe(const Target& t, const cv::Matx33d& h, const std::vector<cv::Point2f>& model,
                    TrakVisionResult& r)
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
            m_Object.emplace_back((model[i].x + 0.5f) * sx - 0.5f * t.width,
                                  (model[i].y + 0.5f) * sy - 0.5f * t.height, 0.f);
            m_PoseImage.push_back(Apply(h, model[i]));
        }
        // Object units to picture pixels, then the frame.
        const cv::Matx33d fromObject(1 / sx, 0, 0.5 * t.width / sx - 0.5, 0, 1 / sy, 0.5 * t.height / sy - 0.5, 0, 0, 1);
        return PlanePose(m_Camera, h * fromObject, m_Object, m_PoseImage, r.position, r.rotation);
    }

    double SolvePose(const std::vector<cv::Point3f>& object, const std::vector<cv::Point2f>& image,
                     TrakVisionResult& r)
    {
        return TrakSolvePose(m_Camera, object, image, r.position, r.rotation);
    }

    // Each enabled button's area of the frame, warped back onto the picture,
    // against the picture there.
    void PressButtons(Target& t)
    {
        const cv::Rect picture(0, 0, t.picture.cols, t.picture.rows);
        for (Button& b : t.buttons)
        {
            bool covered = false;
            const float* r = b.desc.rectangle;
            const auto px = [&](float x) { return (x / t.width + 0.5f) * float(t.picture.cols); };
            const auto py = [&](float y) { return (0.5f - y / t.height) * float(t.picture.rows); };
            const cv::Rect area = cv::Rect(cv::Point(int(std::lround(px(r[0]))), int(std::lround(py(r[1])))),
                                           cv::Point(int(std::lround(px(r[2]))), int(std::lround(py(r[3]))))) &
                                  picture;
            if (b.desc.enabled && area.width >= 2 && area.height >= 2 && InFrame(t, area))
            {
                const cv::Matx33d shift(1, 0, area.x, 0, 1, area.y, 0, 0, 1);
                cv::warpPerspective(m_Gray, m_Warped, t.homography * shift, area.size(),
                                    cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
                cv::absdiff(m_Warped, t.picture(area), m_Difference);
                const double changed = double(cv::countNonZero(m_Difference > kButtonPixelDifference));
                const int level = std::clamp(int(b.desc.sensitivity), 0, 2);
                covered = changed > kButtonCoveredShare[level] * double(area.area());
            }
            b.coveredFrames = covered ? std::min(b.coveredFrames + 1, 2) : 0;
            if (!b.desc.enabled)
                continue;
            TrakVisionButtonState state;
            state.id = b.desc.id;
            state.pressed = b.coveredFrames >= 2 ? 1 : 0;
            m_ButtonStates.push_back(state);
        }
    }

    // Whether the picture's area lies inside the frame.
    bool InFrame(const Target& t, const cv::Rect& area) const
    {
        const cv::Point2f corners[4] = {cv::Point2f(float(area.x), float(area.y)),
                                        cv::Point2f(float(area.br().x), float(area.y)),
                                        cv::Point2f(float(area.br().x), float(area.br().y)),
                                        cv::Point2f(float(area.x), float(area.br().y))};
        for (const cv::Point2f& c : corners)
        {
            const cv::Point2f q = Apply(t.homography, c);
            if (!(q.x >= 0 && q.y >= 0 && q.x <= float(m_Gray.cols - 1) && q.y <= float(m_Gray.rows - 1)))
                return false;
        }
        return true;
    }

    int FindMarkers(TrakVisionResult* out, int capacity)
    {
        FindTrakFrameMarkers(m_Gray, m_Found);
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
                const double reprojection = SolvePose(object, image, r);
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

    std::map<int32_t, std::unique_ptr<Target>> m_Targets;
    // What KeepState remembered, in the order of m_Targets and m_Markers.
    struct KeptTarget
    {
        const Target* target = nullptr;
        bool tracking = false, moving = false;
        cv::Matx33d homography, previous;
        std::vector<int> coveredFrames; // of its buttons
    };
    struct Kept
    {
        std::vector<KeptTarget> targets;
        std::vector<bool> markersSeen;
        std::vector<TrakVisionButtonState> buttonStates;
        bool trackImages = true, trackMarkers = true;
        int maxTargets = 1 << 30;
    } m_Kept;
    std::map<int32_t, Marker> m_Markers;
    std::vector<TrakFoundMarker> m_Found;
    std::vector<TrakVisionButtonState> m_ButtonStates;
    cv::Mat m_Difference;
    bool m_TrackImages = true, m_TrackMarkers = true;
    cv::Ptr<cv::ORB> m_Orb;
    std::vector<int> m_Best, m_First, m_Second;
    cv::Mat m_Gray, m_Converted, m_Warped, m_FrameDescriptors;
    cv::Mat m_Frames[kFrameLevels];
    int m_FrameLevels = 0; // made of m_Frames this frame
    cv::Mat m_Back, m_Forward, m_Reference, m_PartThumb;
    int m_MaxTargets = 1 << 30;
    // Per-frame work buffers, kept to spare allocations.
    std::vector<cv::Point2f> m_From, m_To, m_PicturePoints, m_Src, m_Dst, m_Model, m_Image, m_AgainModel, m_AgainImage;
    std::vector<cv::Point2f> m_PoseImage;
    std::vector<cv::Point3f> m_Object;
    std::vector<uint8_t> m_FlowOk, m_Inliers;
    std::vector<float> m_FlowError;
    double m_Residual = 0, m_InlierShare = 0;
    std::vector<cv::KeyPoint> m_FrameKeypoints;
    bool m_FrameFeaturesReady = false;
    cv::Matx33d m_Camera;
    std::unique_ptr<TrakMediaSource> m_Source;
    CaptureImageSequence m_Sequence{&ReadCameraFrameFile};
    std::unique_ptr<TrakWordReader> m_Text;
    std::string m_Error;
    std::set<std::string> m_FrameErrors;
};
} // namespace

extern "C" __attribute__((visibility("default"))) TrakVision* TrakVisionCreate(int interfaceVersion)
{
    if (interfaceVersion != TRAK_VISION_INTERFACE_VERSION)
        return nullptr;
    // Tracking runs on the kit's one thread; results must not depend on scheduling.
    cv::setNumThreads(1);
    // A source that does not open is reported once, in the kit's own words.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    return new Vision();
}
