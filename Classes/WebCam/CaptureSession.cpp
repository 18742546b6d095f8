#include "Classes/WebCam/CaptureSession.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <sys/stat.h>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
enum SourceKind
{
    kSourceFile,
    kSourceImageSequence,
    kSourceDevice
};

SourceKind KindOf(const EngineString& path)
{
    if (path.rfind("/dev/video", 0) == 0)
        return kSourceDevice;
    if (path.find('%') != EngineString::npos)
        return kSourceImageSequence;
    return kSourceFile;
}

bool IsRegularFile(const EngineString& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void QuietOpenCVLog()
{
    // Failures are reported through the engine; OpenCV's own lines would
    // only repeat them on stderr.
    static bool done = false;
    if (!done)
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    done = true;
}
} // namespace

struct CaptureSession::Impl
{
    cv::VideoCapture capture;
    WebCamSource source;
    SourceKind kind = kSourceFile;
    int presetWidth = 0, presetHeight = 0; // 0: the source's own size
    cv::Mat decoded, bgra, scaled;

    bool OpenCapture()
    {
        try
        {
            switch (kind)
            {
            case kSourceDevice:
                return capture.open(source.path.c_str(), cv::CAP_V4L2);
            case kSourceImageSequence:
                return capture.open(source.path.c_str(), cv::CAP_IMAGES);
            case kSourceFile:
                return IsRegularFile(source.path) && capture.open(source.path.c_str(), cv::CAP_ANY);
            }
        }
        catch (const cv::Exception&)
        {
        }
        return false;
    }

    bool Decode()
    {
        try
        {
            return capture.read(decoded) && !decoded.empty();
        }
        catch (const cv::Exception&)
        {
            return false;
        }
    }
};

CaptureSession::CaptureSession() : m_Impl(new Impl())
{
}

CaptureSession::~CaptureSession() = default;

bool CaptureSession::Open(const WebCamSource& source)
{
    QuietOpenCVLog();
    Close();
    m_Impl->source = source;
    m_Impl->kind = KindOf(source.path);
    if (!m_Impl->OpenCapture() || !m_Impl->capture.isOpened())
    {
        ErrorString(("Cannot open webcam source " + source.path + ".").c_str());
        m_Impl->capture.release();
        return false;
    }
    return true;
}

void CaptureSession::Close()
{
    m_Impl->capture.release();
    m_Impl->presetWidth = m_Impl->presetHeight = 0;
}

bool CaptureSession::IsOpen() const
{
    return m_Impl->capture.isOpened();
}

bool CaptureSession::CanSetSessionPreset(int width, int height)
{
    if (m_Impl->kind != kSourceDevice)
        return true;
    // A device can take a size when it reports that size after being asked.
    cv::VideoCapture& capture = m_Impl->capture;
    capture.set(cv::CAP_PROP_FRAME_WIDTH, width);
    capture.set(cv::CAP_PROP_FRAME_HEIGHT, height);
    return int(capture.get(cv::CAP_PROP_FRAME_WIDTH)) == width &&
           int(capture.get(cv::CAP_PROP_FRAME_HEIGHT)) == height;
}

void CaptureSession::SetSessionPreset(int width, int height)
{
    if (m_Impl->kind == kSourceDevice)
    {
        m_Impl->capture.set(cv::CAP_PROP_FRAME_WIDTH, width);
        m_Impl->capture.set(cv::CAP_PROP_FRAME_HEIGHT, height);
        return;
    }
    m_Impl->presetWidth = width;
    m_Impl->presetHeight = height;
}

double CaptureSession::SourceFrameRate() const
{
    // Still images carry no rate of their own.
    if (m_Impl->kind == kSourceImageSequence)
        return 30.0;
    const double fps = m_Impl->capture.isOpened() ? m_Impl->capture.get(cv::CAP_PROP_FPS) : 0.0;
    return fps > 0.0 && fps < 1000.0 ? fps : 30.0;
}

void CaptureSession::SetFrameRateLimit(int fps)
{
    if (m_Impl->kind == kSourceDevice && fps > 0)
        m_Impl->capture.set(cv::CAP_PROP_FPS, fps);
}

bool CaptureSession::ReadFrame(CapturePixelBuffer& out)
{
    Impl& impl = *m_Impl;
    if (!impl.capture.isOpened())
        return false;
    if (!impl.Decode())
    {
        if (impl.kind == kSourceDevice)
            return false;
        // A recording stands for a live camera: it starts over.
        impl.capture.release();
        if (!impl.OpenCapture() || !impl.Decode())
            return false;
    }
    if (impl.decoded.depth() == CV_16U)
        impl.decoded.convertTo(impl.decoded, CV_8U, 1.0 / 257.0);
    else if (impl.decoded.depth() != CV_8U)
        return false;
    switch (impl.decoded.channels())
    {
    case 1:
        cv::cvtColor(impl.decoded, impl.bgra, cv::COLOR_GRAY2BGRA);
        break;
    case 3:
        cv::cvtColor(impl.decoded, impl.bgra, cv::COLOR_BGR2BGRA);
        break;
    case 4:
        impl.decoded.copyTo(impl.bgra);
        break;
    default:
        return false;
    }
    const cv::Mat* frame = &impl.bgra;
    if (impl.presetWidth > 0 && (impl.bgra.cols != impl.presetWidth || impl.bgra.rows != impl.presetHeight))
    {
        cv::resize(impl.bgra, impl.scaled, cv::Size(impl.presetWidth, impl.presetHeight), 0, 0, cv::INTER_AREA);
        frame = &impl.scaled;
    }
    out.base = frame->data;
    out.width = frame->cols;
    out.height = frame->rows;
    out.bytesPerRow = int(frame->step[0]);
    return true;
}
