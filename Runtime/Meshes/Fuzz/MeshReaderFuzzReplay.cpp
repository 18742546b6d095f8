// Replays the seed meshes and deterministic mutations of them through the
// fuzz entry: the short run of the fuzz target that every test run makes.
//   MeshReaderFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include <unistd.h>
#include <cstdio>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Meshes/Fuzz/MeshReaderFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

int main(int argc, char** argv)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();

    FuzzReplayOptions options;
    options.seed = 0x3E54ull;
    std::vector<std::vector<uint8_t>> inputs = MakeMeshReaderSeeds();
    const size_t builtInSeeds = inputs.size();
    if (const int code = ParseFuzzReplayArguments(argc, argv, options, inputs))
        return code;
    if (options.seedFolder != nullptr)
        return WriteFuzzSeeds(options.seedFolder, inputs, builtInSeeds);
    // The reader reports every corrupt input; keep the log readable.
    SilenceMeshReaderReports();
    fflush(stdout);
    const int savedOut = dup(1);
    FILE* silence = freopen("/dev/null", "w", stdout);
    (void)silence;
    for (const std::vector<uint8_t>& input : inputs)
        FuzzMeshReaderInput(input.data(), input.size());
    FuzzRandom random = {options.seed | 1};
    for (long m = 0; m < options.mutations; ++m)
    {
        std::vector<uint8_t> input = inputs[random.Below(uint32_t(inputs.size()))];
        MutateFuzzInput(input, random);
        FuzzMeshReaderInput(input.data(), input.size());
    }
    fflush(stdout);
    dup2(savedOut, 1);
    close(savedOut);
    printf("replayed %zu seeds and %ld mutated meshes\n", inputs.size(), options.mutations);
    RunShutdownCallbacks();
    return 0;
}
