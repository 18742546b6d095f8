#pragma once
// The engine scene's GUI and 3D text: a "Showcase GUI" object whose script
// opens a window with a text field (the on-screen keyboard the input script
// types into) and a scroll view onto a column of buttons taller than it, in
// the sky at the upper left of the README's 480 x 320 frame; and a 3D text in
// the built-in font a little in front of the main camera, against its
// background above the cube.
#include <string>
#include "Runtime/BaseClasses/GameObject.h"

class FileAuthor;
struct AuthoringOptions;

// The values the scene is authored with, which the tests check its frames against.
struct ShowcaseGuiLook
{
    // GUI pixels, top-left origin: the window on the screen; the field and
    // the scroll view inside the window; the scroll view's content.
    static constexpr float kWindow[4] = {30, 22, 86, 112};
    static constexpr float kField[4] = {6, 22, 74, 26};
    static constexpr float kScroll[4] = {6, 52, 74, 54};
    static constexpr float kContent[4] = {0, 0, 56, 240};
    static constexpr float kButtonHeight = 30;
    static constexpr const char* kTitle = "GUI";
    // The 3D text, a child of the main camera.
    static constexpr const char* kText = "RAROD";
    static constexpr float kTextPosition[3] = {0, 1.6f, 6};
    static constexpr float kCharacterSize = 0.4f;
    static constexpr int kTextAnchor = 4;    // middle centre
    static constexpr int kTextAlignment = 1; // centred
    static constexpr unsigned char kTextColor[4] = {255, 210, 40, 255};
};

// Unless the level carries the options' probe scripts (whose tests read what
// they draw where the window and the text would lie), adds the GUI object
// with its script asset and the 3D text under the camera; false after an
// error (reported).
bool AddShowcaseGui(FileAuthor& mainData, const AuthoringOptions& options, Object* monoManager, GameObject& camera);
