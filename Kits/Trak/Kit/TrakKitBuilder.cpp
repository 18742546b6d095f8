// User-defined targets: the scan's frame quality and targets built from
// the central square of the camera picture.
#include "Kits/Trak/Kit/TrakKitState.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace TrakKitInternal;

namespace
{
// The square in the middle of a frame that user-defined targets are taken from.
void CentralSquare(int width, int height, int& x, int& y, int& side)
{
    side = std::min(width, height) * 3 / 4;
    x = (width - side) / 2;
    y = (height - side) / 2;
}

// The scan's frame quality from the corners in the central square: 2 many
// and spread over most of it, 1 enough over part of it, 0 too few for a target.
int ScanQuality(const TrakKeypoint* corners, int count, int side)
{
    constexpr int kCells = 4, kCellCorners = 5;
    int inCell[kCells * kCells] = {};
    for (int i = 0; i < count; ++i)
    {
        const int cx = std::clamp(int(corners[i].x * kCells / float(side)), 0, kCells - 1);
        const int cy = std::clamp(int(corners[i].y * kCells / float(side)), 0, kCells - 1);
        ++inCell[cy * kCells + cx];
    }
    int covered = 0;
    for (int n : inCell)
        covered += n >= kCellCorners ? 1 : 0;
    if (count >= 300 && covered >= 12)
        return 2;
    if (count >= 80 && covered >= 5)
        return 1;
    return 0;
}
} // namespace

void Builder::Reset(std::mutex& framesLock)
{
    std::lock_guard<std::mutex> hold(framesLock);
    scanning = buildPending = false;
    frameQuality = 0;
    builtSource = nullptr;
}

int Builder::MeasureQuality(TrakVision& v, const uint8_t* bgra, int w, int h)
{
    int x, y, side;
    CentralSquare(w, h, x, y, side);
    std::vector<TrakKeypoint> corners(kMaxSourceFeatures);
    const int n = v.PictureFeatures(bgra + (size_t(y) * w + x) * 4, side, side, w * 4, kTrakPixelsBGRA, corners.data(),
                                    nullptr, kMaxSourceFeatures);
    return ScanQuality(corners.data(), n, side);
}

// The pending build's source from the central square of the frame.
void Builder::BuildSource(const Frame& f, TrakVision& v, std::mutex& framesLock)
{
    {
        std::lock_guard<std::mutex> hold(framesLock);
        buildPending = false;
    }
    int x, y, side;
    CentralSquare(f.width, f.height, x, y, side);
    const uint8_t* square = f.bgra.data() + (size_t(y) * f.width + x) * 4;
    const int stride = f.width * 4;
    auto s = std::make_unique<Source>();
    s->name = buildName;
    s->width = buildWidth;
    TrakTargetFeatures& t = s->features;
    t.name = buildName;
    t.pictureWidth = t.pictureHeight = side;
    t.png.resize(size_t(side) * side + 4096);
    size_t bytes = v.EncodePicture(square, side, side, stride, kTrakPixelsBGRA, t.png.data(), t.png.size());
    if (bytes > t.png.size())
    {
        t.png.resize(bytes);
        bytes = v.EncodePicture(square, side, side, stride, kTrakPixelsBGRA, t.png.data(), t.png.size());
    }
    if (bytes == 0 || bytes > t.png.size())
    {
        ErrorString(("The user-defined target " + buildName + " cannot be built: its picture cannot be encoded")
                        .c_str());
        return;
    }
    t.png.resize(bytes);
    t.keypoints.resize(kMaxSourceFeatures);
    t.descriptors.resize(size_t(kMaxSourceFeatures) * kTrakDescriptorBytes);
    const int n = v.PictureFeatures(square, side, side, stride, kTrakPixelsBGRA, t.keypoints.data(),
                                    t.descriptors.data(), kMaxSourceFeatures);
    t.keypoints.resize(size_t(n));
    t.descriptors.resize(size_t(n) * kTrakDescriptorBytes);
    builtSource = s.get();
    sources.push_back(std::move(s));
}

