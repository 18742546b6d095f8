/*
 * Checks how the build settings turn their level list into file names and level names, and how
 * they are laid out in a stream. The tests fill a manager directly and call AwakeAfterLoad where a
 * real load would, since the lookups are checked in their state after loading. The layout test
 * compares single bytes, so a change in the order or size of the streamed fields shows up there.
 */
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Utilities/EngineVersion.h"

TEST(BuildSettings, LevelFileNamesFollowTheLevelList)
{
    struct Case
    {
        std::vector<const char*> levels;
        std::vector<const char*> files;
        std::vector<const char*> scenePaths; // after loading
    };
    // The first level lives in mainData and level N after it in level(N-1). An empty list still
    // counts as one level, with an empty scene path.
    const Case cases[] = {
        {{}, {"mainData"}, {""}},
        {{"Assets/A.rarod"}, {"mainData"}, {"Assets/A.rarod"}},
        {{"A", "B", "C"}, {"mainData", "level0", "level1"}, {"A", "B", "C"}},
    };
    for (const Case& c : cases)
    {
        ScopedManager<BuildSettings> build;
        for (const char* l : c.levels)
            build->levels.push_back(l);
        build->AwakeAfterLoad(kDidLoadFromDisk);
        ASSERT_EQ(build->GetLevelCount(), int(c.files.size()));
        for (size_t i = 0; i < c.files.size(); ++i)
        {
            EXPECT_EQ(build->GetLevelPath(int(i)), c.files[i]);
            EXPECT_EQ(build->levels[i], c.scenePaths[i]);
        }
        // An index just outside either end gives an empty path.
        EXPECT_EQ(build->GetLevelPath(-1), "");
        EXPECT_EQ(build->GetLevelPath(build->GetLevelCount()), "");
    }
}

TEST(BuildSettings, LevelsAreFoundByTheirCutNameIgnoringCase)
{
    ScopedManager<BuildSettings> build;
    build->levels = {"Assets/Scenes/Menu.rarod", "Assets/Other/menu.rarod", "Assets/Game.rarod", "Plain"};
    build->AwakeAfterLoad(kDidLoadFromDisk);
    // Entries 0 and 1 both cut to "menu" when case is ignored; the first one wins.
    EXPECT_EQ(build->FindLevelIndex("menu"), 0);
    // The extension is cut from the stored path but not from the name asked for.
    EXPECT_EQ(build->FindLevelIndex("Menu.rarod"), -1);
    EXPECT_EQ(build->FindLevelIndex("GAME"), 2);
    EXPECT_EQ(build->FindLevelIndex("plain"), 3);
    EXPECT_EQ(build->FindLevelIndex("nothing"), -1);
    EXPECT_EQ(build->GetLevelName(1), "menu");
    EXPECT_EQ(build->GetLevelName(-1), "");
    EXPECT_EQ(build->GetLevelName(4), "");
}

TEST(BuildSettings, StreamLayoutAndRoundTrip)
{
    ScopedManager<BuildSettings> build;
    EXPECT_EQ(build->m_Version, "1.6.0");
    EXPECT_EQ(build->GetPackedVersion(), ParseEngineVersionNumber("1.6.0"));
    build->levels = {"ab"};
    build->hasShadows = false;
    // Reserved flag 3 lands at index 4 of the flag bytes, after hasRenderTexture and reserved
    // flags 0 to 2.
    build->m_ReservedFlags[3] = true;
    build->m_Version = "4.2.2f1";
    build->m_AuthToken = "t";
    build->runtimeClassHashes = {{5, 10u}, {1, 20u}};
    std::vector<uint8_t> bytes = WriteManager(*build);
    // levels: count, length, "ab" and 2 bytes of padding.
    ASSERT_GE(bytes.size(), 32u);
    // The levels take 4 + 4 + 4 = 12 bytes; the 14 flags and 2 bytes of padding then fill bytes 12
    // to 27.
    const std::vector<uint8_t> flags(bytes.begin() + 12, bytes.begin() + 28);
    // hasRenderTexture, six reserved, three shadow flags, reserved, batching,
    // reserved, mouse events, then padding to 4.
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0}));
    int32_t versionLength;
    memcpy(&versionLength, bytes.data() + 28, 4);
    EXPECT_EQ(versionLength, 7);
    // After the flags: version 4 + 7 + 1 padding = 12, token 4 + 1 + 3 padding = 8, the hash count
    // 4, and two pairs of 8 bytes.
    EXPECT_EQ(bytes.size(), 28u + 12 + 8 + 4 + 16);

    ScopedManager<BuildSettings> read;
    ReadManager(*read, bytes);
    read->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(read->levels, build->levels);
    EXPECT_FALSE(read->hasShadows);
    EXPECT_TRUE(read->hasSoftShadows);
    EXPECT_TRUE(read->m_ReservedFlags[3]);
    EXPECT_EQ(read->m_AuthToken, "t");
    EXPECT_EQ(read->runtimeClassHashes, build->runtimeClassHashes); // stored order kept
    // A new manager starts at "1.6.0", so this shows that the packed number follows the loaded
    // string.
    EXPECT_EQ(read->GetPackedVersion(), ParseEngineVersionNumber("4.2.2f1"));
}
