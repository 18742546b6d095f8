/*
 * Tests two steps of level loading by calling them directly, without a preload thread. One hands
 * loaded lightmap settings from an awake queue to a merge hook and then destroys them; the other
 * clears the current scene before a new level comes in. Both tests note instance IDs beforehand
 * and look them up afterwards, because pointers to destroyed objects cannot be examined. The merge
 * hook is global state, which the fixture resets after each test.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/Tests/EngineStartupTestSupport.h"
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"

namespace
{
// Holds the instance ID of each object passed to the merge hook, in call order. IDs stay usable
// after the loader has destroyed the object.
std::vector<int> g_Merged;
void RecordMerge(Object& loaded, LoadedObjectAwakeQueue&)
{
    g_Merged.push_back(loaded.GetInstanceID());
}

class LightmapMergeTest : public EngineStartupTest
{
protected:
    void SetUp() override
    {
        EngineStartupTest::SetUp();
        g_Merged.clear();
    }
    void TearDown() override
    {
        // Default hooks are put back so that RecordMerge is not called by tests that run later.
        SetEngineServiceHooks(EngineServiceHooks());
        EngineStartupTest::TearDown();
    }
};

// The merge itself belongs to the lightmap settings' library; the loader
// hands it the loaded set and destroys that set, merged or not.
TEST_F(LightmapMergeTest, TheLoadedSetGoesToTheMergeAndIsDestroyed)
{
    for (bool hooked : {true, false})
    {
        EngineServiceHooks hooks;
        if (hooked)
            hooks.mergeAdditiveLightmaps = &RecordMerge;
        SetEngineServiceHooks(hooks);
        Object* loaded = MakeObject(CLASS_LightmapSettings);
        const int loadedID = loaded->GetInstanceID();
        // The renderer is a bystander in the queue. The function must pick out the lightmap
        // settings and leave this one, which the test destroys itself.
        FakeObject* renderer = MakeLiveFake(CLASS_MeshRenderer);
        LoadedObjectAwakeQueue queue(kMemSerialization);
        queue.Add(*loaded);
        queue.Add(*renderer);
        MergeLoadedLightmapSettings(queue);
        // The hooked pass runs first and adds one entry. The second pass has no hook, so the size
        // must still be 1 from the pass before.
        ASSERT_EQ(g_Merged.size(), 1u) << "merged only while hooked";
        if (hooked)
        {
            EXPECT_EQ(g_Merged[0], loadedID);
        }
        EXPECT_EQ(FindObjectByInstanceID(loadedID), nullptr) << hooked;
        DestroyObjectNowLocked(renderer);
    }
    LoadedObjectAwakeQueue empty(kMemSerialization);
    MergeLoadedLightmapSettings(empty);
    EXPECT_EQ(g_Merged.size(), 1u) << "no loaded set, no merge";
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
    // This flag is what lets the object outlive the scene, in contrast to root and child.
    kept->SetHideFlags(kDontSave);
    FakeObject* asset = MakeLiveFake(CLASS_TextAsset);
    const int rootID = root->GetInstanceID(), childID = child->GetInstanceID(), keptID = kept->GetInstanceID();

    Object* global = MakeDefaultManager(CLASS_TimeManager);
    SetManagerSlot(kTimeManager, global);
    int levelIDs[kManagerCount] = {};
    // Slots below kGlobalManagerCount belong to global managers and keep their content across
    // levels; those from there up to kManagerCount are per level. The lower entries of levelIDs
    // stay zero and are not read.
    for (int slot = kGlobalManagerCount; slot < kManagerCount; ++slot)
    {
        Object* manager = MakeDefaultManager(GetManagerSlotTable().managerClassIDs[slot]);
        ASSERT_NE(manager, nullptr) << slot;
        levelIDs[slot] = manager->GetInstanceID();
        SetManagerSlot(slot, manager);
    }

    // Standard output is captured around this one call, as the unload time is printed there.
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
    // The survivors have to be removed by the test, since the scene destruction left them alone on
    // purpose.
    DestroyObjectChecked(kept);
    DestroyObjectNowLocked(asset);
    DestroyObjectNowLocked(global);
}
} // namespace
