// Reading the camera source's frames for the tracker.
#include "Kits/Trak/Vision/Module/TrakCameraSource.h"
#include <cstdio>
#include <exception>
#include <opencv2/imgproc.hpp>
#include "Classes/WebCam/CaptureModule/CaptureModuleApi.h"

namespace TrakVisionInternal
{
bool CameraSource::Open(const char* path, std::string& error)
{
    m_Source.reset();
    m_Sequence.Release();
    // Sequences are stepped by the recording reader (gaps, bad frames and
    // sizes of their own); devices open as they always did; a file only
    // when it is there, and only through the backends that read files
    // (any other runs the camera libraries' device enumeration).
    // A single picture is read as a recording of one frame, through the
    // same checked reader as a sequence's frames.
    const CaptureModuleSourceKind kind = CaptureSourceKind(path);
    bool opened = false;
    std::string why;
    if (kind == kCaptureModuleImageSequence)
        opened = m_Sequence.Open(path);
    else if (kind == kCaptureModuleFile && IsCameraPictureFile(path))
        opened = m_Sequence.OpenFile(path);
    else if (TrakMedia* media = TrakLoadMedia(error))
        opened = (m_Source = media->OpenSource(path, kind == kCaptureModuleFile, why)) != nullptr;
    else
        return false;
    if (!opened)
    {
        error = why.empty() ? std::string("cannot open the camera source ") + path : why;
        return false;
    }
    return true;
}

void CameraSource::Close()
{
    m_Source.reset();
    m_Sequence.Release();
}

bool CameraSource::Read(uint8_t* bgra, int width, int height, uint8_t* gray)
{
    // Runs on the kit's thread: nothing the readers or OpenCV throw may leave it.
    try
    {
        return ConvertFrame(bgra, width, height, gray);
    }
    catch (const std::exception& e)
    {
        if (m_FrameErrors.insert(e.what()).second)
            std::fprintf(stderr, "a camera frame cannot be read (%s); it is skipped\n", e.what());
    }
    return false;
}

bool CameraSource::ConvertFrame(uint8_t* bgra, int width, int height, uint8_t* gray)
{
    cv::Mat frame;
    const bool read = m_Sequence.IsOpened() ? m_Sequence.Read(frame) : m_Source != nullptr && m_Source->Read(frame);
    if (!read || frame.empty())
        return false;
    cv::Mat out(height, width, CV_8UC4, bgra);
    if (frame.cols != width || frame.rows != height)
        cv::resize(frame, frame, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    if (frame.channels() == 1)
        cv::cvtColor(frame, out, cv::COLOR_GRAY2BGRA);
    else if (frame.channels() == 3)
        cv::cvtColor(frame, out, cv::COLOR_BGR2BGRA);
    else
        frame.copyTo(out);
    // The grey is made here, while the engine draws, rather than when the
    // frame is tracked; of the colour frame it is the BGRA's grey.
    if (gray != nullptr)
    {
        cv::Mat g(height, width, CV_8U, gray);
        if (frame.channels() == 1)
            frame.copyTo(g);
        else
            cv::cvtColor(frame, g, frame.channels() == 3 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
    }
    return true;
}
} // namespace TrakVisionInternal
