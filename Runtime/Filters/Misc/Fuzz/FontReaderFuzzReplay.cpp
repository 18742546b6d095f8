// Replays the seeds and deterministic mutations of them through the fuzz
// entry: the short run of the fuzz target that every test run makes.
//   FontReaderFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include <cstring>
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/Fuzz/FontReaderFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

int main(int argc, char** argv)
{
    SetUpFontFuzzing();
    // The machine's faces seed the libFuzzer target's corpus only.
    bool writing = false;
    for (int i = 1; i < argc; ++i)
        writing = writing || std::strcmp(argv[i], "--write-seeds") == 0;
    // The clear errors of broken fonts go nowhere while replaying.
    const int code =
        RunFuzzReplay(argc, argv, 0xF047ull, MakeFontReaderSeeds(writing), &FuzzFontReaderInput, "fonts", true);
    CleanupDynamicFonts();
    RunShutdownCallbacks();
    return code;
}
