// libFuzzer target over the animation clip's reader (built with clang and
// -DRAROD_FUZZ=ON). Seed it with the files that --write-seeds of
// AnimationClipFuzzReplay writes.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Fuzz/AnimationClipFuzzEntry.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    SetUpAnimationClipFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzAnimationClipInput(data, size);
}
