// libFuzzer target over the occlusion kit's tome reader (built with clang and
// -DRAROD_FUZZ=ON). Seed it with the files that --write-seeds of
// OcclusionTomeFuzzReplay writes.
#include "Kits/Occlusion/Fuzz/OcclusionTomeFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzOcclusionTomeInput(data, size);
}
