/*
 * Exercises how the player picks a level's files and what finishing a level load does to the
 * shared loaded-level record, the random generators, the frame clock and kept objects. The fixture
 * builds a four-scene settings list over a fresh test folder. Tests then either resolve a name or
 * index to files, or run the finishing stage directly, and read the record back. A name found
 * while resolving waits in the record until the finishing stage takes it, so the two must run in
 * that order for streamed levels.
 */
#include <cstdlib>
#include "Player/EngineShellHost.h"
#include "Player/Tests/PlayerHostTestSupport.h"
#include "Runtime/Math/ModuleRandom.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"

using namespace hosttest;

namespace
{
class PlayerLevelTest : public PlayerHostTest
{
  protected:
    void SetUp() override
    {
        PlayerHostTest::SetUp();
        // TearDown leaves the persistent manager in place, so a later test in the same process can
        // find one already there.
        if (PersistentManagerInstanceIfAny() == nullptr)
            CreatePathNamePersistentManager();
        folder = MakeTestFolder();
        // Relative level paths such as level2 are looked up under this folder, which is why the
        // resolve test writes its file there.
        SetBaseFolderPath(folder);
        settings = static_cast<BuildSettings*>(GetManagerSlotOrNull(kBuildSettings));
        // The position in the list is the level index: Start is 0, Menu 1, Arena 2 and Boss 3. The
        // tests expect level names without folder or extension.
        settings->levels = {"Assets/Scenes/Start.rarod", "Assets/Scenes/Menu.rarod", "Assets/Scenes/Arena.rarod",
                           "Assets/Scenes/Boss.rarod"};
        settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
        // The record outlives a single test, so it is reset at both ends of each one.
        PlayerResetLoadedLevelRecord(PlayerLoadedLevelRecord(), 0);
        // Level loads look for a managed-runtime manager; without the runtime
        // a stand-in keeps the slot filled.
        FillSlot(kMonoManager, CLASS_MonoManager);
    }
    void TearDown() override
    {
        // The record goes first, and the base folder stays set until the base fixture has come
        // down.
        PlayerResetLoadedLevelRecord(PlayerLoadedLevelRecord(), 0);
        PlayerHostTest::TearDown();
        ClearBaseFolderPath();
    }

    // Runs only the last stage of a level load, with an awake queue that holds nothing. No level
    // file has to exist, so the tests see the effects of that stage alone.
    void FinishLoad(int index)
    {
        LoadedObjectAwakeQueue queue(kMemSerialization);
        PlayerFinishLevelLoad(PlayerLoadedLevelRecord(), index, "", queue);
    }

