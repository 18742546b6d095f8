// The camera: its sources (a file, an image sequence or a device), the
// video modes and frame formats, and the calibration the tracker's
// intrinsics come from.
#include "Kits/Trak/Kit/TrakKitState.h"
#include "Classes/WebCam/CaptureModule/CaptureModuleApi.h"
#include "Classes/WebCam/WebCamDevices.h"
#include "Kits/Trak/DataSet/TrakCalibrationFile.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace TrakKitInternal;

TrakIntrinsics Camera::Intrinsics() const
{
    TrakIntrinsics k;
    if (calibration[0] > 0)
    {
        const float sx = float(modeWidth) / calibration[4], sy = float(modeHeight) / calibration[5];
        k.fx = calibration[0] * sx, k.fy = calibration[1] * sy;
        k.cx = (calibration[2] + 0.5f) * sx - 0.5f, k.cy = (calibration[3] + 0.5f) * sy - 0.5f;
        return k;
    }
    k.fx = k.fy = float(0.5 * modeWidth / std::tan(0.5 * fieldOfView * M_PI / 180.0));
    k.cx = 0.5f * float(modeWidth - 1), k.cy = 0.5f * float(modeHeight - 1);
    return k;
}

void Camera::ReadCalibration()
{
    calibration[0] = 0;
    const size_t slash = sourcePath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : sourcePath.substr(0, slash);
    float read[6];
    if (ReadTrakCalibrationFile(folder + "/" TRAK_CALIBRATION_FILE_NAME, read))
        std::memcpy(calibration, read, sizeof(read));
}

namespace
{
// Opens the first of the sources that opens and returns it (empty when none
// does); the ones before it that did not open are listed in order, each
// reported with the module's reason when asked.
std::string OpenFirstSource(TrakVision& v, const std::vector<std::string>& sources, std::vector<std::string>& refused,
                            bool reportRefused)
{
    refused.clear();
    for (const std::string& path : sources)
    {
        if (v.OpenSource(path.c_str()))
            return path;
        if (reportRefused)
            ErrorString(v.LastError());
        refused.push_back(path);
    }
    return std::string();
}

// Whether an image sequence shows an opening frame without asking the vision
// libraries: its first file (numbered 0, or else 1, as the image reader
// starts) is a regular file that begins as a JPEG, PNG or BMP picture does.
bool SequenceLooksOpenable(const std::string& pattern)
{
    if (CaptureSourceKind(pattern.c_str()) != kCaptureModuleImageSequence)
        return false;
    // The pattern's one number ("%d" or "%0Nd"), filled in here: the path is
    // never a format of its own.
    const size_t at = pattern.find('%');
    size_t end = at + 1;
    while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end])))
        ++end;
    if (end >= pattern.size() || pattern[end] != 'd' || pattern.find('%', end) != std::string::npos ||
        (end > at + 1 && pattern[at + 1] != '0') || end - at > 4)
        return false;
    const int width = end > at + 1 ? std::atoi(pattern.c_str() + at + 1) : 0;
    for (int first : {0, 1})
    {
        std::string number = std::to_string(first);
        if (int(number.size()) < width)
            number.insert(0, size_t(width) - number.size(), '0');
        const std::string name = pattern.substr(0, at) + number + pattern.substr(end + 1);
        struct stat info;
        if (stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        unsigned char head[4] = {};
        std::ifstream in(name, std::ios::binary);
        in.read(reinterpret_cast<char*>(head), sizeof(head));
        if (in.gcount() < 4)
            return false;
        return (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) ||
               (head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G') ||
               (head[0] == 'B' && head[1] == 'M');
    }
    return false;
}
} // namespace

