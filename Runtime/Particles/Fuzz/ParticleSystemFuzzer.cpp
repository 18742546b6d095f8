// libFuzzer target over a particle system's stream and the numbers it is
// played with (built with clang and -DRAROD_FUZZ=ON). Seed it with the files
// that --write-seeds of ParticleSystemFuzzReplay writes.
#include "Runtime/Particles/Fuzz/ParticleSystemFuzzEntry.h"
#include "Runtime/Testing/EngineFuzzReplay.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartFuzzReplayEngine();
    SetUpParticleSystemFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzParticleSystemInput(data, size);
}
