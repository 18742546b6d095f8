/*
 * Feeds damaged or incomplete streams to the read transfer and checks for one clear report,
 * emptied containers and zeros instead of stale values. Small structures with Transfer methods
 * wrap the types under test, often followed by an integer that shows whether the stream position
 * is still right. Counts are tested against the bytes that remain before anything is resized.
 * Further tests do the same for arrays held in a resource image, failed allocations and stored
 * bools.
 */
#include <functional>
#include "Runtime/Allocator/EngineMemoryManager.h"
#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// The trailing integer tells whether reading stopped, or went on at the right place, after the
// value.
template <class T>
struct One
{
    T value{};
    int32_t after = 0;
    template <class TF>
    void Transfer(TF& t)
    {
        t.Transfer(value, "value");
        t.Transfer(after, "after");
    }
};

// Reaches the typeless path, which an ordinary transfer of the array does not call.
struct Typeless
{
    dynamic_array<uint8_t> bytes;
    template <class TF>
    void Transfer(TF& t)
    {
        t.TransferTypelessData(bytes, "bytes");
    }
};

struct CorruptCase
{
    const char* name;
    std::vector<uint8_t> stream;
    // Hides the type being read, so that cases for different types fit in one table.
    std::function<void(dynamic_array<uint8_t>&)> read;
    const char* report;
};

// Each call reads into a new T and discards it; these cases judge only the reports.
template <class T>
std::function<void(dynamic_array<uint8_t>&)> ReadAs()
{
    return [](dynamic_array<uint8_t>& bytes) {
        T value;
        ReadFromBytes(value, bytes);
    };
}
} // namespace

// Every corrupt stream fails with its clear report, allocates nothing for an
// impossible count and does not crash.
TEST(CorruptStream, EachFailsWithAClearReport)
{
    // The first number in each report is the position the read would have needed: 4 bytes of count
    // plus count times the smallest element size. 256 strings need 4 + 256 * 4 = 1028, and a map
    // of 1048576 integer pairs needs 4 + 1048576 * 8 = 8388612. The product must be made in 64
    // bits: 0x40000000 floats take 4294967296 bytes, which is 0 in 32 bits and would pass the
    // check.
    const CorruptCase cases[] = {
        {"truncated int", {1, 2}, ReadAs<One<int32_t>>(), "[Position out of bounds! 4 > 2]"},
        {"truncated string", {5, 0, 0, 0, 'a', 'b'}, ReadAs<One<EngineString>>(), "[Position out of bounds! 9 > 6]"},
        {"huge string length", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd'}, ReadAs<One<EngineString>>(),
         "[Position out of bounds! 2147483651 > 8]"},
        {"huge vector count", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}, ReadAs<One<std::vector<int32_t>>>(),
         "[Position out of bounds! 17179869184 > 8]"},
        {"huge byte vector count", {0x00, 0x00, 0x00, 0x80}, ReadAs<One<std::vector<uint8_t>>>(),
         "[Position out of bounds! 2147483652 > 4]"},
        {"huge dynamic array count", {0x00, 0x00, 0x00, 0x40, 0, 0, 0, 0}, ReadAs<One<dynamic_array<float>>>(),
         "[Position out of bounds! 4294967300 > 8]"},
        {"huge string vector count", {0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0}, ReadAs<One<std::vector<EngineString>>>(),
         "[Position out of bounds! 1028 > 8]"},
        {"huge map count", {0x00, 0x00, 0x10, 0x00}, ReadAs<One<std::map<int32_t, int32_t>>>(),
         "[Position out of bounds! 8388612 > 4]"},
        {"huge set count", {0x00, 0x00, 0x10, 0x00}, ReadAs<One<std::set<int32_t>>>(),
         "[Position out of bounds! 4194308 > 4]"},
        {"huge typeless count", {0xF0, 0xFF, 0xFF, 0xFF}, ReadAs<Typeless>(), "[Position out of bounds! 4294967284 > 4]"},
        {"count one past the end", {2, 0, 0, 0, 1, 0, 0, 0}, ReadAs<One<std::vector<int32_t>>>(),
         "[Position out of bounds! 12 > 8]"},
        {"empty stream", {}, ReadAs<One<int32_t>>(), "[Position out of bounds! 4 > 0]"},
    };
    for (const CorruptCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> bytes;
        bytes.assign(c.stream.begin(), c.stream.end());
        ReportCapture reports;
        c.read(bytes);
        // Exactly one report, although the integer after the value is also read past the end in
        // most cases. Later failures in the same stream stay silent.
        EXPECT_EQ(reports.Count("The file 'MemoryStream' is corrupted! Remove it and launch rarod again!"), 1)
            << reports.Stop();
        EXPECT_EQ(reports.Count(c.report), 1) << reports.Stop();
    }
}

