#pragma once
// The tracker kit's state: the records it keeps and its concepts, each
// owning its own state, whose functions its own file defines and which are
// handed what else they use. The kit holds the concepts; only the native
// entry points reach it, through TheKit(), and hand over to them. The
// standard headers every file of the kit needs come first, before any of
// the engine's.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Kit/TrakKit.h"
#include "Kits/Trak/Kit/TrakTextTracker.h"
#include "Kits/Trak/Kit/TrakVideoBackground.h"
#include "Kits/Trak/TrakRarodPlayer.h"
#include "Kits/Trak/Vision/TrakVision.h"

namespace TrakKitInternal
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
    std::vector<uint8_t> gray; // what the tracker tracks, made as the frame is read; empty when read ahead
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

// The vision module's tracker, which the kit's thread tracks with and the
// main thread changes between frames; its loading (TrakKitState.cpp) and its
// changes (TrakKitFrames.cpp).
struct SharedTracker
{
    // Loads the module on a thread of its own (once the first frame is shown).
    void StartLoader();
    void WaitForLoader();
    // The tracker, made on first use; null when the module cannot load.
    TrakVision* Get();
    // The main thread's changes of the tracker between two frames.
    std::unique_lock<std::mutex> Change();
    void UndoToLocked(int64_t frame);
    // A frame the tracker went ahead with is undone (lock held).
    void UndoAheadLocked() { UndoToLocked(takenFrames); }

    TrakVision* vision = nullptr;
    bool failed = false;
    std::thread loader;          // loads the vision module once the first frame is shown
    bool loadWhenShown = false;  // a camera source was found at the launch
    std::mutex lock;
    // The frame the tracker's state is at (lock held): past takenFrames
    // while a frame tracked ahead is not taken.
    int64_t frame = 0;
    // A file's frames the updates took; written by the main thread under the frames' lock.
    int64_t takenFrames = 0;
    // Changes of the tracker between frames; written under `lock` by the
    // main thread, read by the kit's thread under `lock` or while an update waits.
    std::atomic<int64_t> edits{0};
};

// The camera: its source, video mode and frame formats, and the calibration
// the tracker's intrinsics come from (TrakKitCamera.cpp).
struct Frames;
struct Camera
{
    // Opens the camera's source; false when none opens.
    bool Open(SharedTracker& tracker, Frames& frames);
    TrakIntrinsics Intrinsics() const;
    void ReadCalibration();

    std::string sourcePath;
    bool frameLocked = true;
    bool cameraOpen = false, cameraStarted = false;
    int modeWidth = 640, modeHeight = 480;
    float calibration[6] = {}; // fx, fy, cx, cy, width, height; fx 0: none
    double fieldOfView = 60.0;
    std::vector<int> formats;
};

// The image and marker trackers and the frame markers (TrakKitTrackers.cpp).
struct Trackers
{
    bool imageTrackerReady = false, markerTrackerReady = false;
    // Read by the kit's thread under the frames' lock.
    bool trackerStarted = false, markerStarted = false;
    int maxSimultaneousTargets = 1;
    std::map<int32_t, FrameMarker> markers; // by trackable id
};

// Data sets and their image targets (TrakKitDataSets.cpp), whose virtual
// buttons the tracker is handed (TrakKitButtons.cpp).
struct DataSets
{
    bool IsDataSet(void* handle) const;
    Trackable* FindTarget(void* handle, const char* name);
    bool Activate(DataSet& d, SharedTracker& tracker);
    void Deactivate(DataSet& d, SharedTracker& tracker);
    // The data set's files at `resolved`; new targets and buttons take their ids of `nextId`.
    bool Load(DataSet& d, const std::string& resolved, SharedTracker& tracker, int32_t& nextId);
    // After a change of the buttons of a target of the data set `handle`.
    void ButtonsChanged(void* handle, const Trackable& t, SharedTracker& tracker);

    std::vector<std::unique_ptr<DataSet>> sets;
};
// The target's buttons as the tracker sees them (the tracker's lock held).
void PushButtonsLocked(TrakVision& v, const Trackable& t);

// User-defined targets (TrakKitBuilder.cpp). The scan and a pending build
// have each frame's central square measured on the kit's thread; the first
// frame read for the build that is good enough becomes its source.
struct Builder
{
    void Reset(std::mutex& framesLock);
    // The frame quality of a BGRA frame (the kit's thread; the module's call keeps no state).
    static int MeasureQuality(TrakVision& v, const uint8_t* bgra, int w, int h);
    void BuildSource(const Frame& f, TrakVision& v, std::mutex& framesLock);
    const Source* FindSource(const void* handle) const;

    bool scanning = false, buildPending = false; // read by the kit's thread under the frames' lock
    int buildRequest = 0;                        // counts builds; read under the frames' lock
    std::string buildName;
    float buildWidth = 0;
    int frameQuality = 0;
    std::vector<std::unique_ptr<Source>> sources; // every source built, until the kit resets
    const Source* builtSource = nullptr;          // of the last build, once made
};

// The target finder: a local library of data sets, searched in one
// recognising frame in five with a tracker of its own (TrakKitFinder.cpp).
struct Finder
{
    struct Result
    {
        std::string name, id, metadata;
        float size = 0;
        uint8_t rating = 0;
        size_t target = 0; // in library
    };
    // Reads the library in `folder` on a thread of its own.
    void StartLoader(const std::string& folder);
    void JoinLibraryLoader();
    // The init state; once the library is read, the finder's tracker is made of it.
    int InitState();
    void Reset(SharedTracker& tracker);
    void UntrackAll(SharedTracker& tracker);
    // A frame of the camera while recognising.
    void Search(const Frame& frame, const TrakIntrinsics& intrinsics);

