#pragma once
// How the capture module opens a camera source with OpenCV, by its kind
// (CaptureSourceKind): a video device through V4L2, an image sequence through
// the image reader, anything else only when it is a regular file, and then
// only by the backends that read files. Any other backend offered a path
// runs the camera libraries' device enumeration, which leaks; the tracker's
// vision module keeps that rule too.
#include <opencv2/videoio.hpp>
#include <sys/stat.h>
#include "Classes/WebCam/CaptureModule/CaptureModuleApi.h"

// A file source is opened only when it is a regular file.
inline bool CaptureFileExists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The file-reading backends in the order OpenCV itself tries them.
// Throws what OpenCV throws.
inline bool OpenCaptureFile(cv::VideoCapture& capture, const char* path)
{
    for (int api : {cv::CAP_FFMPEG, cv::CAP_GSTREAMER, cv::CAP_IMAGES, cv::CAP_OPENCV_MJPEG})
        if (capture.open(path, api) && capture.isOpened())
            return true;
    return false;
}

// Throws what OpenCV throws.
inline bool OpenCaptureSource(cv::VideoCapture& capture, const char* path, int kind)
{
    switch (kind)
    {
    case kCaptureModuleDevice:
        return capture.open(path, cv::CAP_V4L2);
    case kCaptureModuleImageSequence:
        return capture.open(path, cv::CAP_IMAGES);
    default:
        return CaptureFileExists(path) && OpenCaptureFile(capture, path);
    }
}
