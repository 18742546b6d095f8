// The target finder: a local library of data sets read on a thread of its
// own, searched while recognising, and the targets it has the kit track.
#include "Kits/Trak/Kit/TrakKitState.h"
#include "Platform/Folders.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace TrakKitInternal;

void Kit::JoinLibraryLoader()
{
    RemoveEngineThreadOwner(&libraryLoader);
    if (libraryLoader.joinable())
        libraryLoader.join();
}

void Kit::FinderReset()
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

void Kit::FinderUntrackAll()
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
void Kit::FinderFrame(const Frame& frame)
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
