#pragma once
// The tracker kit's state, shared by the files of each of its concepts: the
// records it keeps, and the one kit object whose members each concept's file
// defines. Only the native entry points reach the kit through TheKit(); the
// rest is handed the kit or its parts. The standard headers every file of
// the kit needs come first, before any of the engine's.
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

class Kit final : public TrakRarodPlayer
{
public:
    // The kit itself: the shell's calls, the vision module, the reset (TrakKit.cpp).
    ~Kit() override;
    void SurfaceChanged(int width, int height) override;
    void SetOrientation(int o) override;
    void Launch(const char* orientationName) override;
    void FirstFrameShown() override;
    int InitError();
    void SetPaused(int p) override;
    void Destroy() override;
    void WaitForVisionLoader();
    TrakVision* Vision();
    void Reset();

    // The kit's thread and the frames it reads and tracks (TrakKitFrames.cpp).
    void StartThread();
    void StopThread();
    TrackSettings SettingsLocked() const;
    void UndoToLocked(int64_t frame);
    bool NextTrackedWithLocked(const TrackSettings& settings) const;
    std::unique_lock<std::mutex> ChangeVision();
    void Track(Frame& f, const TrackSettings& settings, int64_t taken);
    void GiveBackGray(Frame& f);
    void GiveBackGrayLocked(Frame& f);
    void RunFrameLocked();
    bool NextToTrack(const TrackSettings& settings, Frame& f);
    void RunReader();
    void RunFree();
    void ReadNext(Frame& f, int w, int h);
    bool TakeFrame(Frame& out);
    void GiveBackPixels(std::vector<uint8_t>& pixels);
    // A frame the tracker went ahead with is undone (visionLock held).
    void UndoAheadLocked() { UndoToLocked(takenFrames); }

    // The camera: its calibration and the intrinsics the tracker uses (TrakKitCamera.cpp).
    TrakIntrinsics Intrinsics() const;
    void ReadCalibration();

    // Data sets and their image targets (TrakKitDataSets.cpp).
    bool IsDataSet(void* handle) const;
    Trackable* FindTarget(void* handle, const char* name);
    bool Activate(DataSet& d);
    void Deactivate(DataSet& d);

    // Virtual buttons (TrakKitButtons.cpp).
    void PushButtonsLocked(const Trackable& t);
    void ButtonsChanged(void* handle, const Trackable& t);

    // The per-frame update's view changes (TrakKitUpdate.cpp).
    std::string TrackableName(int32_t id) const;
    void NoteViewChanges(const std::vector<TrakVisionResult>& results);

    // User-defined targets (TrakKitBuilder.cpp).
    void ResetBuilder();
    int MeasureQuality(const uint8_t* bgra, int w, int h) const;
    void BuildSource(const Frame& f);
    const Source* FindSource(const void* handle) const;

    // The target finder (TrakKitFinder.cpp).
    void JoinLibraryLoader();
    void FinderReset();
    void FinderUntrackAll();
    void FinderFrame(const Frame& frame);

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

    // The kit's thread.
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

// The one kit; the native entry points hand over to its concepts from here.
Kit& TheKit();

// Shared by the concepts (TrakKit.cpp).
bool WriteText(const std::string& text, char* buffer, int capacity);
bool ResolveDataSetPath(const char* path, int storageType, std::string& out);
// TrakKitDataSets.cpp
bool AddTargetTo(TrakVision* v, const Trackable& t);
// TrakKitUpdate.cpp
int QuarterTurns(int orientation);
int BytesPerPixel(int format);
} // namespace TrakKitInternal