    std::string folder;
    // Borrowed from the build settings manager slot; the fixture does not free it.
    BuildSettings* settings = nullptr;
};

TEST_F(PlayerLevelTest, LevelLoadRestartsTheModuleRandomGenerators)
{
    // A seed no level load would produce, so the values checked below can only come from
    // reseeding.
    for (int i = 0; i < kModuleRandomCount; ++i)
        GetModuleRandom(i).Seed(0xdeadbeef);
    FinishLoad(2);
    // Seed 1 expanded: x is the seed, and each next word is 1812433253 times the previous one plus
    // 1, modulo 2^32. From x = 1 that gives y = 0x6c078965 + 1 = 0x6c078966.
    const uint32_t seedOne[4] = {1u, 0x6c078966u, 0x714acb3fu, 0xdbffe6dcu};
    const ParticleRandom& physics = GetModuleRandom(0);
    const uint32_t words[4] = {physics.x, physics.y, physics.z, physics.w};
    for (int w = 0; w < 4; ++w)
        EXPECT_EQ(words[w], seedOne[w]) << w;
    // Generator i is seeded with i + 1, so no two start alike: generator 1 has x = 2 and y = 2 *
    // 1812433253 + 1 = 3624866507. The unsigned products wrap just as the generator's do.
    for (int i = 1; i < kModuleRandomCount; ++i)
    {
        const ParticleRandom& r = GetModuleRandom(i);
        EXPECT_EQ(r.x, uint32_t(i + 1));
        EXPECT_EQ(r.y, 1812433253u * r.x + 1u);
        EXPECT_EQ(r.z, 1812433253u * r.y + 1u);
        EXPECT_EQ(r.w, 1812433253u * r.z + 1u);
    }
    EXPECT_EQ(PlayerLoadedLevelIndex(), 2);
    EXPECT_EQ(PlayerLoadedLevelName(), "Arena");
    // The time manager holds the next frame at its time.
    Now() += 1.0;
    // The clock has already moved on a second, so an unchanged frame time shows the hold and not a
    // clock standing still.
    const double before = time->GetFrameTime();
    time->AdvanceFrameTime();
    EXPECT_EQ(time->GetFrameTime(), before);
}

TEST_F(PlayerLevelTest, KeptObjectsSurviveAndDestroyedOnesLeaveTheSet)
{
    GameObject* kept = CreateGameObjectWithComponents("Kept", "Transform", nullptr);
    GameObject* scene = CreateGameObjectWithComponents("Scene", "Transform", nullptr);
    GameObject* gone = CreateGameObjectWithComponents("Gone", "Transform", nullptr);
    // IDs are taken before the load because the scene object is destroyed by it; afterwards only a
    // lookup by ID is valid, not its pointer.
    const int keptID = kept->GetInstanceID(), sceneID = scene->GetInstanceID();
    const int keptTransformID = kept->GetComponentPtrAtIndex(0)->GetInstanceID();
    // A component's own hide flags are its own: keeping its game object leaves them.
    kept->GetComponentPtrAtIndex(0)->SetHideFlags(kDontSave | 1);
    PlayerMarkDontDestroyOnLoad(kept);
    PlayerMarkDontDestroyOnLoad(gone);
    // Destroyed after being marked, so its ID is in the kept set when the load finishes and has to
    // be dropped there.
    DestroyObjectChecked(gone);

    FinishLoad(1);
    EXPECT_EQ(FindObjectByInstanceID(sceneID), nullptr);
    ASSERT_EQ(FindObjectByInstanceID(keptID), kept);
    ASSERT_NE(FindObjectByInstanceID(keptTransformID), nullptr);
    // Keeping an object must leave no mark on its own hide flags, while the component's flags set
    // above come through unchanged.
    EXPECT_EQ(kept->GetHideFlags(), 0u);
    EXPECT_EQ(FindObjectByInstanceID(keptTransformID)->GetHideFlags(), uint32_t(kDontSave | 1));
    const dynamic_array<int>& set = PlayerLoadedLevelRecord().dontDestroyOnLoad;
    // Only kept is left of the two marked objects; the assertion also guards the element access
    // below.
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0], keptID);

    // Still kept at the next load.
    FinishLoad(2);
    EXPECT_EQ(FindObjectByInstanceID(keptID), kept);
    DestroyObjectChecked(kept);
}

