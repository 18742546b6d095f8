// Replays the seed meshes and deterministic mutations of them through the
// fuzz entry: the short run of the fuzz target that every test run makes.
//   MeshReaderFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Runtime/Meshes/Fuzz/MeshReaderFuzzEntry.h"
#include "Runtime/Testing/EngineFuzzReplay.h"

int main(int argc, char** argv)
{
    StartFuzzReplayEngine();
    // The reader reports every corrupt input; keep the log readable.
    SilenceMeshReaderReports();
    return EndFuzzReplayEngine(
        RunFuzzReplay(argc, argv, 0x3E54ull, MakeMeshReaderSeeds(), &FuzzMeshReaderInput, "meshes", true));
}
