// Data sets: loaded from their files, activated in the tracker and out of
// it, and their image targets.
#include "Kits/Trak/Kit/TrakKitState.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace TrakKitInternal;

namespace TrakKitInternal
{
// Hands an image target with its features to a tracker.
bool AddTargetTo(TrakVision* v, const Trackable& t)
{
    // The callers here and in the finder hold the lock from SharedTracker::Change around this call
    // when v is the shared tracker; the finder's own tracker is filled without it.
    const TrakTargetFeatures& f = t.features;
    return v->AddTarget(t.id, f.png.data(), f.png.size(), f.pictureWidth, f.pictureHeight, f.keypoints.data(),
                        f.descriptors.data(), int(f.keypoints.size()), t.size[0], t.size[1]);
}
} // namespace TrakKitInternal

// Compares addresses only and never reads through the handle, so a null or already destroyed
// handle simply gives false. The exported functions rely on this before they cast a handle to
// DataSet.
bool DataSets::IsDataSet(void* handle) const
{
    for (const std::unique_ptr<DataSet>& d : sets)
        if (d.get() == handle)
            return true;
    return false;
}

// Gives the first image target of that name; multi targets are passed over. The pointer leads into
// the set's trackables vector, so it holds only until that vector is changed, as by Load or
// dataSetDestroyTrackable.
Trackable* DataSets::FindTarget(void* handle, const char* name)
{
    if (!IsDataSet(handle) || name == nullptr)
        return nullptr;
    for (Trackable& t : static_cast<DataSet*>(handle)->trackables)
        if (t.kind == kTrackableImageTarget && t.name == name)
            return &t;
    return nullptr;
}

// Does not look at d.active itself: callers make sure the set is inactive, or its targets would be
// handed over twice. The flag is set only once every image target is in.
bool DataSets::Activate(DataSet& d, SharedTracker& tracker)
{
    TrakVision* v = tracker.Get();
    if (v == nullptr)
        return false;
    // Change undoes a frame tracked ahead and counts an edit, so that frame is tracked again with
    // the new targets. Holding the lock over the whole loop keeps a frame from being tracked with
    // half a set.
    const std::unique_lock<std::mutex> hold = tracker.Change();
    for (const Trackable& t : d.trackables)
    {
        if (t.kind != kTrackableImageTarget)
            continue;
        if (!AddTargetTo(v, t))
        {
            // The error text is taken before the removals, while it still belongs to the failed
            // AddTarget.
            ErrorString(("Cannot activate the target " + t.name + ": " + v->LastError()).c_str());
            // Rolls back by going over the whole set, including targets that come after the
            // refused one and were not handed over yet.
            for (const Trackable& added : d.trackables)
                v->RemoveTarget(added.id);
            return false;
        }
        PushButtonsLocked(*v, t);
    }
    d.active = true;
    return true;
}

void DataSets::Deactivate(DataSet& d, SharedTracker& tracker)
{
    // Without a tracker there is nothing to remove, but the flag below is cleared all the same.
    if (d.active && tracker.vision != nullptr)
    {
        const std::unique_lock<std::mutex> hold = tracker.Change();
        for (const Trackable& t : d.trackables)
            tracker.vision->RemoveTarget(t.id);
    }
    d.active = false;
}