// Opens the launch's source, else the first of the others that opens; the
// frames read of the source as it was are dropped.
bool Camera::Open(SharedTracker& tracker, Frames& frames)
{
    if (cameraOpen)
        return true;
    // Without a camera source nothing needs the vision module.
    if (sourcePath.empty() && GetWebCamSources().empty())
        return false;
    TrakVision* v = tracker.Get();
    if (v == nullptr)
        return false;
    // The launch's source first, then the others in source order.
    std::vector<std::string> sources;
    if (!sourcePath.empty())
        sources.push_back(sourcePath);
    for (const WebCamSource& source : GetWebCamSources())
        if (std::find(sources.begin(), sources.end(), source.path.c_str()) == sources.end())
            sources.emplace_back(source.path.c_str());
    std::vector<std::string> refused;
    frames.next = Frame(); // of the source as it was
    frames.readAhead = Frame();
    sourcePath = OpenFirstSource(*v, sources, refused, true);
    if (sourcePath.empty())
        return false;
    frameLocked = sourcePath.compare(0, 5, "/dev/") != 0;
    ReadCalibration();
    cameraOpen = true;
    return true;
}

bool TrakKitOpenableCameraSource(const std::vector<std::string>& sources, std::vector<std::string>& refused,
                                 std::string& error)
{
    refused.clear();
    // The start's usual case answered without the vision libraries, which
    // then load beside the engine's start; anything else asks them.
    if (!sources.empty() && SequenceLooksOpenable(sources[0]))
        return true;
    TrakVision* v = TheKit().tracker.Get();
    if (v == nullptr)
    {
        error = "the tracker's vision module is not available";
        return false;
    }
    if (!OpenFirstSource(*v, sources, refused, false).empty())
    {
        v->CloseSource();
        return true;
    }
    error = "no camera source opens";
    return false;
}

TRAK_API int cameraDeviceInitCamera(int)
{
    Kit& k = TheKit();
    return k.camera.Open(k.tracker, k.frames) ? 1 : 0;
}

TRAK_API int cameraDeviceDeinitCamera()
{
    Kit& k = TheKit();
    if (!k.camera.cameraOpen)
        return 0;
    cameraDeviceStopCamera();
    k.tracker.vision->CloseSource();
    k.camera.cameraOpen = false;
    return 1;
}

TRAK_API int cameraDeviceStartCamera()
{
    Kit& k = TheKit();
    if (!k.camera.cameraOpen)
        return 0;
    if (!k.camera.cameraStarted)
        k.frames.StartThread();
    k.camera.cameraStarted = true;
    k.renderer.dirty = true;
    return 1;
}

TRAK_API int cameraDeviceStopCamera()
{
    Kit& k = TheKit();
    if (!k.camera.cameraStarted)
        return 0;
    k.frames.StopThread();
    k.camera.cameraStarted = false;
    return 1;
}

TRAK_API int cameraDeviceGetNumVideoModes()
{
    return 2;
}

TRAK_API void cameraDeviceGetVideoMode(int mode, TrakVideoModeData* out)
{
    if (out == nullptr)
        return;
    const bool large = mode == -2 || mode == 1;
    out->width = large ? 1280 : 640;
    out->height = large ? 720 : 480;
    out->frameRate = 30;
}

TRAK_API int cameraDeviceSelectVideoMode(int mode)
{
    Camera& c = TheKit().camera;
    if (mode < -2 || mode > 1 || c.cameraStarted)
        return 0;
    TrakVideoModeData m;
    cameraDeviceGetVideoMode(mode, &m);
    c.modeWidth = m.width, c.modeHeight = m.height;
    return 1;
}

TRAK_API int cameraDeviceSetFlashTorchMode(int)
{
    return 0; // files and these cameras have no torch
}

TRAK_API int cameraDeviceSetFocusMode(int mode)
{
    return mode >= 0 && mode <= 3 ? 1 : 0; // nothing to focus: every known mode is as good as set
}

TRAK_API int trakSetFrameFormat(int format, int enabled)
{
    std::vector<int>& f = TheKit().camera.formats;
    auto it = std::find(f.begin(), f.end(), format);
    if (enabled && it == f.end())
        f.push_back(format);
    if (!enabled && it != f.end())
        f.erase(it);
    return 1;
}
