// Replays the seeds and deterministic mutations of them through the fuzz
// entry: the short run of the fuzz target that every test run makes.
//   Texture2DReaderFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Runtime/Textures/Fuzz/TextureFuzzEntries.h"

int main(int argc, char** argv)
{
    return RunTextureFuzzReplay(argc, argv, &MakeTexture2DReaderSeeds, &FuzzTexture2DReaderInput, 0x7E2Dull, "textures");
}
