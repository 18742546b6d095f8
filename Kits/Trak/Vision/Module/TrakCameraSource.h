#pragma once
// The camera source the tracker reads its frames from: a video file, an
// image sequence, a single picture or a device. It touches nothing else of
// the tracker: one thread may read frames while another tracks.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <opencv2/core.hpp>
#include "Classes/WebCam/CaptureModule/CaptureFrameFile.h"
#include "Classes/WebCam/CaptureModule/CaptureImageSequence.h"
#include "Kits/Trak/Vision/Module/TrakMedia.h"

namespace TrakVisionInternal
{
class CameraSource
{
public:
    // False with the reason in `error` when the source does not open.
    bool Open(const char* path, std::string& error);
    void Close();
    // The next frame scaled to width x height, BGRA, and where `gray` is not
    // null its grey; false when the source has none or it cannot be read.
    bool Read(uint8_t* bgra, int width, int height, uint8_t* gray);

private:
    bool ConvertFrame(uint8_t* bgra, int width, int height, uint8_t* gray);

    std::unique_ptr<TrakMediaSource> m_Source;
    CaptureImageSequence m_Sequence{&ReadCameraFrameFile};
    std::set<std::string> m_FrameErrors; // reported once each
};
} // namespace TrakVisionInternal
