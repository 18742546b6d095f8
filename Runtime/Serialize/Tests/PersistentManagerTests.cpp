/*
 * Tests PersistentManager together with the serialized files it opens, the writer that makes them
 * and the remapper that ties file objects to instance IDs. Most tests write a small file into a
 * temporary folder, ask for the ID of a path and local ID, and load the object through that ID.
 * Reads on a loading thread take a longer road: the object first waits in a queue and enters the
 * object map once the main thread integrates it or asks for it. Later tests damage files byte by
 * byte and check the reports and that nothing else changes.
 */
#include <cstring>
#include <string>
#include <chrono>
#include <thread>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"

namespace
{
// A TestAsset's bytes with its reference given in file form.
std::vector<uint8_t> AssetBytes(int32_t value, int32_t fileID = 0, int32_t pathID = 0)
{
    // The fields in stream order: value, an empty name's length, the file ID and local ID of the
    // reference, and the count of numbers. File ID 0 means the object's own file, 1 the first
    // external.
    return Int32Bytes({value, 0, fileID, pathID, 0});
}

// Holds the folder and the IDs to clean up. Each test gets a manager of its own, so ID numbering
// starts again and the tests can expect exact IDs such as 2 and 4.
class PersistentManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterSerializedTestClasses();
        m_Folder = MakeSerializeTestFolder();
        CreatePathNamePersistentManager();
    }
    void TearDown() override
    {
        // Objects still waiting in the queue are not in the object map, so they have to be
        // integrated before the lookups below can find them. The manager goes last, after the
        // objects it may know.
        PersistentManagerInstance().IntegrateAllLoadedObjects();
        for (int id : m_IDs)
            DestroyObjectNowLocked(FindObjectByInstanceID(id));
        ReleasePersistentManager();
    }

    PersistentManager& PM() { return PersistentManagerInstance(); }
    EngineString Path(const char* name) const { return (m_Folder + "/" + name).c_str(); }

    // A file of TestAssets (local ID, bytes) with external paths.
    EngineString WriteFile(const char* name, const std::vector<std::pair<int, std::vector<uint8_t>>>& objects,
                           const std::vector<EngineString>& externals = {}, int16_t classID = kTestAssetClassID)
    {
        SerializedFileWriter writer;
        for (const auto& o : objects)
            writer.AddObject(o.first, classID, o.second.data(), o.second.size());
        for (const EngineString& e : externals)
            writer.AddExternalPath(e);
        EngineString path = Path(name);
        // EXPECT is needed here: ASSERT returns without a value and does not compile in a function
        // that returns one.
        EXPECT_TRUE(writer.WriteToFile(path));
        return path;
    }

    template <class T = TestAsset>
    T* Load(int instanceID)
    {
        // Noted before resolving, so that TearDown also destroys an object that loads but turns
        // out to have another type.
        m_IDs.push_back(instanceID);
        // Null means either that nothing was loaded or that the object is not a T.
        return dynamic_cast<T*>(ResolveInstanceID(instanceID));
    }

    std::string m_Folder;
    std::vector<int> m_IDs;
};
} // namespace

TEST_F(PersistentManagerTest, RemapperNumbersFileObjectsAndClampsAboveTenThousand)
{
    EXPECT_EQ(PM().InstanceIDForPathAndLocalID(Path("a"), 1), 2);
    // IDs go up by 2 in the order of asking, whatever the local ID: 9 comes second and gets 4.
    EXPECT_EQ(PM().InstanceIDForPathAndLocalID(Path("a"), 9), 4);
    EXPECT_EQ(PM().InstanceIDForPathAndLocalID(Path("a"), 1), 2);
    // Paths differing only in case are one file.
    EXPECT_EQ(PM().InstanceIDForPathAndLocalID(Path("A"), 9), 4);

    PM().GetRemapper().SetHighestInstanceID(40);
    // Lifts the highest ID from 40 to 10000, so the next object gets 10002.
    PM().ClampInstanceIDRanges();
    EXPECT_EQ(PM().InstanceIDForPathAndLocalID(Path("b"), 1), 10002);
    EXPECT_LE(GetInstanceIDCounter(), -10000);
    PM().GetRemapper().SetHighestInstanceID(10050);
    // 10050 already lies above the floor and is kept, which makes the next ID 10052.
    PM().ClampInstanceIDRanges();
    EXPECT_EQ(PM().InstanceIDForPathAndLocalID(Path("b"), 2), 10052);

    int file, local;
    EXPECT_TRUE(PM().GetRemapper().InstanceToFile(10052, file, local));
    EXPECT_EQ(local, 2);
    PM().GetRemapper().Remove(10052);
    EXPECT_FALSE(PM().GetRemapper().InstanceToFile(10052, file, local));
    // A negative file index names no file, and 0 stands for no object.
    EXPECT_EQ(PM().GetRemapper().FileToInstance(-1, 3), 0);
}

TEST_F(PersistentManagerTest, FileReferencesResolveThroughTheExternalTable)
{
    // Object 1 refers to nothing, 2 to (3, 7) beyond the two externals, 3 and
    // 4 both to local ID 7 of the first external, 5 to its own file's 1.
    EngineString path = WriteFile("refs.assets",
                                  {{1, AssetBytes(10, 0, 0)},
                                   {2, AssetBytes(20, 3, 7)},
                                   {3, AssetBytes(30, 1, 7)},
                                   {4, AssetBytes(40, 1, 7)},
                                   {5, AssetBytes(50, 0, 1)}},
                                  {Path("first.assets"), Path("second.assets")});
    TestAsset* none = Load(PM().InstanceIDForPathAndLocalID(path, 1));
    TestAsset* beyond = Load(PM().InstanceIDForPathAndLocalID(path, 2));
    TestAsset* firstA = Load(PM().InstanceIDForPathAndLocalID(path, 3));
    TestAsset* firstB = Load(PM().InstanceIDForPathAndLocalID(path, 4));
    TestAsset* self = Load(PM().InstanceIDForPathAndLocalID(path, 5));
    ASSERT_TRUE(none && beyond && firstA && firstB && self);
    EXPECT_EQ(none->other.GetInstanceID(), 0);
    // Only file IDs 1 and 2 have an external behind them, so file ID 3 is read as no reference and
    // the object itself still loads.
    EXPECT_EQ(beyond->other.GetInstanceID(), 0);
    // first.assets is never written in this test: a reference gets an ID without its file being
    // there to read.
    EXPECT_NE(firstA->other.GetInstanceID(), 0);
    EXPECT_EQ(firstA->other.GetInstanceID(), firstB->other.GetInstanceID());
    EXPECT_EQ(firstA->other.GetInstanceID(), PM().InstanceIDForPathAndLocalID(Path("FIRST.assets"), 7));
    EXPECT_EQ(self->other.GetInstanceID(), none->GetInstanceID());
    EXPECT_EQ(self->other.Resolve(), none);
    EXPECT_EQ(none->lastAwakeMode, kDidLoadFromDisk);
    EXPECT_TRUE(none->IsPersistent());
    EXPECT_EQ(PM().ClassIDForPathAndLocalID(path, 3), kTestAssetClassID);
    // Local ID 99 is not in the object table, which is answered with -1 instead of a class.
    EXPECT_EQ(PM().ClassIDForPathAndLocalID(path, 99), -1);
}

