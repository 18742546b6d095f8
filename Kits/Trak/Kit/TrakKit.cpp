// The tracker kit: camera, data sets, the image tracker and the per-frame
// update. All entry points run on the main thread; reading and tracking
// frames runs on the kit's own thread. File sources are frame-locked (each
// update consumes the next frame, so runs repeat exactly); a device runs free
// and an update takes the latest frame.
#include "Kits/Trak/Kit/TrakKit.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <fstream>
#include <sys/stat.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "Classes/WebCam/CaptureModule/CaptureModuleApi.h"
#include "Classes/WebCam/WebCamDevices.h"
#include "Kits/Trak/DataSet/TrakCalibrationFile.h"
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Kit/TrakTextTracker.h"
#include "Kits/Trak/Kit/TrakVideoBackground.h"
#include "Kits/Trak/TrakRarodPlayer.h"
#include "Kits/Trak/Vision/TrakFrameMarker.h"
#include "Kits/Trak/Vision/TrakVision.h"
#include "Platform/Folders.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
constexpr int kImageTracker = 0, kMarkerTracker = 1, kTextTracker = 2;
constexpr int kTrackableImageTarget = 1, kTrackableMultiTarget = 2;
constexpr int kStorageApplication = 1, kStorageAbsolute = 2;
constexpr int kMaxResults = 16;
constexpr int kMaxButtons = 64;
constexpr int kMaxUserTargets = 20; // a data set's
constexpr int kMaxSourceFeatures = 2000;
// Below this many processors a file's frames are tracked on request only:
// the raster threads, the engine and the tracker already share them, and a
// frame tracked ahead with a reader of its own saves nothing there.
constexpr int kTrackAheadProcessors = 4;

struct Button
{
    int32_t id = 0;
    std::string name;
    float rectangle[4] = {}; // target units: left-top x, y, right-bottom x, y
    bool enabled = true;
    int sensitivity = 0; // 0 high, 1 medium, 2 low
};

struct Trackable
{
    int32_t id = 0;
    int kind = kTrackableImageTarget;
    std::string name;
    float size[2] = {};
    TrakTargetFeatures features;
    std::vector<Button> buttons;
    bool user = false; // built at run time from the camera picture
};

// A user-defined target built from the camera picture, not yet in a data set.
struct Source
{
    std::string name;
    float width = 0;
    TrakTargetFeatures features;
};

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

// Hands an image target with its features to a tracker.
bool AddTargetTo(TrakVision* v, const Trackable& t)
{
    const TrakTargetFeatures& f = t.features;
    return v->AddTarget(t.id, f.png.data(), f.png.size(), f.pictureWidth, f.pictureHeight, f.keypoints.data(),
                        f.descriptors.data(), int(f.keypoints.size()), t.size[0], t.size[1]);
}

struct DataSet
{
    std::string path;
    std::vector<Trackable> trackables;
    bool active = false;
};

struct FrameMarker
{
    int number = 0;
    std::string name;
    float size = 0;
};

// What the kit's thread's work on a frame depends on besides the tracker's own state.
struct TrackSettings
{
    int width = 0, height = 0, maxTargets = 0, buildFor = 0;
    bool images = false, markers = false, reading = false, measuring = false;
    bool operator==(const TrackSettings&) const = default;
};

struct Frame
{
    std::vector<uint8_t> bgra;
    std::vector<uint8_t> gray; // what the tracker tracks; the kit's thread's, made as the frame is read
    int width = 0, height = 0;
    bool fresh = false;
    std::vector<TrakVisionResult> results;
    std::vector<TrakVisionButtonState> buttons;
    std::vector<TrakTextResult> words;
    std::vector<TrakTextNewWord> newWords;
    int quality = -1;     // of the central square; -1 not measured
    int buildRequest = 0; // the build it was measured for; 0 none
    // A file's next frame on the kit's thread: read (ready), read from the
    // source (got), and tracked with `settings` after `edits` tracker changes.
    bool ready = false, got = false, tracked = false;
    TrackSettings settings;
    int64_t edits = 0;
};

// RAROD_TRAK_AHEAD=1 or 0 has a file's next frame tracked before the engine
// asks for it or not; unset, it is where the process has the processors.
bool TrackAheadSetting()
{
    const char* setting = std::getenv("RAROD_TRAK_AHEAD");
    if (setting != nullptr && (std::strcmp(setting, "1") == 0 || std::strcmp(setting, "0") == 0))
        return setting[0] == '1';
    return ProcessorCount() >= kTrackAheadProcessors;
}

} // namespace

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

namespace
{
class Kit final : public TrakRarodPlayer
{
public:
    ~Kit() override
    {
        StopThread();
        WaitForVisionLoader();
    }

    // Shell glue.
    void SurfaceChanged(int width, int height) override
    {
        TrakRarodPlayer::SurfaceChanged(width, height);
        rendererDirty = true;
    }
    void SetOrientation(int o) override
    {
        TrakRarodPlayer::SetOrientation(o);
        surfaceOrientation = o;
        rendererDirty = true;
    }
    void Launch(const char* orientationName) override
    {
        TrakRarodPlayer::Launch(orientationName);
        const std::vector<WebCamSource> sources = GetWebCamSources();
        loadVisionWhenShown = !sources.empty();
        if (sources.empty())
        {
            initError = kTrakInitNoCamera;
            return;
        }
        sourcePath = sources[0].path.c_str();
        // The init error is known once the vision module has loaded.
        initErrorKnown = false;
    }
    // The vision module and its libraries load on a thread of their own once
    // the first frame is shown: the start (the splash) needs no tracker, and
    // the loader's libraries and their loader lock would hold it up. The
    // first use waits for the thread, or loads the module itself.
    void FirstFrameShown() override
    {
        if (loadVisionWhenShown && !visionLoader.joinable() && !IsTrakVisionLoaded())
        {
            visionLoader = std::thread([] {
                std::string error; // reported by the first use, which loads again
                LoadTrakVisionModule(error);
            });
            AddEngineThreadOwner(kStopTrackerThreads, "the tracker's vision loader",
                                 [](void* loader) {
                                     std::thread& thread = *static_cast<std::thread*>(loader);
                                     if (thread.joinable())
                                         thread.join();
                                 },
                                 &visionLoader);
        }
    }
    int InitError()
    {
        if (!initErrorKnown)
        {
            initErrorKnown = true;
            initError = Vision() != nullptr ? 0 : kTrakInitServiceMissing;
        }
        return initError;
    }
    void SetPaused(int p) override
    {
        TrakRarodPlayer::SetPaused(p);
        capturePaused = p != 0;
    }
    void Destroy() override
    {
        TrakRarodPlayer::Destroy();
        StopThread();
        WaitForVisionLoader();
    }

    void WaitForVisionLoader()
    {
        RemoveEngineThreadOwner(&visionLoader);
        if (visionLoader.joinable())
            visionLoader.join();
    }

    TrakVision* Vision()
    {
        WaitForVisionLoader();
        if (vision == nullptr && !visionFailed)
        {
            std::string error;
            vision = CreateTrakVision(error);
            if (vision == nullptr)
            {
                visionFailed = true;
                ErrorString(("The tracker cannot start: " + error).c_str());
            }
        }
        return vision;
    }

    // The kit's thread: a device's frames are read and tracked as they come;
    // a file's next frame is read while the engine works on the one before,
    // and tracked when the engine asks for it or, tracking ahead, as soon as
    // it is read, while the reader reads the one after (see RunFrameLocked).
    void StartThread()
    {
        stopping = false;
        requested = false;
        readerWanted = false;
        trackAhead = frameLocked && (trackAheadForced >= 0 ? trackAheadForced == 1 : TrackAheadSetting());
        worker = std::thread([this] { frameLocked ? RunFrameLocked() : RunFree(); });
        if (trackAhead)
            reader = std::thread([this] { RunReader(); });
        AddEngineThreadOwner(kStopTrackerThreads, "the tracker's threads",
                             [](void* kit) { static_cast<Kit*>(kit)->StopThread(); }, this);
    }
    void StopThread()
    {
        RemoveEngineThreadOwner(this);
        if (!worker.joinable())
            return;
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        wake.notify_all();
        worker.join();
        if (reader.joinable())
            reader.join();
        // A frame tracked ahead is undone; its pixels wait for the next start.
        std::lock_guard<std::mutex> hold(visionLock);
        UndoAheadLocked();
        next.tracked = false;
    }

    // What the thread's work on a frame depends on besides the tracker's own state (lock held).
    TrackSettings SettingsLocked() const
    {
        TrackSettings t;
        t.width = modeWidth, t.height = modeHeight;
        t.images = trackerStarted;
        t.markers = markerStarted;
        t.maxTargets = maxSimultaneousTargets;
        t.reading = textReady;
        t.buildFor = buildPending ? buildRequest : 0;
        t.measuring = scanning || t.buildFor != 0;
        return t;
    }

    // The tracker's state goes back to after frame `frame` where it went
    // ahead of it (visionLock held).
    void UndoToLocked(int64_t frame)
    {
        if (visionFrame > frame)
        {
            vision->RestoreState();
            visionFrame = frame;
        }
    }
    // A frame the tracker went ahead with is undone (visionLock held).
    void UndoAheadLocked() { UndoToLocked(takenFrames); }

    // Whether `next` is tracked as the kit now asks: with these settings
    // and after every change of the tracker (lock held).
    bool NextTrackedWithLocked(const TrackSettings& settings) const
    {
        return next.ready && next.tracked && next.settings == settings && next.edits == visionEdits;
    }

    // The main thread's changes of the tracker between two frames: a frame
    // tracked ahead with the tracker as it was is undone first, and tracked
    // again when the update takes it.
    std::unique_lock<std::mutex> ChangeVision()
    {
        std::unique_lock<std::mutex> hold(visionLock);
        if (vision != nullptr)
            UndoAheadLocked();
        ++visionEdits;
        return hold;
    }

