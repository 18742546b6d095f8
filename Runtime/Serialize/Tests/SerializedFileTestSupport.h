/*
 * Lets a test lay out a serialized file in memory and gives it classes whose objects can be read
 * back from that file. A test calls RegisterSerializedTestClasses first, because loading looks
 * classes up by ID. It then fills a RawSerializedFile through AddObject and the public fields,
 * turns it into bytes with Build and stores them with WriteBytesToPath. TestAsset and TestPair use
 * one Transfer template for writing, reading, remapping and type trees, so the order of its calls
 * fixes an object's byte layout.
 */
#pragma once
// Shared by the serialized-file and persistent-manager tests: test object
// classes, a builder of raw file bytes for every format version (for the
// versions and malformed files the writer never makes), and temp folders.
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/File.h"

// RegisterSerializedTestClasses makes no record for 1015, so an entry with that ID runs into the
// failed class lookup. 1012 is not free for a new class: a test stores it as an ID that the file
// reader turns into 1011.
enum
{
    kTestAssetClassID = 1011,
    kTestPairClassID = 1013,
    kTestAbstractClassID = 1014,
    kUnregisteredClassID = 1015
};

// Virtual functions cannot be templates, so these four overrides pass the concrete transfer on to
// the class's own Transfer template. A class that uses the macro must define that template.
#define TEST_OBJECT_TRANSFERS()                                                                                        \
    void TransferWrite(StreamWriteTransfer& t) override { Transfer(t); }                                               \
    void TransferRead(StreamReadTransfer& t) override { Transfer(t); }                                                 \
    void TransferRemap(ReferenceRemapTransfer& t) override { Transfer(t); }                                            \
    void TransferTypeTree(TypeTreeBuildTransfer& t) override { Transfer(t); }

// An asset with a value, a name, a reference and a list; counts its awakes.
class TestAsset : public Object
{
public:
    TestAsset(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    int GetClassIDOfInstance() const override { return kTestAssetClassID; }

    // An object whose stored bytes were not applied still shows 7 and "factory", which is how a
    // test tells it from one that was read.
    int32_t value = 7; // the factory state
    EngineString name = "factory";
    PPtr<Object> other;
    std::vector<int32_t> numbers;

    int awakeCount = 0;
    int lastAwakeMode = -1;
    int threadAwakeCount = 0;
    // When set, the loading-thread awake waits until it is cleared.
    static inline std::atomic<bool> s_HoldThreadAwake{false};
    // Set on entry to the loading-thread awake and reset on exit. A test sets s_HoldThreadAwake
    // before the load, waits for this flag, and must clear the hold afterwards, or the loading
    // thread keeps polling.
    static inline std::atomic<bool> s_InThreadAwake{false};

    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        ++awakeCount;
        lastAwakeMode = mode;
    }
    void AwakeOnLoadingThread() override
    {
        ++threadAwakeCount;
        s_InThreadAwake = true;
        while (s_HoldThreadAwake)
            usleep(1000);
        s_InThreadAwake = false;
    }

    template <class TF>
    void Transfer(TF& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(name, "name");
        transfer.Transfer(other, "other");
        transfer.Transfer(numbers, "numbers");
    }
    TEST_OBJECT_TRANSFERS()
};

// Reads two 32-bit values: 8 bytes.
class TestPair : public Object
{
public:
    TestPair(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    int GetClassIDOfInstance() const override { return kTestPairClassID; }
    int32_t first = -1, second = -1;
    template <class TF>
    void Transfer(TF& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
    TEST_OBJECT_TRANSFERS()
};

// Calls after the first do nothing, so a fixture can call it before each test. The guard is a
// plain static bool, so first calls must not overlap between threads.
inline void RegisterSerializedTestClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The base class needs its record before the calls below name CLASS_Object as their base; it
    // may already have one.
    if (FindClassRecord(CLASS_Object) == nullptr)
        Object::RegisterClass();
    RegisterObjectClass(kTestAssetClassID, CLASS_Object, "TestAsset", int(sizeof(TestAsset)), &ProduceObject<TestAsset>,
                        false);
    RegisterObjectClass(kTestPairClassID, CLASS_Object, "TestPair", int(sizeof(TestPair)), &ProduceObject<TestPair>,
                        false);
    RegisterObjectClass(kTestAbstractClassID, CLASS_Object, "TestAbstract", int(sizeof(Object)), &ProduceNothing, true);
}

inline std::string MakeSerializeTestFolder()
{
    return MakeTestFolder();
}

// Raw bytes of a serialized file of any version, laid out field by field.
struct RawSerializedFile
{
    // One row of the object table. Build writes it in this order as 20 bytes, or 24 with wide
    // local IDs; byteStart counts from the start of data.
    struct Entry
    {
        int64_t localID;
        int32_t byteStart;
        int32_t byteSize;
        int32_t typeID;
        int16_t classID;
        int16_t isDestroyed;
    };
    struct External
    {
        std::string path;
        uint32_t guid[4];
        int32_t type;
    };

    uint32_t version = 9;
    std::string engineVersion = "4.2.2f1";
    int32_t buildTarget = 9;
    int32_t typeCount = 0;
    // Needs version 7 or later, as older metadata has no word to tell the reader that the IDs take
    // 8 bytes.
    bool wideLocalIDs = false;
    // Swaps the metadata words and sets the endianness byte; the object bytes in data are copied
    // as they stand.
    bool bigEndian = false;
    std::vector<Entry> entries;
    std::vector<External> externals;
    std::vector<uint8_t> data; // object bytes, positions relative to the data start

