// Steady tracking of the marker in a frame of the authored recording, one core.
#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Vision/TrakVision.h"

namespace
{
void BM_SteadyTracking(benchmark::State& state)
{
    std::string error;
    TrakDataSetDesc desc;
    std::vector<TrakTargetFeatures> features;
    TrakVision* vision = nullptr;
    if (!LoadTrakDataSetFiles(RAROD_TEST_DATA_DIR "/Raw/TrakData/RarodMarker.xml", desc, features, error) ||
        (vision = CreateTrakVision(error)) == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const TrakTargetFeatures& f = features[0];
    vision->AddTarget(1, f.png.data(), f.png.size(), f.pictureWidth, f.pictureHeight, f.keypoints.data(),
                      f.descriptors.data(), int(f.keypoints.size()), 100, 100);
    const cv::Mat frame = cv::imread(RAROD_TRAK_RECORDING_DIR "/frame100.jpg", cv::IMREAD_GRAYSCALE);
    TrakIntrinsics k;
    k.fx = k.fy = 554.256f, k.cx = 319.5f, k.cy = 239.5f;
    TrakVisionResult result;
    vision->ProcessFrame(frame.data, frame.cols, frame.rows, int(frame.step), kTrakPixelsGray, k, &result, 1);
    for (auto _ : state)
    {
        const int n = vision->ProcessFrame(frame.data, frame.cols, frame.rows, int(frame.step), kTrakPixelsGray, k,
                                           &result, 1);
        if (n != 1 || result.status != kTrakStatusTracked)
        {
            state.SkipWithError("the marker was not tracked");
            break;
        }
    }
    vision->Destroy();
}
BENCHMARK(BM_SteadyTracking)->Unit(benchmark::kMillisecond);

void BM_Detection(benchmark::State& state)
{
    std::string error;
    TrakDataSetDesc desc;
    std::vector<TrakTargetFeatures> features;
    TrakVision* vision = nullptr;
    if (!LoadTrakDataSetFiles(RAROD_TEST_DATA_DIR "/Raw/TrakData/RarodMarker.xml", desc, features, error) ||
        (vision = CreateTrakVision(error)) == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const TrakTargetFeatures& f = features[0];
    vision->AddTarget(1, f.png.data(), f.png.size(), f.pictureWidth, f.pictureHeight, f.keypoints.data(),
                      f.descriptors.data(), int(f.keypoints.size()), 100, 100);
    const cv::Mat frame = cv::imread(RAROD_TRAK_RECORDING_DIR "/frame100.jpg", cv::IMREAD_GRAYSCALE);
    TrakIntrinsics k;
    k.fx = k.fy = 554.256f, k.cx = 319.5f, k.cy = 239.5f;
    TrakVisionResult result;
    for (auto _ : state)
    {
        vision->Reset();
        vision->ProcessFrame(frame.data, frame.cols, frame.rows, int(frame.step), kTrakPixelsGray, k, &result, 1);
    }
    vision->Destroy();
}
BENCHMARK(BM_Detection)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
