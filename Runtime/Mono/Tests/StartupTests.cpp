/*
 * Checks how the managed runtime classes a path as a platform assembly, and what registration
 * leaves in the module list, the flags and the native entry point table. Both tests catch log
 * output, so the wording and number of lines, or their absence, count as behaviour. The second
 * test registers first and then inspects the table by position, by name and for missing functions.
 */
#include <cstring>
#include "Runtime/Mono/Tests/MonoTestSupport.h"

TEST(ManagedRuntimeStartup, PlatformAssemblyPathMatchesListedFoldersExactly)
{
    EnsureManagedRuntime();
    const std::string managed = TestManagedFolder();
    std::string backslashed = managed + "/System.dll";
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    // A file counts only when it sits directly in the managed folder: a subfolder, a bare file
    // name and the folder itself are all refused. The backslashed row turns every separator, so
    // both slash styles must match.
    struct Case
    {
        std::string path;
        bool platform;
    } cases[] = {
        {managed + "/System.dll", true},
        {backslashed, true},
        {managed + "/Sub/System.dll", false},
        {"System.dll", false},
        {managed, false},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row keeps the count of 1 from including lines logged for earlier
        // rows.
        LogCapture capture;
        EXPECT_EQ(c.platform, IsPlatformAssemblyPath(c.path.c_str())) << c.path;
        const char* line = c.platform ? "Platform assembly: " : "Non platform assembly: ";
        EXPECT_EQ(1, capture.Count(line + c.path + " (this message is harmless)\n")) << c.path;
    }
}

TEST(ManagedRuntimeStartup, RegistrationKeepsTheModulesAndTheEntryPointTable)
{
    int count = 0;
    const char* const* modules = ManagedModuleNames(count);
    ASSERT_EQ(6, count);
    const char* expected[] = {"Assembly-CSharp", "Assembly-RarodScript-firstpass", "System.Core", "System",
                              "RarodEngine", "mscorlib"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(expected[i], modules[i]);

    LogCapture capture;
    RegisterAotModulesAndNativeEntryPoints();
    EXPECT_TRUE(capture.Empty()); // registration prints nothing
    EXPECT_EQ(0, GyroscopeEnabled);
    EXPECT_TRUE(AotOnlyRequested());
    EXPECT_TRUE(WrapperlessInternalCallsEnabled());

    // The call overwrites count, so the loops below run over table rows, not modules.
    const NativeEntryPointRow* rows = NativeEntryPointTable(count);
    ASSERT_EQ(172, count);
    EXPECT_STREQ("cameraDeviceInitCamera", rows[0].name);
    EXPECT_STREQ("trakDeinit", rows[97].name);
    EXPECT_STREQ("AnalyticsSettingsScreen_BackButtonPressed", rows[98].name);
    EXPECT_STREQ("BannerSystemInitialize", rows[147].name);
    EXPECT_STREQ("CheckInternet", rows[171].name);
    // Lookup by name can reach only one of two rows with equal names, so the per-row lookup check
    // below depends on unique names.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            EXPECT_STRNE(rows[i].name, rows[j].name);

    EXPECT_TRUE(IsNativeEntryPointName("updateTrak"));
    EXPECT_FALSE(IsNativeEntryPointName("updatetrak"));
    EXPECT_FALSE(IsNativeEntryPointName("UpdateTrak"));
    // Every row answers its own function by name, and the list of names
    // without one is exactly the rows without one, in table order. The
    // tracker rows are among those here: the kit fills them at the player's
    // start (RegisterTrakNativeEntryPoints), which the kit's tests check.
    std::vector<const char*> expectedMissing;
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(FindNativeEntryPoint(rows[i].name), rows[i].function) << rows[i].name;
        if (rows[i].function == nullptr)
            expectedMissing.push_back(rows[i].name);
    }
    EXPECT_EQ(NativeEntryPointsWithoutFunction(), expectedMissing);
    EXPECT_EQ(FindNativeEntryPoint("updatetrak"), nullptr);
    EXPECT_EQ(FindNativeEntryPoint(""), nullptr);
}
