// Replays the seed shaders and deterministic mutations of them through the
// fuzz entry: the short run of the fuzz target that every test run makes.
//   ShaderParserFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include <cstdio>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/Fuzz/ShaderParserFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

int main(int argc, char** argv)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();

    FuzzReplayOptions options;
    options.seed = 0x5AD3ull;
    std::vector<std::vector<uint8_t>> inputs = MakeShaderParserSeeds();
    const size_t builtInSeeds = inputs.size();
    if (const int code = ParseFuzzReplayArguments(argc, argv, options, inputs))
        return code;
    if (options.seedFolder != nullptr)
        return WriteFuzzSeeds(options.seedFolder, inputs, builtInSeeds);

    for (const std::vector<uint8_t>& input : inputs)
        FuzzShaderParserInput(input.data(), input.size());
    // The first two seeds must parse, or the mutations would only test refusals.
    const ShaderParserFuzzStats seedStats = GetShaderParserFuzzStats();
    FuzzRandom random = {options.seed | 1};
    for (long m = 0; m < options.mutations; ++m)
    {
        std::vector<uint8_t> input = inputs[random.Below(uint32_t(inputs.size()))];
        MutateFuzzInput(input, random);
        FuzzShaderParserInput(input.data(), input.size());
    }
    const ShaderParserFuzzStats& stats = GetShaderParserFuzzStats();
    printf("replayed %zu seeds and %ld mutated inputs: %zu parsed, %zu refused\n", inputs.size(), options.mutations,
           stats.parsed, stats.refused);
    if (seedStats.parsed < 3)
    {
        printf("the seeds do not parse: %zu\n", seedStats.parsed);
        return 1;
    }
    RunShutdownCallbacks();
    return 0;
}
