/*
 * Checks how SerializedFile opens, rejects and reads files whose raw bytes the tests choose. A
 * test alters a RawSerializedFile, passes the bytes from Build to the fixture's Open, then fetches
 * objects with Read. A ReportCapture created before the step under test collects what was
 * reported. Objects that Read returns belong to the fixture, which destroys them in TearDown.
 */
#include <functional>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"

namespace
{
const char* const kCorrupted = "because it is corrupted.";

class SerializedFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterSerializedTestClasses();
        m_Folder = MakeSerializeTestFolder();
    }
    void TearDown() override
    {
        for (Object* o : m_Made)
            DestroyObjectNowLocked(o);
    }

    std::string Path(const char* name) const { return m_Folder + "/" + name; }

    // Writes the bytes to disk and opens them as the persistent manager does.
    bool Open(SerializedFile& file, const std::vector<uint8_t>& bytes, uint32_t options = 0, const char* name = "file")
    {
        EXPECT_TRUE(WriteBytesToPath(Path(name), bytes));
        ResourceImage* images[kResourceImageCount] = {};
        return file.OpenFromFile(Path(name).c_str(), images, kSerializedFileDiskBlockSize, 2, options, 0);
    }

    // Returns null when ReadStoredObject makes no object; that call's own result is not looked at.
    // A test must not destroy the returned object, since m_Made keeps the pointer.
    Object* Read(SerializedFile& file, int32_t localID, int instanceID = 0)
    {
        Object* object = nullptr;
        file.ReadStoredObject(localID, instanceID, kCreateObjectDefault, true, nullptr, object);
        if (object != nullptr)
            m_Made.push_back(object);
        return object;
    }

    // Takes the bytes from the stream writer itself, so they follow TestAsset when its fields
    // change. The reference stays at its default.
    static std::vector<uint8_t> AssetBytes(int32_t value, const char* name)
    {
        TestAsset asset(kMemBaseObject, kCreateObjectDefault);
        asset.value = value;
        asset.name = name;
        asset.numbers = {1, 2, 3};
        dynamic_array<uint8_t> bytes = WriteToBytes(asset);
        return ToVector(bytes);
    }

    static RawSerializedFile FileWithOneAsset()
    {
        RawSerializedFile raw;
        raw.AddObject(1, kTestAssetClassID, AssetBytes(42, "one"));
        return raw;
    }

    std::string m_Folder;
    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(SerializedFileTest, HeaderAndMetadataRejectionTable)
{
    // A change to a good file and the expected result of opening it. With opens true and a message
    // listed, the file must open and still report.
    struct Case
    {
        const char* name;
        std::function<void(RawSerializedFile&)> change;
        bool opens;
        std::vector<std::string> messages; // each must appear; none means silence
        uint32_t options;
    };
    // %PATH% stands for the file's path, which is not known until SetUp has made the folder; the
    // loop below puts it in.
    const std::string invalidVersion =
        "Invalid serialized file version. File: \"%PATH%\". Expected version: 4.2.2f1. Actual version: 4.2.1f1.";
    // In the version-string rows the part after the newline decides: a 1 passes with arbitrary
    // text before it, while a 2 fails even after the expected 4.2.2f1.
    const std::vector<Case> cases = {
        // A file that exists and fails its header check is reported, not ignored.
        {"version 1", [](RawSerializedFile& r) { r.version = 1; }, false, {kCorrupted}, 0},
        {"version 10", [](RawSerializedFile& r) { r.version = 10; }, false, {kCorrupted}, 0},
        {"metadata size 0xFFFFFFFF", [](RawSerializedFile& r) { r.metadataSizeOverride = 0xFFFFFFFF; }, false, {kCorrupted}, 0},
        {"endianness byte 2", [](RawSerializedFile& r) { r.endiannessOverride = 2; }, false, {kCorrupted}, 0},
        {"data offset past the file size", [](RawSerializedFile& r) { r.dataOffsetOverride = 0x7FFFFFFF; }, false, {kCorrupted}, 0},
        {"file size past the reader", [](RawSerializedFile& r) { r.fileSizeOverride = 0xFFFFFFF0; }, false, {kCorrupted}, 0},
        {"build target 13",
         [](RawSerializedFile& r) { r.buildTarget = 13; },
         false,
         {"The file can not be loaded because it was created for another build target that is not compatible with "
          "this platform.\nPlease make sure to build asset bundles using the build target platform that it is used "
          "by.\nFile's Build target is: 13\n",
          "Failed to read file '%PATH%' because it is corrupted."},
         0},
        {"wrong version string", [](RawSerializedFile& r) { r.engineVersion = "4.2.1f1"; }, false,
         {invalidVersion, kCorrupted}, 0},
        {"text, newline and 1", [](RawSerializedFile& r) { r.engineVersion = "anything at all\n1"; }, true, {}, 0},
        {"text, newline and 2", [](RawSerializedFile& r) { r.engineVersion = "4.2.2f1\n2"; }, false,
         {"Invalid serialized file version.", kCorrupted}, 0},
        {"any version for the built-in resources", [](RawSerializedFile& r) { r.engineVersion = "1.0"; }, true, {},
         kSerializedFileIsBuiltinResources},
        {"any version with an empty table",
         [](RawSerializedFile& r) {
             r.engineVersion = "9.9.9";
             r.entries.clear();
         },
         true, {}, 0},
        {"type trees skip the version check",
         [](RawSerializedFile& r) {
             r.typeCount = 1;
             r.engineVersion = "9.9.9";
         },
         true, {"Serialized file contains typetrees but the target can't use them. Will ignore typetrees."}, 0},
        {"entry past the data end", [](RawSerializedFile& r) { r.entries[0].byteSize += 1; }, false, {kCorrupted}, 0},
        {"negative byte start", [](RawSerializedFile& r) { r.entries[0].byteStart = -4; }, false, {kCorrupted}, 0},
        // 32-bit sums would wrap around to a small value and pass.
        {"start plus size wraps",
         [](RawSerializedFile& r) {
             // Start plus size is 0xFFFFFFFE. The data of this file start at 78 (20 header and 58
             // metadata bytes), which takes a 32-bit sum round to 76, inside the file.
             r.entries[0].byteStart = 0x7FFFFFFF;
             r.entries[0].byteSize = 0x7FFFFFFF;
         },
         false, {kCorrupted}, 0},
        {"object count beyond the metadata", [](RawSerializedFile&) {},
         false, {kCorrupted}, 0},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RawSerializedFile raw = FileWithOneAsset();
        c.change(raw);
        std::vector<uint8_t> bytes = raw.Build();
        // The row is recognised by its name, so renaming it in the table turns this branch off,
        // and the unchanged file would then open.
        if (std::string(c.name) == "object count beyond the metadata")
        {
            // Keep the huge count but cut the table it promises.
            RawSerializedFile small = FileWithOneAsset();
            std::vector<uint8_t> head = small.Build();
            // The object count follows the 20-byte header, the version string with its zero byte,
            // and three words (build target, type count, wide-ID flag): 20 + 7 + 1 + 12 = 40.
            const size_t countAt = 20 + small.engineVersion.size() + 1 + 12;
            // These are the three low bytes of a little-endian word: the count goes from 1 to
            // 0x007FFFFF, about 8.4 million and still positive as a signed number.
            head[countAt + 0] = 0xFF;
            head[countAt + 1] = 0xFF;
            head[countAt + 2] = 0x7F;
            bytes = head;
        }
        SerializedFile file;
        ReportCapture capture;
        const bool opened = Open(file, bytes, c.options);
        const std::string& out = capture.Stop();
        EXPECT_EQ(opened, c.opens);
        if (c.messages.empty())
        {
            EXPECT_EQ(out, "");
        }
        for (std::string m : c.messages)
        {
            size_t p = m.find("%PATH%");
            if (p != std::string::npos)
                m.replace(p, 6, Path("file"));
            EXPECT_NE(out.find(m), std::string::npos) << "missing: " << m << "\nin: " << out;
        }
    }
}

