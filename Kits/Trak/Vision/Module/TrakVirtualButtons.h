#pragma once
// Virtual buttons: while a target is in view, each enabled button's area of
// the frame is warped back onto the picture; it is pressed when that area
// differs from the picture beyond its sensitivity's share for two frames running.
#include <vector>
#include <opencv2/core.hpp>
#include "Kits/Trak/Vision/Module/TrakPlanarTarget.h"
#include "Kits/Trak/Vision/TrakVision.h"

namespace TrakVisionInternal
{
// Replaces the target's buttons; a button keeps its state across calls.
void SetButtons(Target& t, const TrakVisionButton* buttons, int count);
// Forgets what the target's buttons saw.
void ReleaseButtons(Target& t);

class ButtonPresses
{
public:
    // The target's buttons in this frame, where it is in view; their states
    // are added to `states`.
    void Press(const Frame& frame, Target& t, std::vector<TrakVisionButtonState>& states);

private:
    cv::Mat m_Warped, m_Difference; // work buffers, kept to spare allocations
};
} // namespace TrakVisionInternal
