// libFuzzer target over the ShaderScript parser (built with clang and
// -DRAROD_FUZZ=ON). Seed it with the files that --write-seeds of
// ShaderParserFuzzReplay writes.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/Fuzz/ShaderParserFuzzEntry.h"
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
    return FuzzShaderParserInput(data, size);
}