TEST_F(SerializedFileTest, ShortReaderAndWrappingReadOffsetAreReportedOnce)
{
    std::vector<uint8_t> bytes = FileWithOneAsset().Build();
    // 19 bytes is one short of the header. The other cut drops the last byte, so the header's file
    // size is one more than the reader has. A second report for the same failure would break the
    // count of 1.
    for (size_t cut : {size_t(19), bytes.size() - 1})
    {
        SerializedFile file;
        ReportCapture capture;
        EXPECT_FALSE(Open(file, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)));
        EXPECT_EQ(capture.Count("Failed to read file '" + Path("file") + "' because it is corrupted."), 1) << cut;
    }
    // A header 16 bytes into the reader with a file size that wraps the
    // 32-bit sum read offset + file size around to 8.
    RawSerializedFile raw = FileWithOneAsset();
    raw.fileSizeOverride = 0xFFFFFFF8;
    std::vector<uint8_t> shifted(16, 0);
    std::vector<uint8_t> inner = raw.Build();
    shifted.insert(shifted.end(), inner.begin(), inner.end());
    dynamic_array<uint8_t> memory;
    memory.assign(shifted.begin(), shifted.end());
    SerializedFile file;
    ReportCapture capture;
    EXPECT_FALSE(file.OpenFromReader(RAROD_NEW(MemoryCacheReader, kMemFile, memory), 0, 16));
    EXPECT_EQ(capture.Count("because it is corrupted."), 1);
}

