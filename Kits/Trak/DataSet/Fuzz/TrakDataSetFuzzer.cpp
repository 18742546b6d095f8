// libFuzzer target over the tracker's data sets (built with clang and
// -DRAROD_FUZZ=ON). Seed it with the files that --write-seeds of
// TrakDataSetFuzzReplay writes.
#include "Kits/Trak/DataSet/Fuzz/TrakDataSetFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzTrakDataSetInput(data, size);
}
