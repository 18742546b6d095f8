#pragma once
// Packed arrays of few-bit values, shared by compressed meshes and compressed
// animation curves. Every kind stores its items one after another in a bit
// stream: item j at stream bits j x bits .. (j + 1) x bits - 1, least
// significant bit first, stream bit k being bit (k mod 8) of byte (k div 8);
// the unused high bits of the last byte are 0.
//
// Three kinds, all serialized under the type name "PackedBitVector":
// floats quantised between a start and a range, unsigned integers, and
// quaternions in 32 bits each.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/dynamic_array.h"

// Floats: q = trunc((v - start) / range x (2^bits - 1)).
struct PackedFloatVector
{
    PackedFloatVector() = default; // not an aggregate: the array's constructor is explicit
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool MightContainPPtr() { return false; }
    // Whether m_Data holds every item's bits and the bit size is possible.
    bool HoldsItsItems() const;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_NumItems, "m_NumItems", "UInt32");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.AlignField();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.AlignField();
    }
};

// Unsigned integers of up to 32 bits.
struct PackedIntVector
{
    PackedIntVector() = default;
    uint32_t m_NumItems = 0;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool MightContainPPtr() { return false; }
    bool HoldsItsItems() const;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_NumItems, "m_NumItems", "UInt32");
        transfer.Transfer(m_Data, "m_Data");
        transfer.AlignField();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.AlignField();
    }
};

// Quaternions, 32 bits each: a 3-bit header (index of the dropped largest
// component, plus 4 when it was negative), then the other three in component
// order, the one right after the dropped one in 9 bits, the others in 10.
struct PackedQuatVector
{
    PackedQuatVector() = default;
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool MightContainPPtr() { return false; }
    bool HoldsItsItems() const { return m_Data.size() >= uint64_t(m_NumItems) * 4; }

    static void Pack(PackedQuatVector& vector, const Quaternionf* quaternions, size_t count);
    // Writes m_NumItems quaternions; false (nothing written) when the data
    // is shorter than the count needs.
    static bool Unpack(const PackedQuatVector& vector, Quaternionf* quaternions);

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_NumItems, "m_NumItems", "UInt32");
        transfer.Transfer(m_Data, "m_Data");
        transfer.AlignField();
    }
};

namespace PackedBitVector
{
// chunkCount chunks, chunkStride bytes apart, of valuesPerChunk consecutive
// floats. With adjustBitSize the bit size grows by ceil(log2(range)) (a
// range of 0 keeps the given size); it stays within 0..32.
void PackFloats(PackedFloatVector& vector, const float* data, size_t valuesPerChunk, size_t chunkStride,
                size_t chunkCount, int bitSize, bool adjustBitSize);
// From item firstValue on, chunkCount chunks (-1: m_NumItems / valuesPerChunk)
// written with the chunk stride. False (nothing written) when the range asked
// for lies past m_NumItems or the data does not hold the items.
bool UnpackFloats(const PackedFloatVector& vector, float* out, size_t valuesPerChunk, size_t chunkStride,
                  size_t firstValue, int chunkCount);

// Bit size ceil(log2(maximum + 1)): 0 for no items or only zeros.
void PackInts(PackedIntVector& vector, const uint32_t* values, size_t count);
void PackInts(PackedIntVector& vector, const uint16_t* values, size_t count);
// m_NumItems values, each masked to the bit size (16-bit outputs to 0xFFFF);
// false (nothing written) when the data does not hold the items.
bool UnpackInts(const PackedIntVector& vector, uint32_t* out);
bool UnpackInts(const PackedIntVector& vector, uint16_t* out);

// The integer item of one key time: hundredths above the origin, truncated,
// saturating at the ends of 32 bits (NaN gives 0).
uint32_t KeyTimeInHundredths(float time, float origin);
} // namespace PackedBitVector

// Key times (any record with a float `time`), measured from min(0, earliest
// time) in hundredths, stored as differences from the previous one.
template <class Key>
void PackKeyTimes(PackedIntVector& vector, const Key* keys, size_t count)
{
    float origin = 0.0f;
    for (size_t i = 0; i < count; ++i)
        origin = std::fmin(origin, keys[i].time);
    dynamic_array<uint32_t> items;
    items.resize_uninitialized(count);
    uint32_t previous = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t now = PackedBitVector::KeyTimeInHundredths(keys[i].time, origin);
        items[i] = now - previous;
        previous = now;
    }
    PackedBitVector::PackInts(vector, items.data(), count);
}

// The times of the first count keys, from the running sum of the differences
// times 0.01; false (keys untouched) when the vector holds fewer items or
// does not hold its bits.
template <class Key>
bool UnpackKeyTimes(const PackedIntVector& vector, Key* keys, size_t count)
{
    if (count > vector.m_NumItems || !vector.HoldsItsItems())
        return false;
    dynamic_array<uint32_t> items;
    items.resize_uninitialized(vector.m_NumItems);
    PackedBitVector::UnpackInts(vector, items.data());
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i)
    {
        sum += items[i];
        keys[i].time = float(double(sum) * 0.01);
    }
    return true;
}
