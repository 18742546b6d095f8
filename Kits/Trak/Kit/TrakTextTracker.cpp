/*
 * Finds words in camera frames and follows them from one frame to the next. Reading is slow, so a
 * thread does it: Step hands over one grey picture of the detection region at a time and keeps
 * following known words meanwhile. TakeUpRead then maps the words read back into the frame and
 * carries them through the pictures kept since. m_Lock guards what the entry points, Step and the
 * reader share, and m_Wake signals a waiting job, a finished one and the stop. Init has to succeed
 * before Start does, and Reset joins the thread.
 */
#include "Kits/Trak/Kit/TrakTextTracker.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr int kMaxReadWords = 64;
constexpr size_t kMaxFreeHistory = 60; // frames a device's read may take before it is dropped

void ToGray(const uint8_t* bgra, int width, int height, std::vector<uint8_t>& out)
{
    out.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < out.size(); ++i, bgra += 4)
        out[i] = uint8_t((77 * bgra[2] + 150 * bgra[1] + 29 * bgra[0] + 128) >> 8);
}

// The borders belong to the rectangle on all four sides.
bool Inside(const int32_t r[4], float x, float y)
{
    return x >= float(r[0]) && x <= float(r[2]) && y >= float(r[1]) && y <= float(r[3]);
}

// Left, top, right and bottom of the upright box round a turned quad: (10,5), (20,0), (25,10),
// (15,15) gives 10, 0, 25, 15.
void Bounds(const float c[8], float b[4])
{
    b[0] = std::min({c[0], c[2], c[4], c[6]}), b[1] = std::min({c[1], c[3], c[5], c[7]});
    b[2] = std::max({c[0], c[2], c[4], c[6]}), b[3] = std::max({c[1], c[3], c[5], c[7]});
}
} // namespace

bool TrakTextTracker::Init(TrakVision* vision)
{
    if (m_Ready)
        return true;
    // The failure is logged once per run, though Init may be tried again and can still succeed.
    static bool s_Told = false;
    if (vision == nullptr || !vision->StartText())
    {
        if (!s_Told)
        {
            s_Told = true;
            ErrorString((std::string("word recognition is not available: ") +
                         (vision ? vision->LastError() : "the tracker module cannot be loaded"))
                            .c_str());
        }
        return false;
    }
    m_Vision = vision;
    m_Ready = true;
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Stopping = false;
    // Deinit leaves the thread waiting, so a later Init finds it joinable and does not start a
    // second one. Assigning over a joinable std::thread would end the program.
    if (!m_Reader.joinable())
    {
        // The thread and the registered callback both hold this, so the object must outlive them;
        // Reset ends both ties.
        m_Reader = std::thread([this, vision] { ReaderLoop(vision); });
        AddEngineThreadOwner(kStopTrackerThreads, "the tracker's word reader",
                             [](void* tracker) { static_cast<TrakTextTracker*>(tracker)->Reset(); }, this);
    }
    return true;
}

// Regions, word lists and the reader thread outlive this; Reset is what clears them.
void TrakTextTracker::Deinit()
{
    Stop();
    m_Ready = false;
}

bool TrakTextTracker::Start()
{
    if (!m_Ready)
        return false;
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Started = true;
    return true;
}

void TrakTextTracker::Stop()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // A new generation marks the read under way as out of date. TakeUpRead then drops its words
    // even if Start has been called again in the meantime.
    if (m_Started)
        ++m_Generation;
    m_Started = false;
}

bool TrakTextTracker::SetRegion(const int32_t v[9], int frameWidth, int frameHeight)
{
    // v holds two rectangles as left, top, right, bottom, then the up value. Everything is checked
    // before anything is stored, so a refusal keeps the old regions. In a 640 x 480 frame 0, 0,
    // 640, 480 passes, while 636, 0, 640, 480 is only 4 wide and fails.
    for (int r = 0; r < 2; ++r)
    {
        const int32_t* q = v + 4 * r;
        if (q[0] < 0 || q[1] < 0 || q[2] > frameWidth || q[3] > frameHeight || q[2] - q[0] < 8 || q[3] - q[1] < 8)
            return false;
    }
    if (v[8] < 1 || v[8] > 4)
        return false;
    std::lock_guard<std::mutex> hold(m_Lock);
    std::memcpy(m_Detection, v, sizeof m_Detection);
    std::memcpy(m_Tracking, v + 4, sizeof m_Tracking);
    m_Up = v[8];
    m_HasRegion = true;
    return true;
}