// Version 1 is left out because the rejection table expects it to fail. The same contents go
// through the old layout and the version 9 layout, and must read back with the same values.
TEST_F(SerializedFileTest, EveryReadableVersionOpensAndReadsItsObjects)
{
    for (uint32_t version : {0u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u})
    {
        SCOPED_TRACE(version);
        RawSerializedFile raw = FileWithOneAsset();
        raw.version = version;
        raw.AddObject(3, kTestPairClassID, Int32Bytes({5, 6}));
        raw.externals.push_back({"other/file.assets", {1, 2, 3, 4}, 3});
        SerializedFile file;
        // Files without a version string pass only as built-in resources.
        const uint32_t options = version < 7 ? uint32_t(kSerializedFileIsBuiltinResources) : 0u;
        ReportCapture capture;
        ASSERT_TRUE(Open(file, raw.Build(), options));
        // Metadata before version 8 has no build target word; -2 is what the file then returns.
        EXPECT_EQ(file.GetBuildTarget(), version >= 8 ? 9 : -2);
        ASSERT_EQ(file.GetExternalCount(), 1u);
        // From version 6 on, Build puts another string before the GUID, which the reader has to
        // step over to get the path right.
        EXPECT_EQ(file.GetExternals()[0].pathName, "other/file.assets");
        if (version >= 5)
        {
            EXPECT_EQ(file.GetExternals()[0].guid[3], 4u);
            EXPECT_EQ(file.GetExternals()[0].type, 3);
        }
        TestAsset* asset = dynamic_cast<TestAsset*>(Read(file, 1));
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->value, 42);
        EXPECT_EQ(asset->name, "one");
        EXPECT_EQ(asset->numbers, (std::vector<int32_t>{1, 2, 3}));
        TestPair* pair = dynamic_cast<TestPair*>(Read(file, 3));
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->second, 6);
        // Built-in resources come out with every hide flag set.
        EXPECT_EQ(asset->GetHideFlags(), version < 7 ? 15u : 0u);
        EXPECT_TRUE(asset->IsPersistent());
        EXPECT_EQ(capture.Stop(), "");
    }
}

// Checks the object table alone. No object is read, so it does not matter that Build leaves the
// data unswapped in the big-endian round.
TEST_F(SerializedFileTest, WideLocalIDsAndTheRenamedClassInBothByteOrders)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        RawSerializedFile raw;
        raw.wideLocalIDs = true;
        raw.bigEndian = bigEndian;
        // The ID is cut to its low 32 bits, 0x100000005 to 5, and class 1012 comes out as 1011 in
        // both the class ID and the type ID.
        raw.AddObject(0x100000005ll, 1012, Int32Bytes({1, 2}));
        SerializedFile file;
        ASSERT_TRUE(Open(file, raw.Build()));
        EXPECT_EQ(file.IsByteSwapped(), bigEndian);
        EXPECT_TRUE(file.ContainsObject(5));
        EXPECT_EQ(file.ClassIDOfObject(5), 1011);
        EXPECT_EQ(file.GetObjectTable()[0].typeID, 1011);
        EXPECT_EQ(file.HighestLocalID(), 5);
    }
}

