/*
 * Answers the shell's screen questions from the player's screen manager, looked up on each call so
 * that it may appear later, with fixed fallbacks until then.
 */
#include "Player/PlayerShellScreen.h"
#include "Platform/ScreenManager.h"
#include "Runtime/Utilities/LogAssert.h"

void PlayerShellScreen::ScreenSizeIfReady(int& width, int& height)
{
    // Both outputs are cleared first, so the caller never reads stale values when there is no
    // screen manager.
    width = height = 0;
    if (ScreenManagerIPhone* screen = ScreenManagerExists())
    {
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
}

void PlayerShellScreen::RequestResolution(int width, int height)
{
    // The line is printed even when no screen manager exists to take the request.
    ConsolePrintf("Requesting Resolution: %ux%u\n", unsigned(width), unsigned(height));
    if (ScreenManagerIPhone* screen = ScreenManagerExists())
        screen->SetPendingResolution(width, height, true, -1);
}

float PlayerShellScreen::DotsPerInch()
{
    ScreenManagerIPhone* screen = ScreenManagerExists();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

int PlayerShellScreen::RequestedOrientation()
{
    ScreenManagerIPhone* screen = ScreenManagerExists();
    return screen != nullptr ? screen->GetScreenOrientation() : int(kPortrait);
}

bool PlayerShellScreen::OrientationAllowed(int orientationBit)
{
    ScreenManagerIPhone* screen = ScreenManagerExists();
    // The argument is a mask bit, not an orientation number: with a mask of 5 (binary 101), bit 4
    // is allowed and bit 2 is not.
    return screen != nullptr && (screen->GetAutorotationMask() & orientationBit) != 0;
}

void PlayerShellScreen::SetScreenOrientation(int orientation)
{
    if (ScreenManagerIPhone* screen = ScreenManagerExists())
        screen->SetScreenOrientation(orientation);
}
