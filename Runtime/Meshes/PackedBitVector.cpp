/*
 * Packs floats, integers and quaternions into tight bit streams and reads them back. Floats become
 * steps between the smallest and largest value, integers use the width of the largest one, and
 * quaternions drop one component that is rebuilt later. A writer and a reader share one layout,
 * low bits first with no padding between items, so both sides must go through the same widths in
 * the same order. The reader does not check bounds; each unpack function therefore calls
 * HoldsItsItems before it reads.
 */
#include "Runtime/Meshes/PackedBitVector.h"
#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// Rounds up to whole bytes: three items of 5 bits are 15 bits and take 2 bytes. The product is
// 64-bit so that large counts do not wrap.
size_t BytesForBits(uint64_t items, unsigned bitSize)
{
    return size_t((items * bitSize + 7) / 8);
}

// Appends items of a fixed width to a zeroed byte stream.
class BitWriter
{
  public:
    explicit BitWriter(uint8_t* data) : m_Data(data), m_Bit(0) {}
    // Splits the value at byte boundaries, lowest bits first. Writing 21 (binary 10101) in 5 bits
    // at bit 6 puts 01 into the top of the first byte and 101 into the bottom of the next. Bits
    // are ORed in, so neighbours sharing a byte survive.
    void Write(uint32_t value, unsigned bits)
    {
        for (unsigned done = 0; done < bits;)
        {
            const unsigned shift = unsigned(m_Bit & 7);
            const unsigned take = std::min(bits - done, 8 - shift);
            const uint32_t part = (value >> done) & ((1u << take) - 1);
            m_Data[m_Bit >> 3] |= uint8_t(part << shift);
            done += take;
            m_Bit += take;
        }
    }

  private:
    uint8_t* m_Data;
    uint64_t m_Bit;
};

// Mirrors BitWriter, but can start at any bit, which lets UnpackFloats begin in the middle of a
// stream.
class BitReader
{
  public:
    BitReader(const uint8_t* data, uint64_t firstBit) : m_Data(data), m_Bit(firstBit) {}
    // Zero bits give 0 without touching memory, so vectors of width 0 need no data.
    uint32_t Read(unsigned bits)
    {
        uint32_t value = 0;
        for (unsigned done = 0; done < bits;)
        {
            const unsigned shift = unsigned(m_Bit & 7);
            const unsigned take = std::min(bits - done, 8 - shift);
            const uint32_t part = (uint32_t(m_Data[m_Bit >> 3]) >> shift) & ((1u << take) - 1);
            value |= part << done;
            done += take;
            m_Bit += take;
        }
        return value;
    }

  private:
    const uint8_t* m_Data;
    uint64_t m_Bit;
};

// 2^bits - 1 as a float (0 for no bits).
float MaxQuantised(unsigned bits)
{
    // Shifting a 32-bit value by 32 is undefined, hence the separate case.
    return bits >= 32 ? float(0xFFFFFFFFu) : float((1u << bits) - 1);
}

