/*
 * Turns button presses, drags and releases into touch events on one touch object, whose fixed
 * address lets the slots follow a single finger. m_Down gates the events, so a press sends one
 * began and at most one end or cancel.
 */
#include "Runtime/Input/WindowMouseFinger.h"

WindowMouseFinger::WindowMouseFinger(PlatformView view) : m_View(view), m_Touch(), m_Down(false)
{
    m_Touch.view = &m_View;
}

void WindowMouseFinger::Send(int phase, float x, float y, double time)
{
    m_Touch.previousLocation[0] = m_Touch.location[0];
    m_Touch.previousLocation[1] = m_Touch.location[1];
    m_Touch.location[0] = x;
    m_Touch.location[1] = y;
    m_Touch.phase = phase;
    m_Touch.timestamp = time;
    const PlatformTouch* touches[1] = {&m_Touch};
    UpdateTouchSlots(touches, 1, touches, 1);
}

void WindowMouseFinger::ButtonDown(float x, float y, double time, int clickCount)
{
    if (m_Down)
        return;
    m_Down = true;
    // Send copies location into previousLocation, so setting it first gives the press zero
    // movement instead of a jump from the last release.
    m_Touch.location[0] = x;
    m_Touch.location[1] = y;
    m_Touch.tapCount = clickCount;
    Send(kTouchBegan, x, y, time);
}

void WindowMouseFinger::Moved(float x, float y, double time)
{
    if (m_Down)
        Send(kTouchMoved, x, y, time);
}

void WindowMouseFinger::ButtonUp(float x, float y, double time)
{
    if (!m_Down)
        return;
    m_Down = false;
    Send(kTouchEnded, x, y, time);
}

void WindowMouseFinger::Cancel(double time)
{
    if (!m_Down)
        return;
    m_Down = false;
    Send(kTouchCancelled, m_Touch.location[0], m_Touch.location[1], time);
}
