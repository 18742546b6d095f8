// Process start to the first frame: the player run for one display-link tick
// (until its summary, which follows that frame) against the start-up floor
// (the same managed runtime and EGL context and nothing else, until it says
// "ready"), in one run. The "ratio"
// counter is player / floor; the goal is at most 1.5.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// Seconds from spawn to the first line of its output that starts with
// `marker`, or a negative number when the run failed or never printed it.
double TimeUntilLine(std::vector<std::string> args, const std::string& marker)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0)
    {
        close(pipeFds[0]);
        return -1;
    }
    double seconds = -1;
    FILE* out = fdopen(pipeFds[0], "r");
    char line[4096];
    while (std::fgets(line, sizeof(line), out) != nullptr)
        if (seconds < 0 && std::strncmp(line, marker.c_str(), marker.size()) == 0)
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fclose(out);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return seconds;
}

void BM_PlayerFirstFrameAgainstTheFloor(benchmark::State& state)
{
    const std::string data = RAROD_BENCH_DATA_DIR;
    const std::string output = std::string(RAROD_BENCH_TMP_DIR) + "/StartupBenchmark";
    double player = 0, floor = 0;
    for (auto _ : state)
    {
        const double f = TimeUntilLine({RAROD_STARTUP_FLOOR, data}, "ready");
        // The summary follows the first display-link frame.
        const double p = TimeUntilLine(
            {RAROD_PLAYER, "--data", data, "--frames", "1", "--frame-every", "0", "--output", output}, "Run summary");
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
