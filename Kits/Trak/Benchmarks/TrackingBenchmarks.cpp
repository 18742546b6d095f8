// Steady tracking of the marker in a frame of the authored recording, one core.
#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Vision/TrakVision.h"

namespace
{
// The tracker with the authored marker and a frame of the recording that shows it.
struct MarkerScene
{
    TrakVision* vision = nullptr;
    cv::Mat frame;
    TrakIntrinsics k;

    bool Open(benchmark::State& state)
    {
        std::string error;
        TrakDataSetDesc desc;
        std::vector<TrakTargetFeatures> features;
        if (!LoadTrakDataSetFiles(RAROD_TEST_DATA_DIR "/Raw/TrakData/RarodMarker.xml", desc, features, error) ||
            (vision = CreateTrakVision(error)) == nullptr)
        {
            state.SkipWithError(error.c_str());
            return false;
        }
        const TrakTargetFeatures& f = features[0];
        vision->AddTarget(1, f.png.data(), f.png.size(), f.pictureWidth, f.pictureHeight, f.keypoints.data(),
                          f.descriptors.data(), int(f.keypoints.size()), 100, 100);
        frame = cv::imread(RAROD_TRAK_RECORDING_DIR "/frame100.jpg", cv::IMREAD_GRAYSCALE);
        k.fx = k.fy = 554.256f, k.cx = 319.5f, k.cy = 239.5f;
        return true;
    }
    int Process(TrakVisionResult& result)
    {
        return vision->ProcessFrame(frame.data, frame.cols, frame.rows, int(frame.step), kTrakPixelsGray, k, &result,
                                    1);
    }
    ~MarkerScene()
    {
        if (vision != nullptr)
            vision->Destroy();
    }
};

void BM_SteadyTracking(benchmark::State& state)
{
    MarkerScene scene;
    if (!scene.Open(state))
        return;
    TrakVisionResult result;
    scene.Process(result);
    for (auto _ : state)
    {
        if (scene.Process(result) != 1 || result.status != kTrakStatusTracked)
        {
            state.SkipWithError("the marker was not tracked");
            break;
        }
    }
}
BENCHMARK(BM_SteadyTracking)->Unit(benchmark::kMillisecond);

void BM_Detection(benchmark::State& state)
{
    MarkerScene scene;
    if (!scene.Open(state))
        return;
    TrakVisionResult result;
    for (auto _ : state)
    {
        scene.vision->Reset();
        scene.Process(result);
    }
}
BENCHMARK(BM_Detection)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
