#pragma once
// Where a window exists, its mouse acts as one finger: a press of the left
// button, the drags while it is held and its release reach the touch table as
// one touch's began, moved and ended events, exactly as the platform's touch
// handlers would deliver them. Positions are window points, origin top-left.
// Main thread.
#include "Runtime/Input/TouchInput.h"

class WindowMouseFinger
{
  public:
    // The window's size in points.
    explicit WindowMouseFinger(PlatformView view);

    void ButtonDown(float x, float y, double time, int clickCount = 1);
    // Ignored while the button is up (a hovering mouse is not a finger).
    void Moved(float x, float y, double time);
    void ButtonUp(float x, float y, double time);
    // The window lost the mouse while the button was held.
    void Cancel(double time);

    bool IsDown() const { return m_Down; }
    void SetView(PlatformView view) { m_View = view; }

  private:
    void Send(int phase, float x, float y, double time);

    PlatformView m_View;
    // One touch object serves every press: the slots tell presses apart by frame.
    PlatformTouch m_Touch;
    bool m_Down;
};