    // Header words to force (when not -1).
    int64_t metadataSizeOverride = -1;
    int64_t fileSizeOverride = -1;
    int64_t dataOffsetOverride = -1;
    int endiannessOverride = -1;

    // Appends an object's bytes (aligned to 4) and its table entry.
    void AddObject(int64_t localID, int16_t classID, const std::vector<uint8_t>& bytes, int32_t declaredSize = -1)
    {
        // The padding goes in before the start is taken: after a 5-byte object, data grows to 8
        // and the next object starts at 8. The earlier entry's size does not include it.
        while (data.size() % 4)
            data.push_back(0);
        Entry e = {localID, int32_t(data.size()), declaredSize >= 0 ? declaredSize : int32_t(bytes.size()), classID,
                   classID, 0};
        data.insert(data.end(), bytes.begin(), bytes.end());
        entries.push_back(e);
    }

    // Makes the metadata first, because its size decides dataOffset in version 9. That version is
    // laid out as header, metadata, data; older ones as header, data, endianness byte, metadata.
    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> meta;
        auto u32 = [&](uint32_t v) {
            if (bigEndian)
                v = __builtin_bswap32(v);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
            meta.insert(meta.end(), p, p + 4);
        };
        auto u16 = [&](uint16_t v) {
            if (bigEndian)
                v = __builtin_bswap16(v);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
            meta.insert(meta.end(), p, p + 2);
        };
        auto str = [&](const std::string& s) {
            meta.insert(meta.end(), s.begin(), s.end());
            meta.push_back(0);
        };
        if (version >= 7)
            str(engineVersion);
        if (version >= 8)
            u32(uint32_t(buildTarget));
        u32(uint32_t(typeCount));
        if (version >= 7)
            u32(wideLocalIDs ? 1 : 0);
        u32(uint32_t(entries.size()));
        for (const Entry& e : entries)
        {
            if (wideLocalIDs)
            {
                // Either way the result is an 8-byte integer in the file's byte order: 0x100000005
                // becomes the words 5, 1 in a little-endian file and 1, 5 in a big-endian one.
                uint64_t v = uint64_t(e.localID);
                u32(bigEndian ? uint32_t(v >> 32) : uint32_t(v));
                u32(bigEndian ? uint32_t(v) : uint32_t(v >> 32));
            }
            else
                u32(uint32_t(e.localID));
            // Data position 0 is stored as 20 before version 9, and as 0 from version 9 on, where
            // the header's dataOffset gives the base.
            u32(uint32_t(e.byteStart + (version >= 9 ? 0 : 20)));
            u32(uint32_t(e.byteSize));
            u32(uint32_t(e.typeID));
            u16(uint16_t(e.classID));
            u16(uint16_t(e.isDestroyed));
        }
        u32(uint32_t(externals.size()));
        for (const External& x : externals)
        {
            if (version >= 6)
                str("Assets/whatever");
            if (version >= 5)
            {
                for (uint32_t w : x.guid)
                    u32(w);
                u32(uint32_t(x.type));
            }
            str(x.path);
        }
        if (version >= 5)
            str("user info");

        std::vector<uint8_t> out(20, 0);
        uint32_t metadataSize, fileSize, dataOffset = 0;
        uint8_t endianness = bigEndian ? 1 : 0;
        if (version >= 9)
        {
            dataOffset = uint32_t(20 + meta.size());
            out.insert(out.end(), meta.begin(), meta.end());
            out.insert(out.end(), data.begin(), data.end());
            metadataSize = uint32_t(meta.size());
            fileSize = uint32_t(out.size());
            out[16] = uint8_t(endiannessOverride >= 0 ? endiannessOverride : endianness);
        }
        else
        {
            // Object positions are relative to the file start: the data
            // follow the header directly, so shift the caller's positions.
            out.insert(out.end(), data.begin(), data.end());
            out.push_back(uint8_t(endiannessOverride >= 0 ? endiannessOverride : endianness));
            out.insert(out.end(), meta.begin(), meta.end());
            // The endianness byte counts as metadata here, hence the extra 1; version 9 keeps that
            // byte in the header at offset 16.
            metadataSize = uint32_t(meta.size() + 1);
            fileSize = uint32_t(out.size());
        }
        // Header words are stored high byte first whatever bigEndian says, so version 9 gives 00
        // 00 00 09 at offset 8.
        auto put = [&](size_t at, uint32_t v) {
            out[at] = uint8_t(v >> 24);
            out[at + 1] = uint8_t(v >> 16);
            out[at + 2] = uint8_t(v >> 8);
            out[at + 3] = uint8_t(v);
        };
        put(0, metadataSizeOverride >= 0 ? uint32_t(metadataSizeOverride) : metadataSize);
        put(4, fileSizeOverride >= 0 ? uint32_t(fileSizeOverride) : fileSize);
        put(8, version);
        put(12, dataOffsetOverride >= 0 ? uint32_t(dataOffsetOverride) : dataOffset);
        return out;
    }
};

inline std::vector<uint8_t> Int32Bytes(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> out;
    for (int32_t v : values)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        out.insert(out.end(), p, p + 4);
    }
    return out;
}

inline bool WriteBytesToPath(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return WriteBufferToFile(bytes.data(), bytes.size(), path);
}
