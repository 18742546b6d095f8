// Detection, tracking and pose of planar image targets.
//
// Detection: ORB features of the frame matched to the target's (Hamming,
// ratio test), a RANSAC homography with at least kMinInliers inliers.
// Tracking: the target picture is warped into the frame with the last
// homography and corner points of the picture are followed from that warp to
// the new frame with pyramidal optical flow; the homography is fitted again
// from their flow. Aligning to the picture each frame, never to the previous
// frame, keeps the estimate from drifting. Pose: planar PnP of the inliers.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <opencv2/videoio.hpp>
#include "Kits/Trak/Vision/Module/TrakFeatures.h"
#include "Kits/Trak/Vision/TrakPoseMath.h"
#include "Kits/Trak/Vision/TrakVision.h"

namespace
{
constexpr int kMinInliers = 15;
constexpr float kRatio = 0.8f;
const cv::Size kFlowWindow(21, 21);
constexpr int kFlowLevels = 3;
constexpr int kRoiMargin = 40;
constexpr double kRealignPixels = 1.5;

struct Target
{
    int32_t id = 0;
    float width = 1, height = 1;
    cv::Mat picture;
    std::vector<cv::Point2f> keypoints;
    cv::Mat descriptors;
    std::vector<cv::Point2f> trackPoints; // corners of the picture, picture pixels

    bool tracking = false;
    cv::Matx33d homography; // picture pixels -> frame pixels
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

class Vision final : public TrakVision
{
public:
    Vision() : m_Orb(MakeTrakOrb(1000)), m_Matcher(cv::NORM_HAMMING) {}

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
        cv::goodFeaturesToTrack(t->picture, t->trackPoints, 400, 0.01, 10.0);
        if (!t->trackPoints.empty())
            cv::cornerSubPix(t->picture, t->trackPoints, cv::Size(5, 5), cv::Size(-1, -1),
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.01));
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

    void Reset() override
    {
        for (auto& [id, t] : m_Targets)
            t->tracking = false;
    }