// trunc(x x (2^bits - 1)) for x in 0..1, without running past 32 bits.
uint32_t Quantise(float x, unsigned bits)
{
    const float scaled = x * MaxQuantised(bits);
    if (!(scaled > 0.0f))
        return 0;
    // As a float this limit rounds to 2^32, which a 32-bit width reaches at x = 1. Converting that
    // to uint32_t would be undefined, so it saturates.
    if (scaled >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return uint32_t(scaled);
}

float ClampUnit(float x)
{
    // NaN lands on 0.
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// Clears old contents too, because BitWriter only sets bits and never resets them.
void ResetData(dynamic_array<uint8_t>& data, size_t size)
{
    data.resize_uninitialized(size);
    if (size != 0)
        std::memset(data.data(), 0, size);
}

// The exact number of bits the value needs (0 for 0).
uint8_t BitWidth(uint32_t value)
{
    uint8_t bits = 0;
    while (value != 0)
    {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// The first pass finds the width, the second writes. Values 3, 9 and 4 need 4 bits each, 12 in
// total, so 2 bytes. If all values are 0, the width is 0 and no bytes are stored.
template <class T> void PackIntsOf(PackedIntVector& vector, const T* values, size_t count)
{
    uint32_t maximum = 0;
    for (size_t i = 0; i < count; ++i)
        maximum = std::max(maximum, uint32_t(values[i]));
    vector.m_NumItems = uint32_t(count);
    vector.m_BitSize = BitWidth(maximum);
    ResetData(vector.m_Data, BytesForBits(count, vector.m_BitSize));
    BitWriter writer(vector.m_Data.data());
    for (size_t i = 0; i < count; ++i)
        writer.Write(uint32_t(values[i]), vector.m_BitSize);
}

// The caller provides room for m_NumItems values. On false nothing has been written.
template <class T> bool UnpackIntsOf(const PackedIntVector& vector, T* out)
{
    if (!vector.HoldsItsItems())
        return false;
    const unsigned bits = vector.m_BitSize;
    uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    // Values too wide for 16 bits keep their low half, so 70000 reads as 4464. The reader still
    // advances by the full stored width.
    if constexpr (sizeof(T) == 2)
        mask = bits >= 16 ? 0xFFFFu : mask;
    BitReader reader(vector.m_Data.data(), 0);
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        out[i] = T(reader.Read(bits) & mask);
    return true;
}
} // namespace

bool PackedFloatVector::HoldsItsItems() const
{
    return m_BitSize <= 32 && m_Data.size() >= BytesForBits(m_NumItems, m_BitSize);
}

bool PackedIntVector::HoldsItsItems() const
{
    return m_BitSize <= 32 && m_Data.size() >= BytesForBits(m_NumItems, m_BitSize);
}

namespace PackedBitVector
{
// Reads chunkCount groups of valuesPerChunk floats whose starts lie chunkStride bytes apart, so
// one channel can be packed straight out of interleaved vertices. All values share one start and
// one range.
void PackFloats(PackedFloatVector& vector, const float* data, size_t valuesPerChunk, size_t chunkStride,
                size_t chunkCount, int bitSize, bool adjustBitSize)
{
    const auto chunk = [&](size_t c)
    { return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(data) + c * chunkStride); };
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (size_t c = 0; c < chunkCount; ++c)
        for (size_t i = 0; i < valuesPerChunk; ++i)
        {
            // With the running value as first argument, std::min and std::max ignore a NaN.
            // ClampUnit later turns it into 0, so it unpacks as the minimum.
            minimum = std::min(minimum, chunk(c)[i]);
            maximum = std::max(maximum, chunk(c)[i]);
        }
    vector.m_Range = maximum - minimum;
    vector.m_Start = minimum;

    // The adjustment keeps the step size roughly constant across ranges: with a bitSize of 8, a
    // range of 10 adds 4 bits and a range of 0.25 removes 2.
    int bits = bitSize;
    if (adjustBitSize && vector.m_Range > 0.0f && std::isfinite(vector.m_Range))
        bits += int(std::ceil(std::log2(vector.m_Range)));
    bits = std::clamp(bits, 0, 32);
    vector.m_BitSize = uint8_t(bits);
    vector.m_NumItems = uint32_t(valuesPerChunk * chunkCount);
    ResetData(vector.m_Data, BytesForBits(vector.m_NumItems, unsigned(bits)));

    // Equal values leave no range to divide by; they are written as 0 and come back as the start.
    const bool flat = !(vector.m_Range > 0.0f);
    const float scale = flat ? 0.0f : 1.0f / vector.m_Range;
    BitWriter writer(vector.m_Data.data());
    for (size_t c = 0; c < chunkCount; ++c)
        for (size_t i = 0; i < valuesPerChunk; ++i)
        {
            const uint32_t q = flat ? 0 : Quantise(ClampUnit((chunk(c)[i] - vector.m_Start) * scale), unsigned(bits));
            writer.Write(q, unsigned(bits));
        }
}

// firstValue counts single values, not chunks. A negative chunkCount stands for the number of
// whole chunks in the vector: 12 items at 3 per chunk make 4.
bool UnpackFloats(const PackedFloatVector& vector, float* out, size_t valuesPerChunk, size_t chunkStride,
                  size_t firstValue, int chunkCount)
{
    if (valuesPerChunk == 0 || !vector.HoldsItsItems())
        return false;
    const uint64_t chunks = chunkCount < 0 ? vector.m_NumItems / valuesPerChunk : uint64_t(chunkCount);
    // Tested before the first write, so a request past the end leaves the output unchanged.
    if (uint64_t(firstValue) + chunks * valuesPerChunk > vector.m_NumItems)
        return false;
    const unsigned bits = vector.m_BitSize;
    const float maxQ = MaxQuantised(bits);
    BitReader reader(vector.m_Data.data(), uint64_t(firstValue) * bits);
    for (uint64_t c = 0; c < chunks; ++c)
    {
        float* target = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(out) + c * chunkStride);
        for (size_t i = 0; i < valuesPerChunk; ++i)
        {
            // Packing truncates, so results tend to land slightly low: with start 2, range 10 and
            // 8 bits, 7 is stored as 127 and returns as about 6.98.
            const uint32_t q = reader.Read(bits);
            // Without bits every item is the start.
            target[i] = bits == 0 ? vector.m_Start : float(q) * vector.m_Range / maxQ + vector.m_Start;
        }
    }
    return true;
}

void PackInts(PackedIntVector& vector, const uint32_t* values, size_t count)
{
    PackIntsOf(vector, values, count);
}

void PackInts(PackedIntVector& vector, const uint16_t* values, size_t count)
{
    PackIntsOf(vector, values, count);
}

bool UnpackInts(const PackedIntVector& vector, uint32_t* out)
{
    return UnpackIntsOf(vector, out);
}

bool UnpackInts(const PackedIntVector& vector, uint16_t* out)
{
    return UnpackIntsOf(vector, out);
}

// Whole hundredths after the origin, rounded down: time 1.5 with origin 1.0 gives 50. Times at or
// before the origin and NaN give 0, and very large ones saturate.
uint32_t KeyTimeInHundredths(float time, float origin)
{
    const float hundredths = (time - origin) * 100.0f;
    if (!(hundredths > 0.0f))
        return 0;
    if (hundredths >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return uint32_t(hundredths);
}
} // namespace PackedBitVector

namespace
{
// The component after the dropped one, wrapping from 3 to 0, gets 9 bits and the other two get 10.
// With the 3-bit header that makes exactly 32 bits per quaternion.
unsigned QuatComponentBits(int component, int largest)
{
    return component == (largest + 1) % 4 ? 9u : 10u;
}
} // namespace

// Expects unit quaternions, since Unpack rebuilds the dropped component from the squares of the
// other three adding up to 1 with it. On a tie the lowest index is dropped.
void PackedQuatVector::Pack(PackedQuatVector& vector, const Quaternionf* quaternions, size_t count)
{
    vector.m_NumItems = uint32_t(count);
    ResetData(vector.m_Data, count * 4);
    BitWriter writer(vector.m_Data.data());
    for (size_t n = 0; n < count; ++n)
    {
        const Quaternionf& q = quaternions[n];
        int largest = 0;
        for (int i = 1; i < 4; ++i)
            if (std::fabs(q[i]) > std::fabs(q[largest]))
                largest = i;
        // The low two bits name the dropped component and the third holds its sign, which the
        // square root cannot recover. A negative component 2 gives 6.
        writer.Write(uint32_t(largest) | (q[largest] < 0.0f ? 4u : 0u), 3);
        for (int i = 0; i < 4; ++i)
        {
            if (i == largest)
                continue;
            const unsigned bits = QuatComponentBits(i, largest);
            // Maps -1..1 onto 0..1 before quantising. A component of 0 is stored in 10 bits as 511
            // and returns as about -0.001.
            writer.Write(Quantise(ClampUnit((q[i] + 1.0f) * 0.5f), bits), bits);
        }
    }
}

bool PackedQuatVector::Unpack(const PackedQuatVector& vector, Quaternionf* quaternions)
{
    if (!vector.HoldsItsItems())
        return false;
    BitReader reader(vector.m_Data.data(), 0);
    for (uint32_t n = 0; n < vector.m_NumItems; ++n)
    {
        const uint32_t header = reader.Read(3);
        const int largest = int(header & 3);
        Quaternionf& q = quaternions[n];
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            if (i == largest)
                continue;
            const unsigned bits = QuatComponentBits(i, largest);
            const uint32_t stored = reader.Read(bits);
            q[i] = float(double(stored) / (double(MaxQuantised(bits)) * 0.5) - 1.0);
            sum += q[i] * q[i];
        }
        // Quantisation can push the sum past 1.
        const float dropped = std::sqrt(std::max(0.0f, 1.0f - sum));
        q[largest] = (header & 4) != 0 ? -dropped : dropped;
    }
    return true;
}