TEST_F(PersistentManagerTest, WrittenFilesReadBackWithReferencesAcrossFiles)
{
    const EngineString a = Path("a.assets"), b = Path("b.assets");
    auto make = [&](int value, const char* name) {
        // The 0 leaves the choice of instance ID to the call; the reread test passes an ID of its
        // own instead.
        TestAsset* asset = static_cast<TestAsset*>(CreateObjectOfClass(kTestAssetClassID, 0, kMemBaseObject, kCreateObjectDefault));
        asset->value = value;
        asset->name = name;
        return asset;
    };
    TestAsset* a1 = make(1, "first of a");
    TestAsset* a2 = make(2, "second of a");
    TestAsset* b1 = make(3, "only of b");
    TestAsset* loose = make(4, "not in a file");
    // The references form a ring across files: a1 to a2 inside the first, a2 to b1 in the second,
    // and b1 back to a1.
    a1->other = a2;
    a2->other = b1;
    a2->numbers = {9, 8, 7};
    b1->other = a1;
    // All three need a file and local ID before the first write, because references are stored in
    // that form. An object without one would be written as no reference, as loose is further down.
    PM().MakeObjectPersistent(a1->GetInstanceID(), a, 1);
    PM().MakeObjectPersistent(a2->GetInstanceID(), a, 2);
    PM().MakeObjectPersistent(b1->GetInstanceID(), b, 1);
    EXPECT_TRUE(a1->IsPersistent());
    ASSERT_TRUE(PM().WriteFile(a));
    ASSERT_TRUE(PM().WriteFile(b));

    {
        SerializedFile file;
        ResourceImage* images[kResourceImageCount] = {};
        ASSERT_TRUE(file.OpenFromFile(a, images, kSerializedFileDiskBlockSize, 2, 0, 0));
        EXPECT_EQ(file.GetBuildTarget(), 9);
        // Only the reference from a2 to b1 leaves the file; the one from a1 to a2 stays inside it
        // and needs no external.
        ASSERT_EQ(file.GetExternalCount(), 1u);
        EXPECT_EQ(file.GetExternals()[0].pathName, b);
        ASSERT_EQ(file.GetObjectTable().size(), 2u);
        EXPECT_EQ(file.ClassIDOfObject(2), kTestAssetClassID);
    }
    // A reference to an object of no file is written as none.
    b1->other = loose;
    ASSERT_TRUE(PM().WriteFile(b));

    // A fresh manager, as in the player: the objects come from disk only.
    for (Object* o : {(Object*)a1, (Object*)a2, (Object*)b1, (Object*)loose})
        DestroyObjectNowLocked(o);
    // Dropping the manager forgets the old numbering, so the IDs below come from the order of
    // reading alone.
    ReleasePersistentManager();
    CreatePathNamePersistentManager();

    const int idA1 = PM().InstanceIDForPathAndLocalID(a, 1);
    EXPECT_EQ(idA1, 2);
    TestAsset* readA1 = Load(idA1);
    ASSERT_NE(readA1, nullptr);
    EXPECT_EQ(readA1->value, 1);
    EXPECT_EQ(readA1->name, "first of a");
    // Loading a1 took ID 2, and reading its reference gave a2 the next one, 4, before a2 was
    // loaded. In the same way a2 then gives b1 the ID 6.
    EXPECT_EQ(readA1->other.GetInstanceID(), 4);
    TestAsset* readA2 = Load(4);
    ASSERT_NE(readA2, nullptr);
    EXPECT_EQ(readA2->name, "second of a");
    EXPECT_EQ(readA2->numbers, (std::vector<int32_t>{9, 8, 7}));
    EXPECT_EQ(readA2->other.GetInstanceID(), 6);
    TestAsset* readB1 = Load(6);
    ASSERT_NE(readB1, nullptr);
    EXPECT_EQ(readB1->value, 3);
    EXPECT_EQ(readB1->name, "only of b");
    EXPECT_EQ(readB1->other.GetInstanceID(), 0);

    PM().ClampInstanceIDRanges();
    // The highest ID in use was 6; the clamp raises it to 10000 and the next object gets 10002.
    EXPECT_EQ(PM().InstanceIDForPathAndLocalID(b, 2), 10002);
}

