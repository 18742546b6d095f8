// The tracker's per-frame work on the authored recordings, one core. Frames
// are decoded before timing and handed over as the kit hands camera frames
// (BGRA), so the measure is the tracker's own work, its grey conversion
// included. Beside each, OpenCV's plain ORB detect, match and homography on
// the same frames, the yardstick the tracker's times are read against.
#include <benchmark/benchmark.h>
#include <fstream>
#include <sstream>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Vision/TrakVision.h"

namespace
{
// The tracker with the authored marker.
struct MarkerScene
{
    TrakVision* vision = nullptr;
    TrakIntrinsics k;

    bool Open(benchmark::State& state)
    {
        std::string error;
        TrakDataSetDesc desc;
        std::vector<TrakTargetFeatures> features;
        if (!LoadTrakDataSetFiles(RAROD_TEST_DATA_DIR "/Raw/Trak/RarodMarker.xml", desc, features, error) ||
            (vision = CreateTrakVision(error)) == nullptr)
        {
            state.SkipWithError(error.c_str());
            return false;
        }
        const TrakTargetFeatures& f = features[0];
        vision->AddTarget(1, f.png.data(), f.png.size(), f.pictureWidth, f.pictureHeight, f.keypoints.data(),
                          f.descriptors.data(), int(f.keypoints.size()), 100, 100);
        k.fx = k.fy = 554.256f, k.cx = 319.5f, k.cy = 239.5f;
        return true;
    }
    int Process(const cv::Mat& frame, TrakVisionResult& result)
    {
        return vision->ProcessFrame(frame.data, frame.cols, frame.rows, int(frame.step), kTrakPixelsBGRA, k, &result,
                                    1);
    }
    ~MarkerScene()
    {
        if (vision != nullptr)
            vision->Destroy();
    }
};

cv::Mat ReadFrame(int index, const char* folder = RAROD_TRAK_RECORDING_DIR)
{
    char name[256];
    std::snprintf(name, sizeof(name), "%s/frame%03d.jpg", folder, index);
    cv::Mat bgra;
    const cv::Mat frame = cv::imread(name, cv::IMREAD_COLOR);
    if (!frame.empty())
        cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
    return bgra;
}

// The indices of a recording's frames whose ground truth line (index, in
// view, fully in view) passes `keep`.
template <typename Keep> std::vector<int> IndicesWhere(const char* folder, Keep keep)
{
    std::vector<int> indices;
    std::ifstream f(std::string(folder) + "/groundtruth.txt");
    std::string line;
    while (std::getline(f, line))
    {
        int index = 0, inView = 0, full = 0;
        if (!line.empty() && line[0] != '#' && (std::istringstream(line) >> index >> inView >> full) &&
            keep(inView, full))
            indices.push_back(index);
    }
    return indices;
}

// Those frames, by index.
template <typename Keep> std::vector<std::pair<int, cv::Mat>> FramesWhere(const char* folder, Keep keep)
{
    std::vector<std::pair<int, cv::Mat>> frames;
    for (int index : IndicesWhere(folder, keep))
    {
        frames.emplace_back(index, ReadFrame(index, folder));
        if (frames.back().second.empty())
            frames.pop_back();
    }
    return frames;
}

// Ground truth lines (in view, fully in view) of the marker fully in view,
// and of no marker at all.
bool FullyInView(int, int full)
{
    return full != 0;
}
bool OutOfView(int inView, int)
{
    return inView == 0;
}

// The frames in which the marker is fully in view, by index.
std::vector<std::pair<int, cv::Mat>> FullyInViewFrames(const char* folder = RAROD_TRAK_RECORDING_DIR)
{
    return FramesWhere(folder, FullyInView);
}

// Iterations that step through every frame `keep` passes, as many whole
// passes as make at least `least` frames: a benchmark over a set of frames
// times all of them, however fast each is, so two builds are timed on the
// same frames.
int64_t WholePasses(const char* folder, bool (*keep)(int, int), int64_t least)
{
    const int64_t frames = int64_t(IndicesWhere(folder, keep).size());
    return frames == 0 ? 1 : frames * ((least + frames - 1) / frames);
}

// Each iteration is one frame of the recording in which the marker stays
// fully in view, tracked from the frame before. Where a stretch of such
// frames begins, or after a frame too smeared to keep, the marker is
// detected afresh outside the timing; the share of frames kept is a counter.
void BM_SteadyTracking(benchmark::State& state)
{
    MarkerScene scene;
    if (!scene.Open(state))
        return;
    const std::vector<std::pair<int, cv::Mat>> frames = FullyInViewFrames();
    if (frames.size() < 2)
    {
        state.SkipWithError("the recording has no frames fully in view");
        return;
    }
    TrakVisionResult result;
    size_t next = frames.size() - 1;
    bool lost = true;
    int64_t kept = 0, tried = 0;
    for (auto _ : state)
    {
        size_t i = (next + 1) % frames.size();
        if (lost || i == 0 || frames[i].first != frames[next].first + 1)
        {
            state.PauseTiming();
            scene.vision->Reset();
            scene.Process(frames[i].second, result);
            i = (i + 1) % frames.size();
            state.ResumeTiming();
        }
        next = i;
        lost = scene.Process(frames[i].second, result) != 1 || result.status != kTrakStatusTracked;
        kept += lost ? 0 : 1;
        ++tried;
    }
    state.counters["kept"] = double(kept) / double(std::max<int64_t>(tried, 1));
}
BENCHMARK(BM_SteadyTracking)->Unit(benchmark::kMillisecond);

// Detection, alignment and pose of the marker in one frame, from nothing.
void BM_Detection(benchmark::State& state)
{
    MarkerScene scene;
    if (!scene.Open(state))
        return;
    const cv::Mat frame = ReadFrame(100);
    TrakVisionResult result;
    for (auto _ : state)
    {
        scene.vision->Reset();
        if (scene.Process(frame, result) != 1 || result.status != kTrakStatusDetected)
        {
            state.SkipWithError("the marker was not detected");
            break;
        }
    }
}
BENCHMARK(BM_Detection)->Unit(benchmark::kMillisecond);

// Detection from nothing in each of `frames`, one after the other; the share
// of frames in which `counts` held is the counter "found".
template <typename Counts>
void DetectFromNothing(benchmark::State& state, const std::vector<std::pair<int, cv::Mat>>& frames, const char* none,
                       Counts counts)
{
    MarkerScene scene;
    if (!scene.Open(state))
        return;
    if (frames.empty())
    {
        state.SkipWithError(none);
        return;
    }
    TrakVisionResult result;
    size_t i = 0;
    int64_t found = 0, tried = 0;
    for (auto _ : state)
    {
        scene.vision->Reset();
        found += counts(scene.Process(frames[i].second, result), result) ? 1 : 0;
        ++tried;
        i = (i + 1) % frames.size();
    }
    state.counters["found"] = double(found) / double(std::max<int64_t>(tried, 1));
}

// Each frame of the trial recording that shows the marker whole (small,
// steep, dim, blurred, beside the look-alike); found: detected.
void BM_DetectionOnTheTrial(benchmark::State& state)
{
    DetectFromNothing(state, FullyInViewFrames(RAROD_TRAK_TRIAL_DIR), "the trial recording has no frames fully in view",
                      [](int n, const TrakVisionResult& r) { return n == 1 && r.status == kTrakStatusDetected; });
}
BENCHMARK(BM_DetectionOnTheTrial)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(WholePasses(RAROD_TRAK_TRIAL_DIR, FullyInView, 200));

// Each frame of a recording that does not show the marker at all (the desk,
// the look-alike, texture): every view is searched and every fit fails;
// found: something was reported anyway.
void BM_DetectionWithoutTheMarker(benchmark::State& state, const char* folder)
{
    DetectFromNothing(state, FramesWhere(folder, OutOfView),
                      "the recording has no frames without the marker",
                      [](int n, const TrakVisionResult&) { return n == 1; });
}
BENCHMARK_CAPTURE(BM_DetectionWithoutTheMarker, OnTheRecording, RAROD_TRAK_RECORDING_DIR)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(WholePasses(RAROD_TRAK_RECORDING_DIR, OutOfView, 200));
BENCHMARK_CAPTURE(BM_DetectionWithoutTheMarker, OnTheTrial, RAROD_TRAK_TRIAL_DIR)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(WholePasses(RAROD_TRAK_TRIAL_DIR, OutOfView, 200));

// OpenCV's plain ORB pipeline: the frame's ORB features (grey conversion
// included), matched to the data set's by brute force with the ratio test,
// and a RANSAC homography. Answers whether it fitted one.
struct PlainOrb
{
    cv::Ptr<cv::ORB> orb = cv::ORB::create(1000);
    cv::BFMatcher matcher{cv::NORM_HAMMING};
    cv::Mat train;
    std::vector<cv::Point2f> trainPoints;
    cv::Mat gray, descriptors;
    std::vector<cv::KeyPoint> keypoints;