    // Tracks `f`'s pixels with `settings` into `f`, from the tracker's state
    // after frame `taken`; tracking ahead, the state is kept first and moves
    // on to frame `taken` + 1 (the kit's thread).
    void Track(Frame& f, const TrackSettings& settings, int64_t taken)
    {
        int n = 0, pressed = 0;
        {
            std::lock_guard<std::mutex> hold(visionLock);
            UndoToLocked(taken);
            f.edits = visionEdits;
            if (f.got && (settings.images || settings.markers))
            {
                if (trackAhead)
                {
                    vision->KeepState();
                    visionFrame = taken + 1;
                }
                vision->SetTracking(settings.images, settings.markers);
                vision->SetMaxTargets(settings.maxTargets);
                n = vision->ProcessFrame(f.gray.data(), f.width, f.height, f.width, kTrakPixelsGray, Intrinsics(),
                                         trackResults.data(), kMaxResults);
                pressed = vision->ButtonStates(trackButtons.data(), kMaxButtons);
            }
        }
        f.results.assign(trackResults.begin(), trackResults.begin() + n);
        f.buttons.assign(trackButtons.begin(), trackButtons.begin() + pressed);
        f.quality = f.got && settings.measuring ? MeasureQuality(f.bgra.data(), f.width, f.height) : -1;
        f.buildRequest = f.quality >= 0 ? settings.buildFor : 0;
        if (f.got && settings.reading)
            text.Step(*vision, f.bgra.data(), f.width, f.height, Intrinsics(), frameLocked, f.words, f.newWords);
        else
            f.words.clear(), f.newWords.clear();
        f.settings = settings;
        // A device's grey goes back for the next frame read; a file's frame
        // may be tracked again, and its grey goes back once it is taken.
        if (!frameLocked)
            GiveBackGray(f);
    }

    void GiveBackGray(Frame& f)
    {
        std::lock_guard<std::mutex> hold(lock);
        GiveBackGrayLocked(f);
    }
    void GiveBackGrayLocked(Frame& f)
    {
        if (spareGrays.size() < 2 && f.gray.capacity() != 0)
            spareGrays.push_back(std::move(f.gray));
        std::vector<uint8_t>().swap(f.gray);
    }

    // A file's frames, one per update. The next frame is read and decoded as
    // soon as the engine has taken the one before, while the engine draws
    // it; it is tracked when the update asks, with the kit as it is then.
    // Tracking ahead, the reader reads it, and this thread tracks it at once
    // from the tracker's state after the frame taken, while the reader reads
    // the one after. A change of the tracker between the frames
    // (ChangeVision) or of what the work depends on (TrackSettings) makes
    // that void: it is undone and done again when the update asks, so every
    // frame is tracked with the kit as it is when the update takes it.
    void RunFrameLocked()
    {
        int64_t startedAt;
        {
            std::lock_guard<std::mutex> hold(lock);
            startedAt = takenFrames;
        }
        for (;;)
        {
            TrackSettings settings;
            int64_t taken;
            bool track;
            {
                std::unique_lock<std::mutex> hold(lock);
                // Nothing is read before the first update of this start asks:
                // the kit is still being set up.
                wake.wait(hold, [&] {
                    return stopping || requested ||
                           (takenFrames > startedAt && (!next.ready || (trackAhead && !next.tracked && !textReady)));
                });
                if (stopping)
                    return;
                settings = SettingsLocked();
                // A request may come twice for one frame: a frame tracked as
                // asked is not tracked again (the text tracker's steps cannot be undone).
                const bool asked = requested;
                requested = false;
                if (asked && NextTrackedWithLocked(settings))
                {
                    answered = true;
                    wake.notify_all();
                    continue;
                }
                track = asked || next.ready || (trackAhead && !settings.reading);
                taken = takenFrames;
                next.tracked = false;
            }
            Frame f;
            if (!NextToTrack(settings, f))
                return;
            if (track)
                Track(f, settings, taken);
            {
                std::lock_guard<std::mutex> hold(lock);
                f.tracked = track;
                next = std::move(f);
                answered = true;
            }
            wake.notify_all();
        }
    }

