// libFuzzer target over the audio kit's decoders (built with clang and
// -DRAROD_FUZZ=ON). Seed it with the files that --write-seeds of
// AudioDecoderFuzzReplay writes.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/Fuzz/AudioDecoderFuzzEntry.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    SetUpAudioDecoderFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzAudioDecoderInput(data, size);
}
