#pragma once
// The kit's text tracker. The detection region of a frame is read on a
// reader thread of its own, one read at a time, never in an update's time;
// words its list allows (confidence 70 or more) are announced once and then
// followed from frame to frame by the flow of their texture until lost. With
// a file source (frame-locked) a read of frame n is taken up at frame
// n + kTrakReadLag, so that runs repeat exactly.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Kits/Trak/Kit/TrakKit.h"
#include "Kits/Trak/Kit/TrakWordList.h"
#include "Kits/Trak/Vision/TrakVision.h"

constexpr int kTrakReadLag = 3;
constexpr float kTrakMinWordConfidence = 70;

struct TrakTextResult
{
    int32_t id = 0;
    int32_t status = 0; // 2 the frame it is announced, 3 after
    float corners[8] = {}; // frame pixels, the word's top-left first, clockwise
    TrakPoseData pose = {};
};

struct TrakTextNewWord
{
    int32_t id = 0;
    float size[2] = {};
    std::u16string text;
};

class TrakTextTracker
{
public:
    ~TrakTextTracker() { Reset(); }

    // Main thread.
    bool Init(TrakVision* vision); // loads the language data; logs once when it cannot
    bool Ready() const { return m_Ready; }
    void Deinit();
    bool Start();
    void Stop();
    // Detection and tracking regions (left-top x, y, right-bottom x, y) and up direction.
    bool SetRegion(const int32_t values[9], int frameWidth, int frameHeight);
    void GetRegion(int32_t detection[4], int32_t tracking[4], int frameWidth, int frameHeight) const;
    // The list, under the lock the reader's filtering takes.
    template <typename F>
    auto WithList(F f)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return f(m_List);
    }
    int LetterMask(int32_t id, TrakImageHeaderData* header);
    int LetterBoxes(int32_t id, float* boxes);
    void Reset();

    // The kit's thread: one frame (BGRA, rows of width * 4 bytes).
    void Step(TrakVision& vision, const uint8_t* bgra, int width, int height, const TrakIntrinsics& intrinsics,
              bool frameLocked, std::vector<TrakTextResult>& results, std::vector<TrakTextNewWord>& fresh);

private:
    struct Word
    {
        int32_t id = 0;
        std::string text; // UTF-8
        float size[2] = {};
        float corners[8] = {};
        bool announced = false;
    };
    struct Letters
    {
        std::vector<uint8_t> gray; // the word's box as read
        int width = 0, height = 0;
        std::vector<float> boxes; // 4 a UTF-16 unit
        size_t units = 0;
    };
    struct Job
    {
        std::vector<uint8_t> gray; // the detection region, turned upright
        int width = 0, height = 0;
        int turn = 1, left = 0, top = 0, regionWidth = 0, regionHeight = 0;
    };

    void ReaderLoop(TrakVision* vision);
    void TakeUpRead(TrakVision& vision, int width, int height);
    void MapFromRead(const Job& job, float x, float y, float& outX, float& outY) const;

    bool m_Ready = false;
    TrakVision* m_Vision = nullptr;

    mutable std::mutex m_Lock; // list, regions, started, letters, the reader's hand-over
    std::condition_variable m_Wake;
    TrakWordList m_List;
    bool m_Started = false;
    uint64_t m_Generation = 0; // a stop makes the read in flight stale
    bool m_HasRegion = false;
    int32_t m_Detection[4] = {}, m_Tracking[4] = {};
    int32_t m_Up = 1;
    std::map<int32_t, Letters> m_Letters;

    std::thread m_Reader;
    bool m_Stopping = false, m_JobWaiting = false, m_JobDone = false;
    Job m_Job;
    uint64_t m_JobGeneration = 0;
    std::vector<TrakVisionWord> m_Read;

    // The kit's thread only.
    std::vector<uint8_t> m_Gray, m_PreviousGray;
    std::vector<std::vector<uint8_t>> m_History; // grey frames since the read in flight was taken
    bool m_InFlight = false;
    uint64_t m_FrameCount = 0, m_ReadFrame = 0;
    std::vector<Word> m_Words;
    int32_t m_NextId = 1 << 20;
    int m_FrameWidth = 0, m_FrameHeight = 0;
};