    // The frame the kit's thread tracks next: `next` where it was read at
    // this size, else the reader's or one read here; a frame read at another
    // size is dropped. False when the thread stops while the reader reads.
    bool NextToTrack(const TrackSettings& settings, Frame& f)
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;)
        {
            if (next.ready)
                f = std::move(next), next = Frame();
            else if (readAhead.ready)
                f = std::move(readAhead), readAhead = Frame(), wake.notify_all();
            else if (trackAhead)
            {
                readerWanted = true;
                wake.notify_all();
                wake.wait(hold, [&] { return stopping || readAhead.ready; });
                if (stopping)
                    return false;
                continue;
            }
            else
            {
                hold.unlock();
                ReadNext(f, settings.width, settings.height);
                return true;
            }
            if (f.width == settings.width && f.height == settings.height)
                return true;
            f = Frame();
        }
    }

    // Tracking ahead, a file's frame after `next`, read while the kit's
    // thread tracks `next`; from the first frame the kit's thread asks for.
    void RunReader()
    {
        for (;;)
        {
            int w, h;
            {
                std::unique_lock<std::mutex> hold(lock);
                wake.wait(hold, [&] { return stopping || (readerWanted && !readAhead.ready); });
                if (stopping)
                    return;
                w = modeWidth, h = modeHeight;
            }
            Frame f;
            ReadNext(f, w, h);
            {
                std::lock_guard<std::mutex> hold(lock);
                readAhead = std::move(f);
            }
            wake.notify_all();
        }
    }

    // A device's frames, as they come: an update takes the latest.
    void RunFree()
    {
        for (;;)
        {
            TrackSettings settings;
            int64_t taken;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (stopping)
                    return;
                settings = SettingsLocked();
                taken = takenFrames;
            }
            Frame f;
            ReadNext(f, settings.width, settings.height);
            if (f.got)
                Track(f, settings, taken); // never ahead: nothing to undo
            {
                std::lock_guard<std::mutex> hold(lock);
                if (f.got)
                {
                    const bool wasFresh = latest.fresh;
                    // A device's frames may pass untaken: their announcements may not.
                    if (wasFresh)
                        f.newWords.insert(f.newWords.begin(), latest.newWords.begin(), latest.newWords.end());
                    if (!latest.bgra.empty() && spareFrames.size() < 2)
                        spareFrames.push_back(std::move(latest.bgra));
                    latest = std::move(f);
                    latest.fresh = true;
                }
            }
            if (!f.got)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The source's next frame into `f`'s pixels and grey, read at w x h
    // (the kit's thread or the reader); `f.got` says whether there was one.
    void ReadNext(Frame& f, int w, int h)
    {
        std::vector<uint8_t>& pixels = f.bgra;
        {
            // Buffers the engine and the tracker are done with, where there are.
            std::lock_guard<std::mutex> hold(lock);
            if (pixels.empty() && !spareFrames.empty())
                pixels.swap(spareFrames.back()), spareFrames.pop_back();
            if (f.gray.empty() && !spareGrays.empty())
                f.gray.swap(spareGrays.back()), spareGrays.pop_back();
        }
        pixels.resize(size_t(w) * h * 4);
        f.gray.resize(size_t(w) * h);
        bool got = vision->ReadFrame(pixels.data(), w, h, f.gray.data());
        if (!got && frameLocked)
        {
            // Files start again when they end; the opening's error is the tracker's, shared.
            std::unique_lock<std::mutex> hold(visionLock);
            const bool opened = vision->OpenSource(sourcePath.c_str());
            hold.unlock();
            if (opened)
                got = vision->ReadFrame(pixels.data(), w, h, f.gray.data());
        }
        f.ready = true;
        f.got = got;
        f.width = w, f.height = h;
    }

    // One frame for an update: the next one (files) or the latest (devices).
    bool TakeFrame(Frame& out)
    {
        std::unique_lock<std::mutex> hold(lock);
        if (frameLocked)
        {
            const TrackSettings settings = SettingsLocked();
            while (!NextTrackedWithLocked(settings))
            {
                requested = true;
                answered = false;
                wake.notify_all();
                wake.wait(hold, [&] { return answered; });
            }
            requested = false;
            ++takenFrames;
            const bool got = next.got;
            GiveBackGrayLocked(next);
            if (got)
                out = std::move(next);
            next = Frame();
            wake.notify_all(); // the thread goes on with the frame after
            return got;
        }
        if (!latest.fresh)
            return false;
        // The pixels change hands: the thread takes a spare buffer for the next frame.
        out = std::move(latest);
        latest = Frame();
        return true;
    }

    void GiveBackPixels(std::vector<uint8_t>& pixels)
    {
        if (pixels.capacity() == 0)
            return;
        std::lock_guard<std::mutex> hold(lock);
        if (spareFrames.size() < 2)
            spareFrames.push_back(std::move(pixels));
    }

    TrakIntrinsics Intrinsics() const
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

    void ReadCalibration()
    {
        calibration[0] = 0;
        const size_t slash = sourcePath.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : sourcePath.substr(0, slash);
        float read[6];
        if (ReadTrakCalibrationFile(folder + "/" TRAK_CALIBRATION_FILE_NAME, read))
            std::memcpy(calibration, read, sizeof(read));
    }

    bool IsDataSet(void* handle) const
    {
        for (const std::unique_ptr<DataSet>& d : dataSets)
            if (d.get() == handle)
                return true;
        return false;
    }

    Trackable* FindTarget(void* handle, const char* name)
    {
        if (!IsDataSet(handle) || name == nullptr)
            return nullptr;
        for (Trackable& t : static_cast<DataSet*>(handle)->trackables)
            if (t.kind == kTrackableImageTarget && t.name == name)
                return &t;
        return nullptr;
    }

    bool Activate(DataSet& d)
    {
        TrakVision* v = Vision();
        if (v == nullptr)
            return false;
        const std::unique_lock<std::mutex> hold = ChangeVision();
        for (const Trackable& t : d.trackables)
        {
            if (t.kind != kTrackableImageTarget)
                continue;
            if (!AddTargetTo(v, t))
            {
                ErrorString(("Cannot activate the target " + t.name + ": " + v->LastError()).c_str());
                for (const Trackable& added : d.trackables)
                    v->RemoveTarget(added.id);
                return false;
            }
            PushButtonsLocked(t);
        }
        d.active = true;
        return true;
    }

    // The target's buttons as the tracker sees them (visionLock held).
    void PushButtonsLocked(const Trackable& t)
    {
        std::vector<TrakVisionButton> buttons;
        for (const Button& b : t.buttons)
        {
            TrakVisionButton v;
            v.id = b.id;
            std::memcpy(v.rectangle, b.rectangle, sizeof v.rectangle);
            v.sensitivity = b.sensitivity;
            v.enabled = b.enabled;
            buttons.push_back(v);
        }
        vision->SetTargetButtons(t.id, buttons.data(), int(buttons.size()));
    }

    // After a change of the buttons of a target of the data set `handle`.
    void ButtonsChanged(void* handle, const Trackable& t)
    {
        if (!static_cast<DataSet*>(handle)->active || vision == nullptr)
            return;
        const std::unique_lock<std::mutex> hold = ChangeVision();
        PushButtonsLocked(t);
    }

    void Deactivate(DataSet& d)
    {
        if (d.active && vision != nullptr)
        {
            const std::unique_lock<std::mutex> hold = ChangeVision();
            for (const Trackable& t : d.trackables)
                vision->RemoveTarget(t.id);
        }
        d.active = false;
    }

    void Reset()
    {
        StopThread();
        FinderReset();
        for (std::unique_ptr<DataSet>& d : dataSets)
            Deactivate(*d);
        dataSets.clear();
        if (vision != nullptr)
        {
            for (const auto& [id, m] : markers)
                vision->RemoveMarker(id);
            vision->CloseSource();
        }
        markers.clear();
        markerStarted = false;
        maxSimultaneousTargets = 1;
        text.Reset();
        textReady = false;
        ResetBuilder();
        sources.clear();
        announced.clear();
        cameraOpen = cameraStarted = trackerStarted = false;
        imageTrackerReady = markerTrackerReady = false;
        modeWidth = 640, modeHeight = 480;
        formats.clear();
        latest = Frame();
        next = Frame();
        readAhead = Frame();
        spareFrames.clear();
        spareGrays.clear();
        frameIndex = 0;
        inView.clear();
        viewChanges.clear();
        sourcePath.clear();
        background.Reset();
    }

    // Launch state.
    int initError = kTrakInitNoCamera;
    bool initErrorKnown = true;
    std::thread visionLoader; // loads the vision module once the first frame is shown
    bool loadVisionWhenShown = false; // a camera source was found at the launch
    bool rendererDirty = false;
    int surfaceOrientation = 0;
    bool capturePaused = false;
    int version[3] = {};
    int maxSimultaneousTargets = 1;

    // Camera.
    std::string sourcePath;
    bool frameLocked = true;
    bool cameraOpen = false, cameraStarted = false;
    int modeWidth = 640, modeHeight = 480;
    float calibration[6] = {}; // fx, fy, cx, cy, width, height; fx 0: none
    double fieldOfView = 60.0;
    std::vector<int> formats;

    // Trackers and data sets.
    bool imageTrackerReady = false, markerTrackerReady = false, trackerStarted = false, markerStarted = false;
    std::map<int32_t, FrameMarker> markers; // by trackable id
    std::vector<std::unique_ptr<DataSet>> dataSets;
    int32_t nextId = 1;
    int32_t frameIndex = 0;
    std::vector<int32_t> inView; // trackable ids in view after the last update
    std::vector<TrakViewChange> viewChanges;
    TrakTextTracker text;
    bool textReady = false;                // read by the kit's thread under `lock`
    std::vector<std::u16string> announced; // the texts of the last update's new words

    std::string TrackableName(int32_t id) const
    {
        for (const std::unique_ptr<DataSet>& d : dataSets)
            for (const Trackable& t : d->trackables)
                if (t.id == id)
                    return t.name;
        for (const Trackable& t : finderTracked)
            if (t.id == id)
                return t.name;
        auto m = markers.find(id);
        return m != markers.end() ? m->second.name : "trackable " + std::to_string(id);
    }

    // What came into view and what left it in this frame's results.
    void NoteViewChanges(const std::vector<TrakVisionResult>& results)
    {
        std::vector<int32_t> now;
        for (const TrakVisionResult& r : results)
            if (r.status == 2 || r.status == 3)
                now.push_back(r.id);
        for (int32_t id : now)
            if (std::find(inView.begin(), inView.end(), id) == inView.end())
                viewChanges.push_back({TrackableName(id), frameIndex - 1, true});
        for (int32_t id : inView)
            if (std::find(now.begin(), now.end(), id) == now.end())
                viewChanges.push_back({TrackableName(id), frameIndex - 1, false});
        inView.swap(now);
    }

    TrakVision* vision = nullptr;
    bool visionFailed = false;
    std::mutex visionLock;

    // User-defined targets. The scan and a pending build have each frame's
    // central square measured on the kit's thread; the first frame read for
    // the build that is good enough becomes its source.
    bool scanning = false, buildPending = false; // read by the kit's thread under `lock`
    int buildRequest = 0;                        // counts builds; read under `lock`
    std::string buildName;
    float buildWidth = 0;
    int frameQuality = 0;
    std::vector<std::unique_ptr<Source>> sources; // every source built, until the kit resets
    const Source* builtSource = nullptr;          // of the last build, once made

    void ResetBuilder()
    {
        std::lock_guard<std::mutex> hold(lock);
        scanning = buildPending = false;
        frameQuality = 0;
        builtSource = nullptr;
    }

    // The frame quality of a BGRA frame (the kit's thread; the module's call keeps no state).
    int MeasureQuality(const uint8_t* bgra, int w, int h) const
    {
        int x, y, side;
        CentralSquare(w, h, x, y, side);
        std::vector<TrakKeypoint> corners(kMaxSourceFeatures);
        const int n = vision->PictureFeatures(bgra + (size_t(y) * w + x) * 4, side, side, w * 4, kTrakPixelsBGRA,
                                              corners.data(), nullptr, kMaxSourceFeatures);
        return ScanQuality(corners.data(), n, side);
    }

    // The pending build's source from the central square of the frame.
    void BuildSource(const Frame& f)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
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
        size_t bytes = vision->EncodePicture(square, side, side, stride, kTrakPixelsBGRA, t.png.data(), t.png.size());
        if (bytes > t.png.size())
        {
            t.png.resize(bytes);
            bytes = vision->EncodePicture(square, side, side, stride, kTrakPixelsBGRA, t.png.data(), t.png.size());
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
        const int n = vision->PictureFeatures(square, side, side, stride, kTrakPixelsBGRA, t.keypoints.data(),
                                              t.descriptors.data(), kMaxSourceFeatures);
        t.keypoints.resize(size_t(n));
        t.descriptors.resize(size_t(n) * kTrakDescriptorBytes);
        builtSource = s.get();
        sources.push_back(std::move(s));
    }

    const Source* FindSource(const void* handle) const
    {
        for (const std::unique_ptr<Source>& s : sources)
            if (s.get() == handle)
                return s.get();
        return nullptr;
    }

    // The target finder: a local library of data sets, searched in one
    // recognising frame in five with a tracker of its own.
    struct FinderResult
    {
        std::string name, id, metadata;
        float size = 0;
        uint8_t rating = 0;
        size_t target = 0; // in library
    };
    std::vector<Trackable> library; // ids: position in the library, from 1
    std::vector<std::string> libraryMetadata;
    std::thread libraryLoader;
    std::atomic<bool> libraryLoaded{false};
    std::string libraryError;
    int finderState = kTrakFinderNotInitialised;
    TrakVision* finderVision = nullptr;
    bool recognising = false, finderNews = false;
    int finderFrames = 0;
    std::vector<std::unique_ptr<FinderResult>> finderResults;
    std::vector<Trackable> finderTracked; // what the kit tracks for the finder
    float scanlineColor[3] = {1, 1, 1}, pointColor[3] = {1, 1, 1}; // kept; nothing here draws them

    void JoinLibraryLoader()
    {
        RemoveEngineThreadOwner(&libraryLoader);
        if (libraryLoader.joinable())
            libraryLoader.join();
    }
    void FinderReset()
    {
        JoinLibraryLoader();
        if (finderVision != nullptr)
            finderVision->Destroy();
        finderVision = nullptr;
        library.clear();
        libraryMetadata.clear();
        finderState = kTrakFinderNotInitialised;
        recognising = finderNews = false;
        finderFrames = 0;
        finderResults.clear();
        FinderUntrackAll();
    }

    void FinderUntrackAll()
    {
        if (vision != nullptr)
        {
            const std::unique_lock<std::mutex> hold = ChangeVision();
            for (const Trackable& t : finderTracked)
                vision->RemoveTarget(t.id);
        }
        finderTracked.clear();
    }

    // A frame of the camera while recognising: every fifth is searched.
    void FinderFrame(const Frame& frame)
    {
        if (!recognising || finderVision == nullptr || finderFrames++ % 5 != 0)
            return;
        TrakVisionResult found[kMaxResults];
        finderVision->Reset(); // each search detects afresh
        const int n = finderVision->ProcessFrame(frame.bgra.data(), frame.width, frame.height, frame.width * 4,
                                                 kTrakPixelsBGRA, Intrinsics(), found, kMaxResults);
        std::vector<std::unique_ptr<FinderResult>> now;
        for (int i = 0; i < n; ++i)
        {
            if (found[i].status != kTrakStatusDetected)
                continue;
            const size_t index = size_t(found[i].id - 1);
            const Trackable& t = library[index];
            bool tracked = false;
            for (const Trackable& f : finderTracked)
                tracked = tracked || f.name == t.name;
            if (tracked)
                continue;
            auto r = std::make_unique<FinderResult>();
            r->name = t.name, r->id = std::to_string(t.id), r->metadata = libraryMetadata[index];
            r->size = t.size[0], r->target = index;
            // 15 inliers are a detection; 90 and more a sure one.
            r->rating = uint8_t(std::clamp((found[i].inliers - 15) / 15, 0, 5));
            now.push_back(std::move(r));
        }
        if (now.empty())
            return;
        bool same = now.size() == finderResults.size();
        for (size_t i = 0; same && i < now.size(); ++i)
            same = now[i]->name == finderResults[i]->name;
        if (same)
            return;
        finderResults.swap(now);
        finderNews = true;
    }

    std::thread worker;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false, requested = false, answered = false;
    Frame latest; // a device's
    // A file's next frame (lock held); kept between two starts of the
    // thread, dropped when the source opens again.
    Frame next;
    int64_t takenFrames = 0; // a file's frames the updates took; written under `lock` by the main thread
    // Tracking ahead: the reader's thread and the frame after `next` it read
    // (lock held), kept like `next`; whether the kit's thread has asked for one.
    std::thread reader;
    Frame readAhead;
    bool readerWanted = false;
    bool trackAhead = false;   // for this start of the thread
    int trackAheadForced = -1; // a test's choice: 0 or 1; -1 the setting's
    // The frame the tracker's state is at (visionLock held): past takenFrames
    // while a frame tracked ahead is not taken.
    int64_t visionFrame = 0;
    // Changes of the tracker between frames; written under visionLock by the
    // main thread, read by the kit's thread under visionLock or while an update waits.
    std::atomic<int64_t> visionEdits{0};
    std::vector<TrakVisionResult> trackResults = std::vector<TrakVisionResult>(kMaxResults); // the kit's thread's
    std::vector<TrakVisionButtonState> trackButtons = std::vector<TrakVisionButtonState>(kMaxButtons);
    // Pixel buffers handed back by the engine for the thread's next frames (lock held).
    std::vector<std::vector<uint8_t>> spareFrames;
    std::vector<std::vector<uint8_t>> spareGrays; // greys the tracker is done with (lock held)
    TrakVideoBackground background;
};

