// Replays the seed images and deterministic mutations of them through the
// fuzz entry: the short run of the fuzz target that every test run makes.
//   TextureDecompressionFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Runtime/Images/Fuzz/TextureDecompressionFuzzEntry.h"
#include "Runtime/Testing/EngineFuzzReplay.h"

int main(int argc, char** argv)
{
    StartFuzzReplayEngine();
    size_t seedsDecoded = 0;
    FuzzReplayHooks hooks;
    hooks.afterSeeds = [&] { seedsDecoded = GetTextureDecompressionFuzzStats().decoded; };
    hooks.counts = [] {
        const TextureDecompressionFuzzStats& stats = GetTextureDecompressionFuzzStats();
        return FuzzCounts("%zu decoded, %zu refused", stats.decoded, stats.refused);
    };
    // The seeds of the decoded formats must decode.
    hooks.verdict = [&] {
        if (seedsDecoded >= 8)
            return 0;
        printf("the seeds do not decode: %zu\n", seedsDecoded);
        return 1;
    };
    return EndFuzzReplayEngine(RunFuzzReplay(argc, argv, 0x7E57ull, MakeTextureDecompressionSeeds(),
                                             &FuzzTextureDecompressionInput, "inputs", hooks));
}
