// Replays the seed tomes and deterministic mutations of them through the fuzz
// entry: the short run of the fuzz target that every test run makes.
//   OcclusionTomeFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Kits/Occlusion/Fuzz/OcclusionTomeFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"

int main(int argc, char** argv)
{
    return RunFuzzReplay(argc, argv, 0x0CC1ull, MakeOcclusionTomeSeeds(), &FuzzOcclusionTomeInput, "tomes");
}
