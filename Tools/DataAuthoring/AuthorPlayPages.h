#pragma once
// The play scene's pages around play: the screen fade, the main menu with
// its three artwork groups, the settings, legal and reset pages, the five
// get-the-marker pages under their root with the page-change controller,
// the get-image screen and the marker display; the session link that pages
// use to rest the AR session; the help page. The menu shows at start; every
// page waits inactive. The displays' leaves are pointed at the menu, the
// help page and the get-image screen; the help page's next button opens the
// get-image screen.
#include "Runtime/Math/Color.h"
#include "Tools/DataAuthoring/AuthorPages.h"
#include "Tools/DataAuthoring/AuthorPictures.h"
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

// The help page's three arrangements (tablets, 3.5-inch phones, 4-inch
// phones) of six pictures, each placed in the screen's unit square (centre
// x, y from the bottom left, width, height): child 0 is the page's
// background, the others stand above the page's buttons. Children 0, 2 and 3
// carry their own pictures, the page loads those of 1, 4 and 5. Each child
// but the first rises into place by kRise over kStepClipLength when it
// appears.
struct HelpPageLook
{
    static constexpr float kLayouts[3][6][4] = {
        {{0.5f, 0.5f, 1.0f, 1.0f}, {0.3f, 0.8f, 0.36f, 0.2f}, {0.7f, 0.8f, 0.36f, 0.2f},
         {0.3f, 0.55f, 0.36f, 0.2f}, {0.7f, 0.55f, 0.36f, 0.2f}, {0.5f, 0.32f, 0.5f, 0.12f}},
        {{0.5f, 0.5f, 1.0f, 1.0f}, {0.28f, 0.8f, 0.4f, 0.18f}, {0.72f, 0.8f, 0.4f, 0.18f},
         {0.28f, 0.57f, 0.4f, 0.18f}, {0.72f, 0.57f, 0.4f, 0.18f}, {0.5f, 0.34f, 0.6f, 0.14f}},
        {{0.5f, 0.5f, 1.0f, 1.0f}, {0.28f, 0.82f, 0.4f, 0.16f}, {0.72f, 0.82f, 0.4f, 0.16f},
         {0.28f, 0.6f, 0.4f, 0.16f}, {0.72f, 0.6f, 0.4f, 0.16f}, {0.5f, 0.36f, 0.6f, 0.14f}}};
    static constexpr const char* kLayoutFields[3] = {"tabletLayout", "phoneLayout", "tallPhoneLayout"};
    // The own pictures of children 0, 2 and 3: the plain background, then
    // two steps of play with their marks over their colours.
    static constexpr float kColours[3][3] = {{0.15f, 0.2f, 0.3f}, {0.8f, 0.4f, 0.1f}, {0.3f, 0.7f, 0.6f}};
    // As the help page's other cards (PagePictureLook::kHelpCardCaption).
    static inline const PictureMark kMarks[2] = {
        {PictureIcon::kCreature, "PICTURE_SEE_CREATURE", {0, 0, 1, 1}, PagePictureLook::kHelpCardCaption},
        {PictureIcon::kPhoto, "PICTURE_TAKE_PHOTO", {0, 0, 1, 1}, PagePictureLook::kHelpCardCaption}};
    static constexpr float kMarkAspect = 1.5f;
    static constexpr float kStepClipLength = 0.4f;
    static constexpr float kRise = 0.03f;
};

// Adds the objects to `out.roots` and their scripts and pictures to `out`,
// wired to the displays and services of `parts` and the inputs' language
// selector; false (reported) when a script class or a field is missing.
bool AddPlayScenePages(const PlaySceneInputs& inputs, const PlayScreenParts& parts, PlaySceneObjects& out);
