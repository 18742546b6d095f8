// libFuzzer target over the camera frame reader (built with clang and
// -DRAROD_FUZZ=ON). Seed it with the files that --write-seeds of
// CameraFrameFuzzReplay writes and with real camera recordings' frames.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Images/Fuzz/CameraFrameFuzzEntry.h"
#include "Runtime/Threads/ThreadIdentity.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzCameraFrameInput(data, size);
}