    std::vector<Trackable> library; // ids: position in the library, from 1
    std::vector<std::string> libraryMetadata;
    std::thread libraryLoader;
    std::atomic<bool> libraryLoaded{false};
    std::string libraryError;
    int state = kTrakFinderNotInitialised;
    TrakVision* vision = nullptr;
    bool recognising = false, news = false;
    int frames = 0;
    std::vector<std::unique_ptr<Result>> results;
    std::vector<Trackable> tracked; // what the kit tracks for the finder
    float scanlineColor[3] = {1, 1, 1}, pointColor[3] = {1, 1, 1}; // kept; nothing here draws them
};

// The text tracker, whether the kit's thread has it read the frames, and
// the texts of the last update's new words (TrakKitWords.cpp).
struct Words
{
    TrakTextTracker tracker;
    bool ready = false;                    // read by the kit's thread under the frames' lock
    std::vector<std::u16string> announced; // the texts of the last update's new words
};

// The renderer's side: the video background and whether the layer must
// configure it again (TrakKitRenderer.cpp).
struct Renderer
{
    TrakVideoBackground background;
    bool dirty = false;
};

// What the per-frame updates report besides the frame: the frames counted,
// what is in view and what came into view or left it (TrakKitUpdate.cpp).
struct Updates
{
    std::string TrackableName(int32_t id, const DataSets& dataSets, const Finder& finder,
                              const Trackers& trackers) const;
    void NoteViewChanges(const std::vector<TrakVisionResult>& results, const DataSets& dataSets,
                         const Finder& finder, const Trackers& trackers);

    int32_t frameIndex = 0;
    std::vector<int32_t> inView; // trackable ids in view after the last update
    std::vector<TrakViewChange> viewChanges;
};

// The kit's thread and the frames it reads and tracks (TrakKitFrames.cpp),
// with the concepts whose state its work reads.
struct Frames
{
    Frames(SharedTracker& tracker, Camera& camera, Trackers& trackers, Builder& builder, Words& words)
        : tracker(tracker), camera(camera), trackers(trackers), builder(builder), words(words)
    {
    }
    void StartThread();
    void StopThread();
    // One frame for an update: the next one (files) or the latest (devices).
    bool TakeFrame(Frame& out);
    void GiveBackPixels(std::vector<uint8_t>& pixels);
    // Tracking ahead, waits until the next frame is tracked.
    bool WaitTrackedAhead();
    // Drops the frames read and their spare buffers.
    void Forget();

    TrackSettings SettingsLocked() const;
    bool NextTrackedWithLocked(const TrackSettings& settings) const;
    void Track(Frame& f, const TrackSettings& settings, int64_t taken);
    void GiveBackGray(Frame& f);
    void GiveBackGrayLocked(Frame& f);
    void RunFrameLocked();
    bool NextToTrack(const TrackSettings& settings, Frame& f);
    void RunReader();
    void RunFree();
    void ReadNext(Frame& f, int w, int h);

    SharedTracker& tracker;
    Camera& camera;
    Trackers& trackers;
    Builder& builder;
    Words& words;

    std::thread worker;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false, requested = false, answered = false;
    Frame latest; // a device's
    // A file's next frame (lock held); kept between two starts of the
    // thread, dropped when the source opens again.
    Frame next;
    // Tracking ahead: the reader's thread and the frame after `next` it read
    // (lock held), kept like `next`; whether the kit's thread has asked for one.
    std::thread reader;
    Frame readAhead;
    bool readerWanted = false;
    bool trackAhead = false;   // for this start of the thread
    int trackAheadForced = -1; // a test's choice: 0 or 1; -1 the setting's
    std::vector<TrakVisionResult> trackResults = std::vector<TrakVisionResult>(kMaxResults); // the kit's thread's
    std::vector<TrakVisionButtonState> trackButtons = std::vector<TrakVisionButtonState>(kMaxButtons);
    // Pixel buffers handed back by the engine for the thread's next frames (lock held).
    std::vector<std::vector<uint8_t>> spareFrames;
    std::vector<std::vector<uint8_t>> spareGrays; // greys the tracker is done with (lock held)
};

// The kit: the shell's calls and its launch state (TrakKitState.cpp), and its concepts.
class Kit final : public TrakRarodPlayer
{
public:
    ~Kit() override;
    void SurfaceChanged(int width, int height) override;
    void SetOrientation(int o) override;
    void Launch(const char* orientationName) override;
    void FirstFrameShown() override;
    int InitError();
    void SetPaused(int p) override;
    void Destroy() override;
    void Reset();

    int initError = kTrakInitNoCamera;
    bool initErrorKnown = true;
    int surfaceOrientation = 0;
    bool capturePaused = false;
    int version[3] = {};
    int32_t nextId = 1; // of trackables and virtual buttons, whichever concept makes them

    SharedTracker tracker;
    Camera camera;
    Trackers trackers;
    DataSets dataSets;
    Builder builder;
    Finder finder;
    Words words;
    Renderer renderer;
    Updates updates;
    Frames frames{tracker, camera, trackers, builder, words};
};

// The one kit; the native entry points hand over to its concepts from here.
Kit& TheKit();

// Shared by the concepts (TrakKitState.cpp).
bool WriteText(const std::string& text, char* buffer, int capacity);
bool ResolveDataSetPath(const char* path, int storageType, std::string& out);
// TrakKitDataSets.cpp
bool AddTargetTo(TrakVision* v, const Trackable& t);
// TrakKitUpdate.cpp
int QuarterTurns(int orientation);
int BytesPerPixel(int format);
} // namespace TrakKitInternal
