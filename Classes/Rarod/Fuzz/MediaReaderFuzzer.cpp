// libFuzzer target over movie files (built with clang and -DRAROD_FUZZ=ON).
// Seed it with the files that --write-seeds of MediaReaderFuzzReplay writes.
#include "Classes/Rarod/Fuzz/MediaReaderFuzzEntry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpMediaReaderFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzMediaReaderInput(data, size);
}
