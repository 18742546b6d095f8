// The trackers: the image tracker's and the marker tracker's start and
// stop, the trackers' initialisation, and frame markers.
#include "Kits/Trak/Kit/TrakKitState.h"
#include "Kits/Trak/Vision/TrakFrameMarker.h"

using namespace TrakKitInternal;

TRAK_API int imageTrackerStart()
{
    Kit& k = TheKit();
    if (!k.trackers.imageTrackerReady)
        return 0;
    std::lock_guard<std::mutex> hold(k.frames.lock);
    k.trackers.trackerStarted = true;
    return 1;
}

TRAK_API void imageTrackerStop()
{
    Kit& k = TheKit();
    std::lock_guard<std::mutex> hold(k.frames.lock);
    k.trackers.trackerStarted = false;
    // The frames lock is still held while the tracker's change lock is taken. Code that needs both
    // has to take them in this order, or two threads can each wait for the other.
    if (k.tracker.vision != nullptr)
    {
        const std::unique_lock<std::mutex> holdVision = k.tracker.Change();
        k.tracker.vision->Reset();
    }
}

// A refused hint or value returns 0 and leaves the earlier limit in force.
TRAK_API int trakSetHint(int hint, int value)
{
    // Hint 0: how many image targets may be tracked at once.
    if (hint != 0 || value < 1 || value > kMaxResults)
        return 0;
    Kit& k = TheKit();
    std::lock_guard<std::mutex> hold(k.frames.lock);
    k.trackers.maxSimultaneousTargets = value;
    return 1;
}

TRAK_API int trackerManagerInitTracker(int type)
{
    Kit& k = TheKit();
    if (type == kImageTracker)
        return k.trackers.imageTrackerReady = true, 1;
    if (type == kMarkerTracker)
        return k.trackers.markerTrackerReady = true, 1;
    // The condition does the work: Init runs for the text tracker alone, and words.ready is raised
    // once it has succeeded.
    if (type != kTextTracker || !k.words.tracker.Init(k.tracker.Get()))
        return 0;
    std::lock_guard<std::mutex> hold(k.frames.lock);
    k.words.ready = true;
    return 1;
}

TRAK_API int trackerManagerDeinitTracker(int type)
{
    Kit& k = TheKit();
    if (type == kImageTracker)
    {
        // Data sets must be gone first: with one left, the tracker stays ready and 0 is returned.
        // Remaining markers hold back the marker tracker below in the same way.
        if (!k.trackers.imageTrackerReady || !k.dataSets.sets.empty())
            return 0;
        k.trackers.imageTrackerReady = false;
        k.trackers.trackerStarted = false;
        k.builder.Reset(k.frames.lock);
        return 1;
    }
    if (type == kTextTracker && k.words.tracker.Ready())
    {
        k.words.tracker.Deinit();
        std::lock_guard<std::mutex> hold(k.frames.lock);
        k.words.ready = false;
        return 1;
    }
    if (type == kMarkerTracker && k.trackers.markerTrackerReady && k.trackers.markers.empty())
    {
        k.trackers.markerTrackerReady = false;
        k.trackers.markerStarted = false;
        return 1;
    }
    return 0;
}

TRAK_API int markerTrackerStart()
{
    Kit& k = TheKit();
    if (!k.trackers.markerTrackerReady)
        return 0;
    std::lock_guard<std::mutex> hold(k.frames.lock);
    k.trackers.markerStarted = true;
    return 1;
}

TRAK_API void markerTrackerStop()
{
    Kit& k = TheKit();
    std::lock_guard<std::mutex> hold(k.frames.lock);
    k.trackers.markerStarted = false;
}

// The new marker's trackable id, or -1: the tracker must be initialised, the
// number a frame marker's (0-511) and not yet in use, the size positive.
TRAK_API int markerTrackerCreateMarker(int number, const char* name, float size)
{
    Kit& k = TheKit();
    // The name is tested for null before its characters are read. Its length is counted in bytes,
    // not characters, and isfinite turns away NaN and infinite sizes.
    if (!k.trackers.markerTrackerReady || number < 0 || number >= kTrakFrameMarkerNumbers || name == nullptr ||
        name[0] == '\0' || std::strlen(name) > kTrakMaxNameBytes || !std::isfinite(size) || !(size > 0))
        return -1;
    // The map is keyed by trackable id, so a number in use is found by going through the markers.
    for (const auto& [id, m] : k.trackers.markers)
        if (m.number == number)
            return -1;
    // Fetched before an id is drawn, so a failure here leaves no map entry behind.
    TrakVision* v = k.tracker.Get();
    if (v == nullptr)
        return -1;
    const int32_t id = k.nextId++;
    FrameMarker m;
    m.number = number, m.name = name, m.size = size;
    // The map and the vision module get the same id, which lets TrackableName turn a result's id
    // back into the marker's name.
    k.trackers.markers[id] = m;
    const std::unique_lock<std::mutex> hold = k.tracker.Change();
    v->AddMarker(id, number, size);
    return id;
}

TRAK_API int markerTrackerDestroyMarker(int id)
{
    Kit& k = TheKit();
    // An unknown id returns 0 here, so a second destroy of the same marker does not reach the
    // vision module.
    if (k.trackers.markers.erase(id) == 0)
        return 0;
    if (k.tracker.vision != nullptr)
    {
        const std::unique_lock<std::mutex> hold = k.tracker.Change();
        k.tracker.vision->RemoveMarker(id);
    }
    return 1;
}
