#pragma once
// The loaded form of a tome, shared by the reader and the queries.
#include <cstdint>
#include <vector>
#include "Kits/Occlusion/OcclusionKit.h"

namespace OcclusionKit
{
enum TomeFlags
{
    kTomeFrustumCulled = 1
};

struct ObjectRecord
{
    int32_t userIndex;
    float min[3];
    float max[3];
};

struct Entry
{
    uint32_t index;
    int32_t gate; // -1: none
};

struct CellRecord
{
    float min[3];
    float max[3];
    uint32_t firstObject, objectCount; // into objectEntries
    uint32_t firstCell, cellCount;     // into cellEntries
};

class Tome
{
public:
    bool Parse(const uint8_t* bytes, size_t size);

    std::vector<uint8_t> data;
    uint32_t flags = 0;
    std::vector<ObjectRecord> objects;
    std::vector<int32_t> gates;
    std::vector<CellRecord> cells;
    std::vector<Entry> objectEntries;
    std::vector<Entry> cellEntries;
};
} // namespace OcclusionKit
