/*
 * Writes a small level holding two settings objects, a game object and its transform, loads it
 * additively through the preload manager and checks what is left in memory. The test plays the
 * part of the main loop: it calls FrameUpdate until the operation finishes and watches the
 * progress value on the way. Live-object counts taken before the load are compared with counts
 * taken after it, so whatever the test creates for its own use has to exist before the first
 * count.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/Tests/EngineStartupTestSupport.h"
#include "Runtime/Threads/Thread.h"

namespace
{
class LevelLoadOperationTest : public EngineStartupTest
{
protected:
    void TearDown() override
    {
        // The preload manager goes first, while everything the base fixture set up is still
        // standing.
        DestroyPreloadManager();
        EngineStartupTest::TearDown();
    }
    int CountLive(int classID)
    {
        dynamic_array<Object*> found;
        FindObjectsOfClass(classID, &found, false);
        return int(found.size());
    }
};

TEST_F(LevelLoadOperationTest, AdditiveLoadReadsOnlyLightmapSettingsAndCompletesOnTheMainThread)
{
    GameObject* go = CreateGameObjectWithComponents("Loaded", "Transform", nullptr);
    Object* transform = go->QueryComponent<Transform>();
    EngineString level = WriteObjects("level.level", {{MakeObject(CLASS_RenderSettings), 1},
                                                      {MakeObject(CLASS_LightmapSettings), 2},
                                                      {go, 3},
                                                      {transform, 4}});
    // This stands for the settings of the scene already open. It is created before the counts
    // below, so it is part of both the before and the after figure.
    Object* current = MakeObject(CLASS_LightmapSettings);
    SetManagerSlot(kLightmapSettings, current);
    const int renderSettingsBefore = CountLive(CLASS_RenderSettings);
    const int lightmapSettingsBefore = CountLive(CLASS_LightmapSettings);

    PreloadLevelOperation* op = LoadLevelAsync(level, "", 3, kLoadLevelAdditive, false);
    EXPECT_TRUE(op->NeedsMainThreadStep());
    float last = 0.0f;
    bool monotonic = true, cappedBeforeDone = true;
    // The bound turns a hanging load into a test failure: 2000 frames with a 2 ms sleep each give
    // the loading thread at least about four seconds.
    for (int i = 0; i < 2000 && !op->IsFinished(); ++i)
    {
        PreloadManagerInstance().FrameUpdate();
        const float progress = op->Progress();
        monotonic = monotonic && progress >= last;
        // The cap applies only while the operation is unfinished, because the frame that finishes
        // it may take progress from 0.9 straight to 1.
        if (!op->IsFinished())
            cappedBeforeDone = cappedBeforeDone && progress <= 0.9f;
        last = progress;
        SleepSeconds(0.002);
    }
    ASSERT_TRUE(op->IsFinished());
    EXPECT_TRUE(monotonic);
    EXPECT_TRUE(cappedBeforeDone);
    EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
    // The operation is not touched after this, since the test gives up its reference here.
    op->DropReference();
    StopPreloadThread();

    // The level's game object is live and awake; its RenderSettings was never
    // read and its LightmapSettings was merged and destroyed.
    dynamic_array<Object*> gameObjects;
    FindObjectsOfClass(CLASS_GameObject, &gameObjects, false);
    GameObject* loaded = nullptr;
    for (Object* o : gameObjects)
        if (std::string(o->GetName()) == "Loaded")
            loaded = static_cast<GameObject*>(o);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(IsSceneGameObject(*loaded)); // level objects belong to the scene, not to an asset file
    EXPECT_EQ(CountLive(CLASS_RenderSettings), renderSettingsBefore);
    EXPECT_EQ(CountLive(CLASS_LightmapSettings), lightmapSettingsBefore);
    // An additive load has to leave the open scene's own settings object in the slot, not the one
    // from the file.
    EXPECT_EQ(GetManagerSlotOrNull(kLightmapSettings), current);
    DestroyObjectChecked(loaded);
    DestroyObjectNowLocked(current);
}
} // namespace
