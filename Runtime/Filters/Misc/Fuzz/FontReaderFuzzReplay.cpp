// Replays the seeds and deterministic mutations of them through the fuzz
// entry: the short run of the fuzz target that every test run makes.
//   FontReaderFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/Fuzz/FontReaderFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

int main(int argc, char** argv)
{
    SetUpFontFuzzing();
    // The clear errors of broken fonts go nowhere while replaying.
    const int code =
        RunFuzzReplay(argc, argv, 0xF047ull, MakeFontReaderSeeds(), &FuzzFontReaderInput, "fonts", true);
    CleanupDynamicFonts();
    RunShutdownCallbacks();
    return code;
}
