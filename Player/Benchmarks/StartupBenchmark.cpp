// Process start to the first frame: the player run for one display-link tick
// against the start-up floor (the same managed runtime and EGL context and
// nothing else), both timed from spawn to exit, in one run. The "ratio"
// counter is player / floor; the goal is at most 1.5.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
// Seconds from spawn to exit, or a negative number when the run failed.
double TimeRun(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlayerFirstFrameAgainstTheFloor(benchmark::State& state)
{
    const std::string data = RAROD_BENCH_DATA_DIR;
    const std::string output = std::string(RAROD_BENCH_TMP_DIR) + "/StartupBenchmark";
    double player = 0, floor = 0;
    for (auto _ : state)
    {
        const double f = TimeRun({RAROD_STARTUP_FLOOR, data});
        const double p = TimeRun({RAROD_PLAYER, "--data", data, "--frames", "1", "--frame-every", "0", "--output", output});
        if (f < 0 || p < 0)
        {
            state.SkipWithError("a run failed");
            return;
        }
        floor += f;
        player += p;
        state.SetIterationTime(p);
    }
    const double n = double(state.iterations());
    state.counters["floor_s"] = floor / n;
    state.counters["player_s"] = player / n;
    state.counters["ratio"] = player / floor;
}
BENCHMARK(BM_PlayerFirstFrameAgainstTheFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