TEST_F(PlayerLevelTest, ResolveLevelFilesByIndexNameAndStream)
{
    // A level's file number is one below its index, while its shared assets keep the index: Boss,
    // index 3, uses level2 and sharedassets3.assets. Menu, index 1, would need level0, which is
    // not written.
    ASSERT_TRUE(WriteBufferToFile("x", 1, folder + "/level2"));
    SerializedFileWriter writer;
    dynamic_array<uint8_t> memory;
    ASSERT_TRUE(writer.WriteToMemory(memory));
    uint8_t* blocks[1] = {memory.data()};
    // Gives the streamed case a file that exists only in memory. The name Foo finds it through the
    // BuildPlayer- prefix, without an entry in the settings list.
    ASSERT_TRUE(PersistentManagerInstance().LoadFileFromMemoryBlocks("BuildPlayer-Foo", blocks, 0, memory.size()));

    struct Case
    {
        const char* name;
        int index;
        bool found;
        const char* levelPath;
        const char* sharedPath;
        int outIndex;
    };
    const Case cases[] = {
        {"", 3, true, "level2", "sharedassets3.assets", 3},
        {"boss", -1, true, "level2", "sharedassets3.assets", 3}, // names compare ignoring case
        {"Foo", -1, true, "BuildPlayer-Foo", "BuildPlayer-Foo.sharedAssets", -1},
        {"Menu", -1, false, "", "", -1}, // in the build settings, but its file is missing
        {"Nowhere", -1, false, "", "", -1},
        {"", 9, false, "", "", -1},
    };
    for (const Case& c : cases)
    {
        // Stale values show that a refused level clears both paths and sets the index to -1, and
        // does not leave the outputs as they were.
        EngineString level = "stale", shared = "stale";
        int index = 42;
        LogCapture log;
        EXPECT_EQ(ResolveLevelFiles(c.name, c.index, level, shared, index), c.found) << c.name << c.index;
        EXPECT_EQ(level, c.levelPath) << c.name << c.index;
        EXPECT_EQ(shared, c.sharedPath) << c.name << c.index;
        EXPECT_EQ(index, c.outIndex) << c.name << c.index;
        // A level the settings list names its missing file; any other, how many there are.
        const std::string expected =
            std::string(c.name) == "Menu"
                ? std::string("Level 'Menu' (1) couldn't be loaded because its file 'level0' is not in the data folder")
                : FormatToString("Level '%s' (%d) couldn't be loaded because the game has no such level (it has ",
                                 c.name, c.index);
        // A refusal is logged exactly once, and a level that resolves logs neither message.
        EXPECT_EQ(log.Count(expected), c.found ? 0 : 1) << c.name << c.index;
        EXPECT_EQ(log.Count("File->Build Settings"), 0);
        if (!c.found)
        {
            EXPECT_FALSE(PlayerRefusedLevel().empty()) << c.name << c.index;
        }
    }
    PersistentManagerInstance().CloseFileByPath("BuildPlayer-Foo");
}

TEST_F(PlayerLevelTest, StreamedLevelLoadedByNameKeepsItsName)
{
    SerializedFileWriter writer;
    dynamic_array<uint8_t> memory;
    ASSERT_TRUE(writer.WriteToMemory(memory));
    uint8_t* blocks[1] = {memory.data()};
    ASSERT_TRUE(PersistentManagerInstance().LoadFileFromMemoryBlocks("BuildPlayer-Foo", blocks, 0, memory.size()));
    EngineString level, shared;
    int index = 0;
    ASSERT_TRUE(ResolveLevelFiles("Foo", -1, level, shared, index));
    // A streamed level has index -1, so its name cannot be looked up in the settings list later.
    // Resolving parks it here, and finishing the load moves it to the loaded name and empties this
    // field.
    EXPECT_EQ(PlayerLoadedLevelRecord().pendingLevelName, "Foo");
    FinishLoad(index);
    EXPECT_EQ(PlayerLoadedLevelIndex(), -1);
    EXPECT_EQ(PlayerLoadedLevelName(), "Foo");
    EXPECT_TRUE(PlayerLoadedLevelRecord().loadedByName);
    EXPECT_TRUE(PlayerLoadedLevelRecord().pendingLevelName.empty());
    PersistentManagerInstance().CloseFileByPath("BuildPlayer-Foo");
}

TEST_F(PlayerLevelTest, MSAASampleCountFollowsQualityOnlyOnceLoaded)
{
    PlayerServiceHooks hooks;
    // Static so that the lambda can read it without a capture and the child process below can
    // change it between calls.
    static int samples = 8;
    hooks.qualityAntiAliasing = [] { return samples; };
    SetPlayerServiceHooks(hooks);
    // Once the engine has loaded in this process the requested count no longer comes back as is,
    // so this check applies only before that.
    if (!HostEngineLoaded())
    {
        EXPECT_EQ(GetEngineShellHost().MSAASampleCount(2), 2);
    }
    // Loading the first level changes state for the whole process, so it runs in a child, which
    // reports through stderr. The requested 2 comes back before the load; afterwards the quality
    // setting decides, with 8 limited to 4 and -3 raised to 0.
    EXPECT_EXIT(
        {
            SetPlayerServiceHooks(hooks);
            const int before = GetEngineShellHost().MSAASampleCount(2);
            HostLoadFirstLevel();
            const int eight = GetEngineShellHost().MSAASampleCount(2);
            samples = -3;
            const int negative = GetEngineShellHost().MSAASampleCount(2);
            std::fprintf(stderr, "before %d eight %d negative %d\n", before, eight, negative);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "before 2 eight 4 negative 0");
}
} // namespace
