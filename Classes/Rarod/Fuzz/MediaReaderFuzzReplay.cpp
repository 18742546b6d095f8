// Replays the seed movies and deterministic mutations of them through the
// fuzz entry: the short run of the fuzz target that every test run makes.
//   MediaReaderFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Classes/Rarod/Fuzz/MediaReaderFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"

int main(int argc, char** argv)
{
    SetUpMediaReaderFuzzing();
    return RunFuzzReplay(argc, argv, 0x3D1Aull, MakeMediaReaderSeeds(), &FuzzMediaReaderInput, "movies");
}
