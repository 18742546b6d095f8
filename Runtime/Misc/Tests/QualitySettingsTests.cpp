/*
 * Checks the quality levels: their defaults, clamping, loading and how the current one is pushed
 * out. The settings reach the outside only through a stored-preference reader and a set of hooks,
 * and the tests replace both with versions that use a map and a global log. Reader, hooks, map and
 * log are process-wide, so tests reset the log before use, put back empty hooks and forget the
 * stored preference. One test goes through a real file and the persistent manager to see what an
 * empty level list turns into on load.
 */
#include <string>
#include <map>
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"

namespace
{
const char* const kPreference = "RarodGraphicsQuality";

// The player's preferences, as the player hands them to the quality settings.
std::map<std::string, int>& StoredIntegers()
{
    static std::map<std::string, int> stored;
    return stored;
}

// A missing key returns the caller's default, which is how the settings keep their own level when
// nothing was stored.
int ReadStored(const char* key, int defaultValue)
{
    auto found = StoredIntegers().find(key);
    return found == StoredIntegers().end() ? defaultValue : found->second;
}

void ForgetPreference()
{
    StoredIntegers().erase(kPreference);
}

// The -1 values, zero counts and false flag mean that a hook was not called, so assigning a fresh
// HookLog clears all traces of an earlier call.
struct HookLog
{
    int anisotropic = -1, mipSkip = -1, maxLOD = -1, pendingCalls = 0, pendingWidth = 0, pendingHeight = 0;
    float lodBias = -1;
    bool reloadAll = false;
};
HookLog g_Log;

// Builds hooks that write to g_Log. Without the registry the two level-of-detail hooks stay unset,
// and applying a level must cope with that.
QualitySettingsHooks LoggingHooks(bool withRegistry)
{
    QualitySettingsHooks hooks;
    hooks.setAnisotropicFilteringMode = [](int mode) { g_Log.anisotropic = mode; };
    hooks.setGlobalMipSkip = [](int skip, bool reload) {
        g_Log.mipSkip = skip;
        g_Log.reloadAll = reload;
    };
    if (withRegistry)
    {
        hooks.setLODBias = [](float bias) { g_Log.lodBias = bias; };
        hooks.setMaximumLODLevel = [](int level) { g_Log.maxLOD = level; };
    }
    hooks.getScreenState = [](int& rw, int& rh, int& w, int& h, bool& full, int& rate) {
        // A pending width of -1 stands for none, while the pending height of 480 is valid. Mixing
        // them with the current 1024 by 768 shows that each dimension is resolved separately,
        // giving 1024 by 480.
        rw = -1;
        rh = 480;
        w = 1024;
        h = 768;
        full = true;
        rate = 60;
        return true;
    };
    hooks.setPendingResolution = [](int w, int h, bool, int) {
        ++g_Log.pendingCalls;
        g_Log.pendingWidth = w;
        g_Log.pendingHeight = h;
    };
    return hooks;
}
} // namespace

TEST(QualitySettings, DefaultsAreTheSixLevels)
{
    ScopedManager<QualitySettings> quality;
    // A new manager has no levels; the six appear only through SetDefaults.
    EXPECT_TRUE(quality->m_QualitySettings.empty());
    quality->SetDefaults();
    ASSERT_EQ(quality->m_QualitySettings.size(), 6u);
    EXPECT_EQ(quality->GetCurrentIndex(), 3);
    const char* names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    const int budgets[] = {4, 16, 64, 256, 1024, 4096};
    const float distances[] = {15, 20, 20, 40, 70, 150};
    for (int i = 0; i < 6; ++i)
    {
        const QualitySetting& q = quality->m_QualitySettings[size_t(i)];
        EXPECT_EQ(q.name, names[i]);
        // Gives 0, 0, 1, 2, 3, 4 over the six levels.
        EXPECT_EQ(q.pixelLightCount, i < 2 ? 0 : i - 1);
        EXPECT_EQ(q.particleRaycastBudget, budgets[i]);
        EXPECT_EQ(q.shadowDistance, distances[i]);
        EXPECT_EQ(q.shadowProjection, 1);
        EXPECT_EQ(q.textureQuality, i == 0 ? 1 : 0);
    }
    const QualitySetting& good = quality->GetCurrent();
    EXPECT_EQ(good.shadows, 2);
    EXPECT_EQ(good.shadowCascades, 2);
    EXPECT_TRUE(good.softVegetation);
    EXPECT_FALSE(good.softParticles);
    EXPECT_EQ(good.vSyncCount, 1);
    EXPECT_FLOAT_EQ(good.lodBias, 1.0f);
    EXPECT_EQ(quality->GetCurrentShadowDistance(), 40.0f);
    EXPECT_EQ(quality->m_QualitySettings[4].antiAliasing, 2);
    EXPECT_EQ(quality->m_QualitySettings[4].blendWeights, 4);
}

