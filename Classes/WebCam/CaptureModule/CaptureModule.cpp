// The OpenCV side of the capture session, built as a shared module.
#include "Classes/WebCam/CaptureModule/CaptureModuleApi.h"
#include "Classes/WebCam/CaptureModule/CaptureFrameFile.h"
#include "Classes/WebCam/CaptureModule/CaptureImageSequence.h"
#include "Classes/WebCam/CaptureModule/CaptureSourceOpen.h"

#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace
{
// An open sequence takes precedence over the video capture in Read. The three pictures outlive
// each call because the frame handed out points into bgra or scaled, so that pointer holds only
// until the next Read.
struct Capture
{
    cv::VideoCapture capture;
    // Image sequences and single pictures are stepped here, gaps and all.
    CaptureImageSequence sequence{&ReadCameraFrameFile};
    cv::Mat decoded, bgra, scaled;
};

int PropertyId(int property)
{
    switch (property)
    {
    case kCaptureModuleWidth:
        return cv::CAP_PROP_FRAME_WIDTH;
    case kCaptureModuleHeight:
        return cv::CAP_PROP_FRAME_HEIGHT;
    default:
        return cv::CAP_PROP_FPS;
    }
}

void* Create()
{
    // Failures are reported through the engine; OpenCV's own lines would
    // only repeat them on stderr.
    static bool quiet = false;
    if (!quiet)
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    quiet = true;
    return new Capture();
}

void Destroy(void* capture)
{
    delete static_cast<Capture*>(capture);
}

// Recordings stepped here are tried first, so a JPEG or PNG passed as a file does not reach a
// video backend. Only video files are held to the camera budget; a device is opened whatever its
// frame size.
int Open(void* handle, const char* path, int kind)
{
    Capture& c = *static_cast<Capture*>(handle);
    c.sequence.Release();
    if (kind == kCaptureModuleImageSequence)
        return c.sequence.Open(path);
    if (kind == kCaptureModuleFile && IsCameraPictureFile(path))
        return c.sequence.OpenFile(path);
    try
    {
        if (!OpenCaptureSource(c.capture, path, kind))
            return 0;
        std::string why;
        if (kind != kCaptureModuleFile || CaptureVideoFitsBudget(c.capture, path, why))
            return 1;
        std::fprintf(stderr, "%s\n", why.c_str());
    }
    catch (const cv::Exception&)
    {
    }
    // Reached after an exception or a refused video, which may still be open here; releasing it
    // keeps IsOpened from answering yes.
    c.capture.release();
    return 0;
}

void Release(void* handle)
{
    static_cast<Capture*>(handle)->capture.release();
    static_cast<Capture*>(handle)->sequence.Release();
}

int IsOpened(void* handle)
{
    const Capture& c = *static_cast<Capture*>(handle);
    return c.sequence.IsOpened() || c.capture.isOpened();
}

void Set(void* handle, int property, double value)
{
    static_cast<Capture*>(handle)->capture.set(PropertyId(property), value);
}

double Get(void* handle, int property)
{
    return static_cast<Capture*>(handle)->capture.get(PropertyId(property));
}

int Read(void* handle, int width, int height, CaptureModuleFrame* out)
{
    Capture& c = *static_cast<Capture*>(handle);
    try
    {
        const bool read = c.sequence.IsOpened() ? c.sequence.Read(c.decoded) : c.capture.read(c.decoded);
        if (!read || c.decoded.empty())
            return 0;
        // Dividing by 257 maps the full 16-bit range onto 8 bits: 65535 becomes 255 and 257
        // becomes 1.
        if (c.decoded.depth() == CV_16U)
            c.decoded.convertTo(c.decoded, CV_8U, 1.0 / 257.0);
        else if (c.decoded.depth() != CV_8U)
            return 0;
        switch (c.decoded.channels())
        {
        case 1:
            cv::cvtColor(c.decoded, c.bgra, cv::COLOR_GRAY2BGRA);
            break;
        case 3:
            cv::cvtColor(c.decoded, c.bgra, cv::COLOR_BGR2BGRA);
            break;
        case 4:
            c.decoded.copyTo(c.bgra);
            break;
        default:
            return 0;
        }
        const cv::Mat* frame = &c.bgra;
        // A width or height of 0 keeps the source's size; otherwise the picture is stretched to
        // the exact size, without keeping its proportions.
        if (width > 0 && height > 0 && (c.bgra.cols != width || c.bgra.rows != height))
        {
            cv::resize(c.bgra, c.scaled, cv::Size(width, height), 0, 0, cv::INTER_AREA);
            frame = &c.scaled;
        }
        out->base = frame->data;
        out->width = frame->cols;
        out->height = frame->rows;
        out->bytesPerRow = int(frame->step[0]);
        return 1;
    }
    catch (const cv::Exception&)
    {
        // No exception may cross the C function table into the caller, so a failed conversion
        // counts as no frame.
        return 0;
    }
}

// Filled by position, so the order must follow the fields of CaptureModuleApi.
const CaptureModuleApi kApi = {kCaptureModuleVersion, &Create, &Destroy, &Open, &Release, &IsOpened, &Set, &Get, &Read};
} // namespace

// C linkage keeps the name unmangled, so that dlsym finds it under RAROD_CAPTURE_MODULE_ENTRY;
// renaming one means renaming the other.
extern "C" __attribute__((visibility("default"))) const CaptureModuleApi* RarodCaptureModuleApi()
{
    return &kApi;
}
