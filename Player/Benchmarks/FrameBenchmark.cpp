// The sample game's frames on the camera recording (the play level, the
// pinned clock, the seeded draws, no frame written) against the frame floor
// (decode, upload and draw the same camera frames as the background quad on
// the same surface and present), in one run. A run of the player has its
// start and its menus before the play level, so its frames are the
// difference of two runs of the same game that end kFirst and kLast ticks in
// (the pinned clock makes the second repeat the first up to kFirst); the
// floor's are those between its "ready" and "done". Counters: the frame
// times (medians), "ratio" (the median of the iterations' player / floor),
// and the main thread's CPU time in a frame of each as a share of the
// frame's wall time ("main_share"), beside that of all their threads; and
// the CPU time a frame of the GL driver's raster threads ("raster_ms") and
// how many there are ("raster_threads").
#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <vector>
#include "Player/Benchmarks/ProcessTiming.h"

namespace
{
// Ticks of the play level with the camera on and the tracker following the
// marker in and out of view.
constexpr int kFirst = 400, kLast = 1000;

processtiming::Mark PlayerUntil(int frames)
{
    const std::string output = std::string(RAROD_BENCH_TMP_DIR) + "/FrameBenchmark";
    std::filesystem::remove_all(output); // stored preferences would make it a second run
    const auto marks = processtiming::RunAndMark(
        {RAROD_PLAYER, "--data", RAROD_BENCH_GAME_DATA_DIR, "--input", RAROD_BENCH_CAMERA_GAME, "--camera",
         RAROD_BENCH_RECORDING, "--size", "640x960", "--clock", "pinned", "--frames", std::to_string(frames),
         "--frame-every", "0", "--output", output},
        {"Run summary"}, {"RAROD_DEVICE_MODEL=iPhone3,1", "RAROD_RANDOM_SEED=7"});
    return marks.empty() ? processtiming::Mark() : marks[0];
}

void BM_GameFrameAgainstTheFloor(benchmark::State& state)
{
    const int frames = kLast - kFirst;
    std::vector<double> player, floor, ratio, playerMain, playerAll, floorMain, floorAll, playerRaster, floorRaster;
    int playerThreads = 0, floorThreads = 0;
    for (auto _ : state)
    {
        const auto f = processtiming::RunAndMark({RAROD_FRAME_FLOOR, RAROD_BENCH_RECORDING, std::to_string(frames)},
                                                 {"ready", "done"});
        const processtiming::Mark first = PlayerUntil(kFirst), last = PlayerUntil(kLast);
        if (f.empty() || first.wall < 0 || last.wall < 0)
        {
            state.SkipWithError("a run failed");
            return;
        }
        const double p = (last.wall - first.wall) / frames, fl = (f[1].wall - f[0].wall) / frames;
        player.push_back(p);
        floor.push_back(fl);
        ratio.push_back(p / fl);
        playerMain.push_back((last.mainThread - first.mainThread) / frames / p);
        playerAll.push_back((last.process - first.process) / frames / p);
        floorMain.push_back((f[1].mainThread - f[0].mainThread) / frames / fl);
        floorAll.push_back((f[1].process - f[0].process) / frames / fl);
        playerRaster.push_back((last.raster - first.raster) / frames);
        floorRaster.push_back((f[1].raster - f[0].raster) / frames);
        playerThreads = last.rasterThreads, floorThreads = f[1].rasterThreads;
        state.SetIterationTime(p);
    }
    state.counters["player_ms"] = 1000 * processtiming::Median(player);
    state.counters["floor_ms"] = 1000 * processtiming::Median(floor);
    state.counters["ratio"] = processtiming::Median(ratio);
    state.counters["main_share"] = processtiming::Median(playerMain);
    state.counters["cpu_share"] = processtiming::Median(playerAll);
    state.counters["floor_main_share"] = processtiming::Median(floorMain);
    state.counters["floor_cpu_share"] = processtiming::Median(floorAll);
    state.counters["raster_ms"] = 1000 * processtiming::Median(playerRaster);
    state.counters["floor_raster_ms"] = 1000 * processtiming::Median(floorRaster);
    state.counters["raster_threads"] = playerThreads;
    state.counters["floor_raster_threads"] = floorThreads;
}
BENCHMARK(BM_GameFrameAgainstTheFloor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
