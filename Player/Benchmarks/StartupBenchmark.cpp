// Process start to the first frame: the player until it says it presented
// its first frame (read back, as every frame it writes is) against two
// floors on the same data folder, in triples, one after the other, in one
// run: the start-up floor (the same managed runtime and EGL context and
// nothing else, until it says "ready") and the first-frame floor (the same,
// then the programs and texture images the player's first frame asks for,
// recorded once by rarod-first-frame-recorder from the same command, each
// drawn once and the surface read back, until it says "ready"); for the
// engine's test scene, the sample game on the retina phone, and the game as
// `make run` starts it (its touches, camera and pinned clock). The "ratio"
// counter is the median of the triples' player / start-up floor,
// "first_frame_ratio" of player / first-frame floor. "cpu_ratio" is the
// first for the CPU time of all their threads until then, which a busy
// machine sways less.
#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <vector>
#include "Player/Benchmarks/ProcessTiming.h"

namespace
{
void FirstFrameAgainstTheFloor(benchmark::State& state, const std::string& data, const std::string& name,
                               const std::string& pixels, const std::vector<std::string>& sizeArgs,
                               const std::vector<std::string>& environment)
{
    const std::string output = std::string(RAROD_BENCH_TMP_DIR) + "/" + name;
    const std::string recording = output + ".first-frame";
    auto command = [&](const char* program) {
        // A fresh output folder: stored preferences would make it a second run.
        std::filesystem::remove_all(output);
        std::vector<std::string> args = {program,  "--data",   data,        "--frames", "1", "--frame-every", "1",
                                         "--mark-first-frame", "--output", output};
        args.insert(args.end(), sizeArgs.begin(), sizeArgs.end());
        return args;
    };
    std::vector<std::string> recordingEnvironment(environment);
    recordingEnvironment.push_back("RAROD_FIRST_FRAME_RECORDING=" + recording);
    if (processtiming::RunAndMark(command(RAROD_FIRST_FRAME_RECORDER), {"First frame presented"}, recordingEnvironment)
            .empty())
    {
        state.SkipWithError("the first frame's recording failed");
        return;
    }
    std::vector<double> floors, firstFrameFloors, players, ratios, firstFrameRatios, cpuRatios;
    for (auto _ : state)
    {
        const auto f = processtiming::RunAndMark({RAROD_STARTUP_FLOOR, data}, {"ready"}, environment);
        const auto ff =
            processtiming::RunAndMark({RAROD_FIRST_FRAME_FLOOR, data, recording, pixels}, {"ready"}, environment);
        const auto p = processtiming::RunAndMark(command(RAROD_PLAYER), {"First frame presented"}, environment);
        if (f.empty() || ff.empty() || p.empty())
        {
            state.SkipWithError("a run failed");
            return;
        }
        floors.push_back(f[0].wall);
        firstFrameFloors.push_back(ff[0].wall);
        players.push_back(p[0].wall);
        ratios.push_back(p[0].wall / f[0].wall);
        firstFrameRatios.push_back(p[0].wall / ff[0].wall);
        cpuRatios.push_back(p[0].process / f[0].process);
        state.SetIterationTime(p[0].wall);
    }
    state.counters["floor_s"] = processtiming::Median(floors);
    state.counters["first_frame_floor_s"] = processtiming::Median(firstFrameFloors);
    state.counters["player_s"] = processtiming::Median(players);
    state.counters["ratio"] = processtiming::Median(ratios);
    state.counters["first_frame_ratio"] = processtiming::Median(firstFrameRatios);
    state.counters["cpu_ratio"] = processtiming::Median(cpuRatios);
}

void BM_EngineSceneFirstFrame(benchmark::State& state)
{
    FirstFrameAgainstTheFloor(state, RAROD_BENCH_DATA_DIR, "StartupBenchmark", "320x480", {}, {});
}
BENCHMARK(BM_EngineSceneFirstFrame)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// The game as `make run` starts it: the retina phone's model and screen.
void BM_GameFirstFrame(benchmark::State& state)
{
    FirstFrameAgainstTheFloor(state, RAROD_BENCH_GAME_DATA_DIR, "StartupBenchmarkGame", "640x960", {"--size", "640x960"},
                              {"RAROD_DEVICE_MODEL=iPhone3,1"});
}
BENCHMARK(BM_GameFirstFrame)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// `make run`'s own command: the same with its touches, its camera recording
// (its check runs in the start) and the pinned clock; its first frame is the
// splash, as the game's is, before the tracker's vision module loads.
void BM_MakeRunFirstFrame(benchmark::State& state)
{
    FirstFrameAgainstTheFloor(state, RAROD_BENCH_GAME_DATA_DIR, "StartupBenchmarkMakeRun", "640x960",
                              {"--size", "640x960", "--input", RAROD_BENCH_CAMERA_GAME, "--camera",
                               RAROD_BENCH_RECORDING, "--clock", "pinned"},
                              {"RAROD_DEVICE_MODEL=iPhone3,1", "RAROD_RANDOM_SEED=7"});
}
BENCHMARK(BM_MakeRunFirstFrame)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
