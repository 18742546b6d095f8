// The software rasteriser's threads in a run of the player: on four
// processors or more the engine's own busy threads keep processors of their
// own; below that, and where the user chose a count, the count stands.
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <vector>
#include "Player/Benchmarks/ProcessTiming.h"
#include "Runtime/Testing/TestFolder.h"

namespace
{
// The first `n` processors this process may run on, as taskset takes them; empty when it has fewer.
std::string FirstProcessors(int n)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return "";
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE && n > 0; ++cpu)
        if (CPU_ISSET(cpu, &set))
            list += (list.empty() ? "" : ",") + std::to_string(cpu), --n;
    return n == 0 ? list : "";
}
} // namespace

TEST(PlayerRasterThreads, LeaveTheEngineItsProcessorsWhereThereAreEnough)
{
    const struct
    {
        int processors;
        const char* setting; // the user's LP_NUM_THREADS; null none
        int threads;
    } cases[] = {
        {2, nullptr, 2}, // the driver's own count: one a processor
        {4, nullptr, 2}, // never fewer than half
        {5, nullptr, 3}, // all but three
        {4, "3", 3},     // the user's choice stands
    };
    const std::string folder = MakeTestFolder();
    for (const auto& c : cases)
    {
        const std::string processors = FirstProcessors(c.processors);
        if (processors.empty())
        {
            std::printf("(this machine lets the test run on fewer than %d processors; that case is not run)\n",
                        c.processors);
            continue;
        }
        std::vector<std::string> environment;
        if (c.setting != nullptr)
            environment.push_back(std::string("LP_NUM_THREADS=") + c.setting);
        const auto marks = processtiming::RunAndMark({"/usr/bin/taskset", "-c", processors, RAROD_PLAYER_EXECUTABLE,
                                                      "--data", RAROD_TEST_DATA_DIR, "--frames", "3", "--output",
                                                      folder + "/run" + std::to_string(c.processors)},
                                                     {"Run summary"}, environment);
        ASSERT_EQ(marks.size(), 1u) << "the run on " << processors << " failed";
        EXPECT_EQ(marks[0].rasterThreads, c.threads) << c.processors << " processors";
    }
}
