// libFuzzer target (built with clang and -DRAROD_FUZZ=ON). Seed it with the
// files that --write-seeds of Texture2DReaderFuzzReplay writes.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Textures/Fuzz/TextureFuzzEntries.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    SilenceTextureFuzzReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzTexture2DReaderInput(data, size);
}
