// Replays the writer's seed files and deterministic mutations of them through
// the fuzz entry: the short run of the fuzz target that every test run makes.
//   SerializedFileFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
// Files given on the command line (a saved corpus or crash input) are replayed too.
#include "Runtime/Serialize/Fuzz/SerializedFileFuzzEntry.h"
#include "Runtime/Testing/EngineFuzzReplay.h"

int main(int argc, char** argv)
{
    StartFuzzReplayEngine();
    SetUpSerializedFileFuzzing();

    size_t seeds = 0, unopened = 0;
    SerializedFileFuzzStats seedStats;
    FuzzReplayHooks hooks;
    hooks.quiet = true; // the reader reports every corrupt input
    hooks.seedEntry = [&](const uint8_t* data, size_t size) {
        const size_t openedBefore = GetSerializedFileFuzzStats().opened;
        FuzzSerializedFileInput(data, size);
        ++seeds;
        unopened += GetSerializedFileFuzzStats().opened == openedBefore;
    };
    hooks.afterSeeds = [&] { seedStats = GetSerializedFileFuzzStats(); };
    hooks.counts = [] {
        const SerializedFileFuzzStats& stats = GetSerializedFileFuzzStats();
        return FuzzCounts("%zu opened, %zu objects read, %zu files loaded as levels, %zu objects integrated",
                          stats.opened, stats.objectsRead, stats.loadedThroughManager, stats.objectsIntegrated);
    };
    // Every seed must open, and their objects be read and integrated.
    hooks.verdict = [&] {
        if (unopened == 0 && seedStats.objectsRead != 0 && seedStats.objectsIntegrated != 0)
            return 0;
        printf("the seeds do not open: %zu of %zu unopened, %zu objects integrated\n", unopened, seeds,
               seedStats.objectsIntegrated);
        return 1;
    };
    return EndFuzzReplayEngine(RunFuzzReplay(argc, argv, 0x5EED5EEDull, MakeSerializedFileSeeds(),
                                             &FuzzSerializedFileInput, "inputs", hooks));
}
