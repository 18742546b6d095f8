/*
 * Tests how the engine's managers get into their slots, from a main data file at start-up and from
 * live objects at level set-up. Most tests write the managers to a file with WriteMainData, which
 * leaves no live copy, then call a loader and look at the slots. Slots and live managers are
 * shared by the whole process, so the fixture clears both after each test.
 */
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/Tests/EngineStartupTestSupport.h"
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"

namespace
{
// The slots the early preload has to fill; the test also checks that the tag manager's slot stays
// empty at that point.
const int kEarlySlots[] = {kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings};

// Supplies the main data file and removes leftover managers after each test.
class GlobalManagerTest : public EngineStartupTest
{
protected:
    // A "mainData" with the managers of every slot except those left out.
    EngineString WriteMainData(std::initializer_list<int> omitted)
    {
        std::vector<std::pair<Object*, int>> objects;
        const ManagerSlotTable& table = GetManagerSlotTable();
        for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        {
            // A negative class ID marks a slot that has no manager class.
            if (table.managerClassIDs[slot] < 0 || std::find(omitted.begin(), omitted.end(), slot) != omitted.end())
                continue;
            // The local ID is the slot plus one: slot 12 is stored as 13. The loaders and the
            // lookups in these tests count on this.
            objects.push_back({MakeDefaultManager(table.managerClassIDs[slot]), slot + 1});
        }
        EngineString path = Path("mainData");
        // The same steps as WriteObjects in the base, which takes an initializer list and so can't
        // be given a vector filled at run time.
        for (const auto& o : objects)
            PersistentManagerInstance().MakeObjectPersistent(o.first->GetInstanceID(), path, o.second);
        EXPECT_TRUE(PersistentManagerInstance().WriteFile(path));
        for (const auto& o : objects)
            DestroyObjectNowLocked(o.first);
        FreshPersistentManager();
        return path;
    }
    void TearDown() override
    {
        // Emptying a slot doesn't free its manager, and a leftover TimeManager would make a later
        // test fail the check for too many instances. This runs before the base step, while the
        // persistent manager still exists.
        dynamic_array<Object*> managers;
        FindObjectsOfClass(CLASS_GameManager, &managers, false);
        for (Object* manager : managers)
            DestroyObjectNowLocked(manager);
        EngineStartupTest::TearDown();
    }
};

TEST_F(GlobalManagerTest, EarlyPreloadFillsTheFiveEarlySlots)
{
    {
        EngineString path = WriteMainData({});
        // Starts with text in it to show that success clears the error.
        EngineString error("stale");
        PreloadEarlyGlobalManagers(error, path);
        EXPECT_EQ(error, "");
        for (int slot : kEarlySlots)
        {
            ASSERT_NE(GetManagerSlotOrNull(slot), nullptr) << slot;
            EXPECT_EQ(GetManagerSlotOrNull(slot)->GetClassIDOfInstance(), GetManagerSlotTable().managerClassIDs[slot]);
        }
        EXPECT_EQ(GetManagerSlotOrNull(kTagManager), nullptr);
    }
}

TEST_F(GlobalManagerTest, EarlyPreloadWithoutLocalID13Fails)
{
    EngineString path = WriteMainData({kQualitySettings});
    EngineString error;
    PreloadEarlyGlobalManagers(error, path);
    // The message counts by slot, so the missing local ID 13 is reported as #12.
    EXPECT_EQ(error, "Could not preload global game manager #12");
    EXPECT_EQ(GetManagerSlotOrNull(kQualitySettings), nullptr);
}

TEST_F(GlobalManagerTest, MissingManagerGetsADefaultAndIDsLeaveTheStartupRange)
{
    EngineString path = WriteMainData({kScriptMapper, kTimeManager});
    EngineString error;
    PlayerLoadGlobalManagers(error, path);
    EXPECT_EQ(error, "");
    Object* mapper = GetManagerSlotOrNull(kScriptMapper);
    ASSERT_NE(mapper, nullptr);
    EXPECT_EQ(mapper->GetClassIDOfInstance(), CLASS_ScriptMapper);
    EXPECT_STREQ(mapper->GetName(), "ScriptMapper");
    // The default was made in memory and belongs to no file, unlike the tag manager below, which
    // was read from one.
    EXPECT_FALSE(mapper->IsPersistent());
    ASSERT_NE(GetManagerSlotOrNull(kTagManager), nullptr);
    EXPECT_TRUE(GetManagerSlotOrNull(kTagManager)->IsPersistent());
    // The path is new, so its ID is handed out now, after start-up has moved on to the range above
    // 10000.
    EXPECT_GT(PersistentManagerInstance().InstanceIDForPathAndLocalID(Path("other.assets"), 1), 10000);
}

// A manager loaded before its turn is the one its turn puts in the slot; a
// slot the file holds none for loads nothing ahead and gets its default.
TEST_F(GlobalManagerTest, ManagerLoadedAheadTakesItsSlotAtItsTurn)
{
    EngineString path = WriteMainData({kScriptMapper});
    EXPECT_FALSE(LoadGlobalManagerAhead(path, kScriptMapper));
    ASSERT_TRUE(LoadGlobalManagerAhead(path, kTimeManager));
    EXPECT_FALSE(LoadGlobalManagerAhead(path, kTagManager)); // one at a time
    Object* ahead = FindObjectByInstanceID(PersistentManagerInstance().InstanceIDForPathAndLocalID(path, kTimeManager + 1));
    ASSERT_NE(ahead, nullptr);
    EXPECT_EQ(ahead->GetClassIDOfInstance(), CLASS_TimeManager);
    // Loading ahead makes the object but leaves the slot alone until the regular load.
    EXPECT_EQ(GetManagerSlotOrNull(kTimeManager), nullptr);
    EngineString error;
    PlayerLoadGlobalManagers(error, path);
    EXPECT_EQ(error, "");
    // The same object, not a second copy read from the file.
    EXPECT_EQ(GetManagerSlotOrNull(kTimeManager), ahead);
    ASSERT_NE(GetManagerSlotOrNull(kScriptMapper), nullptr);
    EXPECT_FALSE(GetManagerSlotOrNull(kScriptMapper)->IsPersistent());
}

TEST_F(GlobalManagerTest, TwoTimeManagersFailTheCheck)
{
    EngineString path = WriteMainData({});
    // Together with the one in the file this makes two. The load reports it and leaves that slot
    // empty, while other managers still get theirs.
    Object* extra = MakeDefaultManager(CLASS_TimeManager);
    EngineString error;
    PlayerLoadGlobalManagers(error, path);
    EXPECT_EQ(error, "PlayerLoadGlobalManagers:  Too many instances of TimeManager\n");
    EXPECT_EQ(GetManagerSlotOrNull(kTimeManager), nullptr);
    EXPECT_NE(GetManagerSlotOrNull(kTagManager), nullptr);
    DestroyObjectNowLocked(extra);
}

TEST_F(GlobalManagerTest, SetupLevelManagersReportsDuplicatesAndMakesMissingOnes)
{
    Object* first = MakeDefaultManager(CLASS_RenderSettings);
    Object* second = MakeDefaultManager(CLASS_RenderSettings);
    LoadedObjectAwakeQueue queue(kMemSerialization);
    {
        LogCapture log;
        SetupLevelManagers(queue);
        EXPECT_EQ(log.Count("Multiple managers are loaded of type: RenderSettings"), 1);
    }
    Object* held = GetManagerSlotOrNull(kRenderSettings);
    // Which of the two is kept is left open.
    EXPECT_TRUE(held == first || held == second);
    ASSERT_NE(GetManagerSlotOrNull(kLightmapSettings), nullptr);
    EXPECT_STREQ(GetManagerSlotOrNull(kLightmapSettings)->GetName(), "LightmapSettings");
    // No file is involved here, so each slot with a manager class must have been given a default.
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        if (GetManagerSlotTable().managerClassIDs[slot] >= 0)
        {
            EXPECT_NE(GetManagerSlotOrNull(slot), nullptr) << slot;
        }
    }
}

TEST_F(GlobalManagerTest, GraphicsStartupPrintsTheVersionOnce)
{
    testing::internal::CaptureStdout();
    InitializeEngineGraphics();
    InitializeEngineGraphics();
    std::string out = testing::internal::GetCapturedStdout();
    size_t first = out.find("Initialize engine version: 4.2.2f1 (54f0fc09defb)\n");
    EXPECT_NE(first, std::string::npos) << out;
    // Starts one past the first match. Had there been none, npos + 1 wraps to 0 and the whole
    // output is searched.
    EXPECT_EQ(out.find("Initialize engine version", first + 1), std::string::npos) << out;
}
} // namespace
