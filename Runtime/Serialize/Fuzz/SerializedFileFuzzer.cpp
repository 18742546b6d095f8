// libFuzzer target over the serialized-file reader (built with clang and
// -DRAROD_FUZZ=ON). Seed it with the files that --write-seeds of
// SerializedFileFuzzReplay writes.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Serialize/Fuzz/SerializedFileFuzzEntry.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    SetUpSerializedFileFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSerializedFileInput(data, size);
}
