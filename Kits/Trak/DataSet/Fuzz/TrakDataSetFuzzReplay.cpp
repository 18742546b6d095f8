// Replays the seed data sets and deterministic mutations of them through the
// fuzz entry: the short run of the fuzz target that every test run makes.
//   TrakDataSetFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Kits/Trak/DataSet/Fuzz/TrakDataSetFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"

int main(int argc, char** argv)
{
    return RunFuzzReplay(argc, argv, 0xDA7A5E7ull, MakeTrakDataSetSeeds(), &FuzzTrakDataSetInput, "data sets");
}