TEST_F(PersistentManagerTest, WriterLaysOutAVersionNineLittleEndianFile)
{
    SerializedFileWriter writer;
    // Different sizes, added with the higher local ID first, so that both sorting and padding can
    // be seen in the output.
    const std::vector<uint8_t> five = {1, 2, 3, 4, 5}, three = {6, 7, 8};
    writer.AddObject(9, kTestPairClassID, five.data(), five.size());
    writer.AddObject(2, kTestAssetClassID, three.data(), three.size());
    writer.AddExternalPath("shared.assets");
    dynamic_array<uint8_t> out;
    ASSERT_TRUE(writer.WriteToMemory(out));
    // The header numbers are big-endian while the part after the header is little-endian, hence
    // two readers.
    auto big = [&](size_t at) { return uint32_t(out[at]) << 24 | uint32_t(out[at + 1]) << 16 | uint32_t(out[at + 2]) << 8 | out[at + 3]; };
    auto little = [&](size_t at) {
        uint32_t v;
        memcpy(&v, out.data() + at, 4);
        return v;
    };
    EXPECT_EQ(big(4), out.size());
    EXPECT_EQ(big(8), 9u);
    const uint32_t dataOffset = big(12);
    EXPECT_EQ(dataOffset % 16, 0u);
    // The object data must start after the 20-byte header and the metadata, whose size is the
    // first number of the file.
    EXPECT_GE(dataOffset, 20 + big(0));
    EXPECT_EQ(out[16], 0);
    // Eight bytes with the closing zero, so the next field starts at 20 + 8 = 28.
    EXPECT_EQ(memcmp(out.data() + 20, "4.2.2f1\0", 8), 0);
    EXPECT_EQ(little(28), 9u); // build target
    EXPECT_EQ(little(32), 0u); // type count
    EXPECT_EQ(little(36), 0u); // 32-bit local IDs
    EXPECT_EQ(little(40), 2u); // objects, sorted by local ID
    // The entries start at 44 and take 20 bytes each: local ID 2 at 44 with its size at 52, then
    // local ID 9 at 64 with its start at 68.
    EXPECT_EQ(little(44), 2u);
    EXPECT_EQ(little(52), 3u);
    EXPECT_EQ(little(64), 9u);
    const uint32_t secondStart = little(68);
    // The first object has only 3 bytes, so fill bytes follow until the next multiple of 8.
    EXPECT_EQ(secondStart % 8, 0u);
    EXPECT_EQ(memcmp(out.data() + dataOffset + secondStart, five.data(), 5), 0);
    // Nothing is padded after the last object.
    EXPECT_EQ(out.size(), dataOffset + secondStart + 5);
}

TEST_F(PersistentManagerTest, WriterRejectsADuplicateLocalID)
{
    SerializedFileWriter writer;
    std::vector<uint8_t> bytes = AssetBytes(1);
    writer.AddObject(3, kTestAssetClassID, bytes.data(), bytes.size());
    // Adding the same ID again is accepted; the refusal comes when the file is put together.
    writer.AddObject(3, kTestAssetClassID, bytes.data(), bytes.size());
    dynamic_array<uint8_t> out;
    ReportCapture capture;
    EXPECT_FALSE(writer.WriteToMemory(out));
    EXPECT_NE(capture.Stop().find("local ID 3 is used by two objects"), std::string::npos);
}

TEST_F(PersistentManagerTest, PreallocatedWholeFileReadUsesOneRange)
{
    EngineString path =
        WriteFile("level.assets", {{1, Int32Bytes({1, 1})}, {2, Int32Bytes({2, 2})}, {5, Int32Bytes({5, 5})}}, {},
                  kTestPairClassID);
    PM().GetRemapper().SetHighestInstanceID(10000);
    LoadProgressCounter progress;
    float published = 0;
    // The counter publishes its value through this pointer, so the float has to outlive the read.
    progress.progress = &published;
    // ReadWholeFile returns true on failure, so false is the good result here and in the tests
    // below.
    EXPECT_FALSE(PM().ReadWholeFile(path, nullptr, nullptr, -1, true, &progress));
    EXPECT_FLOAT_EQ(published, 1.0f);
    for (int id : {10004, 10006, 10012})
    {
        TestPair* pair = dynamic_cast<TestPair*>(PM().FindThreadLoadedObject(id));
        ASSERT_NE(pair, nullptr) << id;
        // The range is numbered from 10002 as base + 2 x local ID: 1 gives 10004, 2 gives 10006
        // and 5 gives 10012. The gap for local IDs 3 and 4 stays unused.
        EXPECT_EQ(pair->first, (id - 10002) / 2);
        EXPECT_FALSE(pair->IsPersistent());
        m_IDs.push_back(id);
    }
    EXPECT_EQ(PM().GetRemapper().GetHighestInstanceID(), 10012);
    int file, local;
    // The numbering lasts only for the read; afterwards the remapper holds no entry for these IDs.
    EXPECT_FALSE(PM().GetRemapper().InstanceToFile(10006, file, local));
    EXPECT_EQ(FindObjectByInstanceID(10004), nullptr); // not entered until integrated
    PM().IntegrateAllLoadedObjects();
    EXPECT_NE(FindObjectByInstanceID(10004), nullptr);
    EXPECT_FALSE(PM().HasThreadLoadedObjects());

    // A missing file is a failure and leaves nothing in the queue.
    EXPECT_TRUE(PM().ReadWholeFile(Path("missing.assets"), nullptr, nullptr, -1, true, nullptr));
    EXPECT_FALSE(PM().HasThreadLoadedObjects());
}

TEST_F(PersistentManagerTest, SparseLocalIDsArePreallocatedByRankAndStayTheLevelsOwn)
{
    // Local IDs far apart, as writers other than the authoring tool may
    // number them: from 6000 up, and one that base + 2 x ID would wrap.
    for (int far : {6000, 0x40000000})
    {
        SCOPED_TRACE(far);
        const std::string name = "sparse" + std::to_string(far) + ".level";
        EngineString path =
            WriteFile(name.c_str(), {{far, Int32Bytes({1, 1})}, {far + 19, Int32Bytes({2, 2})}}, {}, kTestPairClassID);
        const int highest = PM().GetRemapper().GetHighestInstanceID();
        int instanceIDs[2] = {0, 0};
        const int localIDs[2] = {far, far + 19};
        // The caller lists the local IDs it wants and gets the matching instance IDs back in the
        // same positions.
        EXPECT_FALSE(PM().ReadWholeFile(path, localIDs, instanceIDs, 2, true, nullptr));
        // By rank the two objects take the next two IDs. By base + 2 x local ID, 6000 would use up
        // 12000 numbers, and twice 0x40000000 does not fit into an int.
        EXPECT_EQ(instanceIDs[0], highest + 2);
        EXPECT_EQ(instanceIDs[1], highest + 4);
        EXPECT_EQ(PM().GetRemapper().GetHighestInstanceID(), highest + 4);
        for (int i = 0; i < 2; ++i)
        {
            m_IDs.push_back(instanceIDs[i]);
            TestPair* pair = dynamic_cast<TestPair*>(PM().FindThreadLoadedObject(instanceIDs[i]));
            ASSERT_NE(pair, nullptr);
            EXPECT_EQ(pair->first, i + 1);
            // A level's objects, whatever their IDs: never persistent, so never inactive for it.
            EXPECT_FALSE(pair->IsPersistent());
            int file, local;
            EXPECT_FALSE(PM().GetRemapper().InstanceToFile(instanceIDs[i], file, local));
        }
        // Empties the queue before the next round reads its file.
        PM().IntegrateAllLoadedObjects();
    }

    // Inside an active range, a local ID beyond it names nothing rather than a wrapped ID.
    PM().GetRemapper().SetPreallocatedRange(20000, 20010, 5);
    EXPECT_EQ(PM().GetRemapper().FileToInstance(5, 0x7FFFFFFF), 0);
    // 20000 + 2 x 3 = 20006, which lies inside the range that ends at 20010.
    EXPECT_EQ(PM().GetRemapper().FileToInstance(5, 3), 20006);
    PM().GetRemapper().ClearPreallocatedRange();
}

