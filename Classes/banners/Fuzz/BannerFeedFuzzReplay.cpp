// Replays the seed replies and deterministic mutations of them through the
// fuzz entry: the short run of the fuzz target that every test run makes.
//   BannerFeedFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Classes/banners/Fuzz/BannerFeedFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"

int main(int argc, char** argv)
{
    SetUpBannerFeedFuzzing();
    return RunFuzzReplay(argc, argv, 0xFEEDull, MakeBannerFeedSeeds(), &FuzzBannerFeedInput, "feed replies");
}
