// Replays the seed documents and deterministic mutations of them through the
// fuzz entry: the short run of the fuzz target that every test run makes.
//   XMLDocumentFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Classes/wickerlib/Fuzz/XMLDocumentFuzzEntry.h"
#include "Runtime/Testing/FuzzMutation.h"

int main(int argc, char** argv)
{
    return RunFuzzReplay(argc, argv, 0x3A1ull, MakeXMLDocumentSeeds(), &FuzzXMLDocumentInput, "documents");
}
