#include "Runtime/Serialize/Fuzz/SerializedFileFuzzEntry.h"
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <map>
#include <thread>
#include <unistd.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/CoreClasses.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

namespace
{
const int kFuzzAssetClassID = 1011;
// Bounds the work one input can ask for.
const size_t kMaxObjectsPerInput = 64;
SerializedFileFuzzStats g_Stats;

// An asset with one field of most kinds.
class FuzzAsset : public Object
{
public:
    FuzzAsset(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    int GetClassIDOfInstance() const override { return kFuzzAssetClassID; }

    int32_t value = 0;
    EngineString name;
    PPtr<Object> other;
    std::vector<int32_t> numbers;
    std::vector<EngineString> names;
    std::map<int32_t, float> table;
    dynamic_array<uint8_t> blob;

    template <class TF>
    void Transfer(TF& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(name, "name");
        transfer.Transfer(other, "other");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(names, "names");
        transfer.Transfer(table, "table");
        transfer.TransferTypelessData(blob, "blob");
    }
    void TransferWrite(StreamWriteTransfer& t) override { Transfer(t); }
    void TransferRead(StreamReadTransfer& t) override { Transfer(t); }
    void TransferRemap(ReferenceRemapTransfer& t) override { Transfer(t); }
    void TransferTypeTree(TypeTreeBuildTransfer& t) override { Transfer(t); }
};

void ReadEveryObject(SerializedFile& file)
{
    size_t read = 0;
    for (const SerializedObjectEntry& entry : file.GetObjectTable())
    {
        if (read++ == kMaxObjectsPerInput)
            break;
        if (!file.ContainsObject(entry.localID))
            continue;
        const ClassRecord* record = FindClassRecord(entry.classID);
        if (record == nullptr || record->isAbstract || record->factory == nullptr)
            continue;
        Object* object = nullptr;
        // Made as the loading thread makes them: never entered in the map.
        file.ReadStoredObject(entry.localID, 2, kCreateObjectFromNonMainThread, false, nullptr, object);
        g_Stats.objectsRead += object != nullptr;
        DestroyObjectNow(object);
    }
}

template <class T>
std::vector<uint8_t> ObjectBytes(T& object)
{
    dynamic_array<uint8_t> bytes;
    WriteObjectToMemory(object, bytes, kTransferFileReferences | kTransferFromSerializedFile);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> Finish(SerializedFileWriter& writer)
{
    dynamic_array<uint8_t> out;
    writer.WriteToMemory(out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

void Add(SerializedFileWriter& writer, int localID, int16_t classID, const std::vector<uint8_t>& bytes)
{
    writer.AddObject(localID, classID, bytes.data(), bytes.size());
}

// One reader thread for the whole run: a thread started per input cost more
// than the read itself.
class ReaderThread
{
public:
    ReaderThread() : m_Thread([this] { Loop(); }) {}
    ~ReaderThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
    }
    void Run(const std::function<void()>& work)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Work = &work;
        m_Wake.notify_all();
        m_Wake.wait(lock, [this] { return m_Work == nullptr; });
    }

private:
    void Loop()
    {
        EngineMemoryThreadStarted();
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Wake.wait(lock, [this] { return m_Quit || m_Work != nullptr; });
            if (m_Work == nullptr)
                break;
            (*m_Work)();
            m_Work = nullptr;
            m_Wake.notify_all();
        }
        EngineMemoryThreadStopped();
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    const std::function<void()>* m_Work = nullptr;
    bool m_Quit = false;
    std::thread m_Thread;
};

void RunOnReaderThread(const std::function<void()>& work)
{
    static ReaderThread reader;
    reader.Run(work);
}

// The input as a file of a bundle, loaded as a level is: every object read
// as the loading thread reads it, then integrated, repaired and awoken on the
// main thread, then destroyed.
void LoadThroughPersistentManager(const uint8_t* data, size_t size)
{
    PersistentManager* pm = PersistentManagerInstanceIfAny();
    if (pm == nullptr || size == 0)
        return;
    std::vector<std::vector<uint8_t>> blocks((size + kSerializedFileMemoryBlockSize - 1) / kSerializedFileMemoryBlockSize);
    std::vector<uint8_t*> pointers;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const size_t from = b * kSerializedFileMemoryBlockSize;
        // The last block ends where the data ends, so that a read past the
        // file's end is a read past an allocation.
        blocks[b].assign(data + from, data + std::min(size, from + size_t(kSerializedFileMemoryBlockSize)));
        pointers.push_back(blocks[b].data());
    }
    // Files of versions below 7 carry no engine version: only the built-in
    // resources' name lets them past the version check.
    for (const char* path : {"CAB-fuzz", "library/rarod default resources"})
    {
        std::vector<int> beforeIDs;
        {
            dynamic_array<Object*> before;
            FindObjectsOfClass(CLASS_Object, &before, true);
            for (Object* object : before)
                beforeIDs.push_back(object->GetInstanceID());
        }
        if (!pm->LoadFileFromMemoryBlocks(path, pointers.data(), 0, size))
            continue;
        ++g_Stats.loadedThroughManager;
        dynamic_array<int32_t> localIDs(kMemSerializationTemp);
        if (SerializedFile* file = pm->SerializedFileForPath(path))
            file->ListObjects(localIDs);
        std::vector<int> instanceIDs(localIDs.size(), 0);
        // Read on a thread of its own, as the preload thread reads a level:
        // what the read resolves goes to the loading-thread paths.
        if (!localIDs.empty())
            RunOnReaderThread([&] {
                pm->ReadWholeFile(path, localIDs.data(), instanceIDs.data(), int(localIDs.size()), true, nullptr);
            });
        pm->IntegrateAllLoadedObjects();
        DestroyGameObjectsRootsFirst(false, true);
        // What is left: the level's objects by the IDs they were given, and
        // whatever the awakes and repairs made, found by class.
        std::vector<int> created(instanceIDs.begin(), instanceIDs.end());
        dynamic_array<Object*> after;
        FindObjectsOfClass(CLASS_Object, &after, true);
        for (Object* object : after)
            if (!std::binary_search(beforeIDs.begin(), beforeIDs.end(), object->GetInstanceID()))
                created.push_back(object->GetInstanceID());
        for (int id : created)
            if (Object* object = id != 0 ? FindObjectByInstanceID(id) : nullptr)
            {
                ++g_Stats.objectsIntegrated;
                DestroyObjectNowLocked(object);
            }
        pm->CloseFileByPath(path);
    }
}

// Re-encodes a version 9 little-endian file of the writer in an older
// version and either byte order. Object bytes are copied as they are.
std::vector<uint8_t> Reencode(const std::vector<uint8_t>& file, uint32_t version, bool bigEndian)
{
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    bytes.assign(file.begin(), file.end());
    SerializedFile parsed;
    if (!parsed.OpenFromReader(RAROD_NEW(MemoryCacheReader, kMemFile, bytes), kSerializedFileIsBuiltinResources, 0))
        return {};

    std::vector<uint8_t> meta;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            meta.push_back(uint8_t(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        meta.push_back(uint8_t(bigEndian ? v >> 8 : v));
        meta.push_back(uint8_t(bigEndian ? v : v >> 8));
    };
    auto str = [&](const EngineString& text) {
        meta.insert(meta.end(), text.begin(), text.end());
        meta.push_back(0);
    };
    const size_t header = kSerializedFileHeaderSize;
    // Version 9 places objects from the data offset; older ones from the
    // file start, right after the header.
    std::vector<uint8_t> objects;
    std::vector<uint32_t> starts;
    for (const SerializedObjectEntry& e : parsed.GetObjectTable())
    {
        starts.push_back(uint32_t(objects.size()));
        objects.insert(objects.end(), file.begin() + e.byteStart, file.begin() + e.byteStart + e.byteSize);
        while (objects.size() % 8)
            objects.push_back(0);
    }
    if (version >= 7)
        str(kSerializedFileEngineVersion);
    if (version >= 8)
        u32(uint32_t(kSerializedFileBuildTarget));
    u32(0); // type trees
    if (version >= 7)
        u32(0); // narrow local IDs
    u32(uint32_t(parsed.GetObjectTable().size()));
    size_t i = 0;
    for (const SerializedObjectEntry& e : parsed.GetObjectTable())
    {
        u32(uint32_t(e.localID));
        u32(version >= 9 ? starts[i] : uint32_t(header + starts[i]));
        u32(e.byteSize);
        u32(uint32_t(e.typeID));
        u16(uint16_t(e.classID));
        u16(uint16_t(e.isDestroyed));
        ++i;
    }
    u32(uint32_t(parsed.GetExternalCount()));
    for (const ExternalFileReference& ref : parsed.GetExternals())
    {
        if (version >= 6)
            str("");
        if (version >= 5)
        {
            for (int w = 0; w < 4; ++w)
                u32(ref.guid[w]);
            u32(uint32_t(ref.type));
        }
        str(ref.pathName);
    }
    if (version >= 5)
        str("");

    std::vector<uint8_t> out(header, 0);
    auto put = [&out](size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            out[at + b] = uint8_t(v >> (24 - 8 * b));
    };
    if (version >= 9)
    {
        out.insert(out.end(), meta.begin(), meta.end());
        while (out.size() % 16)
            out.push_back(0);
        const size_t dataOffset = out.size();
        out.insert(out.end(), objects.begin(), objects.end());
        put(0, uint32_t(meta.size()));
        put(12, uint32_t(dataOffset));
        out[16] = bigEndian ? 1 : 0;
    }
    else
    {
        out.insert(out.end(), objects.begin(), objects.end());
        out.push_back(bigEndian ? 1 : 0);
        out.insert(out.end(), meta.begin(), meta.end());
        put(0, uint32_t(meta.size() + 1));
    }
    put(4, uint32_t(out.size()));
    put(8, version);
    return out;
}

// A scene as a level holds it: game objects with transforms in a hierarchy,
// an asset that refers to one of them and to another file. Written by the
// persistent manager, so that references are in file form.
std::vector<uint8_t> SceneSeed()
{
    PersistentManager* pm = PersistentManagerInstanceIfAny();
    if (pm == nullptr)
        return {};
    char folder[] = "/tmp/rarod-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return {};
    const EngineString path = EngineString(folder) + "/scene.level";
    GameObject* world = CreateGameObjectWithComponents("World", "Transform", nullptr);
    GameObject* marker = CreateGameObjectWithComponents("Marker", "Transform", nullptr);
    GameObject* creature = CreateGameObjectWithComponents("Creature", "Transform", nullptr);
    marker->QueryComponent<Transform>()->ChangeParent(world->QueryComponent<Transform>(), 0);
    creature->QueryComponent<Transform>()->ChangeParent(marker->QueryComponent<Transform>(), 0);
    FuzzAsset* asset = static_cast<FuzzAsset*>(CreateObjectOfClass(kFuzzAssetClassID, 0, kMemBaseObject, kCreateObjectDefault));
    asset->other = PPtr<Object>(world);
    asset->numbers = {1, 2};
    Object* objects[] = {world,  world->QueryComponent<Transform>(),    marker, marker->QueryComponent<Transform>(),
                         creature, creature->QueryComponent<Transform>(), asset};
    for (size_t i = 0; i < sizeof(objects) / sizeof(objects[0]); ++i)
        pm->MakeObjectPersistent(objects[i]->GetInstanceID(), path, int(i + 1));
    std::vector<uint8_t> bytes;
    if (pm->WriteFile(path))
    {
        FILE* f = fopen(path.c_str(), "rb");
        int c;
        while (f != nullptr && (c = fgetc(f)) != EOF)
            bytes.push_back(uint8_t(c));
        if (f != nullptr)
            fclose(f);
    }
    DestroyObjectChecked(world);
    DestroyObjectNowLocked(asset);
    pm->CloseFileByPath(path);
    unlink(path.c_str());
    rmdir(folder);
    return bytes;
}
} // namespace

SerializedFileFuzzStats& GetSerializedFileFuzzStats()
{
    return g_Stats;
}

void SetUpSerializedFileFuzzing()
{
    if (FindClassRecord(kFuzzAssetClassID) != nullptr)
        return;
    // The core's classes and the fuzz asset, declared before the class table
    // is built, so that the class queries know the fuzz asset too.
    RegisterCoreClasses();
    RegisterEngineClassCallbacks();
    RegisterObjectClass(kFuzzAssetClassID, CLASS_Object, "FuzzAsset", int(sizeof(FuzzAsset)), &ProduceObject<FuzzAsset>,
                        false);
    if (FindClassRecord(CLASS_BuildSettings) == nullptr)
        BuildSettings::RegisterClass();
    if (FindClassRecord(CLASS_PlayerSettings) == nullptr)
        PlayerSettings::RegisterClass();
    if (FindClassRecord(CLASS_QualitySettings) == nullptr)
        QualitySettings::RegisterClass();
    RunClassRegistrations();
    if (!MessageRegistryExists())
        CreateMessageRegistry();
    if (PersistentManagerInstanceIfAny() == nullptr)
        CreatePathNamePersistentManager();
}

int FuzzSerializedFileInput(const uint8_t* data, size_t size)
{
    // Both option sets: the built-in resources skip the version check and
    // so reach the external references of files with any version string.
    for (uint32_t options : {0u, uint32_t(kSerializedFileIsBuiltinResources)})
    {
        dynamic_array<uint8_t> bytes(kMemSerializationTemp);
        bytes.assign(data, data + size);
        SerializedFile file;
        if (file.OpenFromReader(RAROD_NEW(MemoryCacheReader, kMemFile, bytes), options, 0))
        {
            ++g_Stats.opened;
            ReadEveryObject(file);
            file.MarkObjectDestroyed(int32_t(uint32_t(file.HighestLocalID()) + 1u)); // a new entry past the end
            dynamic_array<int32_t> listed;
            file.ListObjects(listed);
        }
    }
    LoadThroughPersistentManager(data, size);
    return 0;
}

std::vector<std::vector<uint8_t>> MakeSerializedFileSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;

