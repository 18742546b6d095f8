#pragma once
// Writes bundle files as the bundle streams read them: the "RarodWeb" (one
// LZMA stream) or "RarodRaw" header of format version 1 to 3, then the data:
// the directory followed by the files' bytes in order, each file at a
// 4-byte aligned offset.
#include <cstdint>
#include <vector>
#include "PlatformDependent/CommonWebPlugin/LzmaGlue.h"
#include "Runtime/Utilities/EngineString.h"

struct BundleFile
{
    EngineString name;
    WebByteBuffer bytes;
};
typedef std::vector<BundleFile, stl_allocator<BundleFile, kMemFileId>> BundleFiles;

struct BundleWriteOptions
{
    bool compressed = true;
    uint32_t formatVersion = 3;
    EngineString playerVersion = "3.x.x";
    EngineString engineVersion = "4.2.2f1";
    // Per level, the number of files (from the first) that must have arrived
    // before it is available; empty: one level of all files.
    std::vector<uint32_t, stl_allocator<uint32_t, kMemFileId>> levelFileCounts;
    // Clamped to the level count.
    uint32_t levelsNeeded = 1;
    int lzmaLevel = 5;
    uint32_t dictionarySize = 0; // 0: the level's default
};

// False when the encoder fails or the data would not fit 32-bit offsets.
bool WriteRarodBundle(const BundleWriteOptions& options, const BundleFiles& files, WebByteBuffer& out);

// The same around data laid out by the caller, with the levels' data ends.
bool WriteRarodBundleFromData(const BundleWriteOptions& options, const WebByteBuffer& data,
                              const std::vector<uint32_t, stl_allocator<uint32_t, kMemFileId>>& levelEnds,
                              WebByteBuffer& out);

// Files start at multiples of this in the data (zero bytes between), so that
// a serialized file's 4-byte alignment holds wherever it is read from.
const uint32_t kBundleFileAlignment = 4;

// The directory and files as the data after the header.
void WriteBundleData(const BundleFiles& files, WebByteBuffer& data);
// Each file's offset in the data; answers the data size.
uint64_t BundleFileOffsets(const BundleFiles& files, std::vector<uint32_t, stl_allocator<uint32_t, kMemFileId>>& offsets);
// zlib's CRC-32 over the files' bytes in order: what a download expects.
uint32_t BundleFilesCrc(const BundleFiles& files);