TEST_F(PersistentManagerTest, ASparseTableTakesOneIDPerObjectAndIDsRunOutWithoutWrapping)
{
    // A range from the highest local ID would spend nearly all positive IDs
    // on two objects, and every file after it would wrap.
    EngineString path =
        WriteFile("sparse.assets", {{1, Int32Bytes({1, 1})}, {0x3FFF0000, Int32Bytes({2, 2})}}, {}, kTestPairClassID);
    PM().GetRemapper().SetHighestInstanceID(10000);
    int instanceIDs[2] = {0, 0};
    const int localIDs[2] = {1, 0x3FFF0000};
    EXPECT_FALSE(PM().ReadWholeFile(path, localIDs, instanceIDs, 2, true, nullptr));
    // Numbering by rank starts directly after the highest ID, so local ID 1 gets 10002 here and
    // not 10004 as in the dense file above.
    EXPECT_EQ(instanceIDs[0], 10002);
    EXPECT_EQ(instanceIDs[1], 10004);
    m_IDs.push_back(10002);
    m_IDs.push_back(10004);
    EXPECT_EQ(PM().GetRemapper().GetHighestInstanceID(), 10004);

    // Leaves room for exactly one more step of 2: the next ID is INT32_MAX - 1, and another step
    // would overflow.
    PM().GetRemapper().SetHighestInstanceID(INT32_MAX - 3);
    ReportCapture capture;
    EXPECT_EQ(PM().GetRemapper().FileToInstance(9, 1), INT32_MAX - 1);
    EXPECT_EQ(PM().GetRemapper().FileToInstance(9, 2), 0);
    EXPECT_EQ(PM().GetRemapper().FileToInstance(9, 3), 0);
    // An object that already has its ID keeps resolving after the numbers have run out.
    EXPECT_EQ(PM().GetRemapper().FileToInstance(9, 1), INT32_MAX - 1);
    EXPECT_EQ(PM().GetRemapper().GetHighestInstanceID(), INT32_MAX - 1);
    // Two requests were refused, yet the message appears once.
    EXPECT_EQ(capture.Count("No instance IDs are left for the objects of loaded files."), 1);
    PM().GetRemapper().Remove(INT32_MAX - 1);
}

TEST_F(PersistentManagerTest, NonPositiveIDsAreNeverLoaded)
{
    EXPECT_EQ(PM().LoadObjectNow(0), nullptr);
    // Negative IDs belong to objects made at run time, which have no file to be loaded from.
    EXPECT_EQ(PM().LoadObjectNow(-4), nullptr);
    EXPECT_FALSE(PM().CanLoadObject(0));
}

TEST_F(PersistentManagerTest, DestroyingAFileObjectMarksItsEntryDestroyed)
{
    EngineString path = WriteFile("d.assets", {{1, AssetBytes(1)}, {2, AssetBytes(2)}});
    const int id = PM().InstanceIDForPathAndLocalID(path, 1);
    EXPECT_TRUE(PM().CanLoadObject(id));
    TestAsset* asset = Load(id);
    ASSERT_NE(asset, nullptr);
    // Unlike DestroyObjectNowLocked, which leaves the object loadable as the unloading test shows,
    // this also removes it from its file's table.
    DestroyObjectFully(asset);
    EXPECT_FALSE(PM().CanLoadObject(id));
    EXPECT_FALSE(PM().SerializedFileForPath(path)->ContainsObject(1));
    // The open file now differs from the one on disk and is marked so.
    EXPECT_TRUE(PM().SerializedFileForPath(path)->IsChanged());
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
}

