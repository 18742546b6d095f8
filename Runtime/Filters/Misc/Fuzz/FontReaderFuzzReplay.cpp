// Replays the seeds and deterministic mutations of them through the fuzz
// entry: the short run of the fuzz target that every test run makes.
//   FontReaderFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include <unistd.h>
#include <cstdio>
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/Fuzz/FontReaderFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

int main(int argc, char** argv)
{
    SetUpFontFuzzing();
    std::vector<std::vector<uint8_t>> inputs = MakeFontReaderSeeds();
    FuzzReplayOptions options;
    options.seed = 0xF047ull;
    const size_t builtInSeeds = inputs.size();
    if (const int code = ParseFuzzReplayArguments(argc, argv, options, inputs))
        return code;
    if (options.seedFolder != nullptr)
        return WriteFuzzSeeds(options.seedFolder, inputs, builtInSeeds);
    // The clear errors of broken fonts go nowhere while replaying.
    fflush(stdout);
    const int savedOut = dup(1);
    FILE* silence = freopen("/dev/null", "w", stdout);
    (void)silence;
    for (const std::vector<uint8_t>& input : inputs)
        FuzzFontReaderInput(input.data(), input.size());
    FuzzRandom random = {options.seed | 1};
    for (long m = 0; m < options.mutations; ++m)
    {
        std::vector<uint8_t> input = inputs[random.Below(uint32_t(inputs.size()))];
        MutateFuzzInput(input, random);
        FuzzFontReaderInput(input.data(), input.size());
    }
    fflush(stdout);
    dup2(savedOut, 1);
    close(savedOut);
    printf("replayed %zu seeds and %ld mutated fonts\n", inputs.size(), options.mutations);
    CleanupDynamicFonts();
    RunShutdownCallbacks();
    return 0;
}
