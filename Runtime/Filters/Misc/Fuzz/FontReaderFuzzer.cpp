// libFuzzer target (built with clang and -DRAROD_FUZZ=ON). Seed it with the
// files that --write-seeds of FontReaderFuzzReplay writes.
#include "Runtime/Filters/Misc/Fuzz/FontReaderFuzzEntry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpFontFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzFontReaderInput(data, size);
}
