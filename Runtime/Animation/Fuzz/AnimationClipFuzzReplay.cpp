// Replays the writer's clip streams and deterministic mutations of them
// through the fuzz entry: the short run of the fuzz target that every test
// run makes.
//   AnimationClipFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Fuzz/AnimationClipFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

int main(int argc, char** argv)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    SetUpAnimationClipFuzzing();

    FuzzReplayOptions options;
    options.seed = 0xC11Bull;
    std::vector<std::vector<uint8_t>> inputs = MakeAnimationClipSeeds();
    const size_t builtInSeeds = inputs.size();
    if (const int code = ParseFuzzReplayArguments(argc, argv, options, inputs))
        return code;
    if (options.seedFolder != nullptr)
        return WriteFuzzSeeds(options.seedFolder, inputs, builtInSeeds);

    for (const std::vector<uint8_t>& input : inputs)
        FuzzAnimationClipInput(input.data(), input.size());
    // The reader reports every corrupt input; keep the log readable.
    fflush(stdout);
    const int savedOut = dup(1);
    FILE* silence = freopen("/dev/null", "w", stdout);
    (void)silence;
    // The seeds must read, or the mutations would only test the refusals.
    const size_t seedsRead = GetAnimationClipFuzzStats().read;
    FuzzRandom random = {options.seed | 1};
    for (long m = 0; m < options.mutations; ++m)
    {
        std::vector<uint8_t> input = inputs[random.Below(uint32_t(inputs.size()))];
        MutateFuzzInput(input, random);
        FuzzAnimationClipInput(input.data(), input.size());
    }
    fflush(stdout);
    dup2(savedOut, 1);
    const AnimationClipFuzzStats& stats = GetAnimationClipFuzzStats();
    printf("replayed %zu seeds and %ld mutated inputs: %zu read, %zu refused\n", inputs.size(), options.mutations,
           stats.read, stats.refused);
    if (seedsRead < builtInSeeds)
    {
        printf("the seeds do not read: %zu of %zu\n", seedsRead, builtInSeeds);
        return 1;
    }
    RunShutdownCallbacks();
    return 0;
}
