// Replays the seed frames and deterministic mutations of them through the
// fuzz entry: the short run of the fuzz target that every test run makes.
//   CameraFrameFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include <cstdio>
#include "Runtime/Images/Fuzz/CameraFrameFuzzEntry.h"
#include "Runtime/Testing/EngineFuzzReplay.h"

int main(int argc, char** argv)
{
    StartFuzzReplayEngine();
    size_t seedsDecoded = 0;
    FuzzReplayHooks hooks;
    hooks.afterSeeds = [&] { seedsDecoded = GetCameraFrameFuzzStats().decoded; };
    hooks.counts = [] {
        const CameraFrameFuzzStats& stats = GetCameraFrameFuzzStats();
        return FuzzCounts("%zu decoded, %zu refused", stats.decoded, stats.refused);
    };
    hooks.verdict = [&] {
        if (seedsDecoded >= MakeCameraFrameSeeds().size())
            return 0;
        printf("the seeds do not all decode: %zu\n", seedsDecoded);
        return 1;
    };
    return EndFuzzReplayEngine(
        RunFuzzReplay(argc, argv, 0xCA3Eull, MakeCameraFrameSeeds(), &FuzzCameraFrameInput, "frames", hooks));
}
