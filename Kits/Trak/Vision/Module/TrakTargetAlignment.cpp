// Aligning image targets to the frame by the flow of their corner points.
#include "Kits/Trak/Vision/Module/TrakTargetAlignment.h"
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include "Kits/Trak/Vision/Module/TrakHomography.h"

namespace TrakVisionInternal
{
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

namespace
{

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
} // namespace

// The steady pass, and the thorough one when that fits poorly.
bool TargetAligner::Follow(Frame& frame, const Target& t, const cv::Matx33d& guess, cv::Matx33d& refined,
                           std::vector<cv::Point2f>& model, std::vector<cv::Point2f>& image)
{
    const bool aligned = AlignClosely(frame, t, kSteadyPass, guess, refined, model, image);
    if (aligned && m_Residual <= kSteadyResidual && m_InlierShare >= kSteadyInliers)
        return true;
    return AlignClosely(frame, t, aligned ? kCloseThoroughPass : kThoroughPass, aligned ? refined : guess, refined,
                        model, image);
}

// Aligns again from the first answer when it moved far from the guess:
// the warp of a far guess differs from the frame by more than a shift.
bool TargetAligner::AlignClosely(Frame& frame, const Target& t, const AlignPass& pass, const cv::Matx33d& guess,
                                 cv::Matx33d& refined, std::vector<cv::Point2f>& model, std::vector<cv::Point2f>& image)
{
    if (!Align(frame, t, pass, guess, refined, model, image))
        return false;
    const double moved = CornerDistance(t, guess, refined);
    if (moved < pass.realign)
        return true;
    cv::Matx33d again;
    if (!Align(frame, t, pass, refined, again, m_AgainModel, m_AgainImage))
        return true;
    refined = again;
    model.swap(m_AgainModel);
    image.swap(m_AgainImage);
    return true;
}

// Follows the picture's corner points from the picture warped by `guess`
// to the frame and fits the homography of their flow. Works on the
// pass's level of both pyramids; answers in picture and frame pixels.
bool TargetAligner::Align(Frame& tracked, const Target& t, const AlignPass& pass, const cv::Matx33d& guess,
                          cv::Matx33d& refined, std::vector<cv::Point2f>& model, std::vector<cv::Point2f>& image)
{
    // The picture from the level of its pyramid nearest its size at the frame's level.
    const cv::Matx33d down = LevelScale(pass.level);
    const double scale = std::sqrt(std::fabs(QuadArea(t, down * guess)) / double(t.picture.total()));
    int pictureLevel = 0;
    while (pictureLevel + 1 < t.levels && scale * double(1 << (pictureLevel + 1)) <= 1.0)
        ++pictureLevel;
    const cv::Mat& picture = t.pictures[pictureLevel];
    const cv::Mat& gray = tracked.Level(pass.level);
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
    auto onPicture = [&](int x, int y)
    {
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
        if (!onPicture(qx - edge, qy - edge) || !onPicture(qx + edge, qy + edge) || !onPicture(qx + edge, qy - edge) ||
            !onPicture(qx - edge, qy + edge))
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
    return Plausible(t, refined, tracked.gray.size());
}
} // namespace TrakVisionInternal