TEST_F(PersistentManagerTest, RereadRestoresTheStoredStateOrReports)
{
    EngineString path = WriteFile("r.assets", {{1, AssetBytes(5)}});
    TestAsset* asset = Load(PM().InstanceIDForPathAndLocalID(path, 1));
    ASSERT_NE(asset, nullptr);
    asset->value = 99;
    EXPECT_TRUE(PM().RereadFromFile(*asset));
    EXPECT_EQ(asset->value, 5);
    // The first awake came from loading and the second from rereading.
    EXPECT_EQ(asset->awakeCount, 2);

    TestAsset* loose = static_cast<TestAsset*>(CreateObjectOfClass(kTestAssetClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_IDs.push_back(loose->GetInstanceID());
    ReportCapture capture;
    // This object has no file at all, which gives the first of the two messages.
    EXPECT_FALSE(PM().RereadFromFile(*loose));
    const int gone = PM().InstanceIDForPathAndLocalID(Path("gone.assets"), 1);
    // Creates an object under an ID that the remapper ties to a file that does not exist, so the
    // entry is found but the data is not, which gives the second message.
    TestAsset* fake = static_cast<TestAsset*>(CreateObjectOfClass(kTestAssetClassID, gone, kMemBaseObject, kCreateObjectDefault));
    m_IDs.push_back(gone);
    EXPECT_FALSE(PM().RereadFromFile(*fake));
    const std::string& out = capture.Stop();
    EXPECT_NE(out.find("Trying to reload asset from disk that is not stored on disk"), std::string::npos);
    EXPECT_NE(out.find("Trying to reload asset but can't find object on disk"), std::string::npos);
}

TEST_F(PersistentManagerTest, UnloadingClosesDiskFilesOnlyAndTheyReopen)
{
    EngineString one = WriteFile("one.assets", {{1, AssetBytes(1)}});
    EngineString two = WriteFile("two.assets", {{1, AssetBytes(2)}});
    SerializedFileWriter memoryWriter;
    std::vector<uint8_t> bytes = AssetBytes(3);
    memoryWriter.AddObject(1, kTestAssetClassID, bytes.data(), bytes.size());
    dynamic_array<uint8_t> memory;
    ASSERT_TRUE(memoryWriter.WriteToMemory(memory));
    uint8_t* blocks[1] = {memory.data()};
    ASSERT_TRUE(PM().LoadFileFromMemoryBlocks("Streamed/Bundle", blocks, 0, memory.size()));
    EXPECT_TRUE(PM().IsStreamedFile("Streamed/Bundle"));
    // This question is case-sensitive, while asking for an instance ID by path is not: the lookup
    // below finds the object under other capitals.
    EXPECT_FALSE(PM().IsStreamedFile("streamed/bundle"));

    ASSERT_NE(Load(PM().InstanceIDForPathAndLocalID(one, 1)), nullptr);
    ASSERT_NE(Load(PM().InstanceIDForPathAndLocalID(two, 1)), nullptr);
    TestAsset* streamed = Load(PM().InstanceIDForPathAndLocalID("streamed/BUNDLE", 1));
    ASSERT_NE(streamed, nullptr);
    EXPECT_EQ(streamed->value, 3);

    ReportCapture capture;
    PM().UnloadUnusedSerializedFiles();
    // The two disk files are closed. The file in memory has no copy on disk to be opened from
    // again and remains as the one still loaded.
    EXPECT_EQ(capture.Stop(), "Unloading 2 Unused Serialized files (Serialized files now loaded: 1 / Dirty serialized files: 0)\n");
    EXPECT_FALSE(PM().IsFileOpen(one));
    EXPECT_TRUE(PM().IsFileOpen("Streamed/Bundle"));

    // The identity stays: the same ID reads from the reopened file.
    const int again = PM().InstanceIDForPathAndLocalID(one, 1);
    // Destroys only the object; its entry stays, so the next load has to open the file again.
    DestroyObjectNowLocked(FindObjectByInstanceID(again));
    TestAsset* reread = Load(again);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->value, 1);
    EXPECT_TRUE(PM().IsFileOpen(one));

    PM().CloseFileByPath("Streamed/Bundle");
    EXPECT_FALSE(PM().IsFileOpen("Streamed/Bundle"));
    // Closing by path takes the streamed mark away together with the file.
    EXPECT_FALSE(PM().IsStreamedFile("Streamed/Bundle"));
}

// A file inside a larger buffer (a bundle) reads back the same at any start:
// fields align from the file's own start, whatever the offset in the blocks.
TEST_F(PersistentManagerTest, FileInsideMemoryBlocksReadsTheSameAtAnyOffset)
{
    // value, name "abcde" with 3 fill bytes, reference, numbers {11, 22}; the
    // second object's name "xy" leaves 2 fill bytes.
    auto asset = [](int32_t value, const char* name, std::vector<int32_t> numbers) {
        std::vector<uint8_t> out = Int32Bytes({value, int32_t(strlen(name))});
        out.insert(out.end(), name, name + strlen(name));
        // Fills up to 4 bytes counted from the object's start: 8 bytes of value and length plus 5
        // letters make 13, so 3 zeros follow.
        while (out.size() % 4 != 0)
            out.push_back(0);
        // The reference is written as none, followed by the count of numbers.
        std::vector<uint8_t> rest = Int32Bytes({0, 0, int32_t(numbers.size())});
        out.insert(out.end(), rest.begin(), rest.end());
        for (int32_t n : numbers)
        {
            std::vector<uint8_t> b = Int32Bytes({n});
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    };
    SerializedFileWriter writer;
    const std::vector<uint8_t> first = asset(42, "abcde", {11, 22});
    const std::vector<uint8_t> second = asset(-5, "xy", {33});
    writer.AddObject(1, kTestAssetClassID, first.data(), first.size());
    writer.AddObject(2, kTestAssetClassID, second.data(), second.size());
    dynamic_array<uint8_t> file;
    ASSERT_TRUE(writer.WriteToMemory(file));

    // 0 is the plain case; 50 and 51 are not multiples of 4, so aligning by position in the block
    // instead of in the file would misplace the fields after each name.
    for (size_t offset : {size_t(0), size_t(50), size_t(51)})
    {
        SCOPED_TRACE(offset);
        // The filler is not zero, so a read that strays outside the file gives visibly wrong
        // values instead of plausible zeros.
        std::vector<uint8_t> block(kSerializedFileMemoryBlockSize, 0xAB);
        ASSERT_LE(offset + file.size(), block.size());
        memcpy(block.data() + offset, file.data(), file.size());
        uint8_t* blocks[1] = {block.data()};
        const EngineString path = ("Streamed/Offset" + std::to_string(offset)).c_str();

        ReportCapture capture;
        // The last argument is the end position within the blocks, not the length of the file, so
        // the offset is part of it.
        ASSERT_TRUE(PM().LoadFileFromMemoryBlocks(path, blocks, uint32_t(offset), offset + file.size()));
        TestAsset* a = Load(PM().InstanceIDForPathAndLocalID(path, 1));
        TestAsset* b = Load(PM().InstanceIDForPathAndLocalID(path, 2));
        EXPECT_EQ(capture.Stop(), "");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->value, 42);
        EXPECT_STREQ(a->name.c_str(), "abcde");
        EXPECT_EQ(a->numbers, (std::vector<int32_t>{11, 22}));
        EXPECT_EQ(b->value, -5);
        EXPECT_STREQ(b->name.c_str(), "xy");
        EXPECT_EQ(b->numbers, (std::vector<int32_t>{33}));
        PM().IntegrateAllLoadedObjects();
        // Cleans up inside the loop so that the next offset starts without these objects, and
        // clears the list because TearDown would go through the same IDs again.
        for (int id : m_IDs)
            DestroyObjectNowLocked(FindObjectByInstanceID(id));
        m_IDs.clear();
        PM().CloseFileByPath(path);
    }
}

TEST_F(PersistentManagerTest, RedirectsIgnoreCase)
{
    EngineString real = WriteFile("real.assets", {{1, AssetBytes(8)}});
    PM().SetPathRedirect("Library/Some Resources", real);
    // The lookup ignores case, but the target comes back exactly as it was given.
    EXPECT_EQ(PM().ResolveFilePath("library/some RESOURCES"), real);
    TestAsset* asset = Load(PM().InstanceIDForPathAndLocalID("library/some resources", 1));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->value, 8);
    // Reaches the entry set above although the capitals differ, so the old target no longer
    // applies.
    PM().SetPathRedirect("LIBRARY/some resources", "");
    EXPECT_NE(PM().ResolveFilePath("Library/Some Resources"), real);
}

