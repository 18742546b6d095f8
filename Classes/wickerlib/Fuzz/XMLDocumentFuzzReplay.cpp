// Replays the seed documents and deterministic mutations of them through the
// fuzz entry: the short run of the fuzz target that every test run makes.
//   XMLDocumentFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include <cstdio>
#include <vector>
#include "Classes/wickerlib/Fuzz/XMLDocumentFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"

int main(int argc, char** argv)
{
    FuzzReplayOptions options;
    options.seed = 0x3A1ull;
    std::vector<std::vector<uint8_t>> inputs = MakeXMLDocumentSeeds();
    const size_t builtInSeeds = inputs.size();
    if (const int code = ParseFuzzReplayArguments(argc, argv, options, inputs))
        return code;
    if (options.seedFolder != nullptr)
        return WriteFuzzSeeds(options.seedFolder, inputs, builtInSeeds);
    for (const std::vector<uint8_t>& input : inputs)
        FuzzXMLDocumentInput(input.data(), input.size());
    FuzzRandom random = {options.seed | 1};
    for (long m = 0; m < options.mutations; ++m)
    {
        std::vector<uint8_t> input = inputs[random.Below(uint32_t(inputs.size()))];
        MutateFuzzInput(input, random);
        FuzzXMLDocumentInput(input.data(), input.size());
    }
    printf("replayed %zu seeds and %ld mutated documents\n", inputs.size(), options.mutations);
    return 0;
}
