// libFuzzer target over the camera calibration files (built with clang and
// -DRAROD_FUZZ=ON). Seed it with the files that --write-seeds of
// TrakCalibrationFuzzReplay writes.
#include "Kits/Trak/DataSet/Fuzz/TrakCalibrationFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzTrakCalibrationInput(data, size);
}
