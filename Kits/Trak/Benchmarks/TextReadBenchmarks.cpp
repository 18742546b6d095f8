// One read of a 640 x 480 detection region holding a printed page of three
// words, on the reader's one thread.
#include <benchmark/benchmark.h>
#include "Kits/Trak/Tests/TrakPrintedPage.h"
#include "Kits/Trak/Vision/TrakVision.h"

namespace
{
void BM_ReadDetectionRegion(benchmark::State& state)
{
    std::string error;
    TrakVision* vision = CreateTrakVision(error);
    if (vision == nullptr || !vision->StartText())
    {
        state.SkipWithError(vision ? vision->LastError() : error.c_str());
        return;
    }
    cv::Mat region(480, 640, CV_8U, cv::Scalar(100));
    const cv::Mat page = RenderHelloWorldTablePage();
    page.copyTo(region(cv::Rect(80, 40, page.cols, page.rows)));
    std::vector<TrakVisionWord> words(64);
    int n = 0;
    for (auto _ : state)
    {
        n = vision->ReadWords(region.data, region.cols, region.rows, int(region.step), words.data(), 64);
        benchmark::DoNotOptimize(n);
    }
    state.counters["words"] = n;
    vision->Destroy();
}
BENCHMARK(BM_ReadDetectionRegion)->Unit(benchmark::kMillisecond);
} // namespace
