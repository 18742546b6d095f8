#pragma once
// The play scene's pages around play: the screen fade, the main menu with
// its three artwork groups, the settings, legal and reset pages, the five
// get-the-marker pages under their root with the page-change controller,
// the get-image screen and the marker display; the session link that pages
// use to rest the AR session. The menu shows at start; every page waits
// inactive. The displays' leaves are pointed at the menu and the get-image
// screen.
#include "Runtime/Math/Color.h"
#include "Tools/DataAuthoring/AuthorPlayScreens.h"

struct PlayPagesLook
{
    // The fade's cover.
    static constexpr float kFadeColour[3] = {0.0f, 0.0f, 0.0f};
    static constexpr int kPictureSize = 8;
    // The menu's animated front sways up by this share of the screen over
    // the clip's length, and back.
    static constexpr float kFrontClipLength = 2.0f;
    static constexpr float kFrontSway = 0.01f;
};

// Adds the objects to `out.roots` and their scripts and pictures to `out`,
// wired to the displays and services of `parts` and the inputs' language
// selector; false (reported) when a script class or a field is missing.
bool AddPlayScenePages(const PlaySceneInputs& inputs, const PlayScreenParts& parts, PlaySceneObjects& out);
