// libFuzzer target over the mesh reader (built with clang and -DRAROD_FUZZ=ON).
// Seed it with the files that --write-seeds of MeshReaderFuzzReplay writes.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Meshes/Fuzz/MeshReaderFuzzEntry.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    SilenceMeshReaderReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzMeshReaderInput(data, size);
}
