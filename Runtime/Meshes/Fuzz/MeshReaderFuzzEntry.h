#pragma once
// The mesh reader's fuzz entry: one Mesh read from the bytes (compressed or
// not), woken, and its geometry walked. Shared by the replay that every test
// run makes and by the libFuzzer target.
#include <cstddef>
#include <cstdint>
#include <vector>

int FuzzMeshReaderInput(const uint8_t* data, size_t size);
// The writer's bytes of a few meshes: plain, skinned, with blend shapes, and
// at each compression level.
std::vector<std::vector<uint8_t>> MakeMeshReaderSeeds();
// Reports go nowhere while fuzzing.
void SilenceMeshReaderReports();
