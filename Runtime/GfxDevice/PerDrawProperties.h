#pragma once
// A renderer's custom shader values for exactly one draw: 4-float values and
// records naming which property each run of values feeds.
#include <cstdint>
#include <vector>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

struct PerDrawPropertyRecord
{
    enum : uint8_t
    {
        kTypeVector = 1,
        kTypeMatrix = 4
    };
    int32_t propertyId;
    uint8_t type; // first byte of the second word
    uint8_t reserved[3];
    int32_t further;
    int32_t firstFloat; // index of the record's first float among the values
};
static_assert(sizeof(PerDrawPropertyRecord) == 16, "four 32-bit words");

struct PerDrawProperties
{
    std::vector<float> values; // four floats a vector, sixteen a matrix
    std::vector<PerDrawPropertyRecord> records;

    void AddVector(int propertyId, const Vector4f& v) { Add(propertyId, PerDrawPropertyRecord::kTypeVector, &v.x, 4); }
    void AddMatrix(int propertyId, const Matrix4x4f& m)
    {
        Add(propertyId, PerDrawPropertyRecord::kTypeMatrix, m.GetPtr(), 16);
    }
    void Clear()
    {
        values.clear();
        records.clear();
    }

private:
    void Add(int propertyId, uint8_t type, const float* v, int count)
    {
        records.push_back({propertyId, type, {0, 0, 0}, 0, int32_t(values.size())});
        values.insert(values.end(), v, v + count);
    }
};