    bool Open(benchmark::State& state)
    {
        cv::setNumThreads(1); // one core, as the tracker runs
        std::string error;
        TrakDataSetDesc desc;
        std::vector<TrakTargetFeatures> features;
        if (!LoadTrakDataSetFiles(RAROD_TEST_DATA_DIR "/Raw/Trak/RarodMarker.xml", desc, features, error))
        {
            state.SkipWithError(error.c_str());
            return false;
        }
        const TrakTargetFeatures& f = features[0];
        train = cv::Mat(int(f.keypoints.size()), kTrakDescriptorBytes, CV_8U,
                        const_cast<uint8_t*>(f.descriptors.data())).clone();
        for (const TrakKeypoint& k : f.keypoints)
            trainPoints.emplace_back(k.x, k.y);
        return true;
    }
    bool Find(const cv::Mat& bgra)
    {
        cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
        keypoints.clear();
        orb->detectAndCompute(gray, cv::noArray(), keypoints, descriptors);
        if (descriptors.rows < 2)
            return false;
        std::vector<std::vector<cv::DMatch>> matches;
        matcher.knnMatch(descriptors, train, matches, 2);
        std::vector<cv::Point2f> src, dst;
        for (const std::vector<cv::DMatch>& m : matches)
            if (m.size() == 2 && m[0].distance < 0.8f * m[1].distance)
                src.push_back(trainPoints[size_t(m[0].trainIdx)]), dst.push_back(keypoints[size_t(m[0].queryIdx)].pt);
        return src.size() >= 4 && !cv::findHomography(src, dst, cv::RANSAC, 4.0).empty();
    }
};

// The plain pipeline on the frames of a recording that show the marker
// whole: those BM_SteadyTracking tracks, and those BM_DetectionOnTheTrial
// detects in.
void BM_PlainOrb(benchmark::State& state, const char* folder)
{
    PlainOrb plain;
    if (!plain.Open(state))
        return;
    const std::vector<std::pair<int, cv::Mat>> frames = FullyInViewFrames(folder);
    if (frames.empty())
    {
        state.SkipWithError("the recording has no frames fully in view");
        return;
    }
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(plain.Find(frames[i].second));
        i = (i + 1) % frames.size();
    }
}
BENCHMARK_CAPTURE(BM_PlainOrb, OnTheRecording, RAROD_TRAK_RECORDING_DIR)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(WholePasses(RAROD_TRAK_RECORDING_DIR, FullyInView, 1));
BENCHMARK_CAPTURE(BM_PlainOrb, OnTheTrial, RAROD_TRAK_TRIAL_DIR)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(WholePasses(RAROD_TRAK_TRIAL_DIR, FullyInView, 1));

