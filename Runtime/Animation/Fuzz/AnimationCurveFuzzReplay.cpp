// Replays the seed curves and deterministic mutations of them through the
// fuzz entry: the short run of the fuzz target that every test run makes.
//   AnimationCurveFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Fuzz/AnimationCurveFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

int main(int argc, char** argv)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    // Every corrupt count is reported; keep the log readable.
    const int code =
        RunFuzzReplay(argc, argv, 0xC0EEull, MakeAnimationCurveSeeds(), &FuzzAnimationCurveInput, "curves", true);
    RunShutdownCallbacks();
    return code;
}
