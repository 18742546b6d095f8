#pragma once
// The tracker kit's player glue: what the shell tells the tracker about the
// rendering surface, the orientation, the launch and the pauses. The kit
// installs itself with SetInstance at the player's start (InstallTrakKit);
// until then, and after SetInstance(nullptr), a stand-in only counts and
// remembers what it was told, so that the shell's calls can be observed.
#include <string>

class TrakRarodPlayer
{
public:
    virtual ~TrakRarodPlayer() {}
    static TrakRarodPlayer* Instance();
    // Null puts the stand-in back.
    static void SetInstance(TrakRarodPlayer* player);

    virtual void SurfaceChanged(int width, int height);
    virtual void SetOrientation(int orientation);
    virtual void Pause(int paused);
    // Launch returns once the tracker is initialised (the stand-in has nothing to wait for).
    virtual void Launch(const char* interfaceOrientationName);
    // 1 pauses the tracker, 0 resumes it.
    virtual void SetPaused(int paused);
    // The shell has shown its first frame: what the start need not wait for may begin.
    virtual void FirstFrameShown() {}
    virtual void Destroy();

    int surfaceChangedCount = 0;
    int lastWidth = 0, lastHeight = 0;
    int orientation = 0;
    int paused = 0;
    int launches = 0, pauseCalls = 0, resumeCalls = 0, destroys = 0;
    std::string launchOrientationName;
};