TEST_F(PersistentManagerTest, LoadingThreadReadsAreIntegratedWithinTheBudget)
{
    EngineString path = WriteFile("level.assets", {{1, AssetBytes(1)}, {2, AssetBytes(2)}, {3, AssetBytes(3)}});
    ReportCapture capture;
    PM().IntegrateLoadedObjects(1.0); // nothing queued: nothing happens

    std::atomic<bool> readDone{false};
    std::thread loader([&] {
        PM().ReadWholeFile(path, nullptr, nullptr, -1, false, nullptr);
        // Set before the wait, because WaitForIntegration returns only after the main thread has
        // done its part. Joining the thread at this point instead would leave both waiting for
        // each other.
        readDone = true;
        PM().WaitForIntegration();
    });
    while (!readDone)
        std::this_thread::yield();
    // A new manager hands out 2, 4 and 6 for the local IDs 1, 2 and 3.
    const int ids[3] = {2, 4, 6};
    for (int id : ids)
        m_IDs.push_back(id);
    // Counts only what has entered the object map; objects still in the queue are not included.
    auto live = [&] {
        int n = 0;
        for (int id : ids)
            n += FindObjectByInstanceID(id) != nullptr;
        return n;
    };
    // A zero budget still integrates the first entry of each call.
    int calls = 0;
    // Calls made before the loader has started to wait may integrate nothing, so they are
    // repeated, with a limit on the number of tries.
    while (live() == 0 && calls++ < 100000)
        PM().IntegrateLoadedObjects(0.0);
    EXPECT_EQ(live(), 1);
    // Exactly one more object: a used-up budget stops the call after its first entry.
    PM().IntegrateLoadedObjects(0.0);
    EXPECT_EQ(live(), 2);
    PM().IntegrateLoadedObjects(10.0);
    EXPECT_EQ(live(), 3);
    loader.join();
    EXPECT_FALSE(PM().HasThreadLoadedObjects());
    for (int id : ids)
    {
        TestAsset* asset = dynamic_cast<TestAsset*>(FindObjectByInstanceID(id));
        ASSERT_NE(asset, nullptr);
        // The thread part of awaking ran once, and integration did not repeat it.
        EXPECT_EQ(asset->threadAwakeCount, 1);
        EXPECT_EQ(asset->lastAwakeMode, kDidLoadThreadedAndIntegrated);
        EXPECT_TRUE(asset->IsPersistent());
    }
    EXPECT_EQ(capture.Stop(), "");
}

TEST_F(PersistentManagerTest, UnfinishedThreadAwakeStallsIntegration)
{
    EngineString path = WriteFile("slow.assets", {{1, AssetBytes(1)}});
    const int id = PM().InstanceIDForPathAndLocalID(path, 1);
    m_IDs.push_back(id);
    // Keeps the object inside its thread awake until the flag is cleared, which holds the reader
    // at a known point while the main thread tries to integrate.
    TestAsset::s_HoldThreadAwake = true;
    std::thread reader([&] { FindOrLoadObjectAnyThread(id); });
    // Going on before the reader is inside the awake would test an object that may not be queued
    // yet.
    while (!TestAsset::s_InThreadAwake)
        std::this_thread::yield();
    // The reader is stuck in the awake, so a second thread has to be the one that waits and
    // thereby allows integration.
    std::thread waiter([&] { PM().WaitForIntegration(); });
    EXPECT_TRUE(PM().IsThreadLoading(id));

    // Once the waiter allows integration. A call that meets the waiter
    // holding the integration lock does nothing; the next one stalls.
    while (!PM().IsIntegrationAllowed())
        std::this_thread::yield();
    const char* stall = "Stalling Integration because ThreadAwake for object is not completed";
    const char* early = "Internal thread activation error. Activating object that has not been fully thread loaded.";
    int stalls = 0, earlies = 0;
    // Stops at the first stall, so the later count of 1 does not depend on how many calls met the
    // lock before it. The limit keeps the loop from running forever.
    for (int i = 0; i < 1000 && stalls == 0; ++i)
    {
        // A new capture for each call, so that a message is not counted again in the next round.
        ReportCapture capture;
        PM().IntegrateLoadedObjects(1.0);
        stalls += capture.Count(stall), earlies += capture.Count(early);
    }
    {
        ReportCapture capture;
        EXPECT_EQ(FindObjectByInstanceID(id), nullptr);
        // Asking for the unfinished object directly is a different case from integrating the
        // queue: it gives null and the other message.
        EXPECT_EQ(PM().TakeThreadLoadedObject(id), nullptr);
        stalls += capture.Count(stall), earlies += capture.Count(early);
    }
    EXPECT_EQ(stalls, 1);
    EXPECT_EQ(earlies, 1);

    // Has to come before the join, as the reader cannot finish while the flag holds it.
    TestAsset::s_HoldThreadAwake = false;
    reader.join();
    // Integrates until the queue is empty. A call may find the lock taken and do nothing, so it is
    // tried again after a short pause.
    for (int i = 0; i < 1000 && PM().HasThreadLoadedObjects(); ++i)
    {
        PM().IntegrateLoadedObjects(1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The waiter can return only now that the queue has been emptied.
    waiter.join();
    TestAsset* asset = dynamic_cast<TestAsset*>(FindObjectByInstanceID(id));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->lastAwakeMode, kDidLoadThreadedAndIntegrated);
}

TEST_F(PersistentManagerTest, MainThreadTakesAThreadLoadedObjectOnDemand)
{
    EngineString path = WriteFile("t.assets", {{1, AssetBytes(1)}, {2, AssetBytes(2)}});
    const int first = PM().InstanceIDForPathAndLocalID(path, 1);
    const int second = PM().InstanceIDForPathAndLocalID(path, 2);
    m_IDs.push_back(first);
    m_IDs.push_back(second);
    // 0 and 12345 name no object of a file. They load nothing but still count as done, so progress
    // reaches 4 with only two objects read.
    const int ids[4] = {0, first, 12345, second};
    LoadProgressCounter progress;
    progress.total = 4;
    std::thread loader([&] { PM().ReadObjectsOnLoadingThread(ids, 4, &progress); });
    // The thread ends without integration, so this join cannot block on the main thread. The two
    // objects are then left waiting in the queue.
    loader.join();
    EXPECT_FLOAT_EQ(progress.done, 4.0f);
    // Dereferencing on the main thread takes it out of the queue.
    TestAsset* asset = dynamic_cast<TestAsset*>(ResolveInstanceID(second));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->value, 2);
    EXPECT_EQ(asset->lastAwakeMode, kDidLoadThreadedAndIntegrated);
    EXPECT_EQ(PM().FindThreadLoadedObject(second), nullptr);
    // Taking one object leaves the other in the queue until it is integrated.
    EXPECT_NE(PM().FindThreadLoadedObject(first), nullptr);
    PM().IntegrateAllLoadedObjects();
    EXPECT_NE(FindObjectByInstanceID(first), nullptr);
}