// Loads the set's files at `resolved` in place of what it held; an active
// set's targets go to the tracker, and a set whose targets the tracker
// refuses keeps what it had.
bool DataSets::Load(DataSet& d, const std::string& resolved, SharedTracker& tracker, int32_t& nextId)
{
    // Everything is read into locals first, so a failure up to the swap further down leaves the
    // set untouched.
    TrakDataSetDesc desc;
    std::vector<TrakTargetFeatures> features;
    std::string error;
    if (!LoadTrakDataSetFiles(resolved, desc, features, error))
    {
        ErrorString(error.c_str());
        return false;
    }
    // Listing a multi target that is never reported would leave its
    // behaviour waiting for nothing: the whole set is refused instead.
    for (const TrakTargetDesc& t : desc.targets)
        if (t.kind == kTrakMultiTarget)
        {
            ErrorString(("Data set " + resolved + ": multi target " + t.name +
                         " cannot be tracked (this tracker tracks image targets and frame markers only)")
                            .c_str());
            return false;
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
        // Targets, their buttons and the finder's tracked targets all draw from the kit's one
        // counter, so their ids do not collide. With nextId at 7, a new target with two new
        // buttons takes 7, 8 and 9 and leaves nextId at 10.
        if (n.id < 0)
            n.id = nextId++;
        n.size[0] = t.size[0], n.size[1] = t.size[1];
        for (const TrakVirtualButtonDesc& b : t.buttons)
        {
            Button nb;
            nb.name = b.name;
            std::memcpy(nb.rectangle, b.rectangle, sizeof nb.rectangle);
            nb.enabled = b.enabled;
            nb.id = -1;
            // A button keeps its id only if the target kept its own and had a button of the same
            // name; otherwise nb.id stays -1 and a new id is drawn below.
            for (const Trackable& old : d.trackables)
                if (old.id == n.id)
                    for (const Button& ob : old.buttons)
                        if (ob.name == nb.name)
                            nb.id = ob.id;
            if (nb.id < 0)
                nb.id = nextId++;
            n.buttons.push_back(std::move(nb));
        }
        // Features are paired with their target by name, not by position in the two lists.
        for (TrakTargetFeatures& f : features)
            if (f.name == t.name && t.kind == kTrakImageTarget)
                n.features = std::move(f);
        loaded.push_back(std::move(n));
    }
    // The user-defined targets stay: they come from no file.
    for (const Trackable& t : d.trackables)
        if (t.user)
            loaded.push_back(t);
    // Read before Deactivate, which clears the flag. The user-defined targets above were copied,
    // not moved, because the old list may have to come back.
    const bool wasActive = d.active;
    // Must come before the swap: Deactivate removes by the ids in d.trackables, and a target that
    // the new files no longer name would otherwise stay in the tracker.
    Deactivate(d, tracker);
    // From here on `loaded` holds the old targets, ready to be swapped back.
    std::swap(d.trackables, loaded);
    std::string previousPath = std::move(d.path);
    d.path = resolved;
    // An inactive set is not tried in the tracker here, so a refusal of its targets shows only
    // when it is activated.
    if (wasActive && !Activate(d, tracker))
    {
        // Refused as a whole: the set keeps the targets it had, active as
        // before, so the layer's mirror of it stays true.
        std::swap(d.trackables, loaded);
        d.path = std::move(previousPath);
        Activate(d, tracker);
        return false;
    }
    return true;
}

TRAK_API int dataSetExists(const char* path, int storageType)
{
    std::string resolved;
    // The length test comes first because size() - 4 would wrap round for a shorter path. For
    // "a/Marks.xml", 11 characters, the comparison starts at 7 and the partner looked for is
    // "a/Marks.dat".
    if (!ResolveDataSetPath(path, storageType, resolved) || resolved.size() < 4 ||
        resolved.compare(resolved.size() - 4, 4, ".xml") != 0)
        return 0;
    return IsFileAtPath(resolved) && IsFileAtPath(resolved.substr(0, resolved.size() - 4) + ".dat") ? 1 : 0;
}

TRAK_API int dataSetLoad(const char* path, int storageType, void* handle)
{
    Kit& k = TheKit();
    if (!k.dataSets.IsDataSet(handle))
        return 0;
    DataSet& d = *static_cast<DataSet*>(handle);
    std::string resolved;
    if (!ResolveDataSetPath(path, storageType, resolved))
    {
        // A null path is replaced by a text, since a std::string must not be built from a null
        // pointer.
        ErrorString(("Data set " + std::string(path ? path : "(null)") + " names no file of storage type " +
                     std::to_string(storageType))
                        .c_str());
        return 0;
    }
    return k.dataSets.Load(d, resolved, k.tracker, k.nextId) ? 1 : 0;
}

TRAK_API int dataSetGetNumTrackableType(int type, void* handle)
{
    if (!TheKit().dataSets.IsDataSet(handle))
        return 0;
    int n = 0;
    for (const Trackable& t : static_cast<DataSet*>(handle)->trackables)
        n += t.kind == type ? 1 : 0;
    return n;
}

