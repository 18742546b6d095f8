// Virtual buttons pressed by what covers their area of the picture.
#include "Kits/Trak/Vision/Module/TrakVirtualButtons.h"
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace TrakVisionInternal
{
namespace
{
// A grey level difference that counts a pixel of a button's area as changed,
// and the share of changed pixels that counts as covered, by sensitivity
// (0 high, 1 medium, 2 low).
constexpr int kButtonPixelDifference = 48;
// Indexed by the clamped sensitivity, and the changed share must be strictly above the entry.
constexpr double kButtonCoveredShare[3] = {0.15, 0.3, 0.5};

// Whether the picture's area lies inside the frame.
bool InFrame(const Frame& frame, const Target& t, const cv::Rect& area)
{
    const cv::Point2f corners[4] = {
        cv::Point2f(float(area.x), float(area.y)), cv::Point2f(float(area.br().x), float(area.y)),
        cv::Point2f(float(area.br().x), float(area.br().y)), cv::Point2f(float(area.x), float(area.br().y))};
    for (const cv::Point2f& c : corners)
    {
        const cv::Point2f q = Apply(t.homography, c);
        // Written as a negated conjunction, so a NaN coordinate also counts as outside.
        if (!(q.x >= 0 && q.y >= 0 && q.x <= float(frame.gray.cols - 1) && q.y <= float(frame.gray.rows - 1)))
            return false;
    }
    return true;
}
} // namespace

// Builds the new list beside the old one, because the covered counts are looked up by id in the
// old list before the swap. A button disabled here loses its count.
void SetButtons(Target& t, const TrakVisionButton* buttons, int count)
{
    std::vector<Button> next;
    for (int i = 0; i < count; ++i)
    {
        Button b;
        b.desc = buttons[i];
        for (const Button& old : t.buttons)
            if (old.desc.id == b.desc.id)
                b.coveredFrames = old.coveredFrames;
        if (!b.desc.enabled)
            b.coveredFrames = 0;
        next.push_back(b);
    }
    t.buttons.swap(next);
}

void ReleaseButtons(Target& t)
{
    for (Button& b : t.buttons)
        b.coveredFrames = 0;
}

void ButtonPresses::Press(const Frame& frame, Target& t, std::vector<TrakVisionButtonState>& states)
{
    const cv::Rect picture(0, 0, t.picture.cols, t.picture.rows);
    for (Button& b : t.buttons)
    {
        bool covered = false;
        const float* r = b.desc.rectangle;
        // Target units have their origin at the picture's centre with y up; pixels start at the
        // top left with y down. With a width of 2 and 400 columns, x = 0.5 gives (0.25 + 0.5) *
        // 400 = 300.
        const auto px = [&](float x) { return (x / t.width + 0.5f) * float(t.picture.cols); };
        const auto py = [&](float y) { return (0.5f - y / t.height) * float(t.picture.rows); };
        // The two-point rectangle sorts its corners, so their order does not matter; the
        // intersection keeps the later crop inside the picture.
        const cv::Rect area = cv::Rect(cv::Point(int(std::lround(px(r[0]))), int(std::lround(py(r[1])))),
                                       cv::Point(int(std::lround(px(r[2]))), int(std::lround(py(r[3]))))) &
                              picture;
        if (b.desc.enabled && area.width >= 2 && area.height >= 2 && InFrame(frame, t, area))
        {
            // Moves the area's own origin to its place in the picture, so the product maps area
            // pixels straight to frame pixels, as the inverse-map flag expects.
            const cv::Matx33d shift(1, 0, area.x, 0, 1, area.y, 0, 0, 1);
            cv::warpPerspective(frame.gray, m_Warped, t.homography * shift, area.size(),
                                cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
            cv::absdiff(m_Warped, t.picture(area), m_Difference);
            const double changed = double(cv::countNonZero(m_Difference > kButtonPixelDifference));
            const int level = std::clamp(int(b.desc.sensitivity), 0, 2);
            // An area of 40 x 20 pixels at medium sensitivity needs more than 0.3 * 800 = 240
            // changed pixels.
            covered = changed > kButtonCoveredShare[level] * double(area.area());
        }
        // One covered frame gives 1, the second gives 2 and a press; a single uncovered or
        // unmeasurable frame drops it to 0, so release is immediate.
        b.coveredFrames = covered ? std::min(b.coveredFrames + 1, 2) : 0;
        if (!b.desc.enabled)
            continue;
        TrakVisionButtonState state;
        state.id = b.desc.id;
        state.pressed = b.coveredFrames >= 2 ? 1 : 0;
        states.push_back(state);
    }
}
} // namespace TrakVisionInternal
