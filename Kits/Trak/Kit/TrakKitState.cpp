// The tracker kit: camera, data sets, the image tracker and the per-frame
// update. All entry points run on the main thread; reading and tracking
// frames runs on the kit's own thread. File sources are frame-locked (each
// update consumes the next frame, so runs repeat exactly); a device runs free
// and an update takes the latest frame. This file holds the kit itself: its
// start, the shell's calls, the vision module and the reset; each of the
// kit's concepts has a file of its own (TrakKitState.h lists them).
#include "Kits/Trak/Kit/TrakKitState.h"
#include "Classes/WebCam/WebCamDevices.h"
#include "Platform/Folders.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

using namespace TrakKitInternal;

namespace TrakKitInternal
{
namespace
{
bool g_KitMade = false;
} // namespace

Kit& TheKit()
{
    static Kit kit;
    g_KitMade = true;
    return kit;
}

// At most `capacity` bytes with the terminator, cut at a UTF-8 boundary.
bool WriteText(const std::string& text, char* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return false;
    size_t n = std::min(text.size(), size_t(capacity) - 1);
    while (n > 0 && n < text.size() && (uint8_t(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return true;
}

// Storage type 1 resolves inside the data folder's "Raw" and may not leave
// it; type 2 is an absolute path.
bool ResolveDataSetPath(const char* path, int storageType, std::string& out)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    const std::string p = path;
    if (storageType == kStorageApplication)
    {
        if (p[0] == '/')
            return false;
        size_t start = 0;
        while (start <= p.size())
        {
            const size_t end = std::min(p.find('/', start), p.size());
            if (p.compare(start, end - start, "..") == 0 && end - start == 2)
                return false;
            start = end + 1;
        }
        out = std::string(RawDataFolderPath().c_str()) + "/" + p;
        return true;
    }
    if (storageType == kStorageAbsolute && p[0] == '/')
    {
        out = p;
        return true;
    }
    return false;
}
} // namespace TrakKitInternal

namespace
{
// The kit is a static, destroyed after the way out has released the memory
// manager's allocators, when nothing it frees is given back any more: what
// the scripts left in it (data sets, markers, frames) goes with the engine's
// shutdown callbacks, before that release.
void ReleaseKitAtShutdown()
{
    if (g_KitMade)
        TheKit().Reset();
}
RegisterRuntimeInitializeAndCleanup s_ReleaseKitAtShutdown(nullptr, &ReleaseKitAtShutdown);
} // namespace

Kit::~Kit()
{
    frames.StopThread();
    tracker.WaitForLoader();
}

// Shell glue.
void Kit::SurfaceChanged(int width, int height)
{
    TrakRarodPlayer::SurfaceChanged(width, height);
    renderer.dirty = true;
}

void Kit::SetOrientation(int o)
{
    TrakRarodPlayer::SetOrientation(o);
    surfaceOrientation = o;
    renderer.dirty = true;
}

void Kit::Launch(const char* orientationName)
{
    TrakRarodPlayer::Launch(orientationName);
    const std::vector<WebCamSource> sources = GetWebCamSources();
    tracker.loadWhenShown = !sources.empty();
    if (sources.empty())
    {
        initError = kTrakInitNoCamera;
        return;
    }
    camera.sourcePath = sources[0].path.c_str();
    // The init error is known once the vision module has loaded.
    initErrorKnown = false;
}

// The vision module and its libraries load on a thread of their own once
// the first frame is shown: the start (the splash) needs no tracker, and
// the loader's libraries and their loader lock would hold it up. The
// first use waits for the thread, or loads the module itself.
void Kit::FirstFrameShown()
{
    if (tracker.loadWhenShown)
        tracker.StartLoader();
}

void SharedTracker::StartLoader()
{
    if (!loader.joinable() && !IsTrakVisionLoaded())
    {
        loader = std::thread([] {
            std::string error; // reported by the first use, which loads again
            LoadTrakVisionModule(error);
        });
        AddEngineThreadOwner(kStopTrackerThreads, "the tracker's vision loader",
                             [](void* loader) {
                                 std::thread& thread = *static_cast<std::thread*>(loader);
                                 if (thread.joinable())
                                     thread.join();
                             },
                             &loader);
    }
}

int Kit::InitError()
{
    if (!initErrorKnown)
    {
        initErrorKnown = true;
        initError = tracker.Get() != nullptr ? 0 : kTrakInitServiceMissing;
    }
    return initError;
}

void Kit::SetPaused(int p)
{
    TrakRarodPlayer::SetPaused(p);
    capturePaused = p != 0;
}

void Kit::Destroy()
{
    TrakRarodPlayer::Destroy();
    frames.StopThread();
    tracker.WaitForLoader();
}

void SharedTracker::WaitForLoader()
{
    RemoveEngineThreadOwner(&loader);
    if (loader.joinable())
        loader.join();
}

TrakVision* SharedTracker::Get()
{
    WaitForLoader();
    if (vision == nullptr && !failed)
    {
        std::string error;
        vision = CreateTrakVision(error);
        if (vision == nullptr)
        {
            failed = true;
            ErrorString(("The tracker cannot start: " + error).c_str());
        }
    }
    return vision;
}

void Kit::Reset()
{
    frames.StopThread();
    finder.Reset(tracker);
    for (std::unique_ptr<DataSet>& d : dataSets.sets)
        dataSets.Deactivate(*d, tracker);
    dataSets.sets.clear();
    if (TrakVision* v = tracker.vision)
    {
        for (const auto& [id, m] : trackers.markers)
            v->RemoveMarker(id);
        v->CloseSource();
    }
    trackers.markers.clear();
    trackers.markerStarted = false;
    trackers.maxSimultaneousTargets = 1;
    words.tracker.Reset();
    words.ready = false;
    builder.Reset(frames.lock);
    builder.sources.clear();
    words.announced.clear();
    camera.cameraOpen = camera.cameraStarted = trackers.trackerStarted = false;
    trackers.imageTrackerReady = trackers.markerTrackerReady = false;
    camera.modeWidth = 640, camera.modeHeight = 480;
    camera.formats.clear();
    frames.Forget();
    updates.frameIndex = 0;
    updates.inView.clear();
    updates.viewChanges.clear();
    camera.sourcePath.clear();
    renderer.background.Reset();
}

void InstallTrakKit()
{
    TrakRarodPlayer::SetInstance(&TheKit());
}

std::string TrakKitSettingsError()
{
    const char* ahead = std::getenv("RAROD_TRAK_AHEAD");
    if (ahead != nullptr && std::strcmp(ahead, "1") != 0 && std::strcmp(ahead, "0") != 0)
        return std::string("RAROD_TRAK_AHEAD '") + ahead + "' is neither 1 (track ahead) nor 0 (do not)";
    const char* match = std::getenv("RAROD_TRAK_MATCH");
    if (match == nullptr)
        return std::string();
    // The vision module's ways of counting bits (it is loaded later, with
    // the camera) and what each needs of the processor.
    const struct
    {
        const char* name;
        bool supported;
    } ways[] = {{"plain", true},
                {"sse4.2", __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("popcnt")},
                {"avx2", __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")},
                {"avx512", __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq")}};
    for (const auto& way : ways)
        if (std::strcmp(match, way.name) == 0)
            return way.supported ? std::string()
                                 : std::string("RAROD_TRAK_MATCH '") + match +
                                       "' is a way this processor does not have (plain always is)";
    return std::string("RAROD_TRAK_MATCH '") + match + "' is none of plain, sse4.2, avx2, avx512";
}

void TrakKitRarodVersion(int out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = TheKit().version[i];
}

void ResetTrakKit()
{
    TheKit().Reset();
}

void SetTrakKitTracksAhead(int ahead)
{
    TheKit().frames.trackAheadForced = ahead;
}

TRAK_API int getInitErrorCode()
{
    return TheKit().InitError();
}

TRAK_API void setRarodVersion(int major, int minor, int revision)
{
    int* v = TheKit().version;
    v[0] = major, v[1] = minor, v[2] = revision;
}

TRAK_API int getSurfaceOrientation()
{
    return TheKit().surfaceOrientation;
}

TRAK_API int trakDeinit()
{
    TheKit().Reset();
    return 1;
}