bool g_KitMade = false;

Kit& TheKit()
{
    static Kit kit;
    g_KitMade = true;
    return kit;
}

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

int BytesPerPixel(int format)
{
    switch (format)
    {
    case kTrakFormatRGB565: return 2;
    case kTrakFormatRGB888: return 3;
    case kTrakFormatRGBA8888: return 4;
    default: return 1;
    }
}

void ConvertPixels(const Frame& f, int format, uint8_t* out)
{
    const size_t count = size_t(f.width) * f.height;
    const uint8_t* in = f.bgra.data();
    for (size_t i = 0; i < count; ++i, in += 4)
    {
        const uint8_t b = in[0], g = in[1], r = in[2], a = in[3];
        switch (format)
        {
        case kTrakFormatRGB565:
        {
            const uint16_t v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
            std::memcpy(out + 2 * i, &v, 2);
            break;
        }
        case kTrakFormatRGB888: out[3 * i] = r, out[3 * i + 1] = g, out[3 * i + 2] = b; break;
        case kTrakFormatRGBA8888: out[4 * i] = r, out[4 * i + 1] = g, out[4 * i + 2] = b, out[4 * i + 3] = a; break;
        default: out[i] = uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8);
        }
    }
}

// Quarter turns of the picture on the surface, by surface orientation
// (1 portrait, 2 upside down, 3 landscape left, 4 landscape right).
int QuarterTurns(int orientation)
{
    switch (orientation)
    {
    case 1: return 1;
    case 2: return 3;
    case 4: return 2;
    default: return 0;
    }
}

// The tracker's target axes have y up the picture and z into it; the AR
// layer places a target in axes with y down the picture and z out of it,
// towards the camera, so that a picture lying in a target's x-z plane is
// seen from above: a half turn about x (q' = q * (1, 0, 0, 0)). Then the
// camera's pose values turn with the surface: x' = y, y' = -x per clockwise
// quarter turn.
void LayerPose(int turns, TrakPoseData& pose)
{
    const float hx = pose.orientation[0], hy = pose.orientation[1], hz = pose.orientation[2],
                hw = pose.orientation[3];
    pose.orientation[0] = hw, pose.orientation[1] = hz, pose.orientation[2] = -hy, pose.orientation[3] = -hx;
    static const float s = 0.70710678f;
    for (int i = 0; i < turns; ++i)
    {
        const float x = pose.position[0];
        pose.position[0] = pose.position[1];
        pose.position[1] = -x;
        // q' = r * q with r a -90 degree turn about z.
        const float rz = -s, rw = s;
        const float* q = pose.orientation;
        const float nx = rw * q[0] - rz * q[1], ny = rw * q[1] + rz * q[0], nz = rw * q[2] + rz * q[3],
                    nw = rw * q[3] - rz * q[2];
        pose.orientation[0] = nx, pose.orientation[1] = ny, pose.orientation[2] = nz, pose.orientation[3] = nw;
    }
}
} // namespace

void InstallTrakKit()
{
    TrakRarodPlayer::SetInstance(&TheKit());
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
} // namespace