TEST(CorruptStream, RejectedCountLeavesAnEmptyContainerAndZerosAfter)
{
    // The 7 follows the impossible count, so a reader that merely skipped the vector would put 7
    // into the next field.
    dynamic_array<uint8_t> bytes = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0});
    One<std::vector<int32_t>> v;
    // Old contents are set so that clearing them is visible.
    v.value = {1, 2, 3};
    v.after = 99;
    ReportCapture reports;
    ReadFromBytes(v, bytes);
    EXPECT_TRUE(v.value.empty());
    EXPECT_EQ(v.after, 0); // everything after the failure reads as zeros
}

namespace
{
// A class that reads one array from the active resource image.
struct ImageBacked
{
    int kind = kResourceImageRes;
    dynamic_array<float> data;
    std::vector<int32_t> ints;
    int32_t after = 0;
    template <class TF>
    void Transfer(TF& t)
    {
        // Selecting an image is compiled only for transfers that read. It must come directly
        // before the array, since the selection lasts for one array.
        if constexpr (TF::IsReading())
            t.SetActiveResourceImage(kind);
        t.Transfer(data, "data");
        // The read above cleared the selection, so it is made again; otherwise the integers would
        // be taken from the stream itself.
        if constexpr (TF::IsReading())
            t.SetActiveResourceImage(kind);
        t.Transfer(ints, "ints");
        t.Transfer(after, "after");
    }
};

// Returns the path so that a call can both create the file and name it.
std::string WriteFile(const std::string& path, const void* bytes, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes, 1, size, f);
    fclose(f);
    return path;
}

std::string ImagePath(const char* name)
{
    const char* env = getenv("RAROD_TEST_TMP");
    std::string dir = env ? env : "/tmp";
    EXPECT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    return dir + "/" + name + "-" + std::to_string(getpid());
}

// Reads the value with three image slots on offer and returns the stream position at the end. The
// images stay owned by the caller and must outlive the call.
size_t ReadWithImages(ImageBacked& value, dynamic_array<uint8_t>& bytes, ResourceImage* const images[3])
{
    MemoryCacheReader reader(bytes);
    StreamReadTransfer transfer(0);
    transfer.SetResourceImages(images);
    transfer.SetReader(reader, 0, bytes.size());
    value.Transfer(transfer);
    EXPECT_EQ(transfer.GetActiveResourceImage(), nullptr); // each array read clears it
    return transfer.Finish();
}
} // namespace

TEST(ResourceImageTransfer, ArraysTakeCountAndOffsetFromTheStream)
{
    float floats[4] = {1.f, 2.f, 3.f, 4.f};
    std::string path = WriteFile(ImagePath("image.res"), floats, sizeof(floats));
    ResourceImage image(path.c_str(), false);
    ResourceImage* images[3] = {nullptr, &image, nullptr};

    // data: 2 floats at offset 8; ints: count 5 at offset 0 (the vector stays as it was); after = 42.
    dynamic_array<uint8_t> bytes = Bytes({2, 0, 0, 0, 8, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0});
    ImageBacked v;
    // The vector keeps this 7. Its count and offset are consumed, but the image is not read, so a
    // count of 5 in an image of four values causes no report.
    v.ints = {7};
    ReportCapture reports;
    // Two pairs of count and offset and one integer make 20 bytes: image data takes no room in the
    // stream beyond its 8-byte pair.
    EXPECT_EQ(ReadWithImages(v, bytes, images), bytes.size());
    EXPECT_EQ(reports.Stop(), "");
    ASSERT_EQ(v.data.size(), 2u);
    // Offset 8 is counted in bytes and skips two floats, so the copy starts at the third.
    EXPECT_EQ(v.data[0], 3.f);
    EXPECT_EQ(v.data[1], 4.f);
    EXPECT_EQ(v.ints, (std::vector<int32_t>{7}));
    EXPECT_EQ(v.after, 42);

    // Data left in the streaming image are only recorded; a place past its
    // end (a truncated file) is reported and hands out no path.
    const std::vector<uint8_t> streamed(192, 0xEE);
    const std::string streamPath = WriteFile(ImagePath("image.resS"), streamed.data(), streamed.size());
    ResourceImage streaming(streamPath.c_str(), true);
    StreamReadTransfer transfer(0);
    transfer.SetActiveResourceImage(&streaming);
    StreamingInfo info;
    // 64 + 128 = 192 ends exactly at the image's end and is accepted.
    transfer.GetStreamedResourceInfo(64, 128, info);
    EXPECT_EQ(info.offset, 64u);
    EXPECT_EQ(info.size, 128u);
    EXPECT_EQ(info.path, EngineString(streamPath.c_str()));
    ReportCapture cut;
    // One byte further gives 193. The same info object is reused, so the empty path below shows
    // that the earlier one was cleared.
    transfer.GetStreamedResourceInfo(65, 128, info);
    EXPECT_NE(cut.Stop().find("[Position out of bounds! 193 > 192]"), std::string::npos);
    EXPECT_EQ(info.path, EngineString());
    unlink(streamPath.c_str());
    unlink(path.c_str());
}

