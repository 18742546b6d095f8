// The target finder: a local library of data sets read on a thread of its
// own, searched while recognising, and the targets it has the kit track.
#include "Kits/Trak/Kit/TrakKitState.h"
#include "Platform/Folders.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace TrakKitInternal;

// Can be called repeatedly: joinable() is false once the thread is joined or if none was started.
// Reset, InitState and the callback registered in StartLoader all end the loader through here.
void Finder::JoinLibraryLoader()
{
    RemoveEngineThreadOwner(this);
    if (libraryLoader.joinable())
        libraryLoader.join();
}

void Finder::Reset(SharedTracker& tracker)
{
    // The loader writes library and libraryMetadata, so it must have ended before they are
    // cleared.
    JoinLibraryLoader();
    if (vision != nullptr)
        vision->Destroy();
    vision = nullptr;
    library.clear();
    libraryMetadata.clear();
    state = kTrakFinderNotInitialised;
    recognising = news = false;
    frames = 0;
    results.clear();
    UntrackAll(tracker);
}

void Finder::UntrackAll(SharedTracker& tracker)
{
    // The finder's targets live in the kit's shared tracker, not in the finder's own `vision`.
    if (tracker.vision != nullptr)
    {
        const std::unique_lock<std::mutex> hold = tracker.Change();
        for (const Trackable& t : tracked)
            tracker.vision->RemoveTarget(t.id);
    }
    tracked.clear();
}

// Every fifth frame is searched.
void Finder::Search(const Frame& frame, const TrakIntrinsics& intrinsics)
{
    // The count moves only while recognising with a tracker present. Being incremented after the
    // test, it lets frames 0, 5, 10 and so on through, so the first frame after a start is
    // searched at once.
    if (!recognising || vision == nullptr || frames++ % 5 != 0)
        return;
    TrakVisionResult found[kMaxResults];
    vision->Reset(); // each search detects afresh
    const int n = vision->ProcessFrame(frame.bgra.data(), frame.width, frame.height, frame.width * 4, kTrakPixelsBGRA,
                                       intrinsics, found, kMaxResults);
    std::vector<std::unique_ptr<Result>> now;
    for (int i = 0; i < n; ++i)
    {
        if (found[i].status != kTrakStatusDetected)
            continue;
        // StartLoader numbers the targets from 1 in list order, so id 3 is library[2] with
        // libraryMetadata[2].
        const size_t index = size_t(found[i].id - 1);
        const Trackable& t = library[index];
        bool isTracked = false;
        // Compared by name, because the tracked copy carries a fresh id from the kit's counter.
        for (const Trackable& f : tracked)
            isTracked = isTracked || f.name == t.name;
        if (isTracked)
            continue;
        // The index kept in the result leads targetFinderEnableTracking back to the library entry.
        // The rating uses integer division: 52 inliers give (52 - 15) / 15 = 2.
        auto r = std::make_unique<Result>();
        r->name = t.name, r->id = std::to_string(t.id), r->metadata = libraryMetadata[index];
        r->size = t.size[0], r->target = index;
        // 15 inliers are a detection; 90 and more a sure one.
        r->rating = uint8_t(std::clamp((found[i].inliers - 15) / 15, 0, 5));
        now.push_back(std::move(r));
    }
    // A search that finds nothing new keeps the earlier results, so what the caller was given
    // stays usable.
    if (now.empty())
        return;
    // Names are compared in order, so the same targets in another order count as new. When they
    // match, the old results stay, with the ratings they had.
    bool same = now.size() == results.size();
    for (size_t i = 0; same && i < now.size(); ++i)
        same = now[i]->name == results[i]->name;
    if (same)
        return;
    // The old results are destroyed when `now` goes out of scope, which ends the pointers
    // targetFinderGetResults gave out for them.
    results.swap(now);
    news = true;
}

