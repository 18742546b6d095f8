// Replays files of every decoder and deterministic mutations of them
// through the fuzz entry: the short run of the fuzz target that every test
// run makes.
//   AudioDecoderFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Runtime/Audio/Fuzz/AudioDecoderFuzzEntry.h"
#include "Runtime/Testing/EngineFuzzReplay.h"

int main(int argc, char** argv)
{
    StartFuzzReplayEngine();
    SetUpAudioDecoderFuzzing();

    std::vector<std::vector<uint8_t>> seeds = MakeAudioDecoderSeeds();
    const size_t builtInSeeds = seeds.size();
    size_t seedsMade = 0;
    FuzzReplayHooks hooks;
    hooks.quiet = true; // whatever a library prints
    hooks.afterSeeds = [&] { seedsMade = GetAudioDecoderFuzzStats().made; };
    hooks.counts = [] {
        const AudioDecoderFuzzStats& stats = GetAudioDecoderFuzzStats();
        return FuzzCounts("%zu sounds made, %zu refused", stats.made, stats.refused);
    };
    // Each seed makes a sample, a compressed sample and a stream.
    hooks.verdict = [&] {
        if (seedsMade >= builtInSeeds * 3)
            return 0;
        printf("the seeds do not make sounds: %zu of %zu\n", seedsMade, builtInSeeds * 3);
        return 1;
    };
    const int code =
        RunFuzzReplay(argc, argv, 0xA0D10ull, std::move(seeds), &FuzzAudioDecoderInput, "inputs", hooks);
    TearDownAudioDecoderFuzzing();
    return EndFuzzReplayEngine(code);
}
