#pragma once
// The machine's screens as the shell sees them. Headless, there is one main
// screen whose size is a setting (320 x 480 points, scale 1 by default);
// further screens can be connected and disconnected, which posts
// "UIScreenDidConnectNotification" / "UIScreenDidDisconnectNotification"
// with the screen as object.
#include "Classes/Rarod/ShellContainers.h"
#include <vector>

struct ShellScreen
{
    float boundsWidth = 320, boundsHeight = 480; // points
    float scale = 1;
    bool respondsToPreferredMode = true;
    bool respondsToOverscanCompensation = true;
    bool hasCurrentMode = true;
    int preferredModeWidth = 320, preferredModeHeight = 480; // pixels
    int currentModeWidth = 320, currentModeHeight = 480;
    int overscanCompensation = 0;
};

ShellScreen* MainScreen();
// Connected screens, the main one first.
const shell_vector<ShellScreen*>& ConnectedScreens();
// Sets the main screen's size in points and its scale (the mode follows).
void SetMainScreenSize(float width, float height, float scale);
// Connects a new screen with that size (points, scale 1) and posts the notification.
ShellScreen* ConnectScreen(float width, float height, float scale = 1);
void DisconnectScreen(ShellScreen* screen);
