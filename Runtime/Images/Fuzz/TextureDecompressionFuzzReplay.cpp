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

    long mutations = 5000;
    uint64_t seed = 0x7E57ull;
    const char* seedFolder = nullptr;
    std::vector<std::vector<uint8_t>> inputs = MakeTextureDecompressionSeeds();
    const size_t builtInSeeds = inputs.size();
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--mutations") == 0 && i + 1 < argc)
            mutations = atol(argv[++i]);
        else if (strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            seed = strtoull(argv[++i], nullptr, 0);
        else if (strcmp(argv[i], "--write-seeds") == 0 && i + 1 < argc)
            seedFolder = argv[++i];
        else
        {
            std::vector<uint8_t> file;
            if (!ReadFuzzInputFile(argv[i], file))
            {
                fprintf(stderr, "cannot read %s\n", argv[i]);
                return 2;
            }
            inputs.push_back(file);
        }
    }
    if (seedFolder != nullptr)
    {
        for (size_t i = 0; i < builtInSeeds; ++i)
        {
            const std::string path = std::string(seedFolder) + "/seed" + std::to_string(i);
            FILE* f = fopen(path.c_str(), "wb");
            if (f == nullptr || fwrite(inputs[i].data(), 1, inputs[i].size(), f) != inputs[i].size())
            {
                fprintf(stderr, "cannot write %s\n", path.c_str());
                return 2;
            }
            fclose(f);
        }
        return 0;
    }

    for (const std::vector<uint8_t>& input : inputs)
        FuzzTextureDecompressionInput(input.data(), input.size());
    // The seeds of the decoded formats must decode, or the mutations would
    // only test the refusals.
    const TextureDecompressionFuzzStats seedStats = GetTextureDecompressionFuzzStats();
    FuzzRandom random = {seed | 1};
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
