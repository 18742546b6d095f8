// Replays the writer's clip streams and deterministic mutations of them
// through the fuzz entry: the short run of the fuzz target that every test
// run makes.
//   AnimationClipFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Runtime/Animation/Fuzz/AnimationClipFuzzEntry.h"
#include "Runtime/Testing/EngineFuzzReplay.h"

int main(int argc, char** argv)
{
    StartFuzzReplayEngine();
    SetUpAnimationClipFuzzing();

    std::vector<std::vector<uint8_t>> seeds = MakeAnimationClipSeeds();
    const size_t builtInSeeds = seeds.size();
    size_t seedsRead = 0;
    FuzzReplayHooks hooks;
    hooks.quiet = true; // the reader reports every corrupt input
    hooks.afterSeeds = [&] { seedsRead = GetAnimationClipFuzzStats().read; };
    hooks.counts = [] {
        const AnimationClipFuzzStats& stats = GetAnimationClipFuzzStats();
        return FuzzCounts("%zu read, %zu refused", stats.read, stats.refused);
    };
    hooks.verdict = [&] {
        if (seedsRead >= builtInSeeds)
            return 0;
        printf("the seeds do not read: %zu of %zu\n", seedsRead, builtInSeeds);
        return 1;
    };
    return EndFuzzReplayEngine(
        RunFuzzReplay(argc, argv, 0xC11Bull, std::move(seeds), &FuzzAnimationClipInput, "inputs", hooks));
}