    int ProcessFrame(const uint8_t* pixels, int width, int height, int stride, int layout,
                     const TrakIntrinsics& intrinsics, TrakVisionResult* out, int capacity) override
    {
        if (layout == kTrakPixelsGray)
            m_Gray = cv::Mat(height, width, CV_8U, const_cast<uint8_t*>(pixels), size_t(stride)).clone();
        else if (layout == kTrakPixelsRGB)
            cv::cvtColor(cv::Mat(height, width, CV_8UC3, const_cast<uint8_t*>(pixels), size_t(stride)), m_Gray,
                         cv::COLOR_RGB2GRAY);
        else
            cv::cvtColor(cv::Mat(height, width, CV_8UC4, const_cast<uint8_t*>(pixels), size_t(stride)), m_Gray,
                         cv::COLOR_BGRA2GRAY);
        m_FrameFeaturesReady = false;
        m_Camera = cv::Matx33d(intrinsics.fx, 0, intrinsics.cx, 0, intrinsics.fy, intrinsics.cy, 0, 0, 1);

        int written = 0;
        for (auto& [id, target] : m_Targets)
        {
            Target& t = *target;
            int status = 0;
            std::vector<cv::Point2f> model, image;
            if (t.tracking)
            {
                cv::Matx33d refined;
                if (AlignClosely(t, t.homography, refined, model, image))
                {
                    t.homography = refined;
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
                if (Detect(t, found) && AlignClosely(t, found, refined, model, image))
                {
                    t.homography = refined;
                    t.tracking = true;
                    status = kTrakStatusDetected;
                }
            }
            if (status == 0 || written >= capacity)
                continue;
            TrakVisionResult& r = out[written++];
            r = TrakVisionResult();
            r.id = t.id;
            r.status = status;
            if (status != kTrakStatusLost)
                Describe(t, model, image, r);
        }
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
        std::vector<std::vector<cv::DMatch>> matches;
        m_Matcher.knnMatch(m_FrameDescriptors, t.descriptors, matches, 2);
        std::vector<cv::Point2f> src, dst;
        for (const std::vector<cv::DMatch>& m : matches)
        {
            if (m.size() == 2 && m[0].distance < kRatio * m[1].distance)
            {
                src.push_back(t.keypoints[size_t(m[0].trainIdx)]);
                dst.push_back(m_FrameKeypoints[size_t(m[0].queryIdx)].pt);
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

    // Aligns again from the first answer when it moved far from the guess:
    // the warp of a far guess differs from the frame by more than a shift.
    bool AlignClosely(Target& t, const cv::Matx33d& guess, cv::Matx33d& refined, std::vector<cv::Point2f>& model,
                      std::vector<cv::Point2f>& image)
    {
        if (!Align(t, guess, refined, model, image))
            return false;
        cv::Point2f c[4];
        PictureCorners(t, c);
        double moved = 0;
        for (const cv::Point2f& p : c)
            moved = std::max(moved, double(cv::norm(Apply(guess, p) - Apply(refined, p))));
        if (moved < kRealignPixels)
            return true;
        cv::Matx33d again;
        std::vector<cv::Point2f> againModel, againImage;
        if (!Align(t, refined, again, againModel, againImage))
            return true;
        refined = again;
        model.swap(againModel);
        image.swap(againImage);
        return true;
    }

    // Follows the picture's corner points from the picture warped by `guess`
    // to the frame and fits the homography of their flow.
    bool Align(Target& t, const cv::Matx33d& guess, cv::Matx33d& refined, std::vector<cv::Point2f>& model,
               std::vector<cv::Point2f>& image)
    {
        cv::Point2f c[4];
        PictureCorners(t, c);
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const cv::Point2f& p : c)
        {
            const cv::Point2f q = Apply(guess, p);
            x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
        }
        const cv::Rect frame(0, 0, m_Gray.cols, m_Gray.rows);
        const cv::Rect roi = cv::Rect(cv::Point(int(std::floor(x0)) - kRoiMargin, int(std::floor(y0)) - kRoiMargin),
                                      cv::Point(int(std::ceil(x1)) + kRoiMargin, int(std::ceil(y1)) + kRoiMargin)) &
                             frame;
        if (roi.width < 32 || roi.height < 32)
            return false;

        // The warp and the flow work in the region's own coordinates.
        const cv::Matx33d shift(1, 0, -roi.x, 0, 1, -roi.y, 0, 0, 1);
        const cv::Matx33d local = shift * guess;
        cv::warpPerspective(t.picture, m_Warped, local, roi.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        const cv::Matx33d back = local.inv();
        const float right = float(t.picture.cols) - 1, bottom = float(t.picture.rows) - 1;
        auto onPicture = [&](int x, int y) {
            const cv::Point2f p = Apply(back, cv::Point2f(float(x), float(y)));
            return p.x >= 0 && p.y >= 0 && p.x <= right && p.y <= bottom;
        };

        std::vector<cv::Point2f> from, picturePoints;
        const int edge = kFlowWindow.width / 2 + 1;
        for (const cv::Point2f& p : t.trackPoints)
        {
            const cv::Point2f q = Apply(local, p);
            const int qx = int(std::lround(q.x)), qy = int(std::lround(q.y));
            if (qx < edge || qy < edge || qx >= roi.width - edge || qy >= roi.height - edge)
                continue;
            // Keep points whose window stays on the picture.
            if (!onPicture(qx - edge, qy - edge) || !onPicture(qx + edge, qy + edge) ||
                !onPicture(qx + edge, qy - edge) || !onPicture(qx - edge, qy + edge))
                continue;
            from.push_back(q);
            picturePoints.push_back(p);
        }
        if (int(from.size()) < kMinInliers)
            return false;
        std::vector<cv::Point2f> to = from;
        std::vector<uint8_t> ok;
        std::vector<float> err;
        cv::calcOpticalFlowPyrLK(m_Warped, m_Gray(roi), from, to, ok, err, kFlowWindow, kFlowLevels,
                                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01),
                                 cv::OPTFLOW_USE_INITIAL_FLOW);
        std::vector<cv::Point2f> src, dst;
        for (size_t i = 0; i < from.size(); ++i)
            if (ok[i])
            {
                src.push_back(picturePoints[i]);
                dst.push_back(to[i] + cv::Point2f(float(roi.x), float(roi.y)));
            }
        if (int(src.size()) < kMinInliers)
            return false;
        std::vector<uint8_t> inliers;
        cv::Mat fitted = cv::findHomography(src, dst, cv::RANSAC, 2.0, inliers, 2000, 0.995);
        if (fitted.empty() || cv::countNonZero(inliers) < kMinInliers)
            return false;
        model.clear();
        image.clear();
        for (size_t i = 0; i < src.size(); ++i)
            if (inliers[i])
                model.push_back(src[i]), image.push_back(dst[i]);
        // Least squares over the inliers only.
        cv::Mat polished = cv::findHomography(model, image, 0);
        refined = cv::Matx33d(polished.empty() ? fitted : polished);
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
        cv::Vec3d rvec, tvec;
        if (!cv::solvePnP(object, image, m_Camera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE))
            return;
        cv::solvePnPRefineLM(object, image, m_Camera, cv::noArray(), rvec, tvec);
        cv::Matx33d rot;
        cv::Rodrigues(rvec, rot);
        // The engine camera has y up: flip y on both sides of the rotation.
        const cv::Matx33d flip(1, 0, 0, 0, -1, 0, 0, 0, 1);
        const cv::Matx33d m = flip * rot * flip;
        r.position[0] = float(tvec[0]);
        r.position[1] = float(-tvec[1]);
        r.position[2] = float(tvec[2]);
        double rows[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                rows[i][j] = m(i, j);
        TrakQuaternionFromMatrix(rows, r.rotation);
    }

    std::map<int32_t, std::unique_ptr<Target>> m_Targets;
    cv::Ptr<cv::ORB> m_Orb;
    cv::BFMatcher m_Matcher;
    cv::Mat m_Gray, m_Warped, m_FrameDescriptors;
    std::vector<cv::KeyPoint> m_FrameKeypoints;
    bool m_FrameFeaturesReady = false;
    cv::Matx33d m_Camera;
    cv::VideoCapture m_Source;
    std::string m_Error;
};
} // namespace

extern "C" __attribute__((visibility("default"))) TrakVision* TrakVisionCreate(int interfaceVersion)
{
    if (interfaceVersion != TRAK_VISION_INTERFACE_VERSION)
        return nullptr;
    // Tracking runs on the kit's one thread; results must not depend on scheduling.
    cv::setNumThreads(1);
    return new Vision();
}
