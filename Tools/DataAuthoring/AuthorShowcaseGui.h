#pragma once
// The engine scene's GUI and 3D text: a "Showcase GUI" object whose script
// opens a window with a text field (the on-screen keyboard the input script
// types into) and a scroll view onto a column of buttons taller than it; a
// 3D text in the built-in font a little in front of the main camera; and the
// main camera's own skybox, a six-faced sky drawn in place of the render
// settings' one.
#include <string>
#include "Runtime/BaseClasses/GameObject.h"

class FileAuthor;
struct AuthoringOptions;

// The script assembly of the engine scene's scripts, in the data folder's "Managed".
inline const char* const kEngineSceneAssembly = "EngineSceneScripts.dll";

// The values the scene is authored with, which the tests check its frames against.
struct ShowcaseGuiLook
{
    // GUI pixels, top-left origin: the window on the screen; the field and
    // the scroll view inside the window; the scroll view's content.
    static constexpr float kWindow[4] = {10, 300, 200, 170};
    static constexpr float kField[4] = {8, 22, 184, 26};
    static constexpr float kScroll[4] = {8, 54, 184, 108};
    static constexpr float kContent[4] = {0, 0, 164, 240};
    static constexpr float kButtonHeight = 30;
    static constexpr const char* kTitle = "GUI";
    // The 3D text, a child of the main camera.
    static constexpr const char* kText = "RAROD";
    static constexpr float kTextPosition[3] = {0, 1.6f, 6};
    static constexpr float kCharacterSize = 0.4f;
    static constexpr int kTextAnchor = 4;    // middle centre
    static constexpr int kTextAlignment = 1; // centred
    static constexpr unsigned char kTextColor[4] = {255, 210, 40, 255};
    // The sky: its four sides blend from the horizon (their bottom edge) to
    // the zenith (their top edge); the top face is the zenith's, the bottom
    // face the ground's.
    static constexpr float kHorizon[3] = {0.75f, 0.85f, 0.95f};
    static constexpr float kZenith[3] = {0.15f, 0.35f, 0.75f};
    static constexpr float kGround[3] = {0.35f, 0.3f, 0.25f};
    static constexpr int kSkyTextureHeight = 64;
};

// Whether an 8-bit pixel is the sky of a side face: each channel between the
// horizon's and the zenith's (within 2).
inline bool ShowsTheSky(const unsigned char* rgb)
{
    for (int c = 0; c < 3; ++c)
    {
        const float a = ShowcaseGuiLook::kHorizon[c] * 255.0f, b = ShowcaseGuiLook::kZenith[c] * 255.0f;
        if (rgb[c] < (a < b ? a : b) - 2.5f || rgb[c] > (a < b ? b : a) + 2.5f)
            return false;
    }
    return true;
}

// Adds the camera's skybox with its shader, textures and material, and,
// unless the level carries the options' probe scripts (whose tests read what
// they draw where the window and the text would lie), the GUI object with its
// script asset and the 3D text under the camera; false after an error
// (reported).
bool AddShowcaseGui(FileAuthor& mainData, const AuthoringOptions& options, Object* monoManager, GameObject& camera);
