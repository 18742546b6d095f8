/*
 * Drives a camera source through the function table of a separately loaded module, so this code
 * touches no OpenCV type. The first Open loads the module and creates one capture handle, which
 * later opens reuse. A device is set to a size itself, while files and image sequences have a
 * preset that is passed with each read for scaling. A recording that runs out is opened again
 * inside ReadFrame, so its end does not show to the caller.
 */
#include "Classes/WebCam/CaptureSession.h"

#include <dlfcn.h>
#include <mutex>
#include <string>

#include "Classes/WebCam/CaptureModule/CaptureModuleApi.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{

const std::string& ModulePathSetting()
{
    static const std::string path = RAROD_CAPTURE_MODULE_PATH;
    return path;
}

// Loaded once, on the first open; null (with the reason) when it cannot be.
const CaptureModuleApi* CaptureModule(std::string& error)
{
    // Runs once per process: a failed load is remembered too, and later opens get the same reason
    // without another try.
    static std::once_flag once;
    static const CaptureModuleApi* api = nullptr;
    static std::string failure;
    std::call_once(once, []() {
        const std::string& path = ModulePathSetting();
        // RTLD_NOW makes an unresolved function fail here rather than at its first call;
        // RTLD_LOCAL keeps the module's symbols out of other libraries' lookups.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
        {
            const char* reason = dlerror();
            failure = "the capture module '" + path + "' could not be loaded: " + (reason ? reason : "unknown");
            return;
        }
        CaptureModuleEntry entry = reinterpret_cast<CaptureModuleEntry>(dlsym(module, RAROD_CAPTURE_MODULE_ENTRY));
        const CaptureModuleApi* found = entry != nullptr ? entry() : nullptr;
        if (found == nullptr || found->version != kCaptureModuleVersion)
        {
            failure = "the capture module '" + path + "' is not of this build";
            return;
        }
        api = found;
    });
    error = failure;
    return api;
}
} // namespace

const char* CaptureModulePath()
{
    return ModulePathSetting().c_str();
}

bool CaptureModuleLoaded()
{
    // RTLD_NOLOAD only asks whether the module is already mapped, so the query itself does not
    // load it.
    void* module = dlopen(ModulePathSetting().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module != nullptr)
        dlclose(module); // drops the count this call added
    return module != nullptr;
}

// The handle is created inside the module, so it must be destroyed through the same table. Both
// pointers stay null until an Open has found the module, hence the null checks in IsOpen and
// Release.
struct CaptureSession::Impl
{
    const CaptureModuleApi* api = nullptr;
    void* capture = nullptr;
    WebCamSource source;
    CaptureModuleSourceKind kind = kCaptureModuleFile;
    int presetWidth = 0, presetHeight = 0; // 0: the source's own size

    ~Impl()
    {
        if (capture != nullptr)
            api->destroy(capture);
    }
    bool OpenCapture() { return api->open(capture, source.path.c_str(), kind) != 0; }
    bool IsOpen() const { return capture != nullptr && api->isOpened(capture) != 0; }
    void Release()
    {
        if (capture != nullptr)
            api->release(capture);
    }
    bool Read(CaptureModuleFrame& frame) { return api->read(capture, presetWidth, presetHeight, &frame) != 0; }
};

CaptureSession::CaptureSession() : m_Impl(new Impl())
{
}

CaptureSession::~CaptureSession() = default;

bool CaptureSession::Open(const WebCamSource& source)
{
    // Closing also clears the preset, so a size has to be set after Open, not before.
    Close();
    Impl& impl = *m_Impl;
    if (impl.api == nullptr)
    {
        std::string error;
        impl.api = CaptureModule(error);
        if (impl.api == nullptr)
        {
            ErrorString(("Cannot open webcam source " + source.path + ": " + error.c_str() + ".").c_str());
            return false;
        }
        impl.capture = impl.api->create();
    }
    // Kept because ReadFrame opens the same path again when a recording ends.
    impl.source = source;
    impl.kind = CaptureSourceKind(source.path.c_str());
    if (!impl.OpenCapture() || !impl.IsOpen())
    {
        ErrorString(("Cannot open webcam source " + source.path + ".").c_str());
        impl.Release();
        return false;
    }
    return true;
}

void CaptureSession::Close()
{
    m_Impl->Release();
    m_Impl->presetWidth = m_Impl->presetHeight = 0;
}

bool CaptureSession::IsOpen() const
{
    return m_Impl->IsOpen();
}

// For a device this is a trial that can change its size: asked for 1280 x 720 and still reporting
// 640 x 480, it answers false. The chosen size must therefore be set again with SetSessionPreset
// after the trials.
bool CaptureSession::CanSetSessionPreset(int width, int height)
{
    Impl& impl = *m_Impl;
    if (impl.kind != kCaptureModuleDevice)
        return true;
    if (!impl.IsOpen())
        return false;
    // A device can take a size when it reports that size after being asked.
    impl.api->set(impl.capture, kCaptureModuleWidth, width);
    impl.api->set(impl.capture, kCaptureModuleHeight, height);
    return int(impl.api->get(impl.capture, kCaptureModuleWidth)) == width &&
           int(impl.api->get(impl.capture, kCaptureModuleHeight)) == height;
}

void CaptureSession::SetSessionPreset(int width, int height)
{
    Impl& impl = *m_Impl;
    if (impl.kind == kCaptureModuleDevice)
    {
        if (impl.IsOpen())
        {
            impl.api->set(impl.capture, kCaptureModuleWidth, width);
            impl.api->set(impl.capture, kCaptureModuleHeight, height);
        }
        return;
    }
    impl.presetWidth = width;
    impl.presetHeight = height;
}

double CaptureSession::SourceFrameRate() const
{
    const Impl& impl = *m_Impl;
    // Still images carry no rate of their own.
    if (impl.kind == kCaptureModuleImageSequence)
        return 30.0;
    const double fps = impl.IsOpen() ? impl.api->get(impl.capture, kCaptureModuleFrameRate) : 0.0;
    // A rate that is zero, negative, not a number, or 1000 and more is treated as unknown and
    // replaced by 30.
    return fps > 0.0 && fps < 1000.0 ? fps : 30.0;
}

void CaptureSession::SetFrameRateLimit(int fps)
{
    Impl& impl = *m_Impl;
    if (impl.kind == kCaptureModuleDevice && fps > 0 && impl.IsOpen())
        impl.api->set(impl.capture, kCaptureModuleFrameRate, fps);
}

bool CaptureSession::ReadFrame(CapturePixelBuffer& out)
{
    Impl& impl = *m_Impl;
    if (!impl.IsOpen())
        return false;
    CaptureModuleFrame frame;
    if (!impl.Read(frame))
    {
        if (impl.kind == kCaptureModuleDevice)
            return false;
        // A recording stands for a live camera: it starts over.
        impl.Release();
        // Release leaves the preset in place, so the restarted recording keeps its size. There is
        // one retry only: a source that opens but gives no frame ends in false instead of a loop.
        if (!impl.OpenCapture() || !impl.Read(frame))
            return false;
    }
    out.base = frame.base;
    out.width = frame.width;
    out.height = frame.height;
    out.bytesPerRow = frame.bytesPerRow;
    return true;
}
