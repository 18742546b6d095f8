#pragma once
// The tracker's data-set fuzz entry: the bytes are a data set's two files,
// a 4-byte little-endian length, that many bytes of "<name>.xml", and the
// rest as "<name>.dat", read as dataSetLoad reads them.
#include <cstddef>
#include <cstdint>
#include <vector>

int FuzzTrakDataSetInput(const uint8_t* data, size_t size);
// Sets of image targets with buttons and a multi target: the corpus seeds.
std::vector<std::vector<uint8_t>> MakeTrakDataSetSeeds();