void Finder::StartLoader(const std::string& folder)
{
    state = kTrakFinderInitialising;
    // Cleared before the thread starts; cleared afterwards, it could wipe out the loader's own
    // signal that it is done.
    libraryLoaded = false;
    libraryLoader = std::thread([this, folder] {
        // The thread fills locals and swaps them into the finder at the end, setting libraryLoaded
        // last.
        std::vector<Trackable> read;
        std::vector<std::string> metadata;
        std::string error;
        PathSet entries;
        // InitState compares this exact text to tell a missing library from a refused one, so the
        // two must match. Being non-empty, it also makes the loop below skip every entry.
        if (!IsDirectoryAtPath(folder) || !ListDirectoryEntries(folder, entries))
            error = "no library";
        for (const EngineString& e : entries)
        {
            const std::string path = e.c_str();
            if (!error.empty() || path.size() < 4 || path.compare(path.size() - 4, 4, ".xml") != 0)
                continue;
            TrakDataSetDesc desc;
            std::vector<TrakTargetFeatures> features;
            // One set that cannot be read ends the reading, and its error makes InitState refuse
            // the whole library.
            if (!LoadTrakDataSetFiles(path, desc, features, error))
                break;
            for (const TrakTargetDesc& d : desc.targets)
            {
                // Other kinds are skipped here, where DataSets::Load refuses a set that holds a
                // multi target.
                if (d.kind != kTrakImageTarget)
                    continue;
                Trackable t;
                // Search turns these ids back into indexes, so they must stay consecutive from 1,
                // and a metadata entry must be pushed for each target.
                t.id = int32_t(read.size() + 1);
                t.name = d.name;
                t.size[0] = d.size[0], t.size[1] = d.size[1];
                for (TrakTargetFeatures& f : features)
                    if (f.name == d.name)
                        t.features = std::move(f);
                read.push_back(std::move(t));
                metadata.push_back(d.metadata);
            }
        }
        library.swap(read);
        libraryMetadata.swap(metadata);
        libraryError = error;
        libraryLoaded = true;
    });
    AddEngineThreadOwner(kStopTrackerThreads, "the tracker's library reader",
                         [](void* finder) { static_cast<Finder*>(finder)->JoinLibraryLoader(); }, this);
}

// The target finder over the local library. The two credentials of a
// recognition service have no use here and are never kept.
TRAK_API int targetFinderStartInit(const char*, const char*)
{
    Kit& k = TheKit();
    // After a failed start the state is neither of these two, so another attempt is allowed. The
    // Reset below also untracks targets that targetFinderDeinit had left in the tracker.
    if (!k.trackers.imageTrackerReady || k.finder.state == kTrakFinderInitialising ||
        k.finder.state == kTrakFinderReady)
        return 0;
    k.finder.Reset(k.tracker);
    const char* setting = std::getenv(TRAK_LIBRARY_SETTING);
    std::string folder = setting != nullptr && setting[0] != '\0' ? setting : TRAK_DEFAULT_LIBRARY;
    if (folder[0] != '/')
        folder = std::string(RawDataFolderPath().c_str()) + "/" + folder;
    k.finder.StartLoader(folder);
    return 1;
}

// Once the library is read, the finder's tracker is made of it.
int Finder::InitState()
{
    // Meant to be polled: while the loader runs, the state comes back unchanged, and the first
    // call after it ends does the remaining work.
    if (state != kTrakFinderInitialising || !libraryLoaded)
        return state;
    JoinLibraryLoader();
    if (libraryError == "no library")
        return state = kTrakFinderNoLibrary;
    if (!libraryError.empty())
    {
        ErrorString(("The target library is refused: " + libraryError).c_str());
        return state = kTrakFinderLibraryRefused;
    }
    std::string error;
    // The finder searches with a tracker of its own, so the Reset before each search does not
    // disturb what the kit is tracking.
    vision = CreateTrakVision(error);
    if (vision == nullptr)
    {
        ErrorString(("The target finder cannot start: " + error).c_str());
        return state = kTrakFinderLibraryRefused;
    }
    // Images on, frame markers off.
    vision->SetTracking(true, false);
    for (const Trackable& t : library)
    {
        if (!AddTargetTo(vision, t))
        {
            // The message is built before Destroy, as LastError is asked of the tracker being
            // destroyed.
            ErrorString(("The target library is refused: " + t.name + ": " + vision->LastError()).c_str());
            vision->Destroy();
            vision = nullptr;
            return state = kTrakFinderLibraryRefused;
        }
    }
    return state = kTrakFinderReady;
}

TRAK_API int targetFinderGetInitState()
{
    return TheKit().finder.InitState();
}

TRAK_API int targetFinderDeinit()
{
    Kit& k = TheKit();
    Finder& f = k.finder;
    if (f.state == kTrakFinderNotInitialised)
        return 0;
    // Reset untracks whatever is in f.tracked, so the list is moved out of its reach and put back
    // afterwards.
    std::vector<Trackable> tracked;
    tracked.swap(f.tracked); // the targets it made stay tracked until cleared
    f.Reset(k.tracker);
    f.tracked.swap(tracked);
    return 1;
}

