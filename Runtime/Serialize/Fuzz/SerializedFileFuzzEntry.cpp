#include "Runtime/Serialize/Fuzz/SerializedFileFuzzEntry.h"
#include <map>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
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
} // namespace

SerializedFileFuzzStats& GetSerializedFileFuzzStats()
{
    return g_Stats;
}

void SetUpSerializedFileFuzzing()
{
    if (FindClassRecord(CLASS_Object) == nullptr)
        Object::RegisterClass();
    if (FindClassRecord(kFuzzAssetClassID) == nullptr)
        RegisterObjectClass(kFuzzAssetClassID, CLASS_Object, "FuzzAsset", int(sizeof(FuzzAsset)),
                            &ProduceObject<FuzzAsset>, false);
    BuildSettings::RegisterClass();
    PlayerSettings::RegisterClass();
    QualitySettings::RegisterClass();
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
    return seeds;
}
