// The per-frame update: the frame the kit's thread tracked, turned into the
// layer's frame state (poses, buttons, words, pixels) and its view changes.
#include "Kits/Trak/Kit/TrakKitState.h"

using namespace TrakKitInternal;

namespace TrakKitInternal
{
// Unlisted formats count as one byte, as greyscale does. updateTrak checks a header's format
// against the camera's list before it asks, while trakGetBufferSize takes any format.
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

// Quarter turns of the picture on the surface, by surface orientation
// (1 portrait, 2 upside down, 3 landscape left, 4 landscape right).
int QuarterTurns(int orientation)
{
    switch (orientation)
    {
    case 1: return 1;
    case 2: return 3;
    case 4: return 2;
    // Landscape left and unknown orientations leave the picture unturned.
    default: return 0;
    }
}
} // namespace TrakKitInternal

namespace
{
// Writes the pixels without row padding, so out must hold width * height * BytesPerPixel(format)
// bytes.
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
            // Five, six and five bits from the top down: r = 255, g = 128, b = 0 gives 31 << 11 |
            // 32 << 5 | 0 = 0xFC00. The memcpy below spares out any alignment demand.
            const uint16_t v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
            std::memcpy(out + 2 * i, &v, 2);
            break;
        }
        case kTrakFormatRGB888: out[3 * i] = r, out[3 * i + 1] = g, out[3 * i + 2] = b; break;
        case kTrakFormatRGBA8888: out[4 * i] = r, out[4 * i + 1] = g, out[4 * i + 2] = b, out[4 * i + 3] = a; break;
        // The weights add up to 256 and 128 rounds, so white stays 255 and pure red gives (77 *
        // 255 + 128) >> 8 = 77.
        default: out[i] = uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8);
        }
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
    // All four parts are copied first because each new one is made from a different old one. The
    // identity (0, 0, 0, 1) becomes (1, 0, 0, 0), the half turn about x.
    const float hx = pose.orientation[0], hy = pose.orientation[1], hz = pose.orientation[2],
                hw = pose.orientation[3];
    pose.orientation[0] = hw, pose.orientation[1] = hz, pose.orientation[2] = -hy, pose.orientation[3] = -hx;
    static const float s = 0.70710678f;
    // One turn takes position (1, 2, 5) to (2, -1, 5), two take it to (-1, -2, 5); the depth
    // stays. With turns at 0 the half turn above is the whole change.
    for (int i = 0; i < turns; ++i)
    {
        const float x = pose.position[0];
        pose.position[0] = pose.position[1];
        pose.position[1] = -x;
        // q' = r * q with r a -90 degree turn about z.
        const float rz = -s, rw = s;
        // q points into the pose itself, so the whole product is worked out before any part is
        // stored.
        const float* q = pose.orientation;
        const float nx = rw * q[0] - rz * q[1], ny = rw * q[1] + rz * q[0], nz = rw * q[2] + rz * q[3],
                    nw = rw * q[3] - rz * q[2];
        pose.orientation[0] = nx, pose.orientation[1] = ny, pose.orientation[2] = nz, pose.orientation[3] = nw;
    }
}
} // namespace

// Data sets are searched first, then the finder's targets, then the markers. An id found in none
// of them, such as 7, is named "trackable 7".
std::string Updates::TrackableName(int32_t id, const DataSets& dataSets, const Finder& finder,
                                   const Trackers& trackers) const
{
    for (const std::unique_ptr<DataSet>& d : dataSets.sets)
        for (const Trackable& t : d->trackables)
            if (t.id == id)
                return t.name;
    for (const Trackable& t : finder.tracked)
        if (t.id == id)
            return t.name;
    auto m = trackers.markers.find(id);
    return m != trackers.markers.end() ? m->second.name : "trackable " + std::to_string(id);
}

// What came into view and what left it in this frame's results.
void Updates::NoteViewChanges(const std::vector<TrakVisionResult>& results, const DataSets& dataSets,
                              const Finder& finder, const Trackers& trackers)
{
    // Statuses 2 and 3 count as in view. A result with another status is treated like a missing
    // one, so a target that drops to it is noted as having left.
    std::vector<int32_t> now;
    for (const TrakVisionResult& r : results)
        if (r.status == 2 || r.status == 3)
            now.push_back(r.id);
    for (int32_t id : now)
        if (std::find(inView.begin(), inView.end(), id) == inView.end())
            viewChanges.push_back({TrackableName(id, dataSets, finder, trackers), frameIndex - 1, true});
    // The name is looked up now, not when the target came into view. A marker destroyed in between
    // is therefore noted under the fallback name.
    for (int32_t id : inView)
        if (std::find(now.begin(), now.end(), id) == now.end())
            viewChanges.push_back({TrackableName(id, dataSets, finder, trackers), frameIndex - 1, false});
    // This frame's list becomes the one the next frame is compared with.
    inView.swap(now);
}

std::vector<TrakViewChange> TrakKitViewChanges()
{
    return TheKit().updates.viewChanges;
}

int TrakKitCameraFrames()
{
    return TheKit().updates.frameIndex;
}