    FuzzAsset asset(kMemBaseObject, kCreateObjectDefault);
    asset.value = 42;
    asset.name = "seed";
    asset.numbers = {1, 2, 3, 4};
    asset.names = {"a", "bc", ""};
    asset.table[3] = 0.5f;
    asset.table[-1] = 2.0f;
    asset.blob.assign(asset.name.begin(), asset.name.end());
    {
        SerializedFileWriter writer;
        Add(writer, 1, kFuzzAssetClassID, ObjectBytes(asset));
        asset.value = 7;
        asset.numbers.clear();
        Add(writer, 2, kFuzzAssetClassID, ObjectBytes(asset));
        Add(writer, 5, kFuzzAssetClassID, ObjectBytes(asset));
        writer.AddExternalPath("sharedassets0.assets");
        writer.AddExternalPath("library/rarod default resources");
        seeds.push_back(Finish(writer));
    }
    {
        BuildSettings build(kMemBaseObject, kCreateObjectDefault);
        build.levels = {"Assets/Menu.rarod", "Assets/Game.rarod"};
        build.runtimeClassHashes = {{1, 2u}, {4, 5u}};
        PlayerSettings player(kMemBaseObject, kCreateObjectDefault);
        player.productName = "Product";
        QualitySettings quality(kMemBaseObject, kCreateObjectDefault);
        quality.SetDefaults();
        SerializedFileWriter writer;
        Add(writer, 1, CLASS_PlayerSettings, ObjectBytes(player));
        Add(writer, 12, CLASS_BuildSettings, ObjectBytes(build));
        Add(writer, 13, CLASS_QualitySettings, ObjectBytes(quality));
        seeds.push_back(Finish(writer));
    }
    {
        SerializedFileWriter empty;
        seeds.push_back(Finish(empty));
    }
    // The scene and the first seed in every version that is read, in both
    // byte orders.
    const std::vector<uint8_t> scene = SceneSeed();
    if (!scene.empty())
        seeds.push_back(scene);
    const std::vector<uint8_t> first = seeds[0];
    for (const std::vector<uint8_t>* base : {&scene, &first})
        for (uint32_t version = 2; version <= 9; ++version)
            for (bool bigEndian : {false, true})
                if (!base->empty() && (version != 9 || bigEndian))
                {
                    std::vector<uint8_t> encoded = Reencode(*base, version, bigEndian);
                    if (!encoded.empty())
                        seeds.push_back(encoded);
                }
    return seeds;
}
