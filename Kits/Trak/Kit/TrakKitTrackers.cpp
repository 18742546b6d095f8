// The trackers: the image tracker's and the marker tracker's start and
// stop, the trackers' initialisation, and frame markers.
#include "Kits/Trak/Kit/TrakKitState.h"
#include "Kits/Trak/Vision/TrakFrameMarker.h"

using namespace TrakKitInternal;

TRAK_API int imageTrackerStart()
{
    Kit& k = TheKit();
    if (!k.imageTrackerReady)
        return 0;
    std::lock_guard<std::mutex> hold(k.lock);
    k.trackerStarted = true;
    return 1;
}

TRAK_API void imageTrackerStop()
{
    Kit& k = TheKit();
    std::lock_guard<std::mutex> hold(k.lock);
    k.trackerStarted = false;
    if (k.vision != nullptr)
    {
        const std::unique_lock<std::mutex> holdVision = k.ChangeVision();
        k.vision->Reset();
    }
}

TRAK_API int trakSetHint(int hint, int value)
{
    // Hint 0: how many image targets may be tracked at once.
    if (hint != 0 || value < 1 || value > kMaxResults)
        return 0;
    Kit& k = TheKit();
    std::lock_guard<std::mutex> hold(k.lock);
    k.maxSimultaneousTargets = value;
    return 1;
}

TRAK_API int trackerManagerInitTracker(int type)
{
    Kit& k = TheKit();
    if (type == kImageTracker)
        return k.imageTrackerReady = true, 1;
    if (type == kMarkerTracker)
        return k.markerTrackerReady = true, 1;
    if (type != kTextTracker || !k.text.Init(k.Vision()))
        return 0;
    std::lock_guard<std::mutex> hold(k.lock);
    k.textReady = true;
    return 1;
}

TRAK_API int trackerManagerDeinitTracker(int type)
{
    Kit& k = TheKit();
    if (type == kImageTracker)
    {
        if (!k.imageTrackerReady || !k.dataSets.empty())
            return 0;
        k.imageTrackerReady = false;
        k.trackerStarted = false;
        k.ResetBuilder();
        return 1;
    }
    if (type == kTextTracker && k.text.Ready())
    {
        k.text.Deinit();
        std::lock_guard<std::mutex> hold(k.lock);
        k.textReady = false;
        return 1;
    }
    if (type == kMarkerTracker && k.markerTrackerReady && k.markers.empty())
    {
        k.markerTrackerReady = false;
        k.markerStarted = false;
        return 1;
    }
    return 0;
}

TRAK_API int markerTrackerStart()
{
    Kit& k = TheKit();
    if (!k.markerTrackerReady)
        return 0;
    std::lock_guard<std::mutex> hold(k.lock);
    k.markerStarted = true;
    return 1;
}

TRAK_API void markerTrackerStop()
{
    Kit& k = TheKit();
    std::lock_guard<std::mutex> hold(k.lock);
    k.markerStarted = false;
}

// The new marker's trackable id, or -1: the tracker must be initialised, the
// number a frame marker's (0-511) and not yet in use, the size positive.
TRAK_API int markerTrackerCreateMarker(int number, const char* name, float size)
{
    Kit& k = TheKit();
    if (!k.markerTrackerReady || number < 0 || number >= kTrakFrameMarkerNumbers || name == nullptr ||
        name[0] == '\0' || std::strlen(name) > kTrakMaxNameBytes || !std::isfinite(size) || !(size > 0))
        return -1;
    for (const auto& [id, m] : k.markers)
        if (m.number == number)
            return -1;
    TrakVision* v = k.Vision();
    if (v == nullptr)
        return -1;
    const int32_t id = k.nextId++;
    FrameMarker m;
    m.number = number, m.name = name, m.size = size;
    k.markers[id] = m;
    const std::unique_lock<std::mutex> hold = k.ChangeVision();
    v->AddMarker(id, number, size);
    return id;
}

TRAK_API int markerTrackerDestroyMarker(int id)
{
    Kit& k = TheKit();
    if (k.markers.erase(id) == 0)
        return 0;
    if (k.vision != nullptr)
    {
        const std::unique_lock<std::mutex> hold = k.ChangeVision();
        k.vision->RemoveMarker(id);
    }
    return 1;
}