TEST(ResourceImageTransfer, BadOffsetsAndMissingImagesAreReported)
{
    float floats[4] = {1.f, 2.f, 3.f, 4.f};
    std::string path = WriteFile(ImagePath("bad.res"), floats, sizeof(floats));
    ResourceImage image(path.c_str(), false);
    // The file does not exist, but the image object does. This is the case of an image that was
    // named and failed to load, not that of an empty slot.
    ResourceImage failed((path + ".missing").c_str(), false);
    // The image holds 16 bytes. Offset 16 plus one float needs 20, and so do five floats from
    // offset 0. In the third case 0x3FFFFFFF * 4 + 0xFFFFFFFF does not fit in 32 bits, so the sum
    // must be made wider to be compared with the image size.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> stream;
        ResourceImage* image;
        const char* report;
    } cases[] = {
        {"offset past the image", {1, 0, 0, 0, 16, 0, 0, 0}, &image, "[Position out of bounds! 20 > 16]"},
        {"count past the image", {5, 0, 0, 0, 0, 0, 0, 0}, &image, "[Position out of bounds! 20 > 16]"},
        {"offset and count that wrap", {0xFF, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF}, &image, "corrupted"},
        {"image that failed to load", {1, 0, 0, 0, 0, 0, 0, 0}, &failed, "Resource image for 'MemoryStream' couldn't be loaded!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> bytes;
        bytes.assign(c.stream.begin(), c.stream.end());
        // Twelve zeros supply the second array's count and offset and the last integer, so only
        // the first array can fail.
        bytes.resize_initialized(bytes.size() + 12, 0);
        ResourceImage* images[3] = {nullptr, c.image, nullptr};
        ImageBacked v;
        // Without this element the empty result below would prove nothing.
        v.data.push_back(9.f);
        ReportCapture reports;
        ReadWithImages(v, bytes, images);
        EXPECT_EQ(reports.Count(c.report), 1) << reports.Stop();
        EXPECT_EQ(v.data.size(), 0u);
    }
    {
        // No image is selected and no reader is attached, so the request yields null and the
        // report has an empty name.
        ReportCapture reports;
        StreamReadTransfer transfer(0);
        EXPECT_EQ(transfer.ResolveResourceImageData(0, 4), nullptr);
        EXPECT_EQ(reports.Count("Resource image for '' couldn't be loaded!"), 1);
    }
    unlink(path.c_str());
}

namespace
{
// Sixteen stream bytes at the least: three ints and a string's length.
struct Wide
{
    int32_t a = 0, b = 0, c = 0;
    EngineString s;
    static const char* GetTypeString() { return "Wide"; }
    template <class TF>
    void Transfer(TF& t)
    {
        t.Transfer(a, "a");
        t.Transfer(b, "b");
        t.Transfer(c, "c");
        t.Transfer(s, "s");
    }
};
} // namespace

