// Replays an ordinary push and hostile ones, and deterministic mutations of
// them, through the fuzz entry: the short run of the fuzz target that every
// test run makes.
//   PhysicsStepFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Runtime/Physics/Fuzz/PhysicsStepFuzzEntry.h"
#include "Runtime/Testing/EngineFuzzReplay.h"

int main(int argc, char** argv)
{
    StartFuzzReplayEngine();
    SetUpPhysicsStepFuzzing();
    FuzzReplayHooks hooks;
    hooks.quiet = true; // the first report of each kind of number
    hooks.counts = [] { return FuzzCounts("%zu stepped", GetPhysicsStepFuzzStats().stepped); };
    const int code =
        RunFuzzReplay(argc, argv, 0xB0D1ull, MakePhysicsStepSeeds(), &FuzzPhysicsStepInput, "inputs", hooks);
    TearDownPhysicsStepFuzzing();
    return EndFuzzReplayEngine(code);
}
