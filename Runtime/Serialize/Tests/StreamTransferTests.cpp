/*
 * Pins the byte layout that the stream writer makes and checks what the reader does with such
 * bytes. Tests write a small struct with WriteToBytes and compare the result with literal bytes,
 * or feed hand-made bytes to ReadFromBytes and look at the fields. The literals use little-endian
 * words, with strings and typeless blocks padded to a multiple of 4. The last test also depends on
 * a global object loader, which it installs and removes itself.
 */
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// Gives the fields values that show byte order, such as 0x2233, and must be kept in step with
// kAllKindsBytes. emptyTypeless is not set here; its zero count is part of the expected bytes.
AllKinds MakeAllKinds()
{
    AllKinds v;
    v.u8 = 0x11;
    v.flag = true;
    v.c = 'z';
    v.u16 = 0x2233;
    v.s16 = -2;
    v.i32 = -5;
    v.u32 = 0xDEADBEEF;
    v.f = 1.5f;
    v.u64 = 0x0102030405060708ull;
    v.v4 = {1.f, 2.f, 3.f, 4.f};
    v.nested = {7, -1.f};
    v.ref.instanceID = -12;
    v.name = "hello";
    v.ints = {1, 2};
    v.strings = {"ab", ""};
    v.map[3] = 0.5f;
    v.set.insert(9);
    v.vmap[1] = 10;
    v.typeless = Bytes({0xAA, 0xBB, 0xCC});
    v.fixed[0] = 5;
    v.fixed[1] = 6;
    v.flag2 = true;
    v.last = 0x55;
    return v;
}

// 160 bytes in total. Padding depends on the position in the stream: flag2 is at 148, the empty
// block's count takes 149 to 152, three padding bytes lead up to 156, and last is stored there.
const std::vector<uint8_t> kAllKindsBytes = {
    0x11, 0x01, 0x7A, 0x00,                         // u8, flag, c, alignment
    0x33, 0x22, 0xFE, 0xFF,                         // u16, s16
    0xFB, 0xFF, 0xFF, 0xFF,                         // i32 -5
    0xEF, 0xBE, 0xAD, 0xDE,                         // u32
    0x00, 0x00, 0xC0, 0x3F,                         // 1.5f
    0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // u64, low word first
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, // v4 x, y
    0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x40, // v4 z, w
    0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xBF, // nested {7, -1}
    0xF4, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, // reference: instance ID, then 0
    0x05, 0x00, 0x00, 0x00, 'h', 'e', 'l', 'l', 'o', 0x00, 0x00, 0x00, // 5-byte string, 3 bytes alignment
    0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, // vector {1, 2}
    0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 'a', 'b', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // {"ab", ""}
    0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, // map {3: 0.5}
    0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00,                         // set {9}
    0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, // vector map {1: 10}
    0x03, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0x00,                         // typeless bytes, aligned
    0x05, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,                         // key0, key1
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                         // flag2, empty typeless at 149, pad
    0x55, 0x00, 0x00, 0x00,                                                 // last
};
} // namespace

TEST(StreamTransfer, EveryFieldKindWritesTheExpectedBytesAndReadsBack)
{
    AllKinds source = MakeAllKinds();
    dynamic_array<uint8_t> bytes = WriteToBytes(source);
    EXPECT_EQ(ToVector(bytes), kAllKindsBytes);

    AllKinds back;
    // More room than the two elements need, so the capacity check below shows that reading trims
    // it.
    back.ints.reserve(10);
    ReportCapture reports;
    size_t end = ReadFromBytes(back, bytes);
    EXPECT_EQ(reports.Stop(), "");
    EXPECT_EQ(end, bytes.size());
    EXPECT_EQ(back.u8, source.u8);
    EXPECT_EQ(back.flag, source.flag);
    EXPECT_EQ(back.c, source.c);
    EXPECT_EQ(back.u16, source.u16);
    EXPECT_EQ(back.s16, source.s16);
    EXPECT_EQ(back.i32, source.i32);
    EXPECT_EQ(back.u32, source.u32);
    EXPECT_EQ(back.f, source.f);
    EXPECT_EQ(back.u64, source.u64);
    EXPECT_EQ(back.v4, source.v4);
    EXPECT_EQ(back.nested, source.nested);
    EXPECT_EQ(back.ref, source.ref);
    EXPECT_EQ(back.name, source.name);
    EXPECT_EQ(back.ints, source.ints);
    EXPECT_EQ(back.ints.capacity(), 2u); // exact capacity, not the 10 it had
    EXPECT_EQ(back.strings, source.strings);
    EXPECT_EQ(back.map, source.map);
    EXPECT_EQ(back.set, source.set);
    ASSERT_EQ(back.vmap.size(), 1u);
    EXPECT_EQ(back.vmap.find(1)->second, 10);
    EXPECT_EQ(ToVector(back.typeless), ToVector(source.typeless));
    EXPECT_EQ(back.fixed[0], 5);
    EXPECT_EQ(back.fixed[1], 6);
    EXPECT_TRUE(back.flag2);
    EXPECT_EQ(back.emptyTypeless.size(), 0u);
    EXPECT_EQ(back.last, 0x55); // read right after the zero-length block at an unaligned position
}