TEST(QualitySettings, ConsistencyClampTable)
{
    struct Case
    {
        const char* field;
        // A pointer to member lets one loop set and check a different int field in each row.
        int QualitySetting::*member;
        int in, out;
    };
    // Fields that allow only certain values round down to the nearest one, so anti-aliasing 3
    // becomes 2 and 6 becomes 4, and values outside the range go to its nearest end. The raycast
    // budget is not clamped: -5 stays -5.
    const Case cases[] = {
        {"antiAliasing", &QualitySetting::antiAliasing, 1, 0},
        {"antiAliasing", &QualitySetting::antiAliasing, 3, 2},
        {"antiAliasing", &QualitySetting::antiAliasing, 6, 4},
        {"antiAliasing", &QualitySetting::antiAliasing, 16, 8},
        {"shadowCascades", &QualitySetting::shadowCascades, 3, 2},
        {"shadowCascades", &QualitySetting::shadowCascades, 0, 1},
        {"shadowCascades", &QualitySetting::shadowCascades, 9, 4},
        {"blendWeights", &QualitySetting::blendWeights, 3, 2},
        {"blendWeights", &QualitySetting::blendWeights, -1, 1},
        {"textureQuality", &QualitySetting::textureQuality, 12, 10},
        {"anisotropicTextures", &QualitySetting::anisotropicTextures, 5, 3},
        {"maximumLODLevel", &QualitySetting::maximumLODLevel, 9, 7},
        {"vSyncCount", &QualitySetting::vSyncCount, 3, 2},
        {"pixelLightCount", &QualitySetting::pixelLightCount, -2, 0},
        {"shadows", &QualitySetting::shadows, 7, 2},
        {"shadowResolution", &QualitySetting::shadowResolution, 4, 3},
        {"shadowProjection", &QualitySetting::shadowProjection, -1, 0},
        {"particleRaycastBudget", &QualitySetting::particleRaycastBudget, -5, -5},
    };
    for (const Case& c : cases)
    {
        QualitySetting q;
        q.*c.member = c.in;
        QualitySettings::ClampLevel(q);
        EXPECT_EQ(q.*c.member, c.out) << c.field << " " << c.in;
    }
    // The float fields do not fit the int table, so they are checked here; both have a lower bound
    // of 0.
    QualitySetting q;
    q.shadowDistance = -5;
    q.lodBias = -1;
    QualitySettings::ClampLevel(q);
    EXPECT_EQ(q.shadowDistance, 0.0f);
    EXPECT_EQ(q.lodBias, 0.0f);
}

TEST(QualitySettings, StoredPreferenceOverridesTheCurrentLevel)
{
    ScopedManager<QualitySettings> quality;
    quality->SetDefaults();
    // Stored text and expected level. With nothing stored the level stays at 2; 9 is cut to the
    // last index, 5, and -2 is raised to 0.
    const std::pair<const char*, int> cases[] = {{nullptr, 2}, {"9", 5}, {"-2", 0}, {"4", 4}};
    for (const auto& c : cases)
    {
        SetStoredQualityLevelReader(&ReadStored);
        if (c.first)
            StoredIntegers()[kPreference] = std::stoi(c.first);
        else
            ForgetPreference();
        // Put back for each case, because the previous load has overwritten it.
        quality->m_CurrentQuality = 2;
        quality->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ(quality->GetCurrentIndex(), c.second) << (c.first ? c.first : "missing");
    }
    ForgetPreference();
}

