// Replays the seeds and deterministic mutations of them through the fuzz
// entry: the short run of the fuzz target that every test run makes.
//   ImageFileFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Runtime/Textures/Fuzz/TextureFuzzEntries.h"

int main(int argc, char** argv)
{
    return RunTextureFuzzReplay(argc, argv, &MakeImageFileSeeds, &FuzzImageFileInput, 0x1F11ull, "image files");
}
