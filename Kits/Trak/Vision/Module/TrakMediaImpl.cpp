// The media module: OpenCV's image and video readers and the word reader.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include "Classes/WebCam/CaptureModule/CaptureFrameFile.h"
#include "Classes/WebCam/CaptureModule/CaptureSourceOpen.h"
#include "Kits/Trak/Vision/Module/TrakMedia.h"
#include "Kits/Trak/Vision/Module/TrakTextReader.h"

namespace
{
class VideoSource final : public TrakMediaSource
{
public:
    // For a device `why` stays untouched on failure; only the file path can fill it.
    bool Open(const char* path, bool file, std::string& why)
    {
        if (!file)
            return m_Capture.open(path) && m_Capture.isOpened();
        // The order matters: the path is checked before a reader is opened on it, and the budget
        // check needs the opened capture. The first failure ends the chain.
        if (CaptureFileExists(path) && OpenCaptureFile(m_Capture, path) && CaptureVideoFitsBudget(m_Capture, path, why))
            return true;
        // A file can open and still be over budget, so the capture is released rather than left
        // holding it.
        m_Capture.release();
        return false;
    }
    bool Read(cv::Mat& frame) override { return m_Capture.isOpened() && m_Capture.read(frame); }

private:
    cv::VideoCapture m_Capture;
};

class WordReader final : public TrakWordReader
{
public:
    bool Start(std::string& error) override { return m_Reader.Start(error); }
    int Read(const uint8_t* gray, int width, int height, int stride, TrakVisionWord* out, int capacity) override
    {
        return m_Reader.Read(gray, width, height, stride, out, capacity);
    }

private:
    TrakTextReader m_Reader;
};

class Media final : public TrakMedia
{
public:
    cv::Mat DecodeGrayImage(const uint8_t* bytes, size_t count) override
    {
        // The one-row matrix is only a header over the caller's bytes, with no copy made. The cast
        // is there because that constructor takes no const pointer; imdecode only reads them.
        return cv::imdecode(cv::Mat(1, int(count), CV_8U, const_cast<uint8_t*>(bytes)), cv::IMREAD_GRAYSCALE);
    }
    bool EncodeGrayPng(const cv::Mat& gray, std::vector<uint8_t>& png) override
    {
        return cv::imencode(".png", gray, png);
    }
    std::unique_ptr<TrakMediaSource> OpenSource(const char* path, bool file, std::string& why) override
    {
        auto source = std::make_unique<VideoSource>();
        // An OpenCV exception ends as null, like a refused open, so it does not cross the module
        // boundary.
        try
        {
            if (source->Open(path, file, why))
                return source;
        }
        catch (const cv::Exception&)
        {
        }
        return nullptr;
    }
    std::unique_ptr<TrakWordReader> CreateWordReader() override { return std::make_unique<WordReader>(); }
};
} // namespace

extern "C" __attribute__((visibility("default"))) TrakMedia* TrakMediaGet(int interfaceVersion)
{
    if (interfaceVersion != TRAK_MEDIA_INTERFACE_VERSION)
        return nullptr;
    // Built on the first matching call and owned by this module: callers share it and must not
    // delete it.
    static Media media;
    return &media;
}
