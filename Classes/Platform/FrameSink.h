#pragma once
#include <cstdint>

// Receives presented frames: RGBA8 pixels, bottom row first.
class FrameSink
{
public:
    virtual ~FrameSink() {}
    // Whether the next presented frame is wanted (a frame not wanted is not
    // read back, only counted through SkipFrame).
    virtual bool WantsNextFrame() const { return true; }
    virtual void SkipFrame() {}
    virtual void OnFramePresented(const uint8_t* rgba, int width, int height) = 0;
};
