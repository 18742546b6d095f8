#pragma once
// Camera frames from files, for the capture module and the tracker's vision
// module alike: pictures through the engine's checked image reader within
// the camera budget (kCameraImageBudget), video files refused above it from
// their stream's header. Header-only, over OpenCV.
#include <cstdint>
#include <cstdio>
#include <string>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include "Runtime/Images/ImageFileReading.h"

// A frame file is at most four times a budget frame's BGR bytes.
constexpr size_t kCameraFrameFileMaxBytes = size_t(kCameraImageBudget.longSide) * kCameraImageBudget.shortSide * 3 * 4;

// The file's pixels in BGRA (alpha 255), decoded as both readers of camera
// frames keep them, or an empty picture with the reason.
inline cv::Mat ReadCameraFrameFile(const std::string& path, std::string& why)
{
    cv::Mat frame;
    const ImageRowsAllocator allocate = [](void* context, int width, int height) -> uint8_t* {
        cv::Mat& into = *static_cast<cv::Mat*>(context);
        try
        {
            into.create(height, width, CV_8UC4);
        }
        catch (const cv::Exception&)
        {
            return nullptr;
        }
        return into.data;
    };
    if (!ReadImageFileBGR(path, kCameraFrameFileMaxBytes, kCameraImageBudget, allocate, &frame, why, kImageFileBGRA))
        return cv::Mat();
    return frame;
}

// Whether the file begins as a JPEG or a PNG file does: a single picture used
// as the camera, which the image reader reads rather than a video backend.
inline bool IsCameraPictureFile(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t head[8] = {};
    const size_t got = std::fread(head, 1, sizeof(head), file);
    std::fclose(file);
    return (got >= 2 && head[0] == 0xFF && head[1] == 0xD8) || HasPNGSignature(head, got);
}

// Whether an opened video file's frames, as its stream's header states them,
// are within the camera budget; otherwise the reason, before a frame is read.
inline bool CaptureVideoFitsBudget(const cv::VideoCapture& capture, const char* path, std::string& why)
{
    const double width = capture.get(cv::CAP_PROP_FRAME_WIDTH);
    const double height = capture.get(cv::CAP_PROP_FRAME_HEIGHT);
    if (width >= 1 && height >= 1 && width < 1e9 && height < 1e9 &&
        ImageFitsBudget(uint64_t(width), uint64_t(height), kCameraImageBudget))
        return true;
    why = "the camera file '" + std::string(path) + "' has frames of " + std::to_string(int64_t(width)) + " x " +
          std::to_string(int64_t(height)) + " pixels, more than a camera's " +
          std::to_string(kCameraImageBudget.longSide) + " x " + std::to_string(kCameraImageBudget.shortSide) +
          "; it is not opened";
    return false;
}
