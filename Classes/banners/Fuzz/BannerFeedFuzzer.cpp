// libFuzzer target over the banner feed's replies (built with clang and
// -DRAROD_FUZZ=ON). Seed it with the files that --write-seeds of
// BannerFeedFuzzReplay writes.
#include "Classes/banners/Fuzz/BannerFeedFuzzEntry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpBannerFeedFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzBannerFeedInput(data, size);
}