namespace
{
// Records of `count` entries of `size` bytes, reallocated when the count changes.
void* Records(void* records, int oldCount, int count, size_t size)
{
    // With an unchanged count the old records are handed back as they are, so the caller must
    // overwrite every field it relies on. New records start zeroed, and a count of 0 gives null.
    if (count == oldCount && (count == 0 || records != nullptr))
        return records;
    std::free(records);
    return count > 0 ? std::calloc(size_t(count), size) : nullptr;
}

void WriteWords(Words& words, const Frame& frame, bool got, int turns, TrakFrameState& state)
{
    // Without a new frame both counts are 0, which empties the lists of the frame before.
    const int results = got ? int(frame.words.size()) : 0, fresh = got ? int(frame.newWords.size()) : 0;
    state.wordResults = Records(state.wordResults, state.wordResultCount, results, sizeof(TrakWordResultData));
    state.wordResultCount = results;
    state.newWords = Records(state.newWords, state.newWordCount, fresh, sizeof(TrakWordData));
    state.newWordCount = fresh;
    // The strings are all stored before the first c_str() is taken, since a growing vector may
    // move them and leave earlier pointers dangling. The pointers in newWords hold until the next
    // call clears this list.
    words.announced.clear();
    for (int i = 0; i < fresh; ++i)
        words.announced.push_back(frame.newWords[size_t(i)].text);
    for (int i = 0; i < fresh; ++i)
    {
        TrakWordData& out = static_cast<TrakWordData*>(state.newWords)[i];
        out.id = frame.newWords[size_t(i)].id;
        out.size[0] = frame.newWords[size_t(i)].size[0], out.size[1] = frame.newWords[size_t(i)].size[1];
        out.text = words.announced[size_t(i)].c_str();
    }
    for (int i = 0; i < results; ++i)
    {
        const TrakTextResult& r = frame.words[size_t(i)];
        TrakWordResultData& out = static_cast<TrakWordResultData*>(state.wordResults)[i];
        out.pose = r.pose;
        LayerPose(turns, out.pose);
        out.status = r.status;
        out.id = r.id;
        // The corners run round the word, with c[0], c[1] to c[2], c[3] as its first edge. Corners
        // (10,10), (50,10), (50,30), (10,30) give centre (30,20), half extents 20 and 10, and
        // rotation 0.
        const float* c = r.corners;
        out.box.center[0] = (c[0] + c[2] + c[4] + c[6]) / 4, out.box.center[1] = (c[1] + c[3] + c[5] + c[7]) / 4;
        out.box.halfExtents[0] = 0.5f * std::hypot(c[2] - c[0], c[3] - c[1]);
        out.box.halfExtents[1] = 0.5f * std::hypot(c[6] - c[0], c[7] - c[1]);
        out.box.rotation = std::atan2(c[3] - c[1], c[2] - c[0]);
    }
}
} // namespace

// For a fresh state: the memset drops whatever pointers it held without freeing them, so a state
// in use has to go through deinitFrameState first.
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
    // With the pointers zeroed, a second call frees nothing but nulls.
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
    // TakeFrame is reached just when the camera runs and capture is not paused. Without a frame
    // the counts below become 0, so the layer sees empty results rather than old ones.
    const bool got = k.camera.cameraStarted && !k.capturePaused && k.frames.TakeFrame(frame);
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
    k.renderer.background.quarterTurns = QuarterTurns(orientation);
    // The index rises only for a frame really taken; otherwise the last one is repeated.
    // NoteViewChanges relies on the rise having happened, as it records frameIndex - 1.
    state->frameIndex = got ? ++k.updates.frameIndex : k.updates.frameIndex;
    if (got)
    {
        k.updates.NoteViewChanges(frame.results, k.dataSets, k.finder, k.trackers);
        k.finder.Search(frame, k.camera.Intrinsics());
        Builder& b = k.builder;
        // A negative quality leaves the last known one standing.
        if (frame.quality >= 0)
            b.frameQuality = frame.quality;
        // The request numbers must match, so a frame tracked for an earlier build request is not
        // used as the source of this one.
        if (b.buildPending && frame.buildRequest == b.buildRequest && frame.quality >= 1)
            b.BuildSource(frame, *k.tracker.vision, k.frames.lock);
    }
    for (int i = 0; i < count; ++i)
    {
        const TrakVisionResult& r = frame.results[size_t(i)];
        TrakTrackableResultData& out = state->trackableResults[i];
        // The pose is copied in the tracker's axes and then turned in place by LayerPose.
        std::memcpy(out.pose.position, r.position, sizeof(out.pose.position));
        std::memcpy(out.pose.orientation, r.rotation, sizeof(out.pose.orientation));
        LayerPose(QuarterTurns(orientation), out.pose);
        out.status = r.status;
        out.id = r.id;
    }
    WriteWords(k.words, frame, got, QuarterTurns(orientation), *state);
    for (int i = 0; headers != nullptr && i < headerCount; ++i)
    {
        TrakImageHeaderData& h = headers[i];
        h.needsReallocation = 0;
        h.hasNewPixels = 0;
        const std::vector<int>& formats = k.camera.formats;
        // A header skipped here keeps its sizes and has both flags at 0.
        if (!got || std::find(formats.begin(), formats.end(), h.pixelFormat) == formats.end())
            continue;
        const int bpp = BytesPerPixel(h.pixelFormat);
        // The comparison must come before the sizes are overwritten below. A header that needs a
        // new buffer gets the sizes now and its pixels on a later call. The caller must have
        // replaced the buffer by then, because the sizes will match.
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
    // Comes after the header loop, which still reads frame.bgra.
    if (got)
    {
        // The background keeps the pixels until the next frame; the buffer
        // it gives back serves the thread again.
        k.renderer.background.SetFrame(frame.bgra, frame.width, frame.height);
        k.frames.GiveBackPixels(frame.bgra);
    }
}

TRAK_API int trakGetBufferSize(int width, int height, int format)
{
    // The product is formed in 64 bits: 32768 x 16384 in RGBA8888 needs 2147483648 bytes, one more
    // than INT32_MAX, and returns 0. 1920 x 1080 gives 8294400.
    if (width <= 0 || height <= 0 || int64_t(width) * height * BytesPerPixel(format) > INT32_MAX)
        return 0;
    return width * height * BytesPerPixel(format);
}
