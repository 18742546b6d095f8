// The time a header that claims more than the texture limit or its bytes is
// refused in and the peak memory one refusal adds, against a small picture
// that decodes. The JPEG decoder logs each refusal: read the figures with
// --benchmark_out=FILE.
#include <benchmark/benchmark.h>
#include "Runtime/Testing/BenchmarkMain.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/Tests/ImageFileFixtures.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
void DecodeFile(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    Texture2D* texture = RAROD_NEW(Texture2D, kMemTexture, kMemTexture, kCreateObjectDefault);
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeImageFile(*texture, bytes.data(), bytes.size(), false, 0));
    const size_t growth = imagefixture::PeakResidentGrowth(
        [&] { benchmark::DoNotOptimize(DecodeImageFile(*texture, bytes.data(), bytes.size(), false, 0)); });
    state.counters["peak_rss_growth_kB"] = double(growth / 1024);
    RAROD_DELETE(texture, kMemTexture);
}

void BM_RefusedHeader(benchmark::State& state)
{
    const imagefixture::Bomb bomb = imagefixture::HeaderBombs()[size_t(state.range(0))];
    state.SetLabel(bomb.name);
    DecodeFile(state, bomb.bytes);
}
BENCHMARK(BM_RefusedHeader)->DenseRange(0, 10)->Unit(benchmark::kMicrosecond);

void BM_SmallJpeg(benchmark::State& state)
{
    DecodeFile(state, imagefixture::MakeColourJpeg(64, 64, true));
}
BENCHMARK(BM_SmallJpeg)->Unit(benchmark::kMicrosecond);

// A screen-sized colour PNG: its whole decode, and the header check alone
// (the bound on its pixel-carrying bytes inflates only the first blocks).
const std::vector<uint8_t>& ScreenPng()
{
    static const std::vector<uint8_t> png = imagefixture::EncodePng(
        2048, 1536, PNG_COLOR_TYPE_RGB, 8, false, [](uint32_t y, std::vector<uint8_t>& row) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uint8_t((i * 7 + y * 13 + (i * y) / 97) & 0xFF);
        });
    return png;
}

void BM_ScreenPng(benchmark::State& state)
{
    DecodeFile(state, ScreenPng());
}
BENCHMARK(BM_ScreenPng)->Unit(benchmark::kMillisecond);

void BM_ScreenPngHeaderCheck(benchmark::State& state)
{
    const std::vector<uint8_t>& png = ScreenPng();
    for (auto _ : state)
        benchmark::DoNotOptimize(PNGFileHeaderFits(png.data(), png.size(), kScreenImageBudget));
}
BENCHMARK(BM_ScreenPngHeaderCheck)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
