/*
 * Runs UnloadUnusedAssets over small object graphs and checks by instance ID which objects
 * survive. Components that hold one reference act as roots, with fake assets forming the chains
 * behind them; the collector learns of a reference through TransferRemap, which the two test
 * classes override. Objects are made live, linked and collected, and the survivors are then
 * destroyed by hand. The first test covers reachability and the printed report, the second the
 * mapping used for high positive IDs.
 */
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/Tests/EngineStartupTestSupport.h"
#include "Runtime/Misc/UnusedAssets.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"

namespace
{
// A scene component that refers to one asset (stands for a mesh filter).
class AssetHolder : public Rarod::Component
{
public:
    AssetHolder() : Rarod::Component(kMemBaseObject, kCreateObjectDefault) {}
    int GetClassIDOfInstance() const override { return CLASS_MeshFilter; }
    void TransferRemap(ReferenceRemapTransfer& transfer) override { transfer.Transfer(reference, "m_Mesh"); }
    PPtr<Object> reference;
};

// An asset that refers to another (stands for a material and its texture).
class ReferringAsset : public FakeObject
{
public:
    ReferringAsset() : FakeObject(CLASS_Material) {}
    void TransferRemap(ReferenceRemapTransfer& transfer) override { transfer.Transfer(reference, "m_Texture"); }
    PPtr<Object> reference;
};

// The ID has to be assigned before the object is put in a PPtr or looked up, because references
// and Alive go by ID.
template <class T, class... Args>
T* MakeLive(Args&&... args)
{
    T* object = RAROD_NEW(T, kMemBaseObject, std::forward<Args>(args)...);
    AssignNewInstanceID(object);
    return object;
}

class UnusedAssetsTest : public EngineStartupTest
{
protected:
    bool Alive(int id) { return FindObjectByInstanceID(id) != nullptr; }
};

// A reference counts when its holder is itself reached. holder2 keeps usedMaterial, which keeps
// usedTexture; nothing reaches material, so it goes and its texture with it.
TEST_F(UnusedAssetsTest, KeepsWhatTheSceneReachesAndUnloadsTheRest)
{
    FakeObject* unused = MakeLiveFake(CLASS_TextAsset);
    FakeObject* used = MakeLiveFake(CLASS_TextAsset);
    FakeObject* kept = MakeLiveFake(CLASS_TextAsset);
    kept->SetHideFlags(kDontSave);
    ReferringAsset* material = MakeLive<ReferringAsset>();
    FakeObject* texture = MakeLiveFake(CLASS_Texture2D);
    material->reference = PPtr<Object>(texture);
    ReferringAsset* usedMaterial = MakeLive<ReferringAsset>();
    FakeObject* usedTexture = MakeLiveFake(CLASS_Texture2D);
    usedMaterial->reference = PPtr<Object>(usedTexture);
    AssetHolder* holder = MakeLive<AssetHolder>();
    holder->reference = PPtr<Object>(used);
    AssetHolder* holder2 = MakeLive<AssetHolder>();
    holder2->reference = PPtr<Object>(usedMaterial);

    // Listed in the resource manager's container only: the manager is a leaf.
    ResourceManager* resources = static_cast<ResourceManager*>(MakeObject(CLASS_ResourceManager));
    FakeObject* listed = MakeLiveFake(CLASS_TextAsset);
    resources->GetContainer().insert({EngineString("listed"), PPtr<Object>(listed)});
    // The slot keeps the manager itself alive, yet its container is not walked, so listed is still
    // unloaded.
    SetManagerSlot(kResourceManager, resources);

    // IDs are read beforehand because these four pointers dangle after the unload.
    const int unusedID = unused->GetInstanceID(), materialID = material->GetInstanceID(),
              textureID = texture->GetInstanceID(), listedID = listed->GetInstanceID();
    const int before = GetLiveObjectCount();
    testing::internal::CaptureStdout();
    UnloadUnusedAssets(kUnloadScanScripts);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(Alive(unusedID));
    EXPECT_FALSE(Alive(materialID));
    EXPECT_FALSE(Alive(textureID));
    EXPECT_FALSE(Alive(listedID));
    EXPECT_TRUE(Alive(used->GetInstanceID()));
    EXPECT_TRUE(Alive(kept->GetInstanceID()));
    EXPECT_TRUE(Alive(usedMaterial->GetInstanceID()));
    EXPECT_TRUE(Alive(usedTexture->GetInstanceID()));
    EXPECT_TRUE(Alive(resources->GetInstanceID()));
    const int now = GetLiveObjectCount();
    // The four are unused, material, texture and listed.
    EXPECT_EQ(before - now, 4);
    const std::string line = FormatToString(
        "\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", before - now, now);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_NE(out.find("Total: "), std::string::npos);
    EXPECT_NE(out.find(" ms  DeleteObjects: "), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 6), " ms)\n\n") << out;

    // Nothing left to unload: the report says 0.
    testing::internal::CaptureStdout();
    // Marks belong to one call, so the survivors are judged afresh and must be reached again.
    UnloadUnusedAssets(kUnloadScanScripts);
    const std::string again = testing::internal::GetCapturedStdout();
    EXPECT_NE(again.find(FormatToString("Unloading 0 unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                                        GetLiveObjectCount())),
              std::string::npos)
        << again;

    // The slot is emptied before the manager it points to is destroyed.
    SetManagerSlot(kResourceManager, nullptr);
    for (Object* o : std::initializer_list<Object*>{used, kept, usedMaterial, usedTexture, holder, holder2, resources})
        DestroyObjectNowLocked(o);
}

// With 64004 as the largest unmarked ID, the limit of 64000 is passed and positive IDs are looked
// up by hash instead of by array index. highUsed must still be found through its ID; high has no
// holder and goes.
TEST_F(UnusedAssetsTest, FileObjectsAboveTheDirectArrayRangeAreCollectedToo)
{
    // Positive IDs of 64000 and more go through the hash map.
    FakeObject* high = RAROD_NEW(FakeObject, kMemBaseObject, CLASS_TextAsset);
    high->SetInstanceID(64002);
    // Registered after the ID is set, as the map finds objects by that ID. MakeLive would not do
    // here, because the test depends on the ID's value.
    RegisterObjectInMapLocked(high);
    FakeObject* highUsed = RAROD_NEW(FakeObject, kMemBaseObject, CLASS_TextAsset);
    highUsed->SetInstanceID(64004);
    RegisterObjectInMapLocked(highUsed);
    AssetHolder* holder = MakeLive<AssetHolder>();
    holder->reference = PPtr<Object>(highUsed);
    testing::internal::CaptureStdout();
    UnloadUnusedAssets(0);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(Alive(64002));
    EXPECT_TRUE(Alive(64004));
    DestroyObjectNowLocked(holder);
    DestroyObjectNowLocked(highUsed);
}
} // namespace