namespace
{
// Wraps one value as a transferable object, so the stream holds the bytes of T alone and a test
// can spell them out by hand.
template <class T>
struct Holder
{
    T value{};
    static const char* GetTypeString() { return "Holder"; }
    template <class TF>
    void Transfer(TF& transfer)
    {
        transfer.Transfer(value, "value");
    }
};
} // namespace

TEST(StreamTransfer, EmptyStringIsFourZeroBytes)
{
    // A zero count and no characters; the position is then already a multiple of 4, so no padding
    // follows.
    Holder<EngineString> h;
    EXPECT_EQ(ToVector(WriteToBytes(h)), (std::vector<uint8_t>{0, 0, 0, 0}));
}

namespace
{
// The one-byte lead moves the block off a 4-byte boundary: lead takes byte 0, the count bytes 1 to
// 4, and padding bytes 5 to 7.
struct LeadAndBlock
{
    uint8_t lead = 7;
    dynamic_array<uint8_t> bytes;
    template <class TF>
    void Transfer(TF& t)
    {
        t.Transfer(lead, "lead");
        t.TransferTypelessData(bytes, "bytes");
    }
};
} // namespace

TEST(StreamTransfer, ZeroLengthTypelessBlockIsCountThenAlignment)
{
    LeadAndBlock b;
    dynamic_array<uint8_t> out = WriteToBytes(b);
    EXPECT_EQ(ToVector(out), (std::vector<uint8_t>{7, 0, 0, 0, 0, 0, 0, 0}));
    LeadAndBlock back;
    // The default is 7 as well, so it is cleared to prove that the 7 below comes from the stream.
    back.lead = 0;
    EXPECT_EQ(ReadFromBytes(back, out), 8u); // the reader skips the padding too
    EXPECT_EQ(back.lead, 7);
}

TEST(StreamTransfer, TreeMapKeepsTheFirstOfDuplicateKeys)
{
    // Two entries with key 4, holding 1 and 2. The second finds the key taken and is dropped.
    dynamic_array<uint8_t> bytes = Bytes({2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0});
    Holder<std::map<int32_t, int32_t>> h;
    h.value[8] = 8; // cleared by the read
    ReadFromBytes(h, bytes);
    EXPECT_EQ(h.value, (std::map<int32_t, int32_t>{{4, 1}}));
}

TEST(StreamTransfer, SortedVectorMapKeepsStreamOrder)
{
    // Stored out of order: a sorted vector-map reads it as it stands.
    dynamic_array<uint8_t> bytes = Bytes({2, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0});
    Holder<vector_map<int32_t, int32_t>> h;
    ReadFromBytes(h, bytes);
    ASSERT_EQ(h.value.size(), 2u);
    EXPECT_EQ(h.value.begin()->first, 9);
    EXPECT_EQ((h.value.begin() + 1)->first, 3);
}

TEST(StreamTransfer, VectorReadGetsExactCapacity)
{
    dynamic_array<uint8_t> bytes = Bytes({3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    Holder<std::vector<int32_t>> h;
    h.value.reserve(10);
    ReadFromBytes(h, bytes);
    EXPECT_EQ(h.value, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(h.value.capacity(), 3u);
    // Now there is already room for the 5 incoming elements while the size is 1; the read must
    // grow the size without taking more capacity than the count.
    h.value.reserve(5);
    h.value.resize(1);
    dynamic_array<uint8_t> five = Bytes({5, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0});
    ReadFromBytes(h, five);
    EXPECT_EQ(h.value.size(), 5u);
    EXPECT_EQ(h.value.capacity(), 5u);
}

#include "Runtime/Testing/TestObjectLoader.h"

namespace
{
// Files as the persistent manager numbers them: file i, path p <-> instance ID 1000 * i + 2 * p.
class FakeLoader : public TestObjectLoader
{
public:
    // 3014 gives file 3 and path 14 / 2 = 7, and the way back gives 3014 again. An odd ID would
    // come back one lower, and a path of 500 or more would run into the next file's range.
    void InstanceIDToLocalReference(int id, int& fileID, int& pathID) override
    {
        fileID = id / 1000;
        pathID = id % 1000 / 2;
    }
    int LocalReferenceToInstanceID(int fileID, int pathID) override { return fileID * 1000 + pathID * 2; }
};
} // namespace

TEST(StreamTransfer, ReferencesUseTheFileFormWithFileReferences)
{
    FakeLoader loader;
    // The file form is worked out through this global loader, so it must be in place before the
    // write.
    SetPersistentObjectLoader(&loader);
    Holder<TestReference> h;
    h.value.instanceID = 3014;
    dynamic_array<uint8_t> bytes = WriteToBytes(h, kTransferFileReferences);
    EXPECT_EQ(ToVector(bytes), (std::vector<uint8_t>{3, 0, 0, 0, 7, 0, 0, 0}));
    Holder<TestReference> back;
    ReadFromBytes(back, bytes, kTransferFileReferences);
    EXPECT_EQ(back.value.instanceID, 3014);

    // Without the flag the instance ID is read as it stands and the second word ignored.
    ReadFromBytes(back, bytes, 0);
    EXPECT_EQ(back.value.instanceID, 3);
    // loader lives on the stack, so the global pointer must not outlast this test.
    SetPersistentObjectLoader(nullptr);
}
