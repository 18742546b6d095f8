#pragma once
// The screen manager as the shell sees it: the player's screen manager
// where there is one (size 0 x 0, 0 dots per inch, portrait and no
// orientation allowed without it).
#include "Classes/Rarod/ShellScreenManager.h"

class PlayerShellScreen : public ShellScreenManager
{
public:
    void ScreenSizeIfReady(int& width, int& height) override;
    // Printed, then the screen manager's pending resolution.
    void RequestResolution(int width, int height) override;
    float DotsPerInch() override;
    int RequestedOrientation() override;
    bool OrientationAllowed(int orientationBit) override;
    void SetScreenOrientation(int orientation) override;
};
