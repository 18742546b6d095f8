/*
 * Pins down the defaults, stream layout, clamping and load-time behaviour of the player settings.
 * The tests that need a manager make it through ScopedManager, then either check its members
 * directly or write it to a byte vector and compare or patch bytes at fixed offsets. The colour
 * space test also depends on process-wide state, so it sets that state before loading and puts it
 * back at the end.
 */
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Serialize/TransferNameConversions.h"

namespace
{
// Byte positions in the written manager. A field added, removed or resized ahead of one of them
// shifts it, and the number here has to follow.
const size_t kTargetResolutionOffset = 16;
const size_t kBundleIdentifierOffset = 184;
} // namespace

TEST(PlayerSettings, DefaultsAndTheirStreamLayout)
{
    ScopedManager<PlayerSettings> player;
    EXPECT_EQ(player->targetDevice, 2);
    EXPECT_EQ(player->accelerometerFrequency, 60);
    EXPECT_EQ(player->defaultScreenWidth, 1024);
    EXPECT_EQ(player->defaultScreenHeightWeb, 600);
    EXPECT_EQ(player->iosShowActivityIndicatorOnLoading, -1);
    EXPECT_EQ(player->wiiLoadingScreenPeriod, 1000);
    EXPECT_EQ(player->wiiLoadingScreenBackground.a, 1.0f);
    EXPECT_TRUE(player->m_SupportedAspectRatios.others);
    EXPECT_FALSE(player->use24BitDepthBuffer);
    EXPECT_EQ(player->iPhoneBundleIdentifier, "com.Company.ProductName");

    std::vector<uint8_t> bytes = WriteManager(*player);
    EXPECT_EQ(bytes.size(), 212u);
    int32_t v;
    memcpy(&v, bytes.data() + kTargetResolutionOffset - 4, 4);
    EXPECT_EQ(v, 1); // targetGlesGraphics
    // The string is stored as a length followed by its characters: 184 + 4 + 23 is 211, one byte
    // short of the total of 212.
    memcpy(&v, bytes.data() + kBundleIdentifierOffset, 4);
    EXPECT_EQ(v, 23);
}

TEST(PlayerSettings, OldTargetResolutionsAreConvertedWhenRead)
{
    // Pairs of stored value and value after reading: 2 becomes 0 and 1 becomes 6, while 7 and 0
    // pass through unchanged.
    const std::pair<int, int> cases[] = {{2, 0}, {1, 6}, {7, 7}, {0, 0}};
    ScopedManager<PlayerSettings> source;
    std::vector<uint8_t> bytes = WriteManager(*source);
    for (const auto& c : cases)
    {
        PutInt32(bytes, kTargetResolutionOffset, c.first);
        ScopedManager<PlayerSettings> read;
        ReadManager(*read, bytes);
        EXPECT_EQ(read->targetResolution, c.second) << c.first;
        EXPECT_EQ(read->accelerometerFrequency, 60);
    }
    // Writing converts as well, after the value has been written.
    source->targetResolution = 2;
    bytes = WriteManager(*source);
    EXPECT_EQ(bytes[kTargetResolutionOffset], 2);
    EXPECT_EQ(source->targetResolution, 0);
}

TEST(PlayerSettings, ConsistencyClampsRenderingPathAndColorSpace)
{
    // Each row holds the rendering path and colour space put in, then the two expected back: 5 and
    // 4 come down to 2 and 1, negatives rise to 0.
    const int cases[][4] = {{5, 4, 2, 1}, {-3, -1, 0, 0}, {1, 1, 1, 1}};
    for (const auto& c : cases)
    {
        ScopedManager<PlayerSettings> player;
        player->m_RenderingPath = c[0];
        player->m_ActiveColorSpace = c[1];
        player->CheckConsistency();
        EXPECT_EQ(player->m_RenderingPath, c[2]);
        EXPECT_EQ(player->m_ActiveColorSpace, c[3]);
    }
}

TEST(PlayerSettings, AutorotationByOrientation)
{
    ScopedManager<PlayerSettings> player;
    player->allowedAutorotateToPortraitUpsideDown = false;
    player->allowedAutorotateToLandscapeLeft = false;
    EXPECT_TRUE(player->IsAutorotationAllowed(0));
    EXPECT_FALSE(player->IsAutorotationAllowed(1));
    EXPECT_TRUE(player->IsAutorotationAllowed(2));
    EXPECT_FALSE(player->IsAutorotationAllowed(3));
    // The capture has to exist before the bad call, which must both return false and report
    // exactly once.
    ReportCapture capture;
    EXPECT_FALSE(player->IsAutorotationAllowed(4));
    EXPECT_EQ(capture.Count("orientation out of range"), 1);
}

TEST(PlayerSettings, AspectRatiosStreamOthersLast)
{
    PlayerSettings::AspectRatios ratios;
    ratios.others = false;
    ratios.aspect5by4 = false;
    dynamic_array<uint8_t> bytes = WriteToBytes(ratios);
    // One byte per flag without padding: the second is the cleared 5:4 ratio, the last is the
    // cleared others flag.
    EXPECT_EQ(ToVector(bytes), (std::vector<uint8_t>{1, 0, 1, 1, 0}));
}

TEST(PlayerSettings, ColorSpaceIsChosenOnceAfterLoading)
{
    ScopedManager<PlayerSettings> player;
    player->m_ActiveColorSpace = 1;
    // AwakeAfterLoad picks a colour space only while none is chosen, so an earlier choice would
    // hide the one tested here.
    SetCurrentColorSpace(kUninitializedColorSpace);
    // Without a support query the level stays 0 even though the settings ask for colour space 1.
    SetLinearColorSpaceSupportQuery(nullptr);
    EXPECT_EQ(player->GraphicsLevelSetting(), 0);
    SetLinearColorSpaceSupportQuery([] { return true; });
    EXPECT_EQ(player->GraphicsLevelSetting(), 1);
    player->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(GetCurrentColorSpace(), 1);
    player->m_ActiveColorSpace = 0;
    player->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(GetCurrentColorSpace(), 1); // already chosen: kept
    SetLinearColorSpaceSupportQuery(nullptr);
    SetCurrentColorSpace(kUninitializedColorSpace);
}

TEST(PlayerSettings, OldScreenFieldNamesAreRegisteredAsRenames)
{
    RegisterSettingsClasses();
    RunClassInitializers(); // releasing a persistent manager empties the registry
    const TransferNameConversions::FieldRenames& renames = GetTransferNameConversions().GetFieldRenames();
    // The lookup key is the class with the current field name, and the entry holds the old names
    // accepted for it.
    auto it = renames.find(TransferNameConversions::ClassAndField("PlayerSettings", "defaultScreenWidthWeb"));
    ASSERT_NE(it, renames.end());
    EXPECT_EQ(it->second.count("defaultWebScreenWidth"), 1u);
    EXPECT_NE(renames.find(TransferNameConversions::ClassAndField("PlayerSettings", "defaultScreenHeightWeb")),
              renames.end());
}