TEST(QualitySettings, AnEmptyStoredListLoadsAsTheGoodLevel)
{
    RegisterSerializedTestClasses();
    // The reader set by the preference test may still be installed, and a leftover entry would
    // change the loaded level.
    ForgetPreference();
    const std::string folder = MakeSerializeTestFolder();
    const EngineString path = (folder + "/mainData").c_str();
    CreatePathNamePersistentManager();
    {
        // SetDefaults is left out on purpose, so the list written to the file is empty.
        QualitySettings* stored = MakeManager<QualitySettings>();
        stored->m_CurrentQuality = 0;
        PersistentManagerInstance().MakeObjectPersistent(stored->GetInstanceID(), path, 13);
        ASSERT_TRUE(PersistentManagerInstance().WriteFile(path));
        DestroyObjectNowLocked(stored);
    }
    // Together with destroying the stored object, a new persistent manager makes sure the settings
    // below come from the file and not from memory.
    ReleasePersistentManager();
    CreatePathNamePersistentManager();
    const int id = PersistentManagerInstance().InstanceIDForPathAndLocalID(path, 13);
    QualitySettings* loaded = dynamic_cast<QualitySettings*>(ResolveInstanceID(id));
    ASSERT_NE(loaded, nullptr);
    // The empty list is filled with a single level, equal in name and pixel light count to the
    // default at index 3, but now at index 0.
    ASSERT_EQ(loaded->m_QualitySettings.size(), 1u);
    EXPECT_EQ(loaded->GetCurrent().name, "Good");
    EXPECT_EQ(loaded->GetCurrent().pixelLightCount, 2);
    EXPECT_EQ(loaded->GetCurrentIndex(), 0);
    DestroyObjectNowLocked(loaded);
    ReleasePersistentManager();
}

TEST(QualitySettings, ApplyingPushesTheLevelThroughTheHooks)
{
    ScopedManager<QualitySettings> quality;
    quality->SetDefaults();
    // Index 4 is the level named "Beautiful"; the values expected from the hooks are its defaults,
    // except for the maximum level of detail.
    quality->m_CurrentQuality = 4;
    quality->m_StrippedMaximumLODLevel = 2;
    g_Log = HookLog();
    SetQualitySettingsHooks(LoggingHooks(true));
    quality->ApplyCurrentLevel();
    EXPECT_EQ(g_Log.anisotropic, 2);
    EXPECT_EQ(g_Log.mipSkip, 0);
    EXPECT_TRUE(g_Log.reloadAll);
    EXPECT_FLOAT_EQ(g_Log.lodBias, 1.5f);
    EXPECT_EQ(g_Log.maxLOD, 2); // the game runs: raised to the stripped level

    // Without the level-of-detail registry nothing is pushed there.
    g_Log = HookLog();
    SetQualitySettingsHooks(LoggingHooks(false));
    quality->ApplyCurrentLevel();
    EXPECT_EQ(g_Log.maxLOD, -1);
    EXPECT_EQ(g_Log.anisotropic, 2);
    // The hooks are global, so empty ones are put back to keep later tests from writing to this
    // log.
    SetQualitySettingsHooks(QualitySettingsHooks());
}

TEST(QualitySettings, ChangingAntiAliasingRebuildsTheDisplaySurfaceOnce)
{
    ScopedManager<QualitySettings> quality;
    quality->SetDefaults();
    quality->m_CurrentQuality = 0;
    g_Log = HookLog();
    SetQualitySettingsHooks(LoggingHooks(true));
    // The first level already has anti-aliasing 0, so setting it again must not request a new
    // surface.
    quality->SetCurrentAntiAliasing(0);
    EXPECT_EQ(g_Log.pendingCalls, 0);
    quality->SetCurrentAntiAliasing(4);
    EXPECT_EQ(g_Log.pendingCalls, 1);
    EXPECT_EQ(g_Log.pendingWidth, 1024); // no pending width: the current one
    EXPECT_EQ(g_Log.pendingHeight, 480);
    // 3 is clamped to 2, which still differs from the 4 set before, so a second rebuild is
    // requested.
    quality->SetCurrentAntiAliasing(3);
    EXPECT_EQ(quality->GetCurrent().antiAliasing, 2);
    EXPECT_EQ(g_Log.pendingCalls, 2);
    SetQualitySettingsHooks(QualitySettingsHooks());
}