TRAK_API int dataSetGetTrackablesOfType(int type, void* out, int count, void* handle)
{
    // The layout of `out` depends on the type: TrakImageTargetData records for image targets, bare
    // int32_t ids for multi targets.
    if (!TheKit().dataSets.IsDataSet(handle) || out == nullptr || count < 0 ||
        (type != kTrackableImageTarget && type != kTrackableMultiTarget))
        return 0;
    int written = 0;
    for (const Trackable& t : static_cast<DataSet*>(handle)->trackables)
    {
        // Targets beyond `count` are dropped silently and the answer is still 1, so a caller sizes
        // the array with dataSetGetNumTrackableType.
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
    if (!TheKit().dataSets.IsDataSet(handle))
        return 0;
    for (const Trackable& t : static_cast<DataSet*>(handle)->trackables)
        if (t.id == id)
            return WriteText(t.name, buffer, capacity) ? 1 : 0;
    return 0;
}

TRAK_API int dataSetDestroyTrackable(void* handle, int id)
{
    Kit& k = TheKit();
    if (!k.dataSets.IsDataSet(handle))
        return 0;
    DataSet& d = *static_cast<DataSet*>(handle);
    for (auto it = d.trackables.begin(); it != d.trackables.end(); ++it)
        if (it->id == id)
        {
            // An inactive set has no targets in the tracker, so only the list changes then.
            if (d.active && k.tracker.vision != nullptr)
            {
                const std::unique_lock<std::mutex> hold = k.tracker.Change();
                k.tracker.vision->RemoveTarget(id);
            }
            // Erasing invalidates the iterator, so the function returns at once instead of going
            // on with the loop.
            d.trackables.erase(it);
            return 1;
        }
    return 0;
}

TRAK_API int imageTargetSetSize(void* handle, const char* target, const float* size)
{
    Kit& k = TheKit();
    Trackable* t = k.dataSets.FindTarget(handle, target);
    // Zero, negative, infinite and NaN sizes are refused before anything is stored.
    if (t == nullptr || size == nullptr || !std::isfinite(size[0]) || !std::isfinite(size[1]) || !(size[0] > 0) ||
        !(size[1] > 0))
        return 0;
    t->size[0] = size[0], t->size[1] = size[1];
    // For an inactive set storing the size is enough: Activate passes it on with the target.
    if (static_cast<DataSet*>(handle)->active && k.tracker.vision != nullptr)
    {
        const std::unique_lock<std::mutex> hold = k.tracker.Change();
        k.tracker.vision->SetTargetSize(t->id, size[0], size[1]);
    }
    return 1;
}

TRAK_API int imageTargetGetSize(void* handle, const char* target, float* size)
{
    const Trackable* t = TheKit().dataSets.FindTarget(handle, target);
    if (t == nullptr || size == nullptr)
        return 0;
    size[0] = t->size[0], size[1] = t->size[1];
    return 1;
}

TRAK_API void* imageTrackerCreateDataSet()
{
    Kit& k = TheKit();
    if (!k.trackers.imageTrackerReady)
        return nullptr;
    // The kit owns the set and the handle is its bare address. Each set is allocated by itself, so
    // handles stay valid while the vector grows.
    k.dataSets.sets.push_back(std::make_unique<DataSet>());
    return k.dataSets.sets.back().get();
}

TRAK_API int imageTrackerDestroyDataSet(void* handle)
{
    std::vector<std::unique_ptr<DataSet>>& sets = TheKit().dataSets.sets;
    for (auto it = sets.begin(); it != sets.end(); ++it)
        if (it->get() == handle)
        {
            // An active set still has targets in the tracker, so it has to be deactivated before
            // it can be destroyed.
            if ((*it)->active)
                return 0;
            sets.erase(it);
            return 1;
        }
    return 0;
}

TRAK_API int imageTrackerActivateDataSet(void* handle)
{
    Kit& k = TheKit();
    if (!k.dataSets.IsDataSet(handle))
        return 0;
    DataSet& d = *static_cast<DataSet*>(handle);
    // Activating an active set answers 1 without handing its targets over again.
    return d.active || k.dataSets.Activate(d, k.tracker) ? 1 : 0;
}

TRAK_API int imageTrackerDeactivateDataSet(void* handle)
{
    Kit& k = TheKit();
    // Unlike activation, a repeated deactivation answers 0.
    if (!k.dataSets.IsDataSet(handle) || !static_cast<DataSet*>(handle)->active)
        return 0;
    k.dataSets.Deactivate(*static_cast<DataSet*>(handle), k.tracker);
    return 1;
}
