// Replays the game's own particle systems, hostile variants of them and
// deterministic mutations of them through the fuzz entry: the short run of
// the fuzz target that every test run makes.
//   ParticleSystemFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include <cstdio>
#include "Runtime/Particles/Fuzz/ParticleSystemFuzzEntry.h"
#include "Runtime/Testing/EngineFuzzReplay.h"

int main(int argc, char** argv)
{
    StartFuzzReplayEngine();
    SetUpParticleSystemFuzzing();
    size_t authored = 0;
    std::vector<std::vector<uint8_t>> seeds = MakeParticleSystemSeeds(RAROD_GAME_DATA_DIR, &authored);
    const size_t seedCount = seeds.size();
    size_t seedsRead = 0;
    FuzzReplayHooks hooks;
    hooks.quiet = true; // the reader reports every corrupt stream
    hooks.afterSeeds = [&] { seedsRead = GetParticleSystemFuzzStats().read; };
    hooks.counts = [] {
        const ParticleSystemFuzzStats& stats = GetParticleSystemFuzzStats();
        return FuzzCounts("%zu read, %zu refused, at most %zu particles", stats.read, stats.refused, stats.particles);
    };
    hooks.verdict = [&] {
        // The game's data holds its effects: finding none means the seeds test nothing.
        if (authored == 0)
        {
            printf("no particle system in %s\n", RAROD_GAME_DATA_DIR);
            return 1;
        }
        if (seedsRead < seedCount)
        {
            printf("the seeds do not read: %zu of %zu\n", seedsRead, seedCount);
            return 1;
        }
        return 0;
    };
    return EndFuzzReplayEngine(
        RunFuzzReplay(argc, argv, 0x9A871ull, std::move(seeds), &FuzzParticleSystemInput, "inputs", hooks));
}
