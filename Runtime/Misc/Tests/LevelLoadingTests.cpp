#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/Tests/EngineStartupTestSupport.h"
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"

namespace
{
LightmapSettings* MakeLightmaps(int count, int mode)
{
    LightmapSettings* settings = static_cast<LightmapSettings*>(MakeObject(CLASS_LightmapSettings));
    LightmapSettings::Lightmaps lightmaps;
    lightmaps.resize(size_t(count));
    settings->SetLightmaps(lightmaps);
    settings->SetLightmapsMode(mode);
    return settings;
}

std::vector<std::pair<int, int>> g_Shifts;
bool RecordShift(Object& renderer, int shift)
{
    g_Shifts.push_back({renderer.GetInstanceID(), shift});
    return true;
}

class LightmapMergeTest : public EngineStartupTest
{
protected:
    void SetUp() override
    {
        EngineStartupTest::SetUp();
        g_Shifts.clear();
        EngineServiceHooks hooks;
        hooks.shiftRendererLightmapIndex = &RecordShift;
        SetEngineServiceHooks(hooks);
    }
    void TearDown() override
    {
        SetEngineServiceHooks(EngineServiceHooks());
        EngineStartupTest::TearDown();
    }
};

TEST_F(LightmapMergeTest, AdditiveLoadShiftsIndicesAppendsLightmapsAndWarnsOnModeMismatch)
{
    LightmapSettings* current = MakeLightmaps(3, LightmapSettings::kSingleLightmapsMode);
    SetManagerSlot(kLightmapSettings, current);
    LightmapSettings* loaded = MakeLightmaps(2, LightmapSettings::kDualLightmapsMode);
    const int loadedID = loaded->GetInstanceID();
    FakeObject* renderer = MakeLiveFake(CLASS_MeshRenderer);
    FakeObject* other = MakeLiveFake(CLASS_Rigidbody);
    LoadedObjectAwakeQueue queue(kMemSerialization);
    queue.Add(*loaded);
    queue.Add(*renderer);
    queue.Add(*other);

    LogCapture log;
    MergeLoadedLightmapSettings(queue);
    EXPECT_EQ(log.Count("The loaded level has a different lightmaps mode than the current one. Current: Single "
                        "Lightmaps. Loaded: Dual Lightmaps. Will use: Single Lightmaps."),
              1);
    EXPECT_EQ(current->GetLightmaps().size(), 5u);
    EXPECT_EQ(current->GetLightmapsMode(), LightmapSettings::kSingleLightmapsMode);
    ASSERT_EQ(g_Shifts.size(), 1u);
    EXPECT_EQ(g_Shifts[0], std::make_pair(renderer->GetInstanceID(), 3));
    EXPECT_EQ(FindObjectByInstanceID(loadedID), nullptr);
    DestroyObjectNowLocked(renderer);
    DestroyObjectNowLocked(other);
    DestroyObjectNowLocked(current);
}

TEST_F(LightmapMergeTest, EmptyLoadedListChangesNothingButIsDestroyed)
{
    LightmapSettings* current = MakeLightmaps(3, LightmapSettings::kSingleLightmapsMode);
    SetManagerSlot(kLightmapSettings, current);
    LightmapSettings* loaded = MakeLightmaps(0, LightmapSettings::kRNMMode);
    const int loadedID = loaded->GetInstanceID();
    FakeObject* renderer = MakeLiveFake(CLASS_MeshRenderer);
    LoadedObjectAwakeQueue queue(kMemSerialization);
    queue.Add(*loaded);
    queue.Add(*renderer);
    LogCapture log;
    MergeLoadedLightmapSettings(queue);
    EXPECT_EQ(log.Count("different lightmaps mode"), 0);
    EXPECT_EQ(current->GetLightmaps().size(), 3u);
    EXPECT_TRUE(g_Shifts.empty());
    EXPECT_EQ(FindObjectByInstanceID(loadedID), nullptr);
    DestroyObjectNowLocked(renderer);
    DestroyObjectNowLocked(current);
}

class SceneDestructionTest : public EngineStartupTest
{
};

TEST_F(SceneDestructionTest, DestroysTheSceneAndEmptiesTheLevelManagerSlots)
{
    GameObject* root = CreateGameObjectWithComponents("Root", "Transform", nullptr);
    GameObject* child = CreateGameObjectWithComponents("Child", "Transform", nullptr);
    child->QueryComponent<Transform>()->ChangeParent(root->QueryComponent<Transform>(), 0);
    GameObject* kept = CreateGameObjectWithComponents("Kept", "Transform", nullptr);
    kept->SetHideFlags(kDontSave);
    FakeObject* asset = MakeLiveFake(CLASS_TextAsset);
    const int rootID = root->GetInstanceID(), childID = child->GetInstanceID(), keptID = kept->GetInstanceID();

    Object* global = MakeDefaultManager(CLASS_TimeManager);
    SetManagerSlot(kTimeManager, global);
    int levelIDs[kManagerCount] = {};
    for (int slot = kGlobalManagerCount; slot < kManagerCount; ++slot)
    {
        Object* manager = MakeDefaultManager(GetManagerSlotTable().managerClassIDs[slot]);
        ASSERT_NE(manager, nullptr) << slot;
        levelIDs[slot] = manager->GetInstanceID();
        SetManagerSlot(slot, manager);
    }

    testing::internal::CaptureStdout();
    DestroySceneForLevelLoad();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("UnloadTime: "), std::string::npos) << out;
    EXPECT_NE(out.find(" ms\n"), std::string::npos) << out;

    EXPECT_EQ(FindObjectByInstanceID(rootID), nullptr);
    EXPECT_EQ(FindObjectByInstanceID(childID), nullptr);
    EXPECT_EQ(FindObjectByInstanceID(keptID), kept);
    EXPECT_EQ(FindObjectByInstanceID(asset->GetInstanceID()), asset);
    EXPECT_EQ(GetManagerSlotOrNull(kTimeManager), global);
    for (int slot = kGlobalManagerCount; slot < kManagerCount; ++slot)
    {
        EXPECT_EQ(GetManagerSlotOrNull(slot), nullptr) << slot;
        EXPECT_EQ(FindObjectByInstanceID(levelIDs[slot]), nullptr) << slot;
    }
    DestroyObjectChecked(kept);
    DestroyObjectNowLocked(asset);
    DestroyObjectNowLocked(global);
}
} // namespace
