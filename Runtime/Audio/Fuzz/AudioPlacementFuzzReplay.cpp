// Replays the placements of an ordinary scene and of hostile numbers, and
// deterministic mutations of them, through the fuzz entry: the short run of
// the fuzz target that every test run makes.
//   AudioPlacementFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Runtime/Audio/Fuzz/AudioPlacementFuzzEntry.h"
#include "Runtime/Testing/EngineFuzzReplay.h"

int main(int argc, char** argv)
{
    StartFuzzReplayEngine();
    SetUpAudioPlacementFuzzing();
    FuzzReplayHooks hooks;
    hooks.counts = [] { return FuzzCounts("%zu mixed", GetAudioPlacementFuzzStats().mixed); };
    const int code = RunFuzzReplay(argc, argv, 0x3D50ull, MakeAudioPlacementSeeds(), &FuzzAudioPlacementInput,
                                   "inputs", hooks);
    TearDownAudioPlacementFuzzing();
    return EndFuzzReplayEngine(code);
}
