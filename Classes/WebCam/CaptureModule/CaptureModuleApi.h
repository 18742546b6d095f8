#pragma once
// The seam between the capture session and the shared module that holds the
// OpenCV video capture. The module is loaded when a camera source is first
// opened, so that a run without a camera maps no OpenCV library. Plain C
// types only: the two sides are built apart.
#include <cstdint>
#include <cstring>

enum CaptureModuleSourceKind
{
    kCaptureModuleFile = 0,
    kCaptureModuleImageSequence = 1,
    kCaptureModuleDevice = 2
};

// A path under /dev/video is a device, one with a printf-style pattern an
// image sequence, anything else a file.
inline CaptureModuleSourceKind CaptureSourceKind(const char* path)
{
    if (std::strncmp(path, "/dev/video", 10) == 0)
        return kCaptureModuleDevice;
    if (std::strchr(path, '%') != nullptr)
        return kCaptureModuleImageSequence;
    return kCaptureModuleFile;
}

enum CaptureModuleProperty
{
    kCaptureModuleWidth = 0,
    kCaptureModuleHeight = 1,
    kCaptureModuleFrameRate = 2
};

struct CaptureModuleFrame
{
    const uint8_t* base; // BGRA, top row first; valid until the next read
    int width;
    int height;
    int bytesPerRow;
};

struct CaptureModuleApi
{
    int version; // kCaptureModuleVersion
    void* (*create)();
    void (*destroy)(void* capture);
    // Nonzero when the source opened; files must be regular files.
    int (*open)(void* capture, const char* path, int kind);
    void (*release)(void* capture);
    int (*isOpened)(void* capture);
    void (*set)(void* capture, int property, double value);
    double (*get)(void* capture, int property);
    // Decodes the next frame as BGRA, scaled to width x height when both are
    // positive; zero when the source has no frame (or an unusable one).
    int (*read)(void* capture, int width, int height, CaptureModuleFrame* out);
};

const int kCaptureModuleVersion = 1;
#define RAROD_CAPTURE_MODULE_ENTRY "RarodCaptureModuleApi"
typedef const CaptureModuleApi* (*CaptureModuleEntry)();