namespace
{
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

bool TrakKitOpenableCameraSource(const std::vector<std::string>& sources, std::vector<std::string>& refused,
                                 std::string& error)
{
    refused.clear();
    // The start's usual case answered without the vision libraries, which
    // then load beside the engine's start; anything else asks them.
    if (!sources.empty() && SequenceLooksOpenable(sources[0]))
        return true;
    TrakVision* v = TheKit().Vision();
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
    TheKit().trackAheadForced = ahead;
}

bool WaitForTrakKitFrameTrackedAhead()
{
    Kit& k = TheKit();
    std::unique_lock<std::mutex> hold(k.lock);
    if (!k.worker.joinable() || !k.trackAhead)
        return false;
    k.wake.wait(hold, [&] { return k.stopping || k.textReady || (k.next.ready && k.next.tracked); });
    return !k.stopping && !k.textReady;
}

std::vector<TrakViewChange> TrakKitViewChanges()
{
    return TheKit().viewChanges;
}

int TrakKitCameraFrames()
{
    return TheKit().frameIndex;
}

TRAK_API int cameraDeviceInitCamera(int)
{
    Kit& k = TheKit();
    if (k.cameraOpen)
        return 1;
    // Without a camera source nothing needs the vision module.
    if (k.sourcePath.empty() && GetWebCamSources().empty())
        return 0;
    TrakVision* v = k.Vision();
    if (v == nullptr)
        return 0;
    // The launch's source first, then the others in source order.
    std::vector<std::string> sources;
    if (!k.sourcePath.empty())
        sources.push_back(k.sourcePath);
    for (const WebCamSource& source : GetWebCamSources())
        if (std::find(sources.begin(), sources.end(), source.path.c_str()) == sources.end())
            sources.emplace_back(source.path.c_str());
    std::vector<std::string> refused;
    k.next = Frame(); // of the source as it was
    k.readAhead = Frame();
    k.sourcePath = OpenFirstSource(*v, sources, refused, true);
    if (k.sourcePath.empty())
        return 0;
    k.frameLocked = k.sourcePath.compare(0, 5, "/dev/") != 0;
    k.ReadCalibration();
    k.cameraOpen = true;
    return 1;
}

TRAK_API int cameraDeviceDeinitCamera()
{
    Kit& k = TheKit();
    if (!k.cameraOpen)
        return 0;
    cameraDeviceStopCamera();
    k.vision->CloseSource();
    k.cameraOpen = false;
    return 1;
}

TRAK_API int cameraDeviceStartCamera()
{
    Kit& k = TheKit();
    if (!k.cameraOpen)
        return 0;
    if (!k.cameraStarted)
        k.StartThread();
    k.cameraStarted = true;
    k.rendererDirty = true;
    return 1;
}

TRAK_API int cameraDeviceStopCamera()
{
    Kit& k = TheKit();
    if (!k.cameraStarted)
        return 0;
    k.StopThread();
    k.cameraStarted = false;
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
    Kit& k = TheKit();
    if (mode < -2 || mode > 1 || k.cameraStarted)
        return 0;
    TrakVideoModeData m;
    cameraDeviceGetVideoMode(mode, &m);
    k.modeWidth = m.width, k.modeHeight = m.height;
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
    std::vector<int>& f = TheKit().formats;
    auto it = std::find(f.begin(), f.end(), format);
    if (enabled && it == f.end())
        f.push_back(format);
    if (!enabled && it != f.end())
        f.erase(it);
    return 1;
}

TRAK_API int dataSetExists(const char* path, int storageType)
{
    std::string resolved;
    if (!ResolveDataSetPath(path, storageType, resolved) || resolved.size() < 4 ||
        resolved.compare(resolved.size() - 4, 4, ".xml") != 0)
        return 0;
    return IsFileAtPath(resolved) && IsFileAtPath(resolved.substr(0, resolved.size() - 4) + ".dat") ? 1 : 0;
}

TRAK_API int dataSetLoad(const char* path, int storageType, void* handle)
{
    Kit& k = TheKit();
    if (!k.IsDataSet(handle))
        return 0;
    DataSet& d = *static_cast<DataSet*>(handle);
    std::string resolved;
    if (!ResolveDataSetPath(path, storageType, resolved))
    {
        ErrorString(("Data set " + std::string(path ? path : "(null)") + " names no file of storage type " +
                     std::to_string(storageType))
                        .c_str());
        return 0;
    }
    TrakDataSetDesc desc;
    std::vector<TrakTargetFeatures> features;
    std::string error;
    if (!LoadTrakDataSetFiles(resolved, desc, features, error))
    {
        ErrorString(error.c_str());
        return 0;
    }
    // Listing a multi target that is never reported would leave its
    // behaviour waiting for nothing: the whole set is refused instead.
    for (const TrakTargetDesc& t : desc.targets)
        if (t.kind == kTrakMultiTarget)
        {
            ErrorString(("Data set " + resolved + ": multi target " + t.name +
                         " cannot be tracked (this tracker tracks image targets and frame markers only)")
                            .c_str());
            return 0;
        }
    // A target already in the set keeps its id (and its buttons' ids) across
    // a reload, so that what the layer mirrored stays valid.
    const auto previousId = [&](int kind, const std::string& name) {
        for (const Trackable& t : d.trackables)
            if (t.kind == kind && t.name == name && !t.user)
                return t.id;
        return int32_t(-1);
    };
    std::vector<Trackable> loaded;
    for (const TrakTargetDesc& t : desc.targets)
    {
        Trackable n;
        n.kind = t.kind == kTrakImageTarget ? kTrackableImageTarget : kTrackableMultiTarget;
        n.name = t.name;
        n.id = previousId(n.kind, n.name);
        if (n.id < 0)
            n.id = k.nextId++;
        n.size[0] = t.size[0], n.size[1] = t.size[1];
        for (const TrakVirtualButtonDesc& b : t.buttons)
        {
            Button nb;
            nb.name = b.name;
            std::memcpy(nb.rectangle, b.rectangle, sizeof nb.rectangle);
            nb.enabled = b.enabled;
            nb.id = -1;
            for (const Trackable& old : d.trackables)
                if (old.id == n.id)
                    for (const Button& ob : old.buttons)
                        if (ob.name == nb.name)
                            nb.id = ob.id;
            if (nb.id < 0)
                nb.id = k.nextId++;
            n.buttons.push_back(std::move(nb));
        }
        for (TrakTargetFeatures& f : features)
            if (f.name == t.name && t.kind == kTrakImageTarget)
                n.features = std::move(f);
        loaded.push_back(std::move(n));
    }
    // The user-defined targets stay: they come from no file.
    for (const Trackable& t : d.trackables)
        if (t.user)
            loaded.push_back(t);
    const bool wasActive = d.active;
    k.Deactivate(d);
    std::swap(d.trackables, loaded);
    std::string previousPath = std::move(d.path);
    d.path = resolved;
    if (wasActive && !k.Activate(d))
    {
        // Refused as a whole: the set keeps the targets it had, active as
        // before, so the layer's mirror of it stays true.
        std::swap(d.trackables, loaded);
        d.path = std::move(previousPath);
        k.Activate(d);
        return 0;
    }
    return 1;
}

TRAK_API int dataSetGetNumTrackableType(int type, void* handle)
{
    if (!TheKit().IsDataSet(handle))
        return 0;
    int n = 0;
    for (const Trackable& t : static_cast<DataSet*>(handle)->trackables)
        n += t.kind == type ? 1 : 0;
    return n;
}

TRAK_API int dataSetGetTrackablesOfType(int type, void* out, int count, void* handle)
{
    if (!TheKit().IsDataSet(handle) || out == nullptr || count < 0 ||
        (type != kTrackableImageTarget && type != kTrackableMultiTarget))
        return 0;
    int written = 0;
    for (const Trackable& t : static_cast<DataSet*>(handle)->trackables)
    {
        if (t.kind != type || written >= count)
            continue;
        if (type == kTrackableImageTarget)
            static_cast<TrakImageTargetData*>(out)[written] = {t.id, t.size[0], t.size[1]};
        else
            static_cast<int32_t*>(out)[written] = t.id;
        ++written;
    }
    return 1;
}

TRAK_API int dataSetGetTrackableName(void* handle, int id, char* buffer, int capacity)
{
    if (!TheKit().IsDataSet(handle))
        return 0;
    for (const Trackable& t : static_cast<DataSet*>(handle)->trackables)
        if (t.id == id)
            return WriteText(t.name, buffer, capacity) ? 1 : 0;
    return 0;
}

TRAK_API int dataSetDestroyTrackable(void* handle, int id)
{
    Kit& k = TheKit();
    if (!k.IsDataSet(handle))
        return 0;
    DataSet& d = *static_cast<DataSet*>(handle);
    for (auto it = d.trackables.begin(); it != d.trackables.end(); ++it)
        if (it->id == id)
        {
            if (d.active && k.vision != nullptr)
            {
                const std::unique_lock<std::mutex> hold = k.ChangeVision();
                k.vision->RemoveTarget(id);
            }
            d.trackables.erase(it);
            return 1;
        }
    return 0;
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
    return TheKit().IsDataSet(handle) && UserTargets(*static_cast<DataSet*>(handle)) >= kMaxUserTargets ? 1 : 0;
}

// A user-defined target of a built source, under a fresh id; 1 with the id
// in `out` and the name in `buffer`, 0 when refused.
TRAK_API int dataSetCreateTrackable(void* handle, void* source, char* buffer, int capacity, int32_t* out)
{
    Kit& k = TheKit();
    const Source* s = k.FindSource(source);
    if (!k.IsDataSet(handle) || out == nullptr)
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
    TrakVision* v = d.active ? k.Vision() : nullptr;
    if (v != nullptr)
    {
        const std::unique_lock<std::mutex> hold = k.ChangeVision();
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
    if (!k.imageTrackerReady || name == nullptr || name[0] == '\0' || std::strlen(name) > kTrakMaxNameBytes ||
        !std::isfinite(width) || !(width > 0) || k.Vision() == nullptr)
        return 0;
    std::lock_guard<std::mutex> hold(k.lock);
    k.buildName = name;
    k.buildWidth = width;
    k.buildPending = true;
    ++k.buildRequest;
    k.builtSource = nullptr;
    return 1;
}

TRAK_API void imageTargetBuilderStartScan()
{
    Kit& k = TheKit();
    if (!k.imageTrackerReady)
        return;
    std::lock_guard<std::mutex> hold(k.lock);
    k.scanning = true;
    k.frameQuality = 0;
}

// A pending build goes on without the scan.
TRAK_API void imageTargetBuilderStopScan()
{
    Kit& k = TheKit();
    std::lock_guard<std::mutex> hold(k.lock);
    k.scanning = false;
}

// The quality of the last frame scanned: 0 low, 1 medium, 2 high; 0 while not scanning.
TRAK_API int imageTargetBuilderGetFrameQuality()
{
    const Kit& k = TheKit();
    return k.scanning ? k.frameQuality : 0;
}

// The last build's source once made, else null; the kit keeps it.
TRAK_API void* imageTargetBuilderGetTrackableSource()
{
    return const_cast<Source*>(TheKit().builtSource);
}

TRAK_API int imageTargetSetSize(void* handle, const char* target, const float* size)
{
    Kit& k = TheKit();
    Trackable* t = k.FindTarget(handle, target);
    if (t == nullptr || size == nullptr || !std::isfinite(size[0]) || !std::isfinite(size[1]) || !(size[0] > 0) ||
        !(size[1] > 0))
        return 0;
    t->size[0] = size[0], t->size[1] = size[1];
    if (static_cast<DataSet*>(handle)->active && k.vision != nullptr)
    {
        const std::unique_lock<std::mutex> hold = k.ChangeVision();
        k.vision->SetTargetSize(t->id, size[0], size[1]);
    }
    return 1;
}

TRAK_API int imageTargetGetSize(void* handle, const char* target, float* size)
{
    const Trackable* t = TheKit().FindTarget(handle, target);
    if (t == nullptr || size == nullptr)
        return 0;
    size[0] = t->size[0], size[1] = t->size[1];
    return 1;
}

namespace
{
// A rectangle is usable when finite and ordered: the left-top corner has the
// smaller x and the greater y (target units, y up).
bool ValidRectangle(const float* r)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(r[i]))
            return false;
    return r[0] < r[2] && r[3] < r[1];
}

Button* FindButton(void* handle, const char* target, const char* button)
{
    Trackable* t = TheKit().FindTarget(handle, target);
    if (t == nullptr || button == nullptr)
        return nullptr;
    for (Button& b : t->buttons)
        if (b.name == button)
            return &b;
    return nullptr;
}
} // namespace

TRAK_API int imageTargetCreateVirtualButton(void* handle, const char* target, const char* button, const float* rectangle)
{
    Kit& k = TheKit();
    Trackable* t = k.FindTarget(handle, target);
    if (t == nullptr || button == nullptr || button[0] == '\0' || std::strlen(button) > kTrakMaxNameBytes ||
        rectangle == nullptr || !ValidRectangle(rectangle))
        return 0;
    if (FindButton(handle, target, button) != nullptr)
        return 1; // already there: the caller finds it by its name
    Button b;
    b.id = k.nextId++;
    b.name = button;
    std::memcpy(b.rectangle, rectangle, sizeof b.rectangle);
    t->buttons.push_back(std::move(b));
    k.ButtonsChanged(handle, *t);
    return 1;
}

TRAK_API int imageTargetDestroyVirtualButton(void* handle, const char* target, const char* button)
{
    Trackable* t = TheKit().FindTarget(handle, target);
    if (t == nullptr || button == nullptr)
        return 0;
    for (auto it = t->buttons.begin(); it != t->buttons.end(); ++it)
        if (it->name == button)
        {
            t->buttons.erase(it);
            TheKit().ButtonsChanged(handle, *t);
            return 1;
        }
    return 0;
}

TRAK_API int virtualButtonGetId(void* handle, const char* target, const char* button)
{
    const Button* b = FindButton(handle, target, button);
    return b != nullptr ? b->id : -1;
}

TRAK_API int imageTargetGetNumVirtualButtons(void* handle, const char* target)
{
    const Trackable* t = TheKit().FindTarget(handle, target);
    return t != nullptr ? int(t->buttons.size()) : 0;
}

// Records of 8 bytes (id, pressed) and rectangles of 16, in the target's order.
TRAK_API int imageTargetGetVirtualButtons(void* records, void* rectangles, int count, void* handle, const char* target)
{
    const Trackable* t = TheKit().FindTarget(handle, target);
    if (t == nullptr || records == nullptr || rectangles == nullptr || count < 0)
        return 0;
    const size_t n = std::min(size_t(count), t->buttons.size());
    for (size_t i = 0; i < n; ++i)
    {
        const int32_t record[2] = {t->buttons[i].id, 0};
        std::memcpy(static_cast<char*>(records) + 8 * i, record, 8);
        std::memcpy(static_cast<char*>(rectangles) + 16 * i, t->buttons[i].rectangle, 16);
    }
    return 1;
}

