#pragma once
// The play scene's scan display and game-over screen: the scan display's
// three hint groups (tablets, phones, 4-inch phones) of two hints each with
// their entry and exit clips, its dim picture and the AR session as the
// behaviour it rests while paused; the game-over screen's panel pictures,
// arrows, banner edge, clips and its results card with the slot and score
// pictures; and among the resources the 4-inch panel pictures and the
// fallback banner.
#include "Runtime/Math/Color.h"
#include "Tools/DataAuthoring/AuthorPictures.h"
#include "Tools/DataAuthoring/AuthorPlayScene.h"

// Each picture has its own steady colour, so a test can tell which one shows.
struct PlayScreensLook
{
    enum Picture
    {
        kSlotHit,
        kSlotCombo,
        kSlotMiss,
        kScorePlate,
        kPanelBack,
        kPanelFront,
        kPanelBackTall,
        kPanelFrontTall,
        kPrevArrow,
        kNextArrow,
        kBannerEdge,
        kFallbackBanner,
        kDim,
        kHintA,
        kHintB,
        kPictureCount
    };
    static constexpr int kSize = 8;
    // The pictures that stand for something carry a mark over their colour,
    // clear of a margin (PictureCanvas::kMargin of the shorter side): the
    // banner arrows, the fallback banner and the two scan hints.
    struct Marked
    {
        Picture picture;
        PictureSpec spec;
    };
    static constexpr Marked kMarked[] = {
        {kPrevArrow, {PictureIcon::kPrev, "", 64, 64, 0.83f}},
        {kNextArrow, {PictureIcon::kNext, "", 64, 64, 0.83f}},
        {kFallbackBanner, {PictureIcon::kCreature, "PICTURE_MORE_GAMES", 256, 128, 2.9f}},
        {kHintA, {PictureIcon::kDevice, "PICTURE_POINT_CAMERA", 256, 64, 4.2f}},
        {kHintB, {PictureIcon::kNone, "PICTURE_AT_MARKER", 256, 64, 4.2f}},
    };
    // The panel's front is a frame of this many pixels around a clear middle.
    static constexpr int kFrontBorder = 1;
    static constexpr int kFrameSize = 128;
    static ColorRGBAf Colour(Picture p)
    {
        // The slots are light, so the card's dark brown numbers read on them.
        if (p == kSlotHit)
            return ColorRGBAf(0.98f, 0.86f, 0.55f, 1.0f);
        if (p == kSlotCombo)
            return ColorRGBAf(0.72f, 0.93f, 0.62f, 1.0f);
        if (p == kSlotMiss)
            return ColorRGBAf(0.85f, 0.85f, 0.85f, 1.0f);
        const int n = int(p) + 1;
        const ColorRGBAf c(float((n * 71) % 256) / 255.0f, float((n * 113) % 256) / 255.0f,
                           float((n * 29 + 40) % 256) / 255.0f, 1.0f);
        // The score line's white text stands on the plate, the second
        // line's on the 4-inch phones' panel.
        return p == kScorePlate || p == kPanelBackTall ? PictureCanvas::UnderWhiteText(c) : c;
    }
    // The hints are pictures placed in the screen's unit square (centre x, y
    // from the bottom left, width, height) at the top of the screen, clear of
    // the marker; the first stands above the second.
    // Their entry clips bring them this far along x to rest, the exit clips
    // take them on as far, over the clip's length.
    static constexpr float kHintClipLength = 0.5f;
    static constexpr float kHintTravel = 0.25f;
    static constexpr float kHintARest[4] = {0.5f, 0.91f, 0.5f, 0.08f};
    // By group: tablets, phones, 4-inch phones.
    static constexpr float kHintBRest[3][4] = {
        {0.5f, 0.79f, 0.4f, 0.08f}, {0.5f, 0.79f, 0.5f, 0.08f}, {0.5f, 0.8f, 0.5f, 0.07f}};
};

struct PlayScreenParts
{
    Component* broadcaster = nullptr;
    Component* sound = nullptr;
    Component* gameOverScreen = nullptr;
    Component* scanHud = nullptr;
    GameObject* gameOver = nullptr;
    GameObject* scan = nullptr;
    // The behaviour the scan display rests while paused.
    Object* arSession = nullptr;
    // The heads-up display's script, whose leaves the pages point at the menu.
    Component* hud = nullptr;
};

// Fills the two displays' fields and adds the hints, pictures, clips and
// resources to `out`; false (reported) when a script or field is missing.
bool AddPlayScreens(const PlaySceneInputs& inputs, const PlayScreenParts& parts, PlaySceneObjects& out);
