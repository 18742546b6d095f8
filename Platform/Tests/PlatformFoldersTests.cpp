// The platform layer's settings, preferences and folders.
#include <gtest/gtest.h>
#include <string>
#include <sys/xattr.h>
#include "Platform/Backup.h"
#include "Platform/Folders.h"
#include "Platform/PlayerPrefs.h"
#include "Platform/Settings.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/Tests/FileTestSupport.h"

// Only the exact lower-case words decide the answer. "YES", "yes " with a trailing space, an empty
// text and a missing key all give the default, which is why "YES" and "No" appear with both
// defaults.
TEST(Settings, YesNoComparesExactly)
{
    struct Case
    {
        const char* stored; // null: key missing
        bool defaultValue;
        bool read;
    } cases[] = {
        {"yes", false, true},    {"no", true, false},    {"YES", false, false}, {"YES", true, true},
        {"No", false, false},    {"No", true, true},     {"", true, true},      {nullptr, true, true},
        {nullptr, false, false}, {"yes ", false, false},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        // Every case gets its own key, so a value written by an earlier case cannot answer for a
        // later one. YesNoCase7 and YesNoCase8 are never written and test the missing key.
        std::string key = "YesNoCase" + std::to_string(n++);
        if (c.stored != nullptr)
            WriteSettingString(key, c.stored);
        EXPECT_EQ(ReadYesNoSetting(key, c.defaultValue), c.read) << (c.stored ? c.stored : "(missing)");
    }

    WriteYesNoSetting("YesNoWritten", true);
    EXPECT_EQ(std::string(ReadSettingString("YesNoWritten").c_str()), "yes");
    WriteYesNoSetting("YesNoWritten", false);
    EXPECT_EQ(std::string(ReadSettingString("YesNoWritten").c_str()), "no");
    EXPECT_EQ(ReadSettingString("NeverWritten"), EngineString());
}

TEST(PlayerPrefsStore, ValuesKeepTheirType)
{
    PlayerPrefsSetString("PrefsString", "text");
    PlayerPrefsSetInt("PrefsInt", 42);
    EXPECT_EQ(PlayerPrefsGetString("PrefsString", "d"), "text");
    EXPECT_EQ(PlayerPrefsGetInt("PrefsInt", -1), 42);
    EXPECT_EQ(PlayerPrefsGetInt("PrefsString", -1), -1);   // not an integer
    EXPECT_EQ(PlayerPrefsGetString("PrefsInt", "d"), "d"); // not a string
    EXPECT_EQ(PlayerPrefsGetString("PrefsMissing", "d"), "d");
    // Writing text under a key that held an integer replaces both value and type, so the integer
    // read that gave 42 now falls back to -1.
    PlayerPrefsSetString("PrefsInt", "now text");
    EXPECT_EQ(PlayerPrefsGetInt("PrefsInt", -1), -1);
    EXPECT_EQ(PlayerPrefsGetString("PrefsInt", ""), "now text");
}

namespace
{
class PlatformFoldersTest : public testing::Test
{
  protected:
    void SetUp() override { root = MakeTestFolder(); }
    // The folder settings are global, so the overrides made by a test are dropped before the next
    // one starts.
    void TearDown() override { ResetPlatformFolders(); }
    std::string root;
};
} // namespace

TEST_F(PlatformFoldersTest, FoldersLieUnderTheRoot)
{
    // The trailing slash must not show up in the results: the paths below have a single slash
    // after the root.
    SetPlatformRootFolder(root + "/");
    EXPECT_EQ(BundlePath(), root + "/Bundle");
    EXPECT_EQ(DocumentsDirectoryPath(), root + "/Documents");
    EXPECT_EQ(LibraryDirectoryPath(), root + "/Library");
    EXPECT_EQ(CachesDirectoryPath(), root + "/Library/Caches");
    EXPECT_EQ(std::string(DataFolderPath().c_str()), root + "/Bundle/Data");
    EXPECT_EQ(std::string(RawDataFolderPath().c_str()), root + "/Bundle/Data/Raw");

    // Asking creates nothing; the engine's folder helpers create on demand.
    EXPECT_FALSE(EntryExists(root + "/Documents"));
    EXPECT_EQ(std::string(PersistentDataFolderPath().c_str()), root + "/Documents");
    EXPECT_TRUE(IsDirectoryAtPath(root + "/Documents"));
    EXPECT_EQ(std::string(TemporaryCacheFolderPath().c_str()), root + "/Library/Caches");
    EXPECT_TRUE(IsDirectoryAtPath(root + "/Library/Caches"));
}

TEST_F(PlatformFoldersTest, DefaultRootIsUnderTheCurrentFolderNotHome)
{
    // Clears any override so that the default is worked out afresh.
    ResetPlatformFolders();
    std::string defaultRoot = GetPlatformRootFolder();
    const char* env = getenv("RAROD_PLATFORM_ROOT");
    // A variable that is set but empty counts as not set, and the default is then built from the
    // current directory.
    if (env != nullptr && env[0] != '\0')
        EXPECT_EQ(defaultRoot, env);
    else
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        EXPECT_EQ(defaultRoot, std::string(cwd) + "/RarodPlatform");
    }

    // A relative root is fixed against the current directory when set.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    SetPlatformRootFolder("relative-root");
    EXPECT_EQ(BundlePath(), std::string(cwd) + "/relative-root/Bundle");
}

TEST_F(PlatformFoldersTest, MissingOrUncreatableFoldersGiveEmptyPaths)
{
    // An empty path set on purpose stays empty and does not fall back to the folder under the
    // root. The engine's helper then has nothing to create and returns an empty string too.
    SetDocumentsDirectoryPath("");
    EXPECT_EQ(DocumentsDirectoryPath(), "");
    EXPECT_EQ(PersistentDataFolderPath(), EngineString());

    // A plain file stands where the parent folder would have to be, so the caches folder cannot be
    // created and the helper gives an empty string, not a path that does not exist.
    WriteTextFile(root + "/file", "x");
    SetCachesDirectoryPath(root + "/file/Caches");
    EXPECT_EQ(TemporaryCacheFolderPath(), EngineString());

    // The data folder is derived from the bundle path, so overriding the bundle moves it as well.
    SetBundlePath(root + "/App");
    EXPECT_EQ(std::string(DataFolderPath().c_str()), root + "/App/Data");
    SetLibraryDirectoryPath(root + "/Lib");
    EXPECT_EQ(LibraryDirectoryPath(), root + "/Lib");
}

TEST_F(PlatformFoldersTest, ExcludeFromBackupSetsTheUserAttribute)
{
    std::string file = root + "/cached";
    WriteTextFile(file, "x");
    // Whether user attributes can be written depends on the file system holding the test folder,
    // so a failure here skips the test.
    int result = ExcludeFromBackup(file.c_str());
    if (result != 0)
        GTEST_SKIP() << "user attributes not allowed on this file system";
    unsigned char value[4] = {};
    // getxattr returns the length of the value. The buffer has room for four bytes, so a longer
    // value would show up as a result other than 1. The byte itself is the number 1, not the
    // character.
    EXPECT_EQ(getxattr(file.c_str(), "user.com.apple.MobileBackup", value, sizeof(value)), 1);
    EXPECT_EQ(value[0], 1);
    EXPECT_NE(ExcludeFromBackup((root + "/missing").c_str()), 0);
}
