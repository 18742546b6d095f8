#pragma once
// System user interface that the shell puts over the game, kept as state:
// the status bar and the loading activity indicator.
#include "Classes/Rarod/GLView.h"

struct ShellStatusBar
{
    bool hidden = true;
    float visibleHeight = 20; // points, while shown
    float FrameHeight() const { return hidden ? 0 : visibleHeight; }
};
ShellStatusBar& StatusBar();

// The spinning indicator over the splash screen (styles: 0 large white,
// 1 white, 2 grey).
class ActivityIndicator : public ShellView
{
public:
    explicit ActivityIndicator(int style);
    static ActivityIndicator* Instance(); // the one shown, or null
    void LayoutSubviews() override;
    int style;
    bool animating = false;
    float centerX = 0, centerY = 0;
};

void ShowActivityIndicator(ShellView* parent, int style);
void HideActivityIndicator();