// Finding a frame marker and its pose in a frame, image targets switched off.
void BM_FrameMarker(benchmark::State& state)
{
    MarkerScene scene;
    if (!scene.Open(state))
        return;
    const cv::Mat picture = cv::imread(RAROD_TRAK_RECORDING_DIR "/FrameMarker042.png", cv::IMREAD_COLOR);
    if (picture.empty())
    {
        state.SkipWithError("no frame-marker picture");
        return;
    }
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(190, 196, 200)), bgra;
    // The picture on a plane a camera with the scene's intrinsics sees, 100
    // units across at 300, turned a little: the tracker checks that the
    // marker's pose reprojects its corners, which an arbitrary quad does not.
    const cv::Matx33d camera(scene.k.fx, 0, scene.k.cx, 0, scene.k.fy, scene.k.cy, 0, 0, 1);
    cv::Matx33d turn;
    cv::Rodrigues(cv::Vec3d(0.35, -0.25, 0.1), turn);
    const double unit = 100.0 / picture.cols;
    const cv::Matx33d onPlane(unit, 0, -0.5 * picture.cols * unit, 0, unit, -0.5 * picture.rows * unit, 0, 0, 1);
    const cv::Matx33d pose(turn(0, 0), turn(0, 1), 0, turn(1, 0), turn(1, 1), 0, turn(2, 0), turn(2, 1), 300);
    cv::Mat warped, mask;
    const cv::Mat h(camera * pose * onPlane);
    cv::warpPerspective(picture, warped, h, frame.size());
    cv::warpPerspective(cv::Mat(picture.size(), CV_8U, cv::Scalar(255)), mask, h, frame.size());
    warped.copyTo(frame, mask > 128);
    cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
    scene.vision->AddMarker(2, 42, 1);
    scene.vision->SetTracking(false, true);
    TrakVisionResult result;
    for (auto _ : state)
    {
        if (scene.Process(bgra, result) != 1 || result.id != 2 || result.status < kTrakStatusDetected)
        {
            state.SkipWithError("the frame marker was not found");
            break;
        }
    }
}
BENCHMARK(BM_FrameMarker)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