TRAK_API int imageTargetGetVirtualButtonName(void* handle, const char* target, int index, char* buffer, int capacity)
{
    const Trackable* t = TheKit().FindTarget(handle, target);
    if (t == nullptr || index < 0 || size_t(index) >= t->buttons.size())
        return 0;
    return WriteText(t->buttons[size_t(index)].name, buffer, capacity) ? 1 : 0;
}

TRAK_API int virtualButtonSetEnabled(void* handle, const char* target, const char* button, int enabled)
{
    Button* b = FindButton(handle, target, button);
    if (b == nullptr)
        return 0;
    b->enabled = enabled != 0;
    TheKit().ButtonsChanged(handle, *TheKit().FindTarget(handle, target));
    return 1;
}

TRAK_API int virtualButtonSetSensitivity(void* handle, const char* target, const char* button, int sensitivity)
{
    Button* b = FindButton(handle, target, button);
    if (b == nullptr || sensitivity < 0 || sensitivity > 2)
        return 0;
    b->sensitivity = sensitivity;
    TheKit().ButtonsChanged(handle, *TheKit().FindTarget(handle, target));
    return 1;
}

TRAK_API int virtualButtonSetAreaRectangle(void* handle, const char* target, const char* button, const float* rectangle)
{
    Button* b = FindButton(handle, target, button);
    if (b == nullptr || rectangle == nullptr || !ValidRectangle(rectangle))
        return 0;
    std::memcpy(b->rectangle, rectangle, sizeof b->rectangle);
    TheKit().ButtonsChanged(handle, *TheKit().FindTarget(handle, target));
    return 1;
}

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

TRAK_API void* imageTrackerCreateDataSet()
{
    Kit& k = TheKit();
    if (!k.imageTrackerReady)
        return nullptr;
    k.dataSets.push_back(std::make_unique<DataSet>());
    return k.dataSets.back().get();
}

TRAK_API int imageTrackerDestroyDataSet(void* handle)
{
    Kit& k = TheKit();
    for (auto it = k.dataSets.begin(); it != k.dataSets.end(); ++it)
        if (it->get() == handle)
        {
            if ((*it)->active)
                return 0;
            k.dataSets.erase(it);
            return 1;
        }
    return 0;
}

TRAK_API int imageTrackerActivateDataSet(void* handle)
{
    Kit& k = TheKit();
    if (!k.IsDataSet(handle))
        return 0;
    DataSet& d = *static_cast<DataSet*>(handle);
    return d.active || k.Activate(d) ? 1 : 0;
}

TRAK_API int imageTrackerDeactivateDataSet(void* handle)
{
    Kit& k = TheKit();
    if (!k.IsDataSet(handle) || !static_cast<DataSet*>(handle)->active)
        return 0;
    k.Deactivate(*static_cast<DataSet*>(handle));
    return 1;
}

namespace
{
// Records of `count` entries of `size` bytes, reallocated when the count changes.
void* Records(void* records, int oldCount, int count, size_t size)
{
    if (count == oldCount && (count == 0 || records != nullptr))
        return records;
    std::free(records);
    return count > 0 ? std::calloc(size_t(count), size) : nullptr;
}

void WriteWords(Kit& k, const Frame& frame, bool got, int turns, TrakFrameState& state)
{
    const int results = got ? int(frame.words.size()) : 0, fresh = got ? int(frame.newWords.size()) : 0;
    state.wordResults = Records(state.wordResults, state.wordResultCount, results, sizeof(TrakWordResultData));
    state.wordResultCount = results;
    state.newWords = Records(state.newWords, state.newWordCount, fresh, sizeof(TrakWordData));
    state.newWordCount = fresh;
    k.announced.clear();
    for (int i = 0; i < fresh; ++i)
        k.announced.push_back(frame.newWords[size_t(i)].text);
    for (int i = 0; i < fresh; ++i)
    {
        TrakWordData& out = static_cast<TrakWordData*>(state.newWords)[i];
        out.id = frame.newWords[size_t(i)].id;
        out.size[0] = frame.newWords[size_t(i)].size[0], out.size[1] = frame.newWords[size_t(i)].size[1];
        out.text = k.announced[size_t(i)].c_str();
    }
    for (int i = 0; i < results; ++i)
    {
        const TrakTextResult& r = frame.words[size_t(i)];
        TrakWordResultData& out = static_cast<TrakWordResultData*>(state.wordResults)[i];
        out.pose = r.pose;
        LayerPose(turns, out.pose);
        out.status = r.status;
        out.id = r.id;
        const float* c = r.corners;
        out.box.center[0] = (c[0] + c[2] + c[4] + c[6]) / 4, out.box.center[1] = (c[1] + c[3] + c[5] + c[7]) / 4;
        out.box.halfExtents[0] = 0.5f * std::hypot(c[2] - c[0], c[3] - c[1]);
        out.box.halfExtents[1] = 0.5f * std::hypot(c[6] - c[0], c[7] - c[1]);
        out.box.rotation = std::atan2(c[3] - c[1], c[2] - c[0]);
    }
}
} // namespace

TRAK_API void initFrameState(TrakFrameState* state)
{
    if (state == nullptr)
        return;
    std::memset(state, 0, sizeof(*state));
    state->videoMode = static_cast<TrakVideoModeData*>(std::calloc(1, sizeof(TrakVideoModeData)));
}

TRAK_API void deinitFrameState(TrakFrameState* state)
{
    if (state == nullptr)
        return;
    std::free(state->trackableResults);
    std::free(state->virtualButtonResults);
    std::free(state->videoMode);
    std::free(state->wordResults);
    std::free(state->newWords);
    std::memset(state, 0, sizeof(*state));
}

TRAK_API int pausedUpdateTrak()
{
    return 1;
}

TRAK_API void updateTrak(TrakImageHeaderData* headers, int headerCount, TrakFrameState* state, int orientation,
                         int cameraMode)
{
    Kit& k = TheKit();
    if (state == nullptr)
        return;
    if (state->videoMode != nullptr)
        cameraDeviceGetVideoMode(cameraMode, state->videoMode);
    Frame frame;
    const bool got = k.cameraStarted && !k.capturePaused && k.TakeFrame(frame);
    const int count = got ? int(frame.results.size()) : 0;
    if (count != state->trackableResultCount || (count > 0 && state->trackableResults == nullptr))
    {
        std::free(state->trackableResults);
        state->trackableResults = count > 0 ? static_cast<TrakTrackableResultData*>(
                                                  std::calloc(size_t(count), sizeof(TrakTrackableResultData)))
                                            : nullptr;
    }
    state->trackableResultCount = count;
    // Button records: id, pressed (8 bytes each), for the buttons of the targets in view.
    const int buttons = got ? int(frame.buttons.size()) : 0;
    if (buttons != state->virtualButtonResultCount || (buttons > 0 && state->virtualButtonResults == nullptr))
    {
        std::free(state->virtualButtonResults);
        state->virtualButtonResults = buttons > 0 ? std::calloc(size_t(buttons), 8) : nullptr;
    }
    state->virtualButtonResultCount = buttons;
    for (int i = 0; i < buttons; ++i)
    {
        const int32_t record[2] = {frame.buttons[size_t(i)].id, frame.buttons[size_t(i)].pressed};
        std::memcpy(static_cast<char*>(state->virtualButtonResults) + 8 * i, record, 8);
    }
    k.background.quarterTurns = QuarterTurns(orientation);
    state->frameIndex = got ? ++k.frameIndex : k.frameIndex;
    if (got)
    {
        k.NoteViewChanges(frame.results);
        k.FinderFrame(frame);
        if (frame.quality >= 0)
            k.frameQuality = frame.quality;
        if (k.buildPending && frame.buildRequest == k.buildRequest && frame.quality >= 1)
            k.BuildSource(frame);
    }
    for (int i = 0; i < count; ++i)
    {
        const TrakVisionResult& r = frame.results[size_t(i)];
        TrakTrackableResultData& out = state->trackableResults[i];
        std::memcpy(out.pose.position, r.position, sizeof(out.pose.position));
        std::memcpy(out.pose.orientation, r.rotation, sizeof(out.pose.orientation));
        LayerPose(QuarterTurns(orientation), out.pose);
        out.status = r.status;
        out.id = r.id;
    }
    WriteWords(k, frame, got, QuarterTurns(orientation), *state);
    for (int i = 0; headers != nullptr && i < headerCount; ++i)
    {
        TrakImageHeaderData& h = headers[i];
        h.needsReallocation = 0;
        h.hasNewPixels = 0;
        if (!got || std::find(k.formats.begin(), k.formats.end(), h.pixelFormat) == k.formats.end())
            continue;
        const int bpp = BytesPerPixel(h.pixelFormat);
        if (h.pixels == nullptr || h.bufferWidth != frame.width || h.bufferHeight != frame.height)
            h.needsReallocation = 1;
        h.width = h.bufferWidth = frame.width;
        h.height = h.bufferHeight = frame.height;
        h.stride = frame.width * bpp;
        if (h.needsReallocation)
            continue;
        ConvertPixels(frame, h.pixelFormat, static_cast<uint8_t*>(h.pixels));
        h.hasNewPixels = 1;
    }
    if (got)
    {
        // The background keeps the pixels until the next frame; the buffer
        // it gives back serves the thread again.
        k.background.SetFrame(frame.bgra, frame.width, frame.height);
        k.GiveBackPixels(frame.bgra);
    }
}

TRAK_API void rendererEnd() {}

TRAK_API void rendererRenderVideoBackground(int layerDraws)
{
    TheKit().background.Render(layerDraws);
}

TRAK_API void rendererSetVideoBackgroundCfg(const TrakVideoBackgroundConfig* config)
{
    if (config != nullptr)
        TheKit().background.config = *config;
}

TRAK_API void rendererGetVideoBackgroundCfg(TrakVideoBackgroundConfig* config)
{
    if (config != nullptr)
        *config = TheKit().background.config;
}

TRAK_API void rendererGetVideoBackgroundTextureInfo(TrakVideoTextureInfo* info)
{
    if (info != nullptr)
        *info = TheKit().background.TextureInfo();
}

