#pragma once
// The one entry that fuzzes the serialized-file reader: the bytes are opened
// as a serialized file (header, metadata, object table, external references)
// and every object whose class can be made is read; then the bytes are loaded
// as a bundle's level through the persistent manager (read, integrated,
// repaired, awoken and destroyed). Shared by the libFuzzer
// target and the replay test that every build runs.
#include <cstddef>
#include <cstdint>
#include <vector>

// Registers the classes the inputs may name; call once before the first input.
void SetUpSerializedFileFuzzing();
int FuzzSerializedFileInput(const uint8_t* data, size_t size);

// What the inputs reached so far: files opened (per option set) and objects read.
struct SerializedFileFuzzStats
{
    size_t opened = 0;
    size_t objectsRead = 0;
    size_t loadedThroughManager = 0;
    size_t objectsIntegrated = 0;
};
SerializedFileFuzzStats& GetSerializedFileFuzzStats();
// Files made by the writer: the seeds of the corpus.
std::vector<std::vector<uint8_t>> MakeSerializedFileSeeds();
