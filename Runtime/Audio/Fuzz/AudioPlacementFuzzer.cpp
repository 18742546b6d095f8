// libFuzzer target over the numbers a 3D sound is mixed with (built with clang and
// -DRAROD_FUZZ=ON). Seed it with the files that --write-seeds of
// AudioPlacementFuzzReplay writes.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/Fuzz/AudioPlacementFuzzEntry.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    SetUpAudioPlacementFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzAudioPlacementInput(data, size);
}
