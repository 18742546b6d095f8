/*
 * Keeps the headless screen's size and orientation as plain values and takes a requested size as
 * it comes.
 */
#include "Classes/Rarod/ShellScreenManager.h"
#include <utility>
#include "Runtime/Utilities/LogAssert.h"

void HeadlessScreenManager::ScreenSizeIfReady(int& width, int& height)
{
    width = screenWidth;
    height = screenHeight;
}

void HeadlessScreenManager::RequestResolution(int width, int height)
{
    ConsolePrintf("Requesting Resolution: %ux%u\n", (unsigned)width, (unsigned)height);
    screenWidth = width;
    screenHeight = height;
}

void HeadlessScreenManager::SetScreenOrientation(int orientation)
{
    const bool wasLandscape = screenOrientation >= 3, toLandscape = orientation >= 3;
    // Values from 3 up count as landscape: 1 to 3 turns 320x480 into 480x320, 3 to 4 swaps
    // nothing.
    if (wasLandscape != toLandscape && screenWidth > 0 && screenHeight > 0)
        std::swap(screenWidth, screenHeight);
    screenOrientation = orientation;
}
