/*
 * Tests path lookup, streaming and dependency loading of ResourceManager on hand-built objects,
 * then name lookup of built-in resources against a small file written on the spot. The first group
 * fills the container with instance IDs that have no live object and watches loading through a
 * loader that records requests. The second group uses a fixture that writes five objects to a
 * file, redirects the built-in path there and fills the table, so lookups load from real bytes.
 * Loader, manager slots and table are global state, so changes to them are undone before a test
 * ends.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Testing/TestObjectLoader.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/Tests/ObjectOpsTestSupport.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Tests/FileTestSupport.h"

namespace
{
ResourceManager* MakeManager()
{
    EnsureEngineClassesRegistered();
    return dynamic_cast<ResourceManager*>(
        CreateObjectOfClass(CLASS_ResourceManager, 0, kMemBaseObject, kCreateObjectDefault));
}

// Stores the key exactly as given, without lowering its case, and adds a further entry when the
// key is already there. The reference is made from the bare ID, so no object has to exist.
void AddEntry(ResourceManager& manager, const char* key, int instanceID)
{
    manager.GetContainer().insert(std::make_pair(EngineString(key), PPtr<Object>::FromInstanceID(instanceID)));
}

std::vector<int> IDsOf(ResourceManager::Range range)
{
    std::vector<int> ids;
    for (ResourceManager::iterator it = range.first; it != range.second; ++it)
        ids.push_back(it->second.GetInstanceID());
    return ids;
}

// Counts the loads that reference resolution asks for; loads nothing.
class CountingLoader : public TestObjectLoader
{
  public:
    // Returning null keeps the requested object from becoming live, so a repeated request would
    // show up as a second entry in loads. Skipping what was already visited is thus left to the
    // manager.
    Object* LoadObjectNow(int instanceID) override
    {
        loads.push_back(instanceID);
        return nullptr;
    }
    bool CanLoadObject(int) override { return true; }
    std::vector<int> loads;
};
} // namespace

TEST(ResourceManager, IsRegisteredAsAGlobalManager)
{
    ResourceManager* manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetBaseClassID(CLASS_ResourceManager), CLASS_GlobalGameManager);
    EXPECT_TRUE(manager->ExcludeFromAssetWalk());
    EXPECT_TRUE(manager->GetContainer().empty());
    SetManagerSlot(kResourceManager, manager);
    EXPECT_EQ(ResourceManagerInstanceFromTable(), manager);
    DestroyObjectFully(manager);
    EXPECT_EQ(ResourceManagerInstanceFromTable(), nullptr);
}

// Lookup is an exact match on the lowered query. "Textures/Logo" becomes "textures/logo" and finds
// -100 and -110, while the stored key "Textures/Capital" is out of reach for any spelling, because
// the query turns into "textures/capital". A folder name such as "textures" matches nothing, since
// no entry has precisely that key.
TEST(ResourceManager, PathLookupLowersTheQueryNotTheKeys)
{
    ResourceManager* manager = MakeManager();
    AddEntry(*manager, "textures/logo", -100);
    AddEntry(*manager, "Textures/Capital", -102);
    AddEntry(*manager, "ui", -104);
    AddEntry(*manager, "ui/button", -106);
    AddEntry(*manager, "uikit", -108);
    AddEntry(*manager, "textures/logo", -110); // equal keys keep their order

    EXPECT_EQ(IDsOf(manager->FindPathRange("Textures/Logo")), (std::vector<int>{-100, -110}));
    EXPECT_TRUE(IDsOf(manager->FindPathRange("Textures/Capital")).empty());
    EXPECT_TRUE(IDsOf(manager->FindPathRange("textures/capital")).empty());
    EXPECT_TRUE(IDsOf(manager->FindPathRange("textures")).empty());

    // The whole container in key order: byte-wise, capitals first, the shorter first on a common prefix.
    std::vector<std::string> keys;
    // 'T' (0x54) sorts before 't' (0x74), and '/' (0x2F) before 'k' (0x6B), which puts "uikit"
    // after "ui/button".
    for (auto it = manager->ContainerRange().first; it != manager->ContainerRange().second; ++it)
        keys.push_back(it->first.c_str());
    EXPECT_EQ(keys, (std::vector<std::string>{"Textures/Capital", "textures/logo", "textures/logo", "ui", "ui/button",
                                              "uikit"}));

    // Loading all of a folder tests the folder without regard to case, so the capital key is reached that way.
    auto inside = [&](const char* folder)
    {
        std::vector<std::string> found;
        for (auto it = manager->ContainerRange().first; it != manager->ContainerRange().second; ++it)
            if (PathIsInsideFolder(it->first.c_str(), folder))
                found.push_back(it->first.c_str());
        return found;
    };
    // A folder contains itself and what follows it after a slash, so "uikit" is left out although
    // it starts with "ui".
    EXPECT_EQ(inside("ui"), (std::vector<std::string>{"ui", "ui/button"}));
    EXPECT_EQ(inside("textures").size(), 3u);
    EXPECT_EQ(inside("").size(), 6u);
    DestroyObjectFully(manager);
}

// Round-trips a manager through memory, then lists the references its remap reports. The records
// go in as -40, -60 and are expected back as -60, -40, ascending by the ID of m_Object.
TEST(ResourceManager, StreamsAndSortsItsDependencies)
{
    ResourceManager* manager = MakeManager();
    AddEntry(*manager, "a", -20);
    AddEntry(*manager, "a", -10);
    AddEntry(*manager, "bb", -30);
    ResourceManager_Dependency later, earlier;
    later.m_Object.SetInstanceID(-40);
    later.m_Dependencies = {PPtr<Object>::FromInstanceID(-42), PPtr<Object>::FromInstanceID(-44)};
    earlier.m_Object.SetInstanceID(-60);
    manager->GetDependentAssets() = {later, earlier};

    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    // The strings "a" and "bb" both pad to 4 bytes, so an entry takes 4 + 4 + 8 = 16 bytes for
    // either key. The size expected below is 4 + 32 + 16 + 4 + 28 + 12 = 96.
    ASSERT_TRUE(WriteObjectToMemory(*manager, bytes, 0));
    // 3 entries of (length, bytes padded to 4, reference of two words), then
    // 2 records of (reference, count, references).
    EXPECT_EQ(bytes.size(), size_t(4 + (4 + 4 + 8) * 2 + (4 + 4 + 8) + 4 + (8 + 4 + 16) + (8 + 4)));
    int32_t first;
    memcpy(&first, bytes.data(), 4);
    EXPECT_EQ(first, 3);

    ResourceManager* copy = MakeManager();
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    EXPECT_EQ(IDsOf(copy->FindPathRange("A")), (std::vector<int>{-20, -10}));
    ASSERT_EQ(copy->GetDependentAssets().size(), 2u);
    EXPECT_EQ(copy->GetDependentAssets()[0].m_Object.GetInstanceID(), -60);
    EXPECT_EQ(copy->GetDependentAssets()[1].m_Dependencies.size(), 2u);

    // The remap visits the container's references, then each record's object and dependencies.
    std::vector<int> seen;
    struct Recorder : GenerateIDFunctor
    {
        std::vector<int>* out;
        // Returning the ID unchanged makes the remap a read-only walk: the copy keeps its
        // references while the visiting order is noted.
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            out->push_back(id);
            return id;
        }
    } recorder;
    recorder.out = &seen;
    ReferenceRemapTransfer remap(0, false);
    remap.SetGenerateIDFunctor(&recorder);
    copy->TransferRemap(remap);
    EXPECT_EQ(seen, (std::vector<int>{-20, -10, -30, -60, -40, -42, -44}));
    DestroyObjectFully(copy);
    DestroyObjectFully(manager);
}

TEST(ResourceManager, TypeTreeNamesItsFields)
{
    ResourceManager* manager = MakeManager();
    TypeTree tree;
    BuildObjectTypeTree(*manager, tree, 0);
    EXPECT_EQ(tree.m_Type, "ResourceManager");
    // A path is a chain of field names from the root. A string is itself an array of char, so its
    // characters sit two levels further down, under first.Array.data.
    struct Node
    {
        const char* path;
        const char* type;
    } nodes[] = {
        {"m_Container", "map"},
        {"m_Container.Array", "Array"},
        {"m_Container.Array.data", "pair"},
        {"m_Container.Array.data.first", "string"},
        {"m_Container.Array.data.first.Array.data", "char"},
        {"m_Container.Array.data.second", "PPtr<Object>"},
        {"m_DependentAssets", "vector"},
        {"m_DependentAssets.Array.data", "ResourceManager_Dependency"},
        {"m_DependentAssets.Array.data.m_Object", "PPtr<Object>"},
        {"m_DependentAssets.Array.data.m_Dependencies", "vector"},
        {"m_DependentAssets.Array.data.m_Dependencies.Array.data", "PPtr<Object>"},
    };
    for (const Node& node : nodes)
    {
        const TypeTree* found = TypeTree::FindNodeByPath(tree, node.path);
        ASSERT_NE(found, nullptr) << node.path;
        EXPECT_EQ(found->m_Type, node.type) << node.path;
    }
    ASSERT_EQ(tree.m_Children.size(), 2u);
    EXPECT_EQ(tree.m_Children.front().m_Name, "m_Container");
    DestroyObjectFully(manager);
}

// Loading goes depth first, following a dependency's own record before the next sibling. For 100
// that asks for 102, then 102's dependency 100, then 104. The visit to 100 does not reopen its
// list, so the cycle ends after three requests.
TEST(ResourceManager, DependenciesLoadOnceEvenInACycle)
{
    ResourceManager* manager = MakeManager();
    // A (100) needs B (102) and C (104); B needs A; D (106) needs nothing listed.
    ResourceManager_Dependency a, b;
    a.m_Object.SetInstanceID(100);
    a.m_Dependencies = {PPtr<Object>::FromInstanceID(102), PPtr<Object>::FromInstanceID(104)};
    b.m_Object.SetInstanceID(102);
    b.m_Dependencies = {PPtr<Object>::FromInstanceID(100)};
    manager->GetDependentAssets() = {b, a};
    manager->SortDependentAssets();

    PersistentObjectLoader* previous = GetPersistentObjectLoader();
    CountingLoader loader;
    // The global loader now points to a local object, so the previous one must go back before the
    // function ends.
    SetPersistentObjectLoader(&loader);
    manager->LoadDependencies(100);
    EXPECT_EQ(loader.loads, (std::vector<int>{102, 100, 104}));
    loader.loads.clear();
    manager->LoadDependencies(106);
    // 106 and 104 have no record of their own. Being listed as a dependency, as 104 is, gives an
    // ID nothing to load.
    manager->LoadDependencies(104);
    EXPECT_TRUE(loader.loads.empty());
    SetPersistentObjectLoader(previous);
    DestroyObjectFully(manager);
}

// Record i has ID 2(i + 1) and depends on 2(i + 2), the ID of the next record. From 2 the walk
// asks for 4, 6 and so on up to 320002, which has no record and ends the chain after 160000
// requests. A walk that recursed per link would need as many nested calls and could run out of
// stack.
TEST(ResourceManager, ADependencyChainOfOneHundredSixtyThousandLinksLoadsInOrder)
{
    ResourceManager* manager = MakeManager();
    const int kLinks = 160000;
    auto& records = manager->GetDependentAssets();
    records.resize(kLinks);
    for (int i = 0; i < kLinks; ++i)
    {
        records[i].m_Object.SetInstanceID(2 * (i + 1));
        records[i].m_Dependencies = {PPtr<Object>::FromInstanceID(2 * (i + 2))};
    }
    manager->SortDependentAssets();

    PersistentObjectLoader* previous = GetPersistentObjectLoader();
    CountingLoader loader;
    SetPersistentObjectLoader(&loader);
    manager->LoadDependencies(2);
    SetPersistentObjectLoader(previous);
    ASSERT_EQ(loader.loads.size(), size_t(kLinks));
    EXPECT_EQ(loader.loads.front(), 4);
    EXPECT_EQ(loader.loads.back(), 2 * (kLinks + 1));
    DestroyObjectFully(manager);
}

// ---------------------------------------------------------------------------
// The built-in resource file

namespace
{
// A named asset of a class whose own code is not built yet.
template <int ClassIDValue> class StandInAsset : public NamedObject
{
  public:
    StandInAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDOfInstance() const override { return ClassIDValue; }
    // Has the signature of a class factory, so its address can go into a ClassRecord. The first
    // label is for the allocation, the second is passed on to the constructor.
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        return RAROD_NEW(StandInAsset, label, label, mode);
    }
};

// Fills the factory just where the class is registered and has none, so a real factory stays in
// place and repeating the call for the next test changes nothing.
template <int ClassIDValue> void InstallAssetStandIn()
{
    ClassRecord* record = FindClassRecord(ClassIDValue);
    if (record != nullptr && record->factory == nullptr)
        record->factory = &StandInAsset<ClassIDValue>::Produce;
}

// Takes over the object: it is named, turned into bytes, stored under localID and then destroyed,
// so a later lookup has to load it from the file instead of finding this instance.
template <class T> void AddToFile(SerializedFileWriter& writer, int localID, const char* name, T* object)
{
    object->SetName(name);
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    ASSERT_TRUE(WriteObjectToMemory(*object, bytes, kTransferFileReferences | kTransferFromSerializedFile));
    writer.AddObject(localID, int16_t(object->GetClassIDOfInstance()), bytes.data(), bytes.size());
    DestroyObjectFully(object);
}

// Another test may have given the class a stand-in of its own: either way a
// named object.
template <int ClassIDValue> NamedObject* MakeAsset()
{
    Object* object = CreateObjectOfClass(ClassIDValue, 0, kMemBaseObject, kCreateObjectDefault);
    return static_cast<NamedObject*>(object);
}
} // namespace

class BuiltinResourcesTest : public ObjectOpsTest
{
  protected:
    void SetUp() override
    {
        ObjectOpsTest::SetUp();
        InstallAssetStandIn<CLASS_Texture2D>();
        InstallAssetStandIn<CLASS_Material>();
        InstallAssetStandIn<CLASS_Mesh>();
        InstallAssetStandIn<CLASS_Font>();
        // A persistent manager that is already there is shared; the flag makes TearDown release it
        // just when this fixture created it.
        if (PersistentManagerInstanceIfAny() == nullptr)
        {
            CreatePathNamePersistentManager();
            m_OwnsPersistentManager = true;
        }
        // The file as the data-authoring tool writes it.
        SerializedFileWriter writer;
        AddToFile(writer, 10100, "Font Material", MakeAsset<CLASS_Material>());
        AddToFile(writer, 10102, "Arial", MakeAsset<CLASS_Font>());
        AddToFile(writer, 10103, "Font Texture", MakeAsset<CLASS_Texture2D>());
        AddToFile(writer, 10202, "Cube", MakeAsset<CLASS_Mesh>());
        AddToFile(writer, 10001, "Not a texture", MakeAsset<CLASS_Mesh>()); // listed as Texture2D
        m_Path = MakeTestFolder() + "/rarod default resources";
        ASSERT_TRUE(writer.WriteToFile(m_Path.c_str()));
        PersistentManagerInstance().SetPathRedirect(kBuiltinResourcesPath, m_Path.c_str());
        ResourceManagerInstance().RegisterBuiltinResources();
    }
    void TearDown() override
    {
        // Entries are read before Clear empties the table. Those that the test did not load have
        // no live object and are skipped.
        for (const BuiltinResourceTable::Entry& entry : ResourceManagerInstance().GetEntries())
            if (Object* object = FindObjectByInstanceID(entry.instanceID))
                DestroyObjectFully(object);
        ResourceManagerInstance().Clear();
        PersistentManagerInstance().CloseFileByPath(kBuiltinResourcesPath);
        PersistentManagerInstance().SetPathRedirect(kBuiltinResourcesPath, "");
        if (m_OwnsPersistentManager)
            ReleasePersistentManager();
        ObjectOpsTest::TearDown();
    }
    static Object* Find(int classID, const char* name)
    {
        return ResourceManager::FindBuiltinResource(ResourceManagerInstance(), classID, name);
    }

    std::string m_Path;
    bool m_OwnsPersistentManager = false;
};

// One resource name stands for three objects, told apart by class: the font 10102, the texture
// 10103 and the material 10100. The table name "Arial.ttf" is separate from the object's own name
// "Arial".
TEST_F(BuiltinResourcesTest, ArialResolvesByClassAndName)
{
    BuiltinResourceTable& table = ResourceManagerInstance();
    EXPECT_EQ(&table, &ResourceManagerInstance());
    EXPECT_TRUE(table.IsReady());
    EXPECT_EQ(table.GetPath(), "Library/rarod default resources");
    EXPECT_EQ(table.GetEntries().size(), 64u);

    LogCapture log;
    Object* font = Find(CLASS_Font, "Arial.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetClassIDOfInstance(), CLASS_Font);
    EXPECT_STREQ(font->GetName(), "Arial");
    EXPECT_EQ(Find(CLASS_Font, "Arial.ttf"), font); // loaded once
    Object* texture = Find(CLASS_Texture2D, "Arial.ttf");
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Font Texture");
    Object* material = Find(CLASS_Material, "Arial.ttf");
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Font Material");
    // Not in the table: null without a message.
    EXPECT_EQ(Find(CLASS_Shader, "Arial.ttf"), nullptr);
    EXPECT_EQ(Find(CLASS_Font, "Comic.ttf"), nullptr);
    EXPECT_TRUE(log.Empty());
}

// Unlike a name missing from the table, a listed resource that can't be delivered is logged by
// name. For Soft.psd the file does hold an object, but it is a mesh where the table expects a
// Texture2D.
TEST_F(BuiltinResourcesTest, WrongClassOrMissingObjectIsReported)
{
    LogCapture log;
    EXPECT_EQ(Find(CLASS_Texture2D, "Soft.psd"), nullptr);
    EXPECT_EQ(Find(CLASS_Mesh, "Sphere.fbx"), nullptr); // listed, not in this file
    EXPECT_EQ(log.Count("The resource Soft.psd could not be loaded from the resource file!"), 1);
    EXPECT_EQ(log.Count("The resource Sphere.fbx could not be loaded from the resource file!"), 1);
}

TEST_F(BuiltinResourcesTest, NothingBeforeTheTableIsFilled)
{
    ResourceManagerInstance().Clear();
    LogCapture log;
    EXPECT_EQ(Find(CLASS_Shader, "Internal-Halo.shader"), nullptr);
    EXPECT_EQ(Find(CLASS_Font, "Arial.ttf"), nullptr);
    EXPECT_TRUE(log.Empty());
}

TEST_F(BuiltinResourcesTest, PrimitivesGetTheBuiltinMesh)
{
    // Static, because a lambda without captures can reach it and still convert to a plain function
    // pointer. The separate assignment resets it if the test is repeated in one process, as a
    // static initializer runs once.
    static int assigned;
    assigned = -1;
    static const PrimitiveHooks hooks = {[](Component&, int mesh) { assigned = mesh; }, nullptr, nullptr, nullptr};
    SetPrimitiveHooks(&hooks);
    CreatePrimitiveGameObject(kPrimitiveCube);
    SetPrimitiveHooks(nullptr);
    Object* cube = Find(CLASS_Mesh, "Cube.fbx");
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(assigned, cube->GetInstanceID());
    EXPECT_STREQ(cube->GetName(), "Cube");
}
