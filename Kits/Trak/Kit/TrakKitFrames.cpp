// The kit's thread: a file's frames read, decoded and tracked one per
// update, ahead of the update where the processors allow; a device's frames
// as they come.
#include "Kits/Trak/Kit/TrakKitState.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Threads/ProcessorCount.h"

using namespace TrakKitInternal;

namespace
{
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

// The kit's thread: a device's frames are read and tracked as they come;
// a file's next frame is read while the engine works on the one before,
// and tracked when the engine asks for it or, tracking ahead, as soon as
// it is read, while the reader reads the one after (see RunFrameLocked).
void Frames::StartThread()
{
    stopping = false;
    requested = false;
    readerWanted = false;
    trackAhead = camera.frameLocked && (trackAheadForced >= 0 ? trackAheadForced == 1 : TrackAheadSetting());
    worker = std::thread([this] { camera.frameLocked ? RunFrameLocked() : RunFree(); });
    if (trackAhead)
        reader = std::thread([this] { RunReader(); });
    AddEngineThreadOwner(kStopTrackerThreads, "the tracker's threads",
                         [](void* frames) { static_cast<Frames*>(frames)->StopThread(); }, this);
}

void Frames::StopThread()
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
    std::lock_guard<std::mutex> hold(tracker.lock);
    tracker.UndoAheadLocked();
    next.tracked = false;
}

// What the thread's work on a frame depends on besides the tracker's own state (lock held).
TrackSettings Frames::SettingsLocked() const
{
    TrackSettings t;
    t.width = camera.modeWidth, t.height = camera.modeHeight;
    t.images = trackers.trackerStarted;
    t.markers = trackers.markerStarted;
    t.maxTargets = trackers.maxSimultaneousTargets;
    t.reading = words.ready;
    t.buildFor = builder.buildPending ? builder.buildRequest : 0;
    t.measuring = builder.scanning || t.buildFor != 0;
    return t;
}

// The tracker's state goes back to after frame `to` where it went ahead
// of it (lock held).
void SharedTracker::UndoToLocked(int64_t to)
{
    if (frame > to)
    {
        vision->RestoreState();
        frame = to;
    }
}

// Whether `next` is tracked as the kit now asks: with these settings
// and after every change of the tracker (lock held).
bool Frames::NextTrackedWithLocked(const TrackSettings& settings) const
{
    return next.ready && next.tracked && next.settings == settings && next.edits == tracker.edits;
}

// The main thread's changes of the tracker between two frames: a frame
// tracked ahead with the tracker as it was is undone first, and tracked
// again when the update takes it.
std::unique_lock<std::mutex> SharedTracker::Change()
{
    std::unique_lock<std::mutex> hold(lock);
    if (vision != nullptr)
        UndoAheadLocked();
    ++edits;
    return hold;
}

// Tracks `f`'s pixels with `settings` into `f`, from the tracker's state
// after frame `taken`; tracking ahead, the state is kept first and moves
// on to frame `taken` + 1 (the kit's thread).
void Frames::Track(Frame& f, const TrackSettings& settings, int64_t taken)
{
    int n = 0, pressed = 0;
    {
        std::lock_guard<std::mutex> hold(tracker.lock);
        tracker.UndoToLocked(taken);
        f.edits = tracker.edits;
        TrakVision* vision = tracker.vision;
        if (f.got && (settings.images || settings.markers))
        {
            if (trackAhead)
            {
                vision->KeepState();
                tracker.frame = taken + 1;
            }
            vision->SetTracking(settings.images, settings.markers);
            vision->SetMaxTargets(settings.maxTargets);
            // A frame read ahead comes without its grey: the tracker makes it here.
            const bool bgra = f.gray.empty();
            n = vision->ProcessFrame(bgra ? f.bgra.data() : f.gray.data(), f.width, f.height,
                                     bgra ? f.width * 4 : f.width, bgra ? kTrakPixelsBGRA : kTrakPixelsGray,
                                     camera.Intrinsics(), trackResults.data(), kMaxResults);
            pressed = vision->ButtonStates(trackButtons.data(), kMaxButtons);
        }
    }
    f.results.assign(trackResults.begin(), trackResults.begin() + n);
    f.buttons.assign(trackButtons.begin(), trackButtons.begin() + pressed);
    f.quality =
        f.got && settings.measuring ? Builder::MeasureQuality(*tracker.vision, f.bgra.data(), f.width, f.height) : -1;
    f.buildRequest = f.quality >= 0 ? settings.buildFor : 0;
    if (f.got && settings.reading)
        words.tracker.Step(*tracker.vision, f.bgra.data(), f.width, f.height, camera.Intrinsics(), camera.frameLocked,
                           f.words, f.newWords);
    else
        f.words.clear(), f.newWords.clear();
    f.settings = settings;
    // A device's grey goes back for the next frame read; a file's frame
    // may be tracked again, and its grey goes back once it is taken.
    if (!camera.frameLocked)
        GiveBackGray(f);
}