TEST(CorruptStream, StructureCountsAreCheckedAtTheStructuresOwnMinimumSize)
{
    // Three integers and the string's length make 16; a pair adds its parts, 4 + 16 = 20.
    EXPECT_EQ(MinimumStreamBytes<Wide>(), 16u);
    EXPECT_EQ((MinimumStreamBytes<std::pair<int32_t, Wide>>()), 20u);
    EXPECT_EQ(MinimumStreamBytes<TestReference>(), 8u); // a stated figure is kept
    // An empty vector is only its count, so its elements do not raise the minimum.
    EXPECT_EQ(MinimumStreamBytes<std::vector<Wide>>(), 4u);

    // Two elements in 20 bytes: the old one-byte-per-element check let it through.
    struct Case
    {
        const char* name;
        std::function<void(dynamic_array<uint8_t>&)> read;
        const char* report;
    } cases[] = {
        {"vector", ReadAs<One<std::vector<Wide>>>(), "[Position out of bounds! 36 > 24]"},
        {"dynamic array", ReadAs<One<dynamic_array<Wide>>>(), "[Position out of bounds! 36 > 24]"},
        {"map", ReadAs<One<std::map<int32_t, Wide>>>(), "[Position out of bounds! 44 > 24]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> bytes = Bytes({2, 0, 0, 0});
        // The count is followed by 20 bytes. Two Wide elements need 4 + 2 * 16 = 36, and two map
        // pairs 4 + 2 * 20 = 44, both beyond 24.
        bytes.resize_initialized(24, 0);
        ReportCapture reports;
        c.read(bytes);
        EXPECT_EQ(reports.Count(c.report), 1) << reports.Stop();
    }
}

namespace
{
// Both arrays use one memory label, so replacing that label's allocator makes their growth fail
// during the read.
struct Allocating
{
    dynamic_array<int32_t> numbers{kMemTexture};
    dynamic_array<uint8_t> bytes{kMemTexture};
    int32_t after = 0;
    template <class TF>
    void Transfer(TF& t)
    {
        t.Transfer(numbers, "numbers");
        t.TransferTypelessData(bytes, "bytes");
        t.Transfer(after, "after");
    }
};
} // namespace

TEST(CorruptStream, AFailedResizeReportsAndCopiesNothing)
{
    Allocating value;
    // Filled while allocation still works, so each array owns a block that is too small for the
    // incoming data.
    value.numbers.push_back(5); // a small block that the read must not overrun
    value.bytes.push_back(6);
    EngineMemoryManager& manager = GetEngineMemoryManager();
    BaseAllocator* previous = manager.GetAllocator(kMemTexture);
    FailingAllocator failing;
    manager.SetLabelAllocator(kMemTexture, &failing);

    // numbers: 3 ints; bytes: 5 bytes and alignment; after: 77.
    dynamic_array<uint8_t> stream = Bytes({3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,
                                           5, 0, 0, 0, 9, 9, 9, 9, 9, 0, 0, 0, 77, 0, 0, 0});
    ReportCapture reports;
    // The stream is 32 bytes: 4 + 12 for the numbers, 4 + 5 + 3 of padding for the bytes, and 4
    // for the last integer.
    const size_t end = ReadFromBytes(value, stream);
    // The label must be restored before the function ends. Locals are destroyed in reverse order,
    // so the failing allocator goes before the arrays that use the label.
    manager.SetLabelAllocator(kMemTexture, previous);
    reports.Stop();
    EXPECT_EQ(reports.Count("Could not allocate memory for 3 elements while reading a serialized object."), 1);
    EXPECT_EQ(reports.Count("Could not allocate memory for 5 elements while reading a serialized object."), 1);
    EXPECT_TRUE(value.numbers.empty());
    EXPECT_TRUE(value.bytes.empty());
    // The fields after the failed ones still read in place.
    EXPECT_EQ(value.after, 77);
    // A failed array still skips its stored bytes, so an allocation failure, unlike an impossible
    // count, does not end the reading.
    EXPECT_EQ(end, stream.size());
}

TEST(CorruptStream, AStoredBoolIsTrueForEveryByteButZero)
{
    for (uint8_t stored : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(0xFF)})
    {
        dynamic_array<uint8_t> bytes = Bytes({stored, 0, 0, 0, 9, 0, 0, 0});
        One<bool> value;
        ReadFromBytes(value, bytes);
        uint8_t held;
        // Copies the raw byte, because testing the bool would not tell a stored 2 or 0xFF from a
        // proper 1.
        memcpy(&held, &value.value, 1);
        EXPECT_EQ(held, stored != 0 ? 1 : 0) << int(stored);
    }
    // The same in a bool array.
    One<dynamic_array<bool>> flags;
    // A count of 3, the bytes 0, 7 and 1, and one byte that fills up to a multiple of four.
    dynamic_array<uint8_t> bytes = Bytes({3, 0, 0, 0, 0, 7, 1, 0});
    ReadFromBytes(flags, bytes);
    // The copy below takes three bytes, so a shorter array must stop the test here.
    ASSERT_EQ(flags.value.size(), 3u);
    uint8_t held[3];
    memcpy(held, flags.value.data(), 3);
    EXPECT_EQ(held[0], 0);
    // The 7 has become 1: array elements are normalised one by one, not copied as a block of raw
    // bytes.
    EXPECT_EQ(held[1], 1);
    EXPECT_EQ(held[2], 1);
}