void TrakTextTracker::GetRegion(int32_t detection[4], int32_t tracking[4], int frameWidth, int frameHeight) const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // Until a region is set both are the whole frame, the same default that Step uses.
    if (!m_HasRegion)
    {
        const int32_t whole[4] = {0, 0, frameWidth, frameHeight};
        std::memcpy(detection, whole, sizeof whole);
        std::memcpy(tracking, whole, sizeof whole);
        return;
    }
    std::memcpy(detection, m_Detection, sizeof m_Detection);
    std::memcpy(tracking, m_Tracking, sizeof m_Tracking);
}

int TrakTextTracker::LetterMask(int32_t id, TrakImageHeaderData* h)
{
    if (h == nullptr || m_Vision == nullptr)
        return 0;
    // Held to the end, so that Step cannot erase the word's letters while the mask is made from
    // them.
    std::lock_guard<std::mutex> hold(m_Lock);
    auto it = m_Letters.find(id);
    if (it == m_Letters.end() || h->pixelFormat != kTrakFormatGrayscale || h->width <= 0 || h->height <= 0)
        return 0;
    h->hasNewPixels = 0;
    h->needsReallocation = 0;
    // The caller chooses width and height here, and the mask is made to that size. A buffer of
    // another size is reported through needsReallocation, which still counts as success.
    if (h->pixels == nullptr || h->bufferWidth != h->width || h->bufferHeight != h->height)
    {
        h->needsReallocation = 1;
        return 1;
    }
    const Letters& l = it->second;
    m_Vision->LetterMask(l.gray.data(), l.width, l.height, static_cast<uint8_t*>(h->pixels), h->width, h->height);
    h->stride = h->width;
    h->hasNewPixels = 1;
    return 1;
}

int TrakTextTracker::LetterBoxes(int32_t id, float* boxes)
{
    if (boxes == nullptr)
        return 0;
    std::lock_guard<std::mutex> hold(m_Lock);
    auto it = m_Letters.find(id);
    if (it == m_Letters.end())
        return 0;
    const Letters& l = it->second;
    // Exactly one box per UTF-16 unit of the text, whatever the symbols were.
    std::memset(boxes, 0, l.units * 4 * sizeof(float));
    // Both sizes count floats. A text of 3 units with 2 boxes read has 12 floats cleared and 8
    // copied, so the third box stays zero; boxes beyond the units are left out.
    std::memcpy(boxes, l.boxes.data(), std::min(l.boxes.size(), l.units * 4) * sizeof(float));
    return 1;
}

void TrakTextTracker::Reset()
{
    RemoveEngineThreadOwner(this);
    {
        // The lock is released before the join, because the reader needs it to see m_Stopping. A
        // read already running is finished first, so Reset can wait that long.
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Stopping = true;
    }
    m_Wake.notify_all();
    if (m_Reader.joinable())
        m_Reader.join();
    std::lock_guard<std::mutex> hold(m_Lock);
    // The reader is gone by now, so no job can be taken or published while the fields go back to
    // their starting values.
    m_Stopping = m_JobWaiting = m_JobDone = false;
    m_Ready = m_Started = m_HasRegion = false;
    m_Vision = nullptr;
    m_List = TrakWordList();
    m_Letters.clear();
    m_Up = 1;
    m_Words.clear();
    m_History.clear();
    m_InFlight = false;
    m_Gray.clear();
    m_PreviousGray.clear();
}

