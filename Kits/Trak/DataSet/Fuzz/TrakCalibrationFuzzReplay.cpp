// Replays the seed calibration files and deterministic mutations of them
// through the fuzz entry: the short run of the fuzz target that every test
// run makes.
//   TrakCalibrationFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Kits/Trak/DataSet/Fuzz/TrakCalibrationFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"

int main(int argc, char** argv)
{
    return RunFuzzReplay(argc, argv, 0xCA11B8ull, MakeTrakCalibrationSeeds(), &FuzzTrakCalibrationInput,
                         "calibration files");
}
