#pragma once
// The play scene's heads-up display: the display's script on its object with
// the score panel beside it and the panel's seven pictures, the dim picture,
// the shutter flash (a frame overlay, inactive until a photo) and the
// restart effect whose default clip plays at each restart; and the photo
// capture's own object, which polls for the saved photo.
#include "Tools/DataAuthoring/AuthorPlayScene.h"

// Each picture has its own steady colour, so a test can tell which one shows.
struct HudLook
{
    static constexpr int kPictureSize = 8;
    // In the score panel's field order.
    static constexpr int kPanelPictureCount = 7;
    static constexpr const char* kPanelFields[kPanelPictureCount] = {
        "leftPanelTexture", "plateDefaultTexture", "plateComboTexture",   "plateMissTexture",
        "plateHitComboTexture", "plateHitTexture", "flashTexture"};
    static constexpr float kPanelColours[kPanelPictureCount][3] = {
        {0.8f, 0.1f, 0.1f}, {0.1f, 0.7f, 0.1f}, {0.1f, 0.1f, 0.8f}, {0.8f, 0.8f, 0.1f},
        {0.8f, 0.1f, 0.8f}, {0.1f, 0.7f, 0.8f}, {1.0f, 1.0f, 1.0f}};
    // Black at half cover: a paused view shows through darkened.
    static constexpr float kDimColour[4] = {0.0f, 0.0f, 0.0f, 0.5f};
    static constexpr float kFlashColour[3] = {1.0f, 1.0f, 0.9f};
    static constexpr float kRestartClipLength = 0.5f;
};

// Adds the display's scripts, pictures and objects to out (the flash, the
// restart effect and the photo capture as roots); `display` receives the
// display's script. False, with an error, when a script or a component
// cannot be made.
bool AddPlaySceneHud(const PlaySceneInputs& inputs, GameObject& hud, Object& broadcaster, Object& sound,
                     PlaySceneObjects& out, Object*& display);