TEST_F(SerializedFileTest, ShortReadIsReportedAndTheObjectKept)
{
    RawSerializedFile raw;
    std::vector<uint8_t> twelve = Int32Bytes({11, 22, 33});
    // The entry declares 12 bytes while TestPair takes 8, so 33 stays unread. The mismatch is
    // reported, yet the two values already read are kept.
    raw.AddObject(2, kTestPairClassID, twelve);
    SerializedFile file;
    ASSERT_TRUE(Open(file, raw.Build()));
    ReportCapture capture;
    TestPair* pair = dynamic_cast<TestPair*>(Read(file, 2));
    EXPECT_NE(capture.Stop().find(
                  "Mismatched serialization in the builtin class 'TestPair'. (Read 8 bytes but expected 12 bytes)"),
              std::string::npos)
        << capture.Stop();
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->first, 11);
    EXPECT_EQ(pair->second, 22);
}

// The swapped metadata can be read, so the file opens, but the object's bytes are not applied: the
// stored 42 and "one" must not show up.
TEST_F(SerializedFileTest, ByteSwappedObjectsKeepTheirFactoryStateAndAreReported)
{
    RawSerializedFile raw = FileWithOneAsset();
    raw.bigEndian = true;
    SerializedFile file;
    ASSERT_TRUE(Open(file, raw.Build()));
    ReportCapture capture;
    TestAsset* asset = dynamic_cast<TestAsset*>(Read(file, 1));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->value, 7);
    EXPECT_EQ(asset->name, "factory");
    const std::string& out = capture.Stop();
    EXPECT_NE(out.find("local ID 1 of file '" + Path("file") + "'"), std::string::npos) << out;
}

TEST_F(SerializedFileTest, DestroyedEntriesListingAndUnmakeableClasses)
{
    RawSerializedFile raw = FileWithOneAsset();
    // Entry 4 has a class record but is abstract, entry 6 has no record, and entry 8 is marked
    // destroyed below. ListObjects must leave out these three and give local ID 1.
    raw.AddObject(4, kTestAbstractClassID, {});
    raw.AddObject(6, kUnregisteredClassID, {});
    raw.AddObject(8, kTestPairClassID, Int32Bytes({1, 2}));
    raw.entries.back().isDestroyed = 1;
    SerializedFile empty;
    EXPECT_EQ(empty.HighestLocalID(), 0);

    SerializedFile file;
    ASSERT_TRUE(Open(file, raw.Build()));
    dynamic_array<int32_t> listed;
    file.ListObjects(listed);
    EXPECT_EQ(std::vector<int32_t>(listed.begin(), listed.end()), std::vector<int32_t>{1});
    EXPECT_FALSE(file.ContainsObject(8));
    EXPECT_EQ(Read(file, 8), nullptr);

    EXPECT_FALSE(file.MarkObjectDestroyed(3)); // no entry yet: one is added
    EXPECT_TRUE(file.IsChanged());
    EXPECT_FALSE(file.ContainsObject(3));
    // The new entry goes in by local ID: 1, 4, 6, 8 becomes 1, 3, 4, 6, 8, which puts it at index
    // 1.
    EXPECT_EQ(file.GetObjectTable()[1].localID, 3);
    EXPECT_TRUE(file.MarkObjectDestroyed(1));
    listed.clear();
    file.ListObjects(listed);
    EXPECT_TRUE(listed.empty());

    // Entry 6 is not marked destroyed, so this read gets as far as the class lookup, and that
    // failure is reported.
    ReportCapture capture;
    EXPECT_EQ(Read(file, 6), nullptr);
    EXPECT_NE(capture.Stop().find("Could not produce class with ID 1015"), std::string::npos);
}

TEST(SerializedFileStatics, BuildTargetsWith64BitPointers)
{
    // Starts at -2, the value GetBuildTarget gives for files older than version 8; it must come
    // out as not 64-bit.
    for (int target = -2; target < 30; ++target)
        EXPECT_EQ(BuildTargetUses64BitPointers(target), target == 19 || target == 22 || target == 24 || target == 25)
            << target;
}
