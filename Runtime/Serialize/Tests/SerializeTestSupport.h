/*
 * Round-trips test values through the stream transfers in memory. Each fixture struct has one
 * templated Transfer method that serves both directions, so the order of its calls is the byte
 * layout and writing and reading cannot drift apart. A test fills a struct, turns it into bytes
 * with the write helper, then loads those bytes into a second instance with the read helper. The
 * small structs compare by value, while the large one has no equality operator and must be checked
 * field by field.
 */
#pragma once
// Helpers shared by the serialization tests: the report capture, and a
// fixture class with every kind of field.
#include <gtest/gtest.h>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SortedVectorMap.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Testing/ReportCapture.h"

struct TestReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    static constexpr size_t kMinimumStreamSize = 8;
    template <class TF>
    void Transfer(TF& transfer)
    {
        // Goes through TransferReference rather than Transfer, so the transfer object can treat
        // the ID as an object reference and not as a plain integer.
        transfer.TransferReference(instanceID);
    }
    bool operator==(const TestReference& o) const { return instanceID == o.instanceID; }
};

struct TestVector4
{
    float x = 0, y = 0, z = 0, w = 0;
    static const char* GetTypeString() { return "Vector4f"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TF>
    void Transfer(TF& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
    // Exact float comparison: a round trip must give back equal values, and a NaN component makes
    // a vector unequal even to itself.
    bool operator==(const TestVector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

struct TestInner
{
    int32_t a = 0;
    float b = 0;
    static const char* GetTypeString() { return "Inner"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TF>
    void Transfer(TF& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
    bool operator==(const TestInner& o) const { return a == o.a && b == o.b; }
};

// One field of every kind, in a fixed order.
struct AllKinds
{
    uint8_t u8 = 0;
    bool flag = false;
    char c = 0;
    uint16_t u16 = 0;
    int16_t s16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    float f = 0;
    uint64_t u64 = 0;
    TestVector4 v4;
    TestInner nested;
    TestReference ref;
    EngineString name;
    std::vector<int32_t> ints;
    std::vector<EngineString> strings;
    std::map<int32_t, float> map;
    std::set<int32_t> set;
    vector_map<int32_t, int32_t> vmap;
    dynamic_array<uint8_t> typeless;
    int32_t fixed[2] = {0, 0};
    bool flag2 = false;
    dynamic_array<uint8_t> emptyTypeless;
    int32_t last = 0;

    static const char* GetTypeString() { return "AllKinds"; }
    template <class TF>
    void Transfer(TF& transfer)
    {
        transfer.Transfer(u8, "u8");
        transfer.Transfer(flag, "flag");
        transfer.Transfer(c, "c");
        // The three fields before this are one byte each, so without the call u16 would follow
        // directly at offset 3.
        transfer.AlignField();
        transfer.Transfer(u16, "u16");
        transfer.Transfer(s16, "s16");
        transfer.Transfer(i32, "i32");
        transfer.Transfer(u32, "u32");
        transfer.Transfer(f, "f");
        transfer.Transfer(u64, "u64");
        transfer.Transfer(v4, "v4");
        transfer.Transfer(nested, "nested");
        transfer.Transfer(ref, "ref");
        transfer.Transfer(name, "name");
        transfer.Transfer(ints, "ints");
        transfer.Transfer(strings, "strings");
        transfer.Transfer(map, "map");
        transfer.Transfer(set, "set");
        transfer.Transfer(vmap, "vmap");
        transfer.TransferTypelessData(typeless, "typeless");
        // The array is sent as two separately named integers, not as one array field.
        transfer.Transfer(fixed[0], "key0");
        transfer.Transfer(fixed[1], "key1");
        // Another single-byte field, but with no AlignField call after it, unlike c above.
        transfer.Transfer(flag2, "flag2");
        transfer.TransferTypelessData(emptyTypeless, "emptyTypeless");
        // Placed after the empty block so that a reader consuming the wrong number of bytes there
        // shows up as a wrong value here.
        transfer.Transfer(last, "last");
    }
};

// Writes a value through a stream write transfer into bytes.
template <class T>
dynamic_array<uint8_t> WriteToBytes(T& value, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    StreamWriteTransfer transfer(flags);
    transfer.SetWriter(writer);
    value.Transfer(transfer);
    // EXPECT_TRUE does not stop the test, so the bytes are returned even when Finish reports
    // failure. Finish has to come after the value's Transfer and before the bytes are used.
    EXPECT_TRUE(transfer.Finish());
    return bytes;
}

// Reads a value from bytes; returns the final position.
template <class T>
size_t ReadFromBytes(T& value, dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
{
    MemoryCacheReader reader(bytes);
    StreamReadTransfer transfer(flags);
    // The range runs from 0 to the full size, so the value must start at the first byte.
    transfer.SetReader(reader, 0, bytes.size());
    value.Transfer(transfer);
    // Comparing this result with bytes.size() tells a test whether the whole buffer was consumed.
    return transfer.Finish();
}

// Builds expected or hand-made input, for example Bytes({1, 0, 0, 0}) for a four-byte array.
inline dynamic_array<uint8_t> Bytes(std::initializer_list<uint8_t> list)
{
    dynamic_array<uint8_t> a;
    a.assign(list.begin(), list.end());
    return a;
}

// Copies into a standard vector, which GoogleTest can compare and print element by element when an
// expectation fails.
inline std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& a) { return std::vector<uint8_t>(a.begin(), a.end()); }
