// Replays the seed curves and deterministic mutations of them through the
// fuzz entry: the short run of the fuzz target that every test run makes.
//   AnimationCurveFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Runtime/Animation/Fuzz/AnimationCurveFuzzEntry.h"
#include "Runtime/Testing/EngineFuzzReplay.h"

int main(int argc, char** argv)
{
    StartFuzzReplayEngine();
    // Every corrupt count is reported; keep the log readable.
    return EndFuzzReplayEngine(
        RunFuzzReplay(argc, argv, 0xC0EEull, MakeAnimationCurveSeeds(), &FuzzAnimationCurveInput, "curves", true));
}
