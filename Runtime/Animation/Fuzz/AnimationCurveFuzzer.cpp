// libFuzzer target over the animation curves (built with clang and
// -DRAROD_FUZZ=ON). Seed it with the files that --write-seeds of
// AnimationCurveFuzzReplay writes.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Fuzz/AnimationCurveFuzzEntry.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzAnimationCurveInput(data, size);
}
