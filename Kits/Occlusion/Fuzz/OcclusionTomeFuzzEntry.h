#pragma once
// The one entry that fuzzes the occlusion kit's tome reader: the bytes are
// loaded as a tome and, when accepted, written back, queried from inside and
// outside every cell with gates open and closed, and box-tested.
#include <cstddef>
#include <cstdint>
#include <vector>

int FuzzOcclusionTomeInput(const uint8_t* data, size_t size);
// Tomes made by the writer: the seeds of the corpus.
std::vector<std::vector<uint8_t>> MakeOcclusionTomeSeeds();
