// Replays the seed images and deterministic mutations of them through the
// fuzz entry: the short run of the fuzz target that every test run makes.
//   TextureDecompressionFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Images/Fuzz/TextureDecompressionFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

int main(int argc, char** argv)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();

    FuzzReplayOptions options;
    options.seed = 0x7E57ull;
    std::vector<std::vector<uint8_t>> inputs = MakeTextureDecompressionSeeds();
    const size_t builtInSeeds = inputs.size();
    if (const int code = ParseFuzzReplayArguments(argc, argv, options, inputs))
        return code;
    if (options.seedFolder != nullptr)
        return WriteFuzzSeeds(options.seedFolder, inputs, builtInSeeds);
    const long mutations = options.mutations;

    for (const std::vector<uint8_t>& input : inputs)
        FuzzTextureDecompressionInput(input.data(), input.size());
    // The seeds of the decoded formats must decode, or the mutations would
    // only test the refusals.
    const TextureDecompressionFuzzStats seedStats = GetTextureDecompressionFuzzStats();
    FuzzRandom random = {options.seed | 1};
    for (long m = 0; m < mutations; ++m)
    {
        std::vector<uint8_t> input = inputs[random.Below(uint32_t(inputs.size()))];
        MutateFuzzInput(input, random);
        FuzzTextureDecompressionInput(input.data(), input.size());
    }
    const TextureDecompressionFuzzStats& stats = GetTextureDecompressionFuzzStats();
    printf("replayed %zu seeds and %ld mutated inputs: %zu decoded, %zu refused\n", inputs.size(), mutations,
           stats.decoded, stats.refused);
    if (seedStats.decoded < 8)
    {
        printf("the seeds do not decode: %zu\n", seedStats.decoded);
        return 1;
    }
    RunShutdownCallbacks();
    return 0;
}