void TrakTextTracker::ReaderLoop(TrakVision* vision)
{
    std::vector<TrakVisionWord> words(kMaxReadWords);
    for (;;)
    {
        Job job;
        {
            std::unique_lock<std::mutex> hold(m_Lock);
            // The stop is tested before the job, so a job still waiting at shutdown is not read.
            m_Wake.wait(hold, [&] { return m_Stopping || m_JobWaiting; });
            if (m_Stopping)
                return;
            // The picture is swapped out, not copied, and the read runs without the lock, so Step
            // and the entry points are not held up by it.
            job.gray.swap(m_Job.gray);
            job.width = m_Job.width, job.height = m_Job.height;
        }
        const int n = vision->ReadWords(job.gray.data(), job.width, job.height, job.width, words.data(), kMaxReadWords);
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Read.assign(words.begin(), words.begin() + n);
            // The picture goes back into m_Job because TakeUpRead cuts the letters out of it.
            m_Job.gray.swap(job.gray);
            m_JobWaiting = false;
            m_JobDone = true;
        }
        // Wakes a Step that waits for a file's read to be done.
        m_Wake.notify_all();
    }
}

// Turns a point of the upright picture that was read back into frame coordinates. For a region of
// 100 x 40 at (20,10), turn 4 makes a picture 40 wide and 100 high; its corner (0,0) gives ox =
// 100, oy = 0 and so lands at (120,10).
void TrakTextTracker::MapFromRead(const Job& j, float x, float y, float& ox, float& oy) const
{
    const float w = float(j.regionWidth), h = float(j.regionHeight);
    switch (j.turn)
    {
    case 2: ox = w - x, oy = h - y; break;
    case 3: ox = y, oy = h - x; break;
    case 4: ox = w - y, oy = x; break;
    default: ox = x, oy = y;
    }
    ox += float(j.left), oy += float(j.top);
}

void TrakTextTracker::TakeUpRead(TrakVision& vision, int width, int height)
{
    std::vector<TrakVisionWord> read;
    {
        // Taking the words out under the lock lets the slow following below run without it.
        std::lock_guard<std::mutex> hold(m_Lock);
        read.swap(m_Read);
        m_JobDone = false;
        if (m_JobGeneration != m_Generation || !m_Started)
            read.clear(); // stopped since the read was taken
    }
    int32_t tracking[4];
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        const int32_t whole[4] = {0, 0, width, height};
        std::memcpy(tracking, m_HasRegion ? m_Tracking : whole, sizeof tracking);
    }
    for (const TrakVisionWord& r : read)
    {
        std::string text;
        if (r.confidence < kTrakMinWordConfidence || !TrakWordFromUtf8(r.text, text))
            continue;
        if (!WithList([&](TrakWordList& l) { return l.Allows(text); }))
            continue;
        Word w;
        w.text = text;
        // Measured in the upright picture, so width runs along the text whichever way it was
        // turned. The size stays fixed while the corners move, and Step needs both for the pose.
        w.size[0] = r.box[2] - r.box[0], w.size[1] = r.box[3] - r.box[1];
        if (w.size[0] < 1 || w.size[1] < 1)
            continue;
        // Top left, top right, bottom right, bottom left as read. The mapping keeps this order, so
        // the first edge still gives the direction of the text.
        const float box[8] = {r.box[0], r.box[1], r.box[2], r.box[1], r.box[2], r.box[3], r.box[0], r.box[3]};
        for (int c = 0; c < 4; ++c)
            MapFromRead(m_Job, box[2 * c], box[2 * c + 1], w.corners[2 * c], w.corners[2 * c + 1]);
        // From the frame it was read in to this one.
        bool kept = true;
        // The history ends with the current frame. A read handed over at frame 10 and taken up at
        // 15 has 6 pictures and so 5 steps; one failed step drops the word.
        for (size_t f = 1; f < m_History.size() && kept; ++f)
            kept = vision.FollowQuad(m_History[f - 1].data(), m_History[f].data(), width, height, w.corners);
        float cx = 0, cy = 0;
        for (int c = 0; c < 4; ++c)
            cx += w.corners[2 * c] / 4, cy += w.corners[2 * c + 1] / 4;
        if (!kept || !Inside(tracking, cx, cy))
            continue;
        // A word already followed is not announced again.
        bool known = false;
        // Words added earlier from this same read are in the list too, so two overlapping reads of
        // one word give one entry.
        for (const Word& other : m_Words)
        {
            float b[4];
            Bounds(other.corners, b);
            known = known || (cx >= b[0] && cx <= b[2] && cy >= b[1] && cy <= b[3]);
        }
        if (known)
            continue;
        w.id = m_NextId++;
        Letters letters;
        // The letters come from the picture as read, not from the current frame. m_Job needs no
        // lock here: the reader has given the picture back and does not touch it before the next
        // job.
        const int l = int(r.box[0]), t = int(r.box[1]);
        letters.width = std::max(1, int(r.box[2]) - l), letters.height = std::max(1, int(r.box[3]) - t);
        letters.gray.resize(size_t(letters.width) * size_t(letters.height));
        for (int y = 0; y < letters.height; ++y)
            for (int x = 0; x < letters.width; ++x)
            {
                // Parts of the box outside the picture repeat its border pixels.
                const int sx = std::clamp(l + x, 0, m_Job.width - 1), sy = std::clamp(t + y, 0, m_Job.height - 1);
                letters.gray[size_t(y) * size_t(letters.width) + size_t(x)] =
                    m_Job.gray[size_t(sy) * size_t(m_Job.width) + size_t(sx)];
            }
        // Counted in UTF-16 units because LetterBoxes fills the caller's array by that count.
        letters.units = TrakUtf16FromUtf8(text).size();
        letters.boxes.assign(&r.letters[0][0], &r.letters[0][0] + 4 * size_t(r.letterCount));
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Letters[w.id] = std::move(letters);
        }
        m_Words.push_back(w);
    }
}

