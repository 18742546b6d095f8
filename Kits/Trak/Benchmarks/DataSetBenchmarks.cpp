// What activating a data set costs the main thread: building one target
// from its picture, the authored marker and a picture of the most pixels a
// set may hold, so that the data sets' pixel bound is read against a time.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Vision/TrakVision.h"

namespace
{
void BuildTargets(benchmark::State& state, const TrakTargetFeatures& f)
{
    std::string error;
    TrakVision* vision = CreateTrakVision(error);
    if (vision == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    int32_t id = 1;
    for (auto _ : state)
    {
        if (!vision->AddTarget(id, f.png.data(), f.png.size(), f.pictureWidth, f.pictureHeight, f.keypoints.data(),
                               f.descriptors.data(), int(f.keypoints.size()), 100, 100))
            state.SkipWithError("the target was not built");
        vision->RemoveTarget(id++);
    }
    state.counters["pixels"] = double(f.pictureWidth) * f.pictureHeight;
    vision->Destroy();
}

void BM_BuildTheMarkerTarget(benchmark::State& state)
{
    std::string error;
    TrakDataSetDesc desc;
    std::vector<TrakTargetFeatures> features;
    if (!LoadTrakDataSetFiles(RAROD_TEST_DATA_DIR "/Raw/Trak/RarodMarker.xml", desc, features, error))
        return state.SkipWithError(error.c_str());
    BuildTargets(state, features[0]);
}
BENCHMARK(BM_BuildTheMarkerTarget)->Unit(benchmark::kMillisecond);

// One picture of 2048 x 2048 textured pixels: the largest set there is.
void BM_BuildTheLargestSet(benchmark::State& state)
{
    cv::Mat picture(2048, 2048, CV_8U);
    cv::RNG random(7);
    cv::Mat coarse(64, 64, CV_8U);
    random.fill(coarse, cv::RNG::UNIFORM, 0, 256);
    cv::resize(coarse, picture, picture.size(), 0, 0, cv::INTER_CUBIC);
    TrakTargetFeatures f;
    f.name = "largest";
    f.pictureWidth = f.pictureHeight = 2048;
    cv::imencode(".png", picture, f.png);
    BuildTargets(state, f);
}
BENCHMARK(BM_BuildTheLargestSet)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