TRAK_API int targetFinderStartRecognition()
{
    Finder& f = TheKit().finder;
    if (f.state != kTrakFinderReady)
        return 0;
    // A repeated start while recognising does not disturb the five-frame count.
    if (!f.recognising)
        f.frames = 0;
    f.recognising = true;
    return 1;
}

TRAK_API int targetFinderStop()
{
    Finder& f = TheKit().finder;
    if (f.state != kTrakFinderReady)
        return 0;
    // Results already found stay and can still be fetched or tracked.
    f.recognising = false;
    return 1;
}

TRAK_API void targetFinderSetUIScanlineColor(float red, float green, float blue)
{
    float* c = TheKit().finder.scanlineColor;
    c[0] = red, c[1] = green, c[2] = blue;
}

TRAK_API void targetFinderSetUIPointColor(float red, float green, float blue)
{
    float* c = TheKit().finder.pointColor;
    c[0] = red, c[1] = green, c[2] = blue;
}

TRAK_API void targetFinderUpdate(TrakTargetFinderState* state)
{
    Finder& f = TheKit().finder;
    if (state == nullptr)
        return;
    state->updateFlag = f.recognising ? 1 : 0;
    // A change of the results is reported once, as the flag is cleared below; resultCount goes on
    // giving the number held.
    state->updateCode = f.news ? 2 : 0;
    state->resultCount = int32_t(f.results.size());
    f.news = false;
}

TRAK_API int targetFinderGetResults(TrakTargetSearchResultData* out, int count)
{
    Finder& f = TheKit().finder;
    // Asking for more than is held is refused outright, with nothing written.
    if (out == nullptr || count < 0 || size_t(count) > f.results.size())
        return 0;
    for (int i = 0; i < count; ++i)
    {
        Finder::Result& r = *f.results[size_t(i)];
        // The texts are not copied: the pointers lead into the held Result and last until Search
        // replaces the results or Reset clears them. &r is the handle targetFinderEnableTracking
        // expects.
        out[i] = TrakTargetSearchResultData{r.name.c_str(), r.id.c_str(), r.size, r.metadata.c_str(), &r, r.rating};
    }
    return 1;
}

// Tracks the result's target under a fresh id; answers how many targets the
// kit tracks for the finder.
TRAK_API int targetFinderEnableTracking(void* result, TrakImageTargetData* out)
{
    Kit& k = TheKit();
    Finder& f = k.finder;
    // The return value is a count in every case, so an id of -1 is how the caller recognises a
    // failure.
    if (out != nullptr)
        *out = TrakImageTargetData{-1, 0, 0};
    // The handle is only compared with the results held, so one from an earlier search matches
    // none of them unless its address is in use again.
    const Finder::Result* r = nullptr;
    for (const std::unique_ptr<Finder::Result>& held : f.results)
        if (held.get() == result)
            r = held.get();
    TrakVision* v = r != nullptr && out != nullptr ? k.tracker.Get() : nullptr;
    if (v == nullptr)
        return int(f.tracked.size());
    // A copy, since the library entry is still needed for searching. Its library id is only a
    // position and could collide with the kit's ids, hence the new one.
    Trackable t = f.library[r->target];
    t.id = k.nextId++;
    {
        const std::unique_lock<std::mutex> hold = k.tracker.Change();
        if (!AddTargetTo(v, t))
        {
            ErrorString(("Cannot track the target " + t.name + ": " + v->LastError()).c_str());
            return int(f.tracked.size());
        }
    }
    *out = TrakImageTargetData{t.id, t.size[0], t.size[1]};
    // From now on Search passes over targets of this name.
    f.tracked.push_back(std::move(t));
    return int(f.tracked.size());
}

TRAK_API void targetFinderGetImageTargets(int32_t* out, int count)
{
    const Finder& f = TheKit().finder;
    // With a count of 4 and two tracked targets, only the first two entries are written.
    for (int i = 0; out != nullptr && i < count && size_t(i) < f.tracked.size(); ++i)
        out[i] = f.tracked[size_t(i)].id;
}

TRAK_API void targetFinderClearTrackables()
{
    Kit& k = TheKit();
    // Once untracked, these targets can turn up in searches again.
    k.finder.UntrackAll(k.tracker);
}
