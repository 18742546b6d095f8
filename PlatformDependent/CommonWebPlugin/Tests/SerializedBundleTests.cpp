// Bundles of real serialized files: fed in pieces, their files open from the
// stream's memory blocks and their objects read back.
#include <gtest/gtest.h>
#include "PlatformDependent/CommonWebPlugin/Tests/WebStreamTestUtilities.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"

using namespace webtest;

namespace
{
const int kNumberCount = 30000; // 120 KB: the object lies across a 100 KB block boundary

// Numbers that do not compress, so that compressed bundles arrive over
// several blocks too.
int32_t NumberAt(int32_t value, int i)
{
    // The value and the index are spread over the word, then mixed by shifts and xors. Unsigned
    // arithmetic makes the overflow well defined, so writer and check compute the same numbers.
    uint32_t x = uint32_t(value) * 2654435761u + uint32_t(i) * 40503u + 1;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return int32_t(x);
}

// A TestAsset's bytes: value, empty name, no reference, the numbers.
std::vector<uint8_t> AssetBytes(int32_t value, int count)
{
    // Five 32-bit values, 20 bytes, come before the numbers; 30000 numbers make 120020 bytes. The
    // layout has to match the fields TestAsset reads.
    std::vector<uint8_t> bytes = Int32Bytes({value, 0, 0, 0, count});
    for (int i = 0; i < count; ++i)
    {
        int32_t n = NumberAt(value, i);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&n);
        bytes.insert(bytes.end(), p, p + 4);
    }
    return bytes;
}

// The first number of a pair is both the object's local id and its value, the second is how many
// numbers it holds. So the object loaded under id 5 must report value 5.
BundleFile SerializedBundleFile(const char* name, std::initializer_list<std::pair<int, int>> objects)
{
    SerializedFileWriter writer;
    for (const auto& o : objects)
    {
        std::vector<uint8_t> bytes = AssetBytes(o.first, o.second);
        writer.AddObject(o.first, kTestAssetClassID, bytes.data(), bytes.size());
    }
    dynamic_array<uint8_t> memory;
    // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a
    // value.
    EXPECT_TRUE(writer.WriteToMemory(memory));
    BundleFile file;
    file.name = name;
    file.bytes.assign(memory.begin(), memory.end());
    return file;
}

// One way of delivering a bundle: compressed or stored, and the number of bytes passed to a
// FeedData call.
struct Case
{
    bool compressed;
    size_t piece;
};

class SerializedBundle : public testing::TestWithParam<Case>
{
  protected:
    void SetUp() override
    {
        RegisterSerializedTestClasses();
        CreatePathNamePersistentManager();
    }
    void TearDown() override
    {
        // Loaded objects go before the manager they were loaded through.
        for (int id : m_IDs)
            DestroyObjectNowLocked(FindObjectByInstanceID(id));
        ReleasePersistentManager();
    }
    // Turns a file name and local id into an instance id and loads that object. The id is noted
    // down so that TearDown can destroy the object; a wrong type gives null.
    TestAsset* Load(const char* path, int localID)
    {
        int id = PersistentManagerInstance().InstanceIDForPathAndLocalID(path, localID);
        m_IDs.push_back(id);
        return dynamic_cast<TestAsset*>(ResolveInstanceID(id));
    }
    std::vector<int> m_IDs;
};
} // namespace

TEST_P(SerializedBundle, FilesOpenFromTheBlocksAndObjectsReadBack)
{
    const Case c = GetParam();
    BundleFiles files;
    files.push_back(SerializedBundleFile("CAB-first", {{1, kNumberCount}, {2, 3}}));
    files.push_back(SerializedBundleFile("CAB-second", {{5, 20000}}));
    ASSERT_GT(files[0].bytes.size(), size_t(kFileStreamBlockSize));
    WebByteBuffer bundle = Bundle(files, c.compressed);

    RarodWebStream* stream = NewStream();
    // Makes the stream open its files in the persistent manager as their levels become available.
    stream->SetLoadFiles(true);
    PersistentManager& manager = PersistentManagerInstance();
    std::vector<int> levels;
    for (size_t at = 0; at < bundle.size(); at += c.piece)
    {
        size_t count = std::min(c.piece, bundle.size() - at);
        stream->FeedData(bundle.data() + at, count, at + count == bundle.size());
        // Runs at most once, at the first moment a full block has been fed while data is still
        // missing. The first file fits into what has arrived and the second doesn't, so just
        // "CAB-first" may be open.
        if (at + count >= size_t(kWebDataBlockSize) && levels.empty() && at + count < bundle.size())
        {
            ASSERT_TRUE(WaitFor([&] { return stream->GetLevelsAvailable() >= 1; }));
            levels.push_back(stream->GetLevelsAvailable());
            EXPECT_TRUE(manager.IsFileOpen("CAB-first"));
            EXPECT_FALSE(manager.IsFileOpen("CAB-second"));
        }
    }
    // WaitFor also advances the streams, which is what brings the levels forward on this thread.
    ASSERT_TRUE(WaitFor([&] { return stream->IsDone() && stream->GetLevelsAvailable() == 2; }));
    levels.push_back(stream->GetLevelsAvailable());
    // A bundle fed in one call skips the check inside the loop, so there is no intermediate level
    // to compare.
    if (c.piece < bundle.size())
    {
        EXPECT_EQ((std::vector<int>{1, 2}), levels);
    }
    EXPECT_FALSE(stream->IsFailed()) << stream->GetError().c_str();
    EXPECT_TRUE(manager.IsFileOpen("CAB-first"));
    EXPECT_TRUE(manager.IsFileOpen("CAB-second"));

    TestAsset* big = Load("CAB-first", 1);
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(1, big->value);
    // The size is asserted first, so that the loop can't index past the end. Numbers on both sides
    // of the block boundary are compared.
    ASSERT_EQ(size_t(kNumberCount), big->numbers.size());
    for (int i = 0; i < kNumberCount; ++i)
        ASSERT_EQ(NumberAt(1, i), big->numbers[i]) << i;
    TestAsset* small = Load("CAB-first", 2);
    ASSERT_NE(nullptr, small);
    EXPECT_EQ((std::vector<int32_t>{NumberAt(2, 0), NumberAt(2, 1), NumberAt(2, 2)}), small->numbers);
    // The second file has its own local ids and lies further on in the same blocks.
    TestAsset* other = Load("CAB-second", 5);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(5, other->value);
    EXPECT_EQ(NumberAt(5, 19999), other->numbers.back());

    // The blocks go with the stream: its files are closed first.
    stream->DropReference();
    // The objects read from these files stay alive; TearDown destroys them by their ids.
    EXPECT_FALSE(manager.IsFileOpen("CAB-first"));
    EXPECT_FALSE(manager.IsFileOpen("CAB-second"));
}

// The pieces range from single bytes to 0x7FFFFFFF, which is larger than the bundle and so feeds
// it in one call.
INSTANTIATE_TEST_SUITE_P(Pieces, SerializedBundle,
                         testing::Values(Case{true, 1}, Case{true, 1000}, Case{true, 0x20000}, Case{true, 0x7FFFFFFF},
                                         Case{false, 1}, Case{false, 1000}, Case{false, 0x20000},
                                         Case{false, 0x7FFFFFFF}),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Gives names such as "Web_1000" or "Raw_Whole". Test names must be
                             // unique and may hold only letters, digits and underscores here.
                             return std::string(info.param.compressed ? "Web" : "Raw") + "_" +
                                    (info.param.piece > 0x20000 ? std::string("Whole")
                                                                 : std::to_string(info.param.piece));
                         });
