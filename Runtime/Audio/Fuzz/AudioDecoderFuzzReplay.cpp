// Replays files of every decoder and deterministic mutations of them
// through the fuzz entry: the short run of the fuzz target that every test
// run makes.
//   AudioDecoderFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/Fuzz/AudioDecoderFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

int main(int argc, char** argv)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    SetUpAudioDecoderFuzzing();

    FuzzReplayOptions options;
    options.seed = 0xA0D10ull;
    std::vector<std::vector<uint8_t>> inputs = MakeAudioDecoderSeeds();
    const size_t builtInSeeds = inputs.size();
    if (const int code = ParseFuzzReplayArguments(argc, argv, options, inputs))
        return code;
    if (options.seedFolder != nullptr)
        return WriteFuzzSeeds(options.seedFolder, inputs, builtInSeeds);

    for (const std::vector<uint8_t>& input : inputs)
        FuzzAudioDecoderInput(input.data(), input.size());
    // Keep the log readable whatever a library prints.
    fflush(stdout);
    const int savedOut = dup(1);
    FILE* silence = freopen("/dev/null", "w", stdout);
    (void)silence;
    // The seeds must make sounds (each a sample, a compressed sample and a
    // stream), or the mutations would only test the refusals.
    const size_t seedsMade = GetAudioDecoderFuzzStats().made;
    FuzzRandom random = {options.seed | 1};
    for (long m = 0; m < options.mutations; ++m)
    {
        std::vector<uint8_t> input = inputs[random.Below(uint32_t(inputs.size()))];
        MutateFuzzInput(input, random);
        FuzzAudioDecoderInput(input.data(), input.size());
    }
    fflush(stdout);
    dup2(savedOut, 1);
    const AudioDecoderFuzzStats& stats = GetAudioDecoderFuzzStats();
    printf("replayed %zu seeds and %ld mutated inputs: %zu sounds made, %zu refused\n", inputs.size(),
           options.mutations, stats.made, stats.refused);
    if (seedsMade < builtInSeeds * 3)
    {
        printf("the seeds do not make sounds: %zu of %zu\n", seedsMade, builtInSeeds * 3);
        return 1;
    }
    TearDownAudioDecoderFuzzing();
    RunShutdownCallbacks();
    return 0;
}