TRAK_API int rendererSetVideoBackgroundTextureID(int texture)
{
    if (texture < 0)
        return 0;
    TheKit().background.layerTexture = uint32_t(texture);
    return 1;
}

TRAK_API int rendererIsVideoBackgroundTextureInfoAvailable()
{
    return TheKit().background.HasFrame() ? 1 : 0;
}

TRAK_API int trakGetBufferSize(int width, int height, int format)
{
    if (width <= 0 || height <= 0 || int64_t(width) * height * BytesPerPixel(format) > INT32_MAX)
        return 0;
    return width * height * BytesPerPixel(format);
}

TRAK_API int getInitErrorCode()
{
    return TheKit().InitError();
}

TRAK_API int isRendererDirty()
{
    Kit& k = TheKit();
    const bool dirty = k.rendererDirty;
    k.rendererDirty = false;
    return dirty ? 1 : 0;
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

TRAK_API int trakRequiresAlpha()
{
    return 0;
}

// Column-major; maps the engine's view space (x right, y up, the camera
// looking down -z, as the engine's view matrix has it) to clip space, the
// surface turned by the orientation. A pose's camera axes (z forward) are
// that space with z negated.
TRAK_API int getProjectionGL(float nearPlane, float farPlane, float* out, int orientation)
{
    Kit& k = TheKit();
    if (out == nullptr || !(farPlane > nearPlane) || !(nearPlane > 0))
        return 0;
    const TrakIntrinsics c = k.Intrinsics();
    double fx = c.fx, fy = c.fy, cx = c.cx, cy = c.cy, w = k.modeWidth, h = k.modeHeight;
    for (int i = 0; i < QuarterTurns(orientation); ++i)
    {
        // A clockwise quarter turn: u' = h - 1 - v, v' = u.
        const double ncx = h - 1 - cy, ncy = cx;
        std::swap(fx, fy);
        cx = ncx, cy = ncy;
        std::swap(w, h);
    }
    float m[16] = {};
    m[0] = float(2 * fx / w);
    m[8] = float(1 - 2 * (cx + 0.5) / w);
    m[5] = float(2 * fy / h);
    m[9] = float(2 * (cy + 0.5) / h - 1);
    m[10] = float(-(farPlane + nearPlane) / (farPlane - nearPlane));
    m[14] = float(-2.0 * farPlane * nearPlane / (farPlane - nearPlane));
    m[11] = -1;
    std::memcpy(out, m, sizeof(m));
    return 1;
}

TRAK_API void setRarodVersion(int major, int minor, int revision)
{
    int* v = TheKit().version;
    v[0] = major, v[1] = minor, v[2] = revision;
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

TRAK_API int getSurfaceOrientation()
{
    return TheKit().surfaceOrientation;
}

TRAK_API int trakDeinit()
{
    TheKit().Reset();
    return 1;
}

// The target finder over the local library. The two credentials of a
// recognition service have no use here and are never kept.
TRAK_API int targetFinderStartInit(const char*, const char*)
{
    Kit& k = TheKit();
    if (!k.imageTrackerReady || k.finderState == kTrakFinderInitialising || k.finderState == kTrakFinderReady)
        return 0;
    k.FinderReset();
    const char* setting = std::getenv(TRAK_LIBRARY_SETTING);
    std::string folder = setting != nullptr && setting[0] != '\0' ? setting : TRAK_DEFAULT_LIBRARY;
    if (folder[0] != '/')
        folder = std::string(RawDataFolderPath().c_str()) + "/" + folder;
    k.finderState = kTrakFinderInitialising;
    k.libraryLoaded = false;
    k.libraryLoader = std::thread([&k, folder] {
        std::vector<Trackable> library;
        std::vector<std::string> metadata;
        std::string error;
        PathSet entries;
        if (!IsDirectoryAtPath(folder) || !ListDirectoryEntries(folder, entries))
            error = "no library";
        for (const EngineString& e : entries)
        {
            const std::string path = e.c_str();
            if (!error.empty() || path.size() < 4 || path.compare(path.size() - 4, 4, ".xml") != 0)
                continue;
            TrakDataSetDesc desc;
            std::vector<TrakTargetFeatures> features;
            if (!LoadTrakDataSetFiles(path, desc, features, error))
                break;
            for (const TrakTargetDesc& d : desc.targets)
            {
                if (d.kind != kTrakImageTarget)
                    continue;
                Trackable t;
                t.id = int32_t(library.size() + 1);
                t.name = d.name;
                t.size[0] = d.size[0], t.size[1] = d.size[1];
                for (TrakTargetFeatures& f : features)
                    if (f.name == d.name)
                        t.features = std::move(f);
                library.push_back(std::move(t));
                metadata.push_back(d.metadata);
            }
        }
        k.library.swap(library);
        k.libraryMetadata.swap(metadata);
        k.libraryError = error;
        k.libraryLoaded = true;
    });
    AddEngineThreadOwner(kStopTrackerThreads, "the tracker's library reader",
                         [](void*) { TheKit().JoinLibraryLoader(); }, &k.libraryLoader);
    return 1;
}

TRAK_API int targetFinderGetInitState()
{
    Kit& k = TheKit();
    if (k.finderState != kTrakFinderInitialising || !k.libraryLoaded)
        return k.finderState;
    k.JoinLibraryLoader();
    if (k.libraryError == "no library")
        return k.finderState = kTrakFinderNoLibrary;
    if (!k.libraryError.empty())
    {
        ErrorString(("The target library is refused: " + k.libraryError).c_str());
        return k.finderState = kTrakFinderLibraryRefused;
    }
    std::string error;
    k.finderVision = CreateTrakVision(error);
    if (k.finderVision == nullptr)
    {
        ErrorString(("The target finder cannot start: " + error).c_str());
        return k.finderState = kTrakFinderLibraryRefused;
    }
    k.finderVision->SetTracking(true, false);
    for (const Trackable& t : k.library)
    {
        if (!AddTargetTo(k.finderVision, t))
        {
            ErrorString(("The target library is refused: " + t.name + ": " + k.finderVision->LastError()).c_str());
            k.finderVision->Destroy();
            k.finderVision = nullptr;
            return k.finderState = kTrakFinderLibraryRefused;
        }
    }
    return k.finderState = kTrakFinderReady;
}

TRAK_API int targetFinderDeinit()
{
    Kit& k = TheKit();
    if (k.finderState == kTrakFinderNotInitialised)
        return 0;
    std::vector<Trackable> tracked;
    tracked.swap(k.finderTracked); // the targets it made stay tracked until cleared
    k.FinderReset();
    k.finderTracked.swap(tracked);
    return 1;
}

TRAK_API int targetFinderStartRecognition()
{
    Kit& k = TheKit();
    if (k.finderState != kTrakFinderReady)
        return 0;
    if (!k.recognising)
        k.finderFrames = 0;
    k.recognising = true;
    return 1;
}

TRAK_API int targetFinderStop()
{
    Kit& k = TheKit();
    if (k.finderState != kTrakFinderReady)
        return 0;
    k.recognising = false;
    return 1;
}

TRAK_API void targetFinderSetUIScanlineColor(float red, float green, float blue)
{
    float* c = TheKit().scanlineColor;
    c[0] = red, c[1] = green, c[2] = blue;
}

TRAK_API void targetFinderSetUIPointColor(float red, float green, float blue)
{
    float* c = TheKit().pointColor;
    c[0] = red, c[1] = green, c[2] = blue;
}

TRAK_API void targetFinderUpdate(TrakTargetFinderState* state)
{
    Kit& k = TheKit();
    if (state == nullptr)
        return;
    state->updateFlag = k.recognising ? 1 : 0;
    state->updateCode = k.finderNews ? 2 : 0;
    state->resultCount = int32_t(k.finderResults.size());
    k.finderNews = false;
}

TRAK_API int targetFinderGetResults(TrakTargetSearchResultData* out, int count)
{
    Kit& k = TheKit();
    if (out == nullptr || count < 0 || size_t(count) > k.finderResults.size())
        return 0;
    for (int i = 0; i < count; ++i)
    {
        Kit::FinderResult& r = *k.finderResults[size_t(i)];
        out[i] = TrakTargetSearchResultData{r.name.c_str(), r.id.c_str(), r.size, r.metadata.c_str(), &r, r.rating};
    }
    return 1;
}

// Tracks the result's target under a fresh id; answers how many targets the
// kit tracks for the finder.
TRAK_API int targetFinderEnableTracking(void* result, TrakImageTargetData* out)
{
    Kit& k = TheKit();
    if (out != nullptr)
        *out = TrakImageTargetData{-1, 0, 0};
    const Kit::FinderResult* r = nullptr;
    for (const std::unique_ptr<Kit::FinderResult>& held : k.finderResults)
        if (held.get() == result)
            r = held.get();
    TrakVision* v = r != nullptr && out != nullptr ? k.Vision() : nullptr;
    if (v == nullptr)
        return int(k.finderTracked.size());
    Trackable t = k.library[r->target];
    t.id = k.nextId++;
    {
        const std::unique_lock<std::mutex> hold = k.ChangeVision();
        if (!AddTargetTo(v, t))
        {
            ErrorString(("Cannot track the target " + t.name + ": " + v->LastError()).c_str());
            return int(k.finderTracked.size());
        }
    }
    *out = TrakImageTargetData{t.id, t.size[0], t.size[1]};
    k.finderTracked.push_back(std::move(t));
    return int(k.finderTracked.size());
}

TRAK_API void targetFinderGetImageTargets(int32_t* out, int count)
{
    const Kit& k = TheKit();
    for (int i = 0; out != nullptr && i < count && size_t(i) < k.finderTracked.size(); ++i)
        out[i] = k.finderTracked[size_t(i)].id;
}

TRAK_API void targetFinderClearTrackables()
{
    TheKit().FinderUntrackAll();
}

TRAK_API int textTrackerStart()
{
    return TheKit().text.Start() ? 1 : 0;
}

TRAK_API void textTrackerStop()
{
    TheKit().text.Stop();
}

TRAK_API int textTrackerSetRegionOfInterest(int dx0, int dy0, int dx1, int dy1, int tx0, int ty0, int tx1, int ty1,
                                            int up)
{
    Kit& k = TheKit();
    const int32_t v[9] = {dx0, dy0, dx1, dy1, tx0, ty0, tx1, ty1, up};
    return k.text.Ready() && k.text.SetRegion(v, k.modeWidth, k.modeHeight) ? 1 : 0;
}

TRAK_API void textTrackerGetRegionOfInterest(int32_t* detection, int32_t* tracking)
{
    Kit& k = TheKit();
    int32_t d[4], t[4];
    k.text.GetRegion(d, t, k.modeWidth, k.modeHeight);
    if (detection != nullptr)
        std::memcpy(detection, d, sizeof d);
    if (tracking != nullptr)
        std::memcpy(tracking, t, sizeof t);
}

namespace
{
// A word handed in as UTF-16 and one list operation on it; 0 for a word the kit refuses.
template <typename F>
int WithWord(const char16_t* in, F f)
{
    std::string word;
    if (!TrakWordFromUtf16(in, word))
        return 0;
    return TheKit().text.WithList([&](TrakWordList& l) { return f(l, word) ? 1 : 0; });
}

// The words of a word file, or false (the list then keeps what it had).
bool ReadWords(const char* path, int storageType, std::vector<std::string>& words)
{
    std::string resolved;
    return ResolveDataSetPath(path, storageType, resolved) && TrakReadWordFile(resolved, words);
}
} // namespace

TRAK_API int wordListLoadWordList(const char* path, int storageType)
{
    std::vector<std::string> words;
    if (!ReadWords(path, storageType, words))
        return 0;
    return TheKit().text.WithList([&](TrakWordList& l) { return l.Load(words) ? 1 : 0; });
}

TRAK_API int wordListAddWordsFromFile(const char* path, int storageType)
{
    std::vector<std::string> words;
    if (!ReadWords(path, storageType, words))
        return 0;
    return TheKit().text.WithList([&](TrakWordList& l) { return l.Add(words); });
}

TRAK_API int wordListAddWordU(const char16_t* word)
{
    return WithWord(word, [](TrakWordList& l, const std::string& w) { return l.Add(w); });
}

TRAK_API int wordListRemoveWordU(const char16_t* word)
{
    return WithWord(word, [](TrakWordList& l, const std::string& w) { return l.Remove(w); });
}

TRAK_API int wordListContainsWordU(const char16_t* word)
{
    return WithWord(word, [](TrakWordList& l, const std::string& w) { return l.Contains(w); });
}

TRAK_API int wordListUnloadAllLists()
{
    return TheKit().text.WithList([](TrakWordList& l) { return l.UnloadAll(), 1; });
}

TRAK_API int wordListSetFilterMode(int mode)
{
    return TheKit().text.WithList([&](TrakWordList& l) { return l.SetFilterMode(mode) ? 1 : 0; });
}

TRAK_API int wordListGetFilterMode()
{
    return TheKit().text.WithList([](TrakWordList& l) { return l.FilterMode(); });
}

TRAK_API int wordListLoadFilterList(const char* path, int storageType)
{
    std::vector<std::string> words;
    if (!ReadWords(path, storageType, words))
        return 0;
    return TheKit().text.WithList([&](TrakWordList& l) { return l.LoadFilter(words) ? 1 : 0; });
}

TRAK_API int wordListAddWordToFilterListU(const char16_t* word)
{
    return WithWord(word, [](TrakWordList& l, const std::string& w) { return l.AddFilter(w); });
}

TRAK_API int wordListRemoveWordFromFilterListU(const char16_t* word)
{
    return WithWord(word, [](TrakWordList& l, const std::string& w) { return l.RemoveFilter(w); });
}

TRAK_API int wordListClearFilterList()
{
    return TheKit().text.WithList([](TrakWordList& l) { return l.ClearFilter(), 1; });
}

TRAK_API int wordListGetFilterListWordCount()
{
    return TheKit().text.WithList([](TrakWordList& l) { return l.FilterCount(); });
}

TRAK_API const char16_t* wordListGetFilterListWordU(int index)
{
    return TheKit().text.WithList([&](TrakWordList& l) { return l.FilterWord(index); });
}

TRAK_API int wordGetLetterMask(int id, TrakImageHeaderData* header)
{
    return TheKit().text.LetterMask(id, header);
}

TRAK_API int wordGetLetterBoundingBoxes(int id, float* boxes)
{
    return TheKit().text.LetterBoxes(id, boxes);
}

void RegisterTrakNativeEntryPoints()
{
#define ENTRY(function) {#function, reinterpret_cast<NativeEntryPoint>(&function)}
    static const NativeEntryPointRow kRows[] = {
        ENTRY(cameraDeviceInitCamera),
        ENTRY(cameraDeviceDeinitCamera),
        ENTRY(cameraDeviceStartCamera),
        ENTRY(cameraDeviceStopCamera),
        ENTRY(cameraDeviceGetNumVideoModes),
        ENTRY(cameraDeviceGetVideoMode),
        ENTRY(cameraDeviceSelectVideoMode),
        ENTRY(cameraDeviceSetFlashTorchMode),
        ENTRY(cameraDeviceSetFocusMode),
        ENTRY(trakSetFrameFormat),
        ENTRY(dataSetExists),
        ENTRY(dataSetLoad),
        ENTRY(dataSetGetNumTrackableType),
        ENTRY(dataSetGetTrackablesOfType),
        ENTRY(dataSetGetTrackableName),
        ENTRY(dataSetCreateTrackable),
        ENTRY(dataSetDestroyTrackable),
        ENTRY(dataSetHasReachedTrackableLimit),
        ENTRY(imageTargetBuilderBuild),
        ENTRY(imageTargetBuilderStartScan),
        ENTRY(imageTargetBuilderStopScan),
        ENTRY(imageTargetBuilderGetFrameQuality),
        ENTRY(imageTargetBuilderGetTrackableSource),
        ENTRY(imageTargetCreateVirtualButton),
        ENTRY(imageTargetDestroyVirtualButton),
        ENTRY(virtualButtonGetId),
        ENTRY(imageTargetGetNumVirtualButtons),
        ENTRY(imageTargetGetVirtualButtons),
        ENTRY(imageTargetGetVirtualButtonName),
        ENTRY(imageTargetSetSize),
        ENTRY(imageTargetGetSize),
        ENTRY(imageTrackerStart),
        ENTRY(imageTrackerStop),
        ENTRY(imageTrackerCreateDataSet),
        ENTRY(imageTrackerDestroyDataSet),
        ENTRY(imageTrackerActivateDataSet),
        ENTRY(imageTrackerDeactivateDataSet),
        ENTRY(markerTrackerStart),
        ENTRY(markerTrackerStop),
        ENTRY(markerTrackerCreateMarker),
        ENTRY(markerTrackerDestroyMarker),
        ENTRY(initFrameState),
        ENTRY(deinitFrameState),
        ENTRY(pausedUpdateTrak),
        ENTRY(updateTrak),
        ENTRY(rendererRenderVideoBackground),
        ENTRY(rendererEnd),
        ENTRY(trakGetBufferSize),
        ENTRY(rendererSetVideoBackgroundCfg),
        ENTRY(rendererGetVideoBackgroundCfg),
        ENTRY(rendererGetVideoBackgroundTextureInfo),
        ENTRY(rendererSetVideoBackgroundTextureID),
        ENTRY(rendererIsVideoBackgroundTextureInfoAvailable),
        ENTRY(getInitErrorCode),
        ENTRY(isRendererDirty),
        ENTRY(trakSetHint),
        ENTRY(trakRequiresAlpha),
        ENTRY(getProjectionGL),
        ENTRY(setRarodVersion),
        ENTRY(targetFinderStartInit),
        ENTRY(targetFinderGetInitState),
        ENTRY(targetFinderDeinit),
        ENTRY(targetFinderStartRecognition),
        ENTRY(targetFinderStop),
        ENTRY(targetFinderSetUIScanlineColor),
        ENTRY(targetFinderSetUIPointColor),
        ENTRY(targetFinderUpdate),
        ENTRY(targetFinderGetResults),
        ENTRY(targetFinderEnableTracking),
        ENTRY(targetFinderGetImageTargets),
        ENTRY(targetFinderClearTrackables),
        ENTRY(textTrackerStart),
        ENTRY(textTrackerStop),
        ENTRY(textTrackerSetRegionOfInterest),
        ENTRY(textTrackerGetRegionOfInterest),
        ENTRY(wordListLoadWordList),
        ENTRY(wordListAddWordsFromFile),
        ENTRY(wordListAddWordU),
        ENTRY(wordListRemoveWordU),
        ENTRY(wordListContainsWordU),
        ENTRY(wordListUnloadAllLists),
        ENTRY(wordListSetFilterMode),
        ENTRY(wordListGetFilterMode),
        ENTRY(wordListAddWordToFilterListU),
        ENTRY(wordListRemoveWordFromFilterListU),
        ENTRY(wordListClearFilterList),
        ENTRY(wordListLoadFilterList),
        ENTRY(wordListGetFilterListWordCount),
        ENTRY(wordListGetFilterListWordU),
        ENTRY(wordGetLetterMask),
        ENTRY(wordGetLetterBoundingBoxes),
        ENTRY(trackerManagerInitTracker),
        ENTRY(trackerManagerDeinitTracker),
        ENTRY(virtualButtonSetEnabled),
        ENTRY(virtualButtonSetSensitivity),
        ENTRY(virtualButtonSetAreaRectangle),
        ENTRY(getSurfaceOrientation),
        ENTRY(trakDeinit),
    };
#undef ENTRY
    static_assert(sizeof(kRows) / sizeof(kRows[0]) == 98, "the kit has 98 entry points");
    for (const NativeEntryPointRow& row : kRows)
        if (!SetNativeEntryPoint(row.name, row.function))
            ErrorStringMsg("The tracker entry point '%s' is not in the table", row.name);
}
