// libFuzzer target over the numbers bodies are stepped with (built with clang and
// -DRAROD_FUZZ=ON). Seed it with the files that --write-seeds of
// PhysicsStepFuzzReplay writes.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Physics/Fuzz/PhysicsStepFuzzEntry.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    SetUpPhysicsStepFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzPhysicsStepInput(data, size);
}