void TrakTextTracker::Step(TrakVision& vision, const uint8_t* bgra, int width, int height, const TrakIntrinsics& k,
                           bool frameLocked, std::vector<TrakTextResult>& results,
                           std::vector<TrakTextNewWord>& fresh)
{
    results.clear();
    fresh.clear();
    bool started;
    uint64_t generation;
    int32_t detection[4], tracking[4], up;
    {
        // One copy of the settings serves the whole step, so a Start, Stop or SetRegion from
        // elsewhere cannot change them halfway through.
        std::lock_guard<std::mutex> hold(m_Lock);
        started = m_Started;
        generation = m_Generation;
        const int32_t whole[4] = {0, 0, width, height};
        std::memcpy(detection, m_HasRegion ? m_Detection : whole, sizeof detection);
        std::memcpy(tracking, m_HasRegion ? m_Tracking : whole, sizeof tracking);
        up = m_Up;
    }
    if (width != m_FrameWidth || height != m_FrameHeight)
    {
        m_Words.clear(); // another video mode: nothing can be followed
        m_History.clear();
        m_PreviousGray.clear();
        m_FrameWidth = width, m_FrameHeight = height;
    }
    m_PreviousGray.swap(m_Gray);
    ToGray(bgra, width, height, m_Gray);
    ++m_FrameCount;

    // Follow the words of the frame before.
    std::vector<int32_t> lost;
    for (auto it = m_Words.begin(); it != m_Words.end();)
    {
        // A stopped tracker follows nothing, so every word counts as lost and its letters go
        // below. A word is also lost once its centre leaves the tracking region.
        bool kept = started && !m_PreviousGray.empty() &&
                    vision.FollowQuad(m_PreviousGray.data(), m_Gray.data(), width, height, it->corners);
        float cx = 0, cy = 0;
        for (int c = 0; c < 4; ++c)
            cx += it->corners[2 * c] / 4, cy += it->corners[2 * c + 1] / 4;
        kept = kept && Inside(tracking, cx, cy);
        if (kept)
        {
            ++it;
            continue;
        }
        // Ids are gathered so that the lock is taken once, after the following is done.
        lost.push_back(it->id);
        it = m_Words.erase(it);
    }
    if (!lost.empty())
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        for (int32_t id : lost)
            m_Letters.erase(id);
    }

    // Take up the read in flight when it is due (files) or done (devices).
    if (m_InFlight)
    {
        // Stored before the read is taken up, so that TakeUpRead's last step reaches the current
        // frame.
        m_History.push_back(m_Gray);
        std::unique_lock<std::mutex> hold(m_Lock);
        const bool due = m_FrameCount >= m_ReadFrame + kTrakReadLag;
        // A file waits for its read, which makes the words appear on the same frame in each run,
        // however fast the reader is. A device goes on without waiting.
        if (frameLocked && due)
            m_Wake.wait(hold, [&] { return m_JobDone || m_Stopping; });
        // A file's read is taken up exactly when due, however soon it was done.
        const bool done = m_JobDone && (due || !frameLocked);
        // TakeUpRead takes m_Lock itself, and a std::mutex must not be locked twice by one thread.
        hold.unlock();
        if (done)
        {
            TakeUpRead(vision, width, height);
            m_InFlight = false;
            m_History.clear();
        }
        else if (!frameLocked && m_History.size() > kMaxFreeHistory)
        {
            m_History.erase(m_History.begin()); // too far behind: follow from later
            m_InFlight = true;
        }
    }

    // Hand the next detection region to the reader.
    if (started && !m_InFlight)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        Job& j = m_Job;
        // The region may have been set for a larger video mode, so it is cut to this frame. If
        // nothing is left, no job is handed over and the next frame tries again.
        j.left = std::clamp(detection[0], 0, width), j.top = std::clamp(detection[1], 0, height);
        j.regionWidth = std::clamp(detection[2], 0, width) - j.left;
        j.regionHeight = std::clamp(detection[3], 0, height) - j.top;
        j.turn = up;
        const bool sideways = up == 3 || up == 4;
        j.width = sideways ? j.regionHeight : j.regionWidth;
        j.height = sideways ? j.regionWidth : j.regionHeight;
        if (j.width > 0 && j.height > 0)
        {
            j.gray.resize(size_t(j.width) * size_t(j.height));
            for (int y = 0; y < j.height; ++y)
                for (int x = 0; x < j.width; ++x)
                {
                    float fx, fy;
                    MapFromRead(j, float(x), float(y), fx, fy);
                    // Pixel centres: the turned picture's last row and column map to the region's first.
                    int sx = int(fx), sy = int(fy);
                    // With up at 2 and a region 100 wide at left 0, x = 0 maps to 100 and becomes
                    // 99, and x = 99 maps to 1 and becomes 0.
                    if (up == 2 || up == 4)
                        sx -= 1;
                    if (up == 2 || up == 3)
                        sy -= 1;
                    sx = std::clamp(sx, 0, width - 1), sy = std::clamp(sy, 0, height - 1);
                    j.gray[size_t(y) * size_t(j.width) + size_t(x)] = m_Gray[size_t(sy) * size_t(width) + size_t(sx)];
                }
            m_JobWaiting = true;
            m_JobDone = false;
            // The generation read at the start of the step is used, so a Stop that came since then
            // makes this read count as out of date.
            m_JobGeneration = generation;
            m_InFlight = true;
            m_ReadFrame = m_FrameCount;
            // The history starts with the very frame that is read, from which the words will be
            // followed.
            m_History.assign(1, m_Gray);
        }
    }
    if (m_InFlight && m_JobWaiting)
        m_Wake.notify_all();

    if (!started)
    {
        if (!m_Words.empty())
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Letters.clear();
        }
        m_Words.clear();
        return;
    }
    for (Word& w : m_Words)
    {
        TrakTextResult r;
        r.id = w.id;
        // The status is chosen before the flag is raised below, so a word is reported as 2 once
        // and as 3 from then on.
        r.status = w.announced ? 3 : 2;
        std::memcpy(r.corners, w.corners, sizeof r.corners);
        // The rectangle's size is in pixels of the read picture, so the pose's distances are in
        // that unit too.
        vision.RectanglePose(w.corners, w.size[0], w.size[1], k, r.pose.position, r.pose.orientation);
        results.push_back(r);
        if (!w.announced)
        {
            w.announced = true;
            TrakTextNewWord n;
            n.id = w.id;
            n.size[0] = w.size[0], n.size[1] = w.size[1];
            n.text = TrakUtf16FromUtf8(w.text);
            fresh.push_back(n);
        }
    }
}