const Source* Builder::FindSource(const void* handle) const
{
    for (const std::unique_ptr<Source>& s : sources)
        if (s.get() == handle)
            return s.get();
    return nullptr;
}

namespace
{
int UserTargets(const DataSet& d)
{
    return int(std::count_if(d.trackables.begin(), d.trackables.end(), [](const Trackable& t) { return t.user; }));
}
} // namespace

TRAK_API int dataSetHasReachedTrackableLimit(void* handle)
{
    return TheKit().dataSets.IsDataSet(handle) && UserTargets(*static_cast<DataSet*>(handle)) >= kMaxUserTargets ? 1 : 0;
}

// A user-defined target of a built source, under a fresh id; 1 with the id
// in `out` and the name in `buffer`, 0 when refused.
TRAK_API int dataSetCreateTrackable(void* handle, void* source, char* buffer, int capacity, int32_t* out)
{
    Kit& k = TheKit();
    const Source* s = k.builder.FindSource(source);
    if (!k.dataSets.IsDataSet(handle) || out == nullptr)
        return 0;
    if (s == nullptr)
    {
        ErrorString("dataSetCreateTrackable: the trackable source is not one the image-target builder made");
        return 0;
    }
    DataSet& d = *static_cast<DataSet*>(handle);
    if (UserTargets(d) >= kMaxUserTargets)
    {
        ErrorString(("The data set holds " + std::to_string(kMaxUserTargets) +
                     " user-defined targets already: the target " + s->name + " is refused")
                        .c_str());
        return 0;
    }
    for (const Trackable& t : d.trackables)
        if (t.kind == kTrackableImageTarget && t.name == s->name)
        {
            ErrorString(("The data set holds a target named " + s->name + " already").c_str());
            return 0;
        }
    Trackable t;
    t.id = k.nextId++;
    t.name = s->name;
    t.size[0] = t.size[1] = s->width;
    t.features = s->features;
    t.user = true;
    TrakVision* v = d.active ? k.tracker.Get() : nullptr;
    if (v != nullptr)
    {
        const std::unique_lock<std::mutex> hold = k.tracker.Change();
        if (!AddTargetTo(v, t))
        {
            ErrorString(("Cannot track the target " + t.name + ": " + v->LastError()).c_str());
            return 0;
        }
    }
    WriteText(t.name, buffer, capacity);
    *out = t.id;
    d.trackables.push_back(std::move(t));
    return 1;
}

// Starts building a user-defined target of `name`, `width` scene units wide,
// from the next frame whose quality is 1 or better; 1 when started.
TRAK_API int imageTargetBuilderBuild(const char* name, float width)
{
    Kit& k = TheKit();
    if (!k.trackers.imageTrackerReady || name == nullptr || name[0] == '\0' || std::strlen(name) > kTrakMaxNameBytes ||
        !std::isfinite(width) || !(width > 0) || k.tracker.Get() == nullptr)
        return 0;
    std::lock_guard<std::mutex> hold(k.frames.lock);
    Builder& b = k.builder;
    b.buildName = name;
    b.buildWidth = width;
    b.buildPending = true;
    ++b.buildRequest;
    b.builtSource = nullptr;
    return 1;
}

TRAK_API void imageTargetBuilderStartScan()
{
    Kit& k = TheKit();
    if (!k.trackers.imageTrackerReady)
        return;
    std::lock_guard<std::mutex> hold(k.frames.lock);
    k.builder.scanning = true;
    k.builder.frameQuality = 0;
}

// A pending build goes on without the scan.
TRAK_API void imageTargetBuilderStopScan()
{
    Kit& k = TheKit();
    std::lock_guard<std::mutex> hold(k.frames.lock);
    k.builder.scanning = false;
}

// The quality of the last frame scanned: 0 low, 1 medium, 2 high; 0 while not scanning.
TRAK_API int imageTargetBuilderGetFrameQuality()
{
    const Builder& b = TheKit().builder;
    return b.scanning ? b.frameQuality : 0;
}

// The last build's source once made, else null; the kit keeps it.
TRAK_API void* imageTargetBuilderGetTrackableSource()
{
    return const_cast<Source*>(TheKit().builder.builtSource);
}
