// Detection, tracking and pose of planar image targets.
//
// Detection: ORB features of the frame matched to the target's (Hamming,
// ratio test), a RANSAC homography with at least kMinInliers inliers.
// Tracking: the target picture is warped into the frame where it is expected
// (moving on as it moved since the frame before) and a bounded, well-spread
// set of corner points of the picture is followed from that warp to the new
// frame with pyramidal optical flow; the homography is fitted again from
// their flow. This runs at half size; a poor fit (motion blur) is done again
// at full size. Aligning to the picture each frame, never to the previous
// frame, keeps the estimate from drifting. Pose: planar PnP of the inliers.
// Virtual buttons: while a target is in view, each enabled button's area of
// the frame is warped back onto the picture; it is pressed when that area
// differs from the picture beyond its sensitivity's share for two frames
// running. Frame markers are found afresh in every frame (TrakFrameMarkers).
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <opencv2/videoio.hpp>
#include "Kits/Trak/Vision/Module/TrakFeatures.h"
#include "Kits/Trak/Vision/Module/TrakFrameMarkers.h"
#include "Kits/Trak/Vision/Module/TrakTextReader.h"
#include "Kits/Trak/Vision/TrakPoseMath.h"
#include "Kits/Trak/Vision/TrakVision.h"

namespace
{
constexpr int kMinInliers = 15;
constexpr float kRatio = 0.8f;
constexpr int kSpreadCells = 8;
constexpr int kAlignLevels = 2;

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

struct Target
{
    int32_t id = 0;
    float width = 1, height = 1;
    cv::Mat picture;
    cv::Mat pictures[kAlignLevels]; // the picture and its half-size
    std::vector<cv::Point2f> keypoints;
    cv::Mat descriptors;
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

// Planar PnP; the engine camera has y up, so y flips on both sides of the rotation.
void TrakSolvePose(const cv::Matx33d& camera, const std::vector<cv::Point3f>& object,
                   const std::vector<cv::Point2f>& image, float position[3], float rotation[4])
{
    cv::Vec3d rvec, tvec;
    if (!cv::solvePnP(object, image, camera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE))
        return;
    cv::solvePnPRefineLM(object, image, camera, cv::noArray(), rvec, tvec);
    cv::Matx33d rot;
    cv::Rodrigues(rvec, rot);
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
    Vision() : m_Orb(MakeTrakOrb(1000)) {}

    bool AddTarget(int32_t id, const uint8_t* png, size_t pngBytes, int pictureWidth, int pictureHeight,
                   const TrakKeypoint* keypoints, const uint8_t* descriptors, int count, float width,
                   float height) override
    {
        auto t = std::make_unique<Target>();
        t->id = id;
        t->width = width;
        t->height = height;
        t->picture = cv::imdecode(cv::Mat(1, int(pngBytes), CV_8U, const_cast<uint8_t*>(png)), cv::IMREAD_GRAYSCALE);
        if (t->picture.empty() || t->picture.cols != pictureWidth || t->picture.rows != pictureHeight)
        {
            m_Error = "the target picture cannot be decoded";
            return false;
        }
        for (int i = 0; i < count; ++i)
            t->keypoints.emplace_back(keypoints[i].x, keypoints[i].y);
        t->descriptors = cv::Mat(count, kTrakDescriptorBytes, CV_8U);
        if (count > 0)
            std::copy(descriptors, descriptors + size_t(count) * kTrakDescriptorBytes, t->descriptors.data);
        t->pictures[0] = t->picture;
        for (int level = 1; level < kAlignLevels; ++level)
            cv::pyrDown(t->pictures[level - 1], t->pictures[level]);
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
        for (int level = 1; level < kAlignLevels; ++level)
            cv::pyrDown(m_Frames[level - 1], m_Frames[level]);
        m_Camera = cv::Matx33d(intrinsics.fx, 0, intrinsics.cx, 0, intrinsics.fy, intrinsics.cy, 0, 0, 1);

        int written = 0;
        m_ButtonStates.clear();
        for (auto& [id, target] : m_Targets)
        {
            Target& t = *target;
            if (!m_TrackImages)
                continue;
            int status = 0;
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
                if (Follow(t, guess, refined, model, image))
                {
                    t.previous = t.homography;
                    t.homography = refined;
                    t.moving = true;
                    status = kTrakStatusTracked;
                }
                else
                {
                    t.tracking = false;
                    status = kTrakStatusLost;
                }
            }
            else
            {
                cv::Matx33d found, refined;
                if (Detect(t, found) && Follow(t, found, refined, model, image))
                {
                    t.homography = refined;
                    t.tracking = true;
                    t.moving = false;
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
            TrakVisionResult& r = out[written++];
            r = TrakVisionResult();
            r.id = t.id;
            r.status = status;
            if (status != kTrakStatusLost)
            {
                Describe(t, model, image, r);
                r.inliers = int32_t(model.size());
            }
        }
        if (m_TrackMarkers && !m_Markers.empty())
            written += FindMarkers(out + written, capacity - written);
        m_Gray.release();
        m_Frames[0].release();
        return written;
    }

    bool OpenSource(const char* path) override
    {
        m_Source.release();
        if (!m_Source.open(path) || !m_Source.isOpened())
        {
            m_Error = std::string("cannot open the camera source ") + path;
            return false;
        }
        return true;
    }

    void CloseSource() override { m_Source.release(); }

    bool ReadFrame(uint8_t* bgra, int width, int height) override
    {
        cv::Mat frame;
        if (!m_Source.isOpened() || !m_Source.read(frame) || frame.empty())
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
        return true;
    }

    bool StartText() override
    {
        std::string error;
        if (m_Text.Start(error))
            return true;
        m_Error = error;
        return false;
    }
    int ReadWords(const uint8_t* gray, int width, int height, int stride, TrakVisionWord* out, int capacity) override
    {
        return m_Text.Read(gray, width, height, stride, out, capacity);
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
        std::vector<uint8_t> png;
        if (!cv::imencode(".png", gray, png))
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
        if (t.descriptors.rows < kMinInliers)
            return false;
        if (!m_FrameFeaturesReady)
        {
            m_FrameKeypoints.clear();
            m_Orb->detectAndCompute(m_Gray, cv::noArray(), m_FrameKeypoints, m_FrameDescriptors);
            m_FrameFeaturesReady = true;
        }
        if (m_FrameDescriptors.rows < kMinInliers)
            return false;
        const int n = m_FrameDescriptors.rows;
        m_Best.resize(size_t(n));
        m_First.resize(size_t(n));
        m_Second.resize(size_t(n));
        MatchTrakDescriptors(m_FrameDescriptors.ptr<uint8_t>(), n, t.descriptors.ptr<uint8_t>(), t.descriptors.rows,
                             m_Best.data(), m_First.data(), m_Second.data());
        std::vector<cv::Point2f> src, dst;
        for (int i = 0; i < n; ++i)
        {
            if (m_Best[size_t(i)] >= 0 && float(m_First[size_t(i)]) < kRatio * float(m_Second[size_t(i)]))
            {
                src.push_back(t.keypoints[size_t(m_Best[size_t(i)])]);
                dst.push_back(m_FrameKeypoints[size_t(i)].pt);
            }
        }
        if (int(src.size()) < kMinInliers)
            return false;
        std::vector<uint8_t> mask;
        cv::Mat found = cv::findHomography(src, dst, cv::RANSAC, 4.0, mask, 2000, 0.995);
        if (found.empty() || cv::countNonZero(mask) < kMinInliers)
            return false;
        h = cv::Matx33d(found);
        return Plausible(t, h, m_Gray.size());
    }

    // The steady pass, and the thorough one when that fits poorly.
    bool Follow(Target& t, const cv::Matx33d& guess, cv::Matx33d& refined, std::vector<cv::Point2f>& model,
                std::vector<cv::Point2f>& image)
    {
        const bool aligned = AlignClosely(t, kSteadyPass, guess, refined, model, image);
        if (aligned && m_Residual <= kSteadyResidual && m_InlierShare >= kSteadyInliers)
            return true;
        return AlignClosely(t, kThoroughPass, aligned ? refined : guess, refined, model, image);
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
        const cv::Mat& picture = t.pictures[pass.level];
        const cv::Mat& gray = m_Frames[pass.level];
        const cv::Matx33d down = LevelScale(pass.level), up = down.inv();
        const cv::Matx33d atLevel = down * guess * up;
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
            const cv::Point2f q = Apply(local * down, p);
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
        cv::Mat fitted = cv::findHomography(m_Src, m_Dst, cv::RANSAC, 2.0, m_Inliers, 2000, 0.995);
        if (fitted.empty() || cv::countNonZero(m_Inliers) < kMinInliers)
            return false;
        model.clear();
        image.clear();
        for (size_t i = 0; i < m_Src.size(); ++i)
            if (m_Inliers[i])
                model.push_back(m_Src[i]), image.push_back(m_Dst[i]);
        // RANSAC has refined the fit over its inliers.
        refined = cv::Matx33d(fitted);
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

    void Describe(const Target& t, const std::vector<cv::Point2f>& model, const std::vector<cv::Point2f>& image,
                  TrakVisionResult& r)
    {
        cv::Point2f c[4];
        PictureCorners(t, c);
        for (int i = 0; i < 4; ++i)
        {
            const cv::Point2f q = Apply(t.homography, c[i]);
            r.corners[2 * i] = q.x;
            r.corners[2 * i + 1] = q.y;
        }
        // Target coordinates with the picture's centre at the origin, x right,
        // y down the picture, z into it (the camera's image axes).
        std::vector<cv::Point3f> object;
        const float sx = t.width / float(t.picture.cols), sy = t.height / float(t.picture.rows);
        for (const cv::Point2f& p : model)
            object.emplace_back((p.x + 0.5f) * sx - 0.5f * t.width, (p.y + 0.5f) * sy - 0.5f * t.height, 0.f);
        SolvePose(object, image, r);
    }

    void SolvePose(const std::vector<cv::Point3f>& object, const std::vector<cv::Point2f>& image, TrakVisionResult& r)
    {
        TrakSolvePose(m_Camera, object, image, r.position, r.rotation);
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
            const bool wasSeen = m.seen;
            m.seen = found != nullptr;
            if (written >= capacity || (found == nullptr && !wasSeen))
                continue;
            TrakVisionResult& r = out[written++];
            r = TrakVisionResult();
            r.id = m.id;
            if (found == nullptr)
            {
                r.status = kTrakStatusLost;
                continue;
            }
            r.status = wasSeen ? kTrakStatusTracked : kTrakStatusDetected;
            // Marker coordinates as the targets': x right, y down, centre at 0.
            const float h = 0.5f * m.size;
            const std::vector<cv::Point3f> object = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
            const std::vector<cv::Point2f> image(found->corners, found->corners + 4);
            for (int i = 0; i < 4; ++i)
                r.corners[2 * i] = image[size_t(i)].x, r.corners[2 * i + 1] = image[size_t(i)].y;
            SolvePose(object, image, r);
        }
        return written;
    }

    std::map<int32_t, std::unique_ptr<Target>> m_Targets;
    std::map<int32_t, Marker> m_Markers;
    std::vector<TrakFoundMarker> m_Found;
    std::vector<TrakVisionButtonState> m_ButtonStates;
    cv::Mat m_Difference;
    bool m_TrackImages = true, m_TrackMarkers = true;
    cv::Ptr<cv::ORB> m_Orb;
    std::vector<int> m_Best, m_First, m_Second;
    cv::Mat m_Gray, m_Converted, m_Warped, m_FrameDescriptors;
    cv::Mat m_Frames[kAlignLevels];
    // Per-frame work buffers, kept to spare allocations.
    std::vector<cv::Point2f> m_From, m_To, m_PicturePoints, m_Src, m_Dst, m_Model, m_Image, m_AgainModel, m_AgainImage;
    std::vector<uint8_t> m_FlowOk, m_Inliers;
    std::vector<float> m_FlowError;
    double m_Residual = 0, m_InlierShare = 0;
    std::vector<cv::KeyPoint> m_FrameKeypoints;
    bool m_FrameFeaturesReady = false;
    cv::Matx33d m_Camera;
    cv::VideoCapture m_Source;
    TrakTextReader m_Text;
    std::string m_Error;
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
