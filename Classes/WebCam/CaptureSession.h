#pragma once
// One camera source opened through OpenCV's video capture: a video file, an
// image sequence or a V4L2 device, giving BGRA frames, top row first. Files
// and image sequences take every size (their frames are scaled to it) and
// start again from their first frame when they end. The OpenCV code is a
// shared module loaded when the first source is opened: a run that opens no
// camera maps no OpenCV library.
#include <cstdint>
#include <memory>
#include "Classes/WebCam/WebCamDevices.h"

struct CapturePixelBuffer
{
    const uint8_t* base = nullptr; // valid until the next read
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
};

// The module's file, and whether this process has loaded it.
const char* CaptureModulePath();
bool CaptureModuleLoaded();

class CaptureSession
{
public:
    CaptureSession();
    ~CaptureSession();

    // False (after reporting) when the source cannot be opened.
    bool Open(const WebCamSource& source);
    void Close();
    bool IsOpen() const;

    bool CanSetSessionPreset(int width, int height);
    void SetSessionPreset(int width, int height);
    // Frames per second the source gives; 30 when it does not say.
    double SourceFrameRate() const;
    // Asks a device for at most `fps` frames per second; files ignore it.
    void SetFrameRateLimit(int fps);
    // The next frame; false when the source has none.
    bool ReadFrame(CapturePixelBuffer& out);

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};
