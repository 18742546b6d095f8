// Replays the writer's seed files and deterministic mutations of them through
// the fuzz entry: the short run of the fuzz target that every test run makes.
//   SerializedFileFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
// Files given on the command line (a saved corpus or crash input) are replayed too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Serialize/Fuzz/SerializedFileFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"


int main(int argc, char** argv)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    SetUpSerializedFileFuzzing();

    FuzzReplayOptions options;
    options.seed = 0x5EED5EEDull;
    std::vector<std::vector<uint8_t>> inputs = MakeSerializedFileSeeds();
    if (const int code = ParseFuzzReplayArguments(argc, argv, options, inputs))
        return code;
    const size_t seedCount = inputs.size();
    if (options.seedFolder != nullptr)
        return WriteFuzzSeeds(options.seedFolder, inputs, seedCount);
    const long mutations = options.mutations;

    // The reader reports every corrupt input; keep the log readable.
    fflush(stdout);
    const int savedOut = dup(1);
    FILE* silence = freopen("/dev/null", "w", stdout);
    (void)silence;

    // Distinct seeds give distinct (odd, so never zero) generator states.
    FuzzRandom random = {options.seed * 2 + 1};
    size_t unopened = 0;
    for (size_t i = 0; i < seedCount; ++i)
    {
        const size_t openedBefore = GetSerializedFileFuzzStats().opened;
        FuzzSerializedFileInput(inputs[i].data(), inputs[i].size());
        unopened += GetSerializedFileFuzzStats().opened == openedBefore;
    }
    // Every seed must open under both option sets, and their objects be read:
    // otherwise the mutations would only ever test the first checks.
    const SerializedFileFuzzStats seedStats = GetSerializedFileFuzzStats();
    for (long m = 0; m < mutations; ++m)
    {
        std::vector<uint8_t> input = inputs[random.Below(uint32_t(seedCount))];
        MutateFuzzInput(input, random);
        FuzzSerializedFileInput(input.data(), input.size());
    }

    fflush(stdout);
    dup2(savedOut, 1);
    const SerializedFileFuzzStats& stats = GetSerializedFileFuzzStats();
    printf("replayed %zu seeds and %ld mutated inputs: %zu opened, %zu objects read, %zu files loaded as levels, "
           "%zu objects integrated\n",
           seedCount, mutations, stats.opened, stats.objectsRead, stats.loadedThroughManager, stats.objectsIntegrated);
    if (unopened != 0 || seedStats.objectsRead == 0 || seedStats.objectsIntegrated == 0)
    {
        printf("the seeds do not open: %zu of %zu unopened, %zu objects integrated\n", unopened, seedCount,
               seedStats.objectsIntegrated);
        return 1;
    }
    RunShutdownCallbacks();
    return 0;
}