namespace
{
// A file that cannot be opened gives an empty vector, which is the same answer as for an empty
// file.
std::vector<uint8_t> ReadBytes(const EngineString& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    // An int, because EOF has to stay distinct from the byte 0xFF.
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back(uint8_t(c));
    fclose(f);
    return bytes;
}

// Replaces the whole file. A failed ASSERT leaves only this helper, and the calling test goes on.
void WriteBytes(const EngineString& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// The first object-table entry of the writer's files (version 9, narrow IDs,
// engine version "4.2.2f1"): header, version string, target, type count,
// wide flag, object count.
const size_t kFirstEntry = 20 + 8 + 4 + 4 + 4 + 4;
// Matches the layout checked in the writer test, where the entries start at 44 and 64.
const size_t kEntrySize = 20;
} // namespace

TEST_F(PersistentManagerTest, LocalIDsOutsideTheTableAreACorruptFileAndLeaveOtherFilesAlone)
{
    EngineString other = WriteFile("other.assets", {{1, AssetBytes(11)}});
    const int otherID = PM().InstanceIDForPathAndLocalID(other, 1);
    // Loaded first, so that the end of the test can show that the refused files did not disturb
    // its ID or its value.
    TestAsset* kept = Load(otherID);
    ASSERT_NE(kept, nullptr);

    // A table entry with local ID -1: a level read would number it base - 2.
    EngineString negative = WriteFile("negative.level", {{1, AssetBytes(1)}, {2, AssetBytes(2)}});
    std::vector<uint8_t> bytes = ReadBytes(negative);
    // Makes sure the offset really points at the first local ID before it is overwritten; if the
    // layout changed, the test would stop here instead of damaging another field.
    ASSERT_EQ(bytes[kFirstEntry], 1);
    const int32_t minusOne = -1;
    memcpy(&bytes[kFirstEntry], &minusOne, 4);
    WriteBytes(negative, bytes);
    {
        ReportCapture report;
        // The read fails as a whole: the second entry is intact, yet nothing of the file reaches
        // the queue.
        EXPECT_TRUE(PM().ReadWholeFile(negative, nullptr, nullptr, -1, true, nullptr));
        EXPECT_EQ(report.Count("Failed to read file '" + std::string(negative.c_str()) + "' because it is corrupted."), 1);
    }
    EXPECT_FALSE(PM().HasThreadLoadedObjects());

    // Local IDs given by the caller past the table, or negative, are refused as well.
    EngineString level = WriteFile("level.level", {{1, AssetBytes(1)}, {2, AssetBytes(2)}});
    for (int bad : {3, -1})
    {
        const int highest = PM().GetRemapper().GetHighestInstanceID();
        // The first local ID is valid, so this also checks that one bad entry refuses the whole
        // request and uses up no IDs.
        const int localIDs[2] = {1, bad};
        int instanceIDs[2] = {0, 0};
        ReportCapture report;
        EXPECT_TRUE(PM().ReadWholeFile(level, localIDs, instanceIDs, 2, true, nullptr));
        EXPECT_EQ(report.Count("because it is corrupted."), 1) << bad;
        EXPECT_FALSE(PM().HasThreadLoadedObjects());
        EXPECT_EQ(PM().GetRemapper().GetHighestInstanceID(), highest);
    }

    EXPECT_EQ(FindObjectByInstanceID(otherID), kept);
    EXPECT_EQ(kept->value, 11);
    int file = -1, local = 0;
    EXPECT_TRUE(PM().InstanceIDToFileAndLocalID(otherID, file, local));
    EXPECT_EQ(local, 1);
}

TEST_F(PersistentManagerTest, AnUnsortedOrDuplicateObjectTableIsACorruptFileWithItsOwnMessage)
{
    // The loop value picks the damage: 1 gives the table 2, 1 and 0 gives 2, 2.
    for (int second : {1, 0})
    {
        // Entries 1 then 2, rewritten to 2 then 1 (unsorted) or 2 then 2 (twice).
        EngineString path = WriteFile(second ? "unsorted.assets" : "twice.assets", {{1, AssetBytes(1)}, {2, AssetBytes(2)}});
        std::vector<uint8_t> bytes = ReadBytes(path);
        ASSERT_EQ(bytes[kFirstEntry], 1);
        ASSERT_EQ(bytes[kFirstEntry + kEntrySize], 2);
        // Local IDs are little-endian and small here, so changing the low byte changes the whole
        // ID.
        bytes[kFirstEntry] = 2;
        bytes[kFirstEntry + kEntrySize] = uint8_t(second ? 1 : 2);
        WriteBytes(path, bytes);
        ReportCapture report;
        EXPECT_EQ(PM().SerializedFileForPath(path), nullptr);
        EXPECT_EQ(report.Count("because its object table is not sorted by local ID or holds an ID twice"), 1);
        // The file gets its own message and not the general one in addition.
        EXPECT_EQ(report.Count("because it is corrupted."), 0);
    }
}

TEST_F(PersistentManagerTest, AReferencePastItsFilesTableNamesNothing)
{
    EngineString path = WriteFile("past.assets", {{1, AssetBytes(10, 0, 2)}, {2, AssetBytes(20, 0, 99)},
                                                  {3, AssetBytes(30, 0, -5)}});
    TestAsset* inside = Load(PM().InstanceIDForPathAndLocalID(path, 1));
    // Taken after the first load, whose reference has already given local ID 2 its number. Of the
    // two loads below only local ID 3 then needs a new one, which explains the highest + 2 further
    // down.
    const int highest = PM().GetRemapper().GetHighestInstanceID();
    TestAsset* past = Load(PM().InstanceIDForPathAndLocalID(path, 2));
    TestAsset* negative = Load(PM().InstanceIDForPathAndLocalID(path, 3));
    ASSERT_TRUE(inside && past && negative);
    EXPECT_EQ(inside->other.GetInstanceID(), PM().InstanceIDForPathAndLocalID(path, 2));
    EXPECT_EQ(past->other.GetInstanceID(), 0);
    EXPECT_EQ(negative->other.GetInstanceID(), 0);
    // Only the loaded objects' own IDs were handed out.
    EXPECT_EQ(PM().GetRemapper().GetHighestInstanceID(), highest + 2);

    // In a level's range the same holds: base + 2 x local stays inside the range.
    PM().GetRemapper().SetPreallocatedRange(30000, 30010, 7);
    EXPECT_EQ(PM().GetRemapper().FileToInstance(7, -1), 0);
    // 30000 + 2 x 6 = 30012 would lie past the end of the range, while local ID 5 gives exactly
    // 30010, which still belongs to it.
    EXPECT_EQ(PM().GetRemapper().FileToInstance(7, 6), 0);
    EXPECT_EQ(PM().GetRemapper().FileToInstance(7, 5), 30010);
    PM().GetRemapper().ClearPreallocatedRange();
}

TEST_F(PersistentManagerTest, AFileThatCannotBeReadIsReportedOnceAndNotReadAgain)
{
    EngineString path = WriteFile("truncated.assets", {{1, AssetBytes(1)}, {2, AssetBytes(2)}});
    std::vector<uint8_t> bytes = ReadBytes(path);
    // Twelve bytes are less than the 20-byte header, so the file cannot even be opened.
    bytes.resize(12);
    WriteBytes(path, bytes);
    ReportCapture report;
    // Asks for two objects and then the first again, so both another ID and a repeated one in the
    // failed file are covered.
    for (int local : {1, 2, 1})
    {
        EXPECT_EQ(Load(PM().InstanceIDForPathAndLocalID(path, local)), nullptr);
        EXPECT_FALSE(PM().CanLoadObject(PM().InstanceIDForPathAndLocalID(path, local)));
    }
    EXPECT_EQ(PM().SerializedFileForPath(path), nullptr);
    // Reading the whole file fails as well, without adding a second report.
    EXPECT_TRUE(PM().ReadWholeFile(path, nullptr, nullptr, -1, false, nullptr));
    report.Stop();
    EXPECT_EQ(report.Count("Failed to read file '" + std::string(path.c_str()) + "' because it is corrupted."), 1)
        << report.Stop();

    // Closing the path asks for the file afresh.
    WriteFile("truncated.assets", {{1, AssetBytes(9)}});
    // Closing drops the remembered failure, so the rewritten file under the same path is opened
    // and read.
    PM().CloseFileByPath(path);
    TestAsset* asset = Load(PM().InstanceIDForPathAndLocalID(path, 1));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->value, 9);
}