void Frames::GiveBackGray(Frame& f)
{
    std::lock_guard<std::mutex> hold(lock);
    GiveBackGrayLocked(f);
}

void Frames::GiveBackGrayLocked(Frame& f)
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
// (SharedTracker::Change) or of what the work depends on (TrackSettings) makes
// that void: it is undone and done again when the update asks, so every
// frame is tracked with the kit as it is when the update takes it.
void Frames::RunFrameLocked()
{
    int64_t startedAt;
    {
        std::lock_guard<std::mutex> hold(lock);
        startedAt = tracker.takenFrames;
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
                       (tracker.takenFrames > startedAt &&
                        (!next.ready || (trackAhead && !next.tracked && !words.ready)));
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
            taken = tracker.takenFrames;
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
bool Frames::NextToTrack(const TrackSettings& settings, Frame& f)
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
void Frames::RunReader()
{
    for (;;)
    {
        int w, h;
        {
            std::unique_lock<std::mutex> hold(lock);
            wake.wait(hold, [&] { return stopping || (readerWanted && !readAhead.ready); });
            if (stopping)
                return;
            w = camera.modeWidth, h = camera.modeHeight;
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
void Frames::RunFree()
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
            taken = tracker.takenFrames;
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
// The reader, the slowest of the three threads, leaves the grey to the
// kit's thread, which tracks the frame while the reader reads the next.
void Frames::ReadNext(Frame& f, int w, int h)
{
    const bool withGray = !trackAhead;
    std::vector<uint8_t>& pixels = f.bgra;
    {
        // Buffers the engine and the tracker are done with, where there are.
        std::lock_guard<std::mutex> hold(lock);
        if (pixels.empty() && !spareFrames.empty())
            pixels.swap(spareFrames.back()), spareFrames.pop_back();
        if (withGray && f.gray.empty() && !spareGrays.empty())
            f.gray.swap(spareGrays.back()), spareGrays.pop_back();
    }
    pixels.resize(size_t(w) * h * 4);
    if (withGray)
        f.gray.resize(size_t(w) * h);
    TrakVision* vision = tracker.vision;
    uint8_t* gray = withGray ? f.gray.data() : nullptr;
    bool got = vision->ReadFrame(pixels.data(), w, h, gray);
    if (!got && camera.frameLocked)
    {
        // Files start again when they end; the opening's error is the tracker's, shared.
        std::unique_lock<std::mutex> hold(tracker.lock);
        const bool opened = vision->OpenSource(camera.sourcePath.c_str());
        hold.unlock();
        if (opened)
            got = vision->ReadFrame(pixels.data(), w, h, gray);
    }
    f.ready = true;
    f.got = got;
    f.width = w, f.height = h;
}

// One frame for an update: the next one (files) or the latest (devices).
bool Frames::TakeFrame(Frame& out)
{
    std::unique_lock<std::mutex> hold(lock);
    if (camera.frameLocked)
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
        ++tracker.takenFrames;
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

void Frames::GiveBackPixels(std::vector<uint8_t>& pixels)
{
    if (pixels.capacity() == 0)
        return;
    std::lock_guard<std::mutex> hold(lock);
    if (spareFrames.size() < 2)
        spareFrames.push_back(std::move(pixels));
}

bool Frames::WaitTrackedAhead()
{
    std::unique_lock<std::mutex> hold(lock);
    if (!worker.joinable() || !trackAhead)
        return false;
    wake.wait(hold, [&] { return stopping || words.ready || (next.ready && next.tracked); });
    return !stopping && !words.ready;
}

void Frames::Forget()
{
    latest = Frame();
    next = Frame();
    readAhead = Frame();
    spareFrames.clear();
    spareGrays.clear();
}

bool WaitForTrakKitFrameTrackedAhead()
{
    return TheKit().frames.WaitTrackedAhead();
}
