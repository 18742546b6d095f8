// libFuzzer driver (clang, -fsanitize=fuzzer). Seeds: WebStreamFuzzReplay
// --write-seeds <folder>.
#include <cstddef>
#include <cstdint>
#include "PlatformDependent/CommonWebPlugin/Fuzz/WebStreamFuzzEntry.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// Called by libFuzzer once before the first input. The thread is set up before the start-up
// callbacks run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    return 0;
}

// Broken rules abort inside the call, so a return means the input passed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return WebStreamFuzzOneInput(data, size);
}
