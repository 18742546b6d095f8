#pragma once
// Whether a written frame shows the start-up scene's splash.
#include <cstdlib>
#include "Game/Presentation/Tests/GameRunSupport.h"
#include "Runtime/Testing/FrameImage.h"
#include "Tools/DataAuthoring/AuthorGame.h"

namespace gamerun
{
// All three bands of the splash of the set (0: 3.5-inch phones, 1: 4-inch
// phones, 2: tablets), read left of the logo and the title, in the pictures'
// margins. Child 0 is the bottom band and shows the set's third picture.
inline bool ShowsSplash(const Frame& frame, int set)
{
    for (int child = 0; child < 3; ++child)
    {
        const int y = frame.height - 1 - (child * frame.height / 3 + frame.height / 6);
        const uint8_t* pixel = frame.At(frame.width / 16, y);
        const ColorRGBAf want = SplashLook::Colour(set, 2 - child);
        if (std::abs(pixel[0] - Channel(want.r)) > 3 || std::abs(pixel[1] - Channel(want.g)) > 3 ||
            std::abs(pixel[2] - Channel(want.b)) > 3)
            return false;
    }
    return true;
}
} // namespace gamerun