TEST_F(PersistentManagerTest, ExternalPathsOutsideTheDataAreRefusedByName)
{
    EngineString beside = WriteFile("beside.assets", {{1, AssetBytes(5)}});
    // Object n refers to local ID 1 of external n, which ties each loaded object to one of the
    // four paths.
    EngineString path = WriteFile("externals.assets",
                                  {{1, AssetBytes(1, 1, 1)}, {2, AssetBytes(2, 2, 1)}, {3, AssetBytes(3, 3, 1)},
                                   {4, AssetBytes(4, 4, 1)}},
                                  {"../x", "/etc/passwd", beside, Path("sub/../../escape.assets")});
    ReportCapture report;
    TestAsset* up = Load(PM().InstanceIDForPathAndLocalID(path, 1));
    TestAsset* absolute = Load(PM().InstanceIDForPathAndLocalID(path, 2));
    TestAsset* inside = Load(PM().InstanceIDForPathAndLocalID(path, 3));
    TestAsset* dotted = Load(PM().InstanceIDForPathAndLocalID(path, 4));
    report.Stop();
    // A refused path costs only the reference; the objects that hold it still load.
    ASSERT_TRUE(up && absolute && inside && dotted);
    EXPECT_EQ(up->other.GetInstanceID(), 0);
    EXPECT_EQ(absolute->other.GetInstanceID(), 0);
    EXPECT_EQ(dotted->other.GetInstanceID(), 0);
    EXPECT_EQ(inside->other.GetInstanceID(), PM().InstanceIDForPathAndLocalID(beside, 1));
    for (const char* refused : {"'../x'", "'/etc/passwd'", "escape.assets'"})
        EXPECT_EQ(report.Count(std::string(refused) + ", which is outside the data folder. The reference is ignored."), 1)
            << refused;
    // Three reports for four externals: the file in the same folder is accepted without one.
    EXPECT_EQ(report.Count("outside the data folder"), 3);
    // The file opens again after the unused files were closed: nothing new to report.
    {
        ReportCapture again;
        // Closes the file, so that the next line has to read its external table a second time.
        PM().UnloadUnusedSerializedFiles();
        ASSERT_NE(PM().SerializedFileForPath(path), nullptr);
        again.Stop();
        EXPECT_EQ(again.Count("outside the data folder"), 0);
    }

    // Each row gives the file that holds the path, the path and the verdict. An absolute path
    // passes inside the folder of the naming file; /database only shares its first letters with
    // /data and does not. A step up is refused even where it would stay inside, as in a/../b,
    // while dots within a name, as in x..y, are no step up.
    struct Case
    {
        const char* naming;
        const char* path;
        bool allowed;
    } cases[] = {
        {"/data/mainData", "sharedassets0.assets", true},
        {"/data/mainData", "Resources/a.assets", true},
        {"/data/mainData", "/data/level1", true},
        {"/data/mainData", "/database", false},
        {"/data/mainData", "a/../b", false},
        {"/data/mainData", "..", false},
        {"/data/mainData", "", false},
        {"/data/mainData", "x..y/z", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PersistentManager::IsExternalPathAllowed(c.naming, c.path), c.allowed) << c.path;
}
