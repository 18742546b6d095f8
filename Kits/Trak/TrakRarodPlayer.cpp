#include "Kits/Trak/TrakRarodPlayer.h"

namespace
{
TrakRarodPlayer* g_Installed = nullptr;
}

TrakRarodPlayer* TrakRarodPlayer::Instance()
{
    static TrakRarodPlayer standIn;
    return g_Installed ? g_Installed : &standIn;
}

void TrakRarodPlayer::SetInstance(TrakRarodPlayer* player)
{
    g_Installed = player;
}

void TrakRarodPlayer::SurfaceChanged(int width, int height)
{
    ++surfaceChangedCount;
    lastWidth = width;
    lastHeight = height;
}

void TrakRarodPlayer::SetOrientation(int o)
{
    orientation = o;
}

void TrakRarodPlayer::Pause(int p)
{
    paused = p;
}

void TrakRarodPlayer::Launch(const char* interfaceOrientationName)
{
    ++launches;
    launchOrientationName = interfaceOrientationName ? interfaceOrientationName : "";
}

void TrakRarodPlayer::SetPaused(int p)
{
    if (p)
        ++pauseCalls;
    else
        ++resumeCalls;
    Pause(p);
}

void TrakRarodPlayer::Destroy()
{
    ++destroys;
}
