/*
 * Exercises the preferences through the PlayerPrefs and settings functions and through the store
 * object beneath them. Setters change memory only; a flush writes the values to a text file, and
 * dropping the standard store makes the next use read that file again, which is how the tests play
 * a restart. The fixture gives each test its own platform root, so no test reads another's file.
 * Later tests cover a process dying during a write, unreadable files and a write that fails.
 */
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Platform/Folders.h"
#include "Platform/PlayerPrefs.h"
#include "Platform/PreferencesStore.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Platform/Settings.h"

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The player's own store under a fresh platform root, as a new run would see it.
class PlayerPrefsTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        folder = MakeTestFolder();
        SetPlatformRootFolder(folder);
        // The store's path comes from the platform root, so a store left from an earlier test is
        // dropped once the new root is set. The next use then opens the file under this test's
        // folder.
        ResetStandardPreferences();
    }
    void TearDown() override
    {
        // Dropping the store writes nothing, so values a test never flushed vanish here and do not
        // turn up in the folder about to be deleted.
        ResetStandardPreferences();
        SetPreferencesWriteHook(nullptr);
        ResetPlatformFolders();
        DeletePathRecursive(folder.c_str());
    }
    // Forgets the in-memory store: the next use reads the file, like a new process.
    void NextRun() { ResetStandardPreferences(); }

    std::string folder;
};
} // namespace

TEST_F(PlayerPrefsTest, StoreLivesInThePreferencesFolder)
{
    EXPECT_EQ(PreferencesFolderPath(), folder + "/Library/Preferences");
    EXPECT_EQ(PreferencesFilePath(), folder + "/Library/Preferences/com.rarod.player.prefs");
    EXPECT_EQ(StandardPreferences().GetPath(), PreferencesFilePath());
}

TEST_F(PlayerPrefsTest, TwoStoresOverTheSameFileKeepTypesAndOddText)
{
    const std::string path = PreferencesFilePath();
    {
        // This store goes out of scope before the second is opened, so the second can take its
        // values only from the file.
        PreferencesStore first(path);
        first.SetInteger("score", -1234567890123LL);
        // The float and the double nearest to 0.1 are different numbers, so each must come back
        // with its own type and exact value.
        first.SetFloat("volume", 0.1f);
        first.SetDouble("precise", 0.1);
        // Tabs and line ends separate fields and records in the file, so inside a key or text they
        // must be written in another form, and the backslash must survive as well.
        first.SetString("odd key\twith\\tab", "line one\nline two\r\t\\end");
        first.SetString("empty", "");
        first.SetString("utf8", "caf\xc3\xa9");
        ASSERT_TRUE(first.Synchronize());
    }
    PreferencesStore second(path);
    PreferencesStore::Value v;
    ASSERT_TRUE(second.Get("score", v));
    EXPECT_EQ(v.type, PreferencesStore::kInteger);
    EXPECT_EQ(v.integer, -1234567890123LL);
    ASSERT_TRUE(second.Get("volume", v));
    EXPECT_EQ(v.type, PreferencesStore::kFloat);
    // Floats and doubles come back in the same field, so the float is narrowed again before it is
    // compared.
    EXPECT_EQ(float(v.real), 0.1f);
    ASSERT_TRUE(second.Get("precise", v));
    EXPECT_EQ(v.type, PreferencesStore::kDouble);
    EXPECT_EQ(v.real, 0.1);
    ASSERT_TRUE(second.Get("odd key\twith\\tab", v));
    EXPECT_EQ(v.text, "line one\nline two\r\t\\end");
    ASSERT_TRUE(second.Get("empty", v));
    EXPECT_EQ(v.type, PreferencesStore::kString);
    EXPECT_EQ(v.text, "");
    ASSERT_TRUE(second.Get("utf8", v));
    EXPECT_EQ(v.text, "caf\xc3\xa9");
    EXPECT_EQ(second.Keys().size(), 6u);
    EXPECT_FALSE(second.Get("missing", v));
}

TEST_F(PlayerPrefsTest, ValuesSurviveARestartOnlyOnceFlushed)
{
    EXPECT_TRUE(PlayerPrefsSetInt("level", 4));
    EXPECT_TRUE(PlayerPrefsSetString("name", "Ada"));
    EXPECT_TRUE(PlayerPrefsFlush());
    // Set after the flush, so it exists only in memory and is lost when NextRun drops the store.
    EXPECT_TRUE(PlayerPrefsSetInt("unsaved", 1));
    NextRun();
    EXPECT_EQ(PlayerPrefsGetInt("level", 0), 4);
    EXPECT_EQ(PlayerPrefsGetString("name", ""), "Ada");
    EXPECT_FALSE(PlayerPrefsHasKey("unsaved"));
}

// The replacement applies to writes and reads alike. "a@b" and "a_b" therefore name one entry, and
// a write under either name replaces the other's value.
TEST_F(PlayerPrefsTest, AtSignsInKeysBecomeUnderscores)
{
    PlayerPrefsSetString("a@b", "x");
    PlayerPrefsSetInt("@@", 2);
    EXPECT_TRUE(StandardPreferences().HasKey("a_b"));
    EXPECT_FALSE(StandardPreferences().HasKey("a@b"));
    EXPECT_EQ(PlayerPrefsGetString("a_b", ""), "x"); // the same database entry
    EXPECT_TRUE(PlayerPrefsHasKey("a@b"));
    EXPECT_EQ(PlayerPrefsGetInt("__", 0), 2);
    EXPECT_EQ(PlayerPrefsKeyToStoreKey("x@y@z"), "x_y_z");
}

TEST_F(PlayerPrefsTest, ReadsOfAnotherTypeGiveTheDefault)
{
    // Planted directly in the store beneath. The values are whole numbers and the text "5" is a
    // readable one, so a read that converted types would give 2, 3 or 5 where the default is
    // expected.
    StandardPreferences().SetFloat("f", 2.0f);
    StandardPreferences().SetDouble("d", 3.0);
    PlayerPrefsSetString("s", "5");
    PlayerPrefsSetInt("i", 6);
    EXPECT_EQ(PlayerPrefsGetInt("f", -1), -1);
    EXPECT_EQ(PlayerPrefsGetInt("d", -1), -1);
    EXPECT_EQ(PlayerPrefsGetInt("s", -1), -1);
    EXPECT_EQ(PlayerPrefsGetInt("missing", -1), -1);
    EXPECT_EQ(PlayerPrefsGetInt("i", -1), 6);
    EXPECT_EQ(PlayerPrefsGetString("i", "dflt"), "dflt");
    EXPECT_EQ(PlayerPrefsGetString("f", "dflt"), "dflt");
    // The types hold across a restart too.
    ASSERT_TRUE(PlayerPrefsFlush());
    NextRun();
    EXPECT_EQ(PlayerPrefsGetInt("f", -1), -1);
    EXPECT_EQ(PlayerPrefsGetInt("i", -1), 6);
    EXPECT_EQ(PlayerPrefsGetString("s", ""), "5");
}

TEST_F(PlayerPrefsTest, EngineYesNoSettingsAreStoredAsText)
{
    WriteYesNoSetting("StatsDone", true);
    WriteSettingString("RarodGraphicsQuality", "2");
    ASSERT_TRUE(PlayerPrefsFlush());
    const std::string file = ReadFile(PreferencesFilePath());
    // A record is a type letter, the key and the value, separated by tabs and closed by a line
    // end.
    EXPECT_NE(file.find("s\tStatsDone\tyes\n"), std::string::npos);
    EXPECT_NE(file.find("s\tRarodGraphicsQuality\t2\n"), std::string::npos);
    NextRun();
    EXPECT_TRUE(ReadYesNoSetting("StatsDone", false));
    WriteYesNoSetting("StatsDone", false);
    EXPECT_EQ(PlayerPrefsGetString("StatsDone", ""), "no");
    EXPECT_FALSE(ReadYesNoSetting("StatsDone", true));
    PlayerPrefsSetInt("StatsDone", 1); // not text: the default
    EXPECT_TRUE(ReadYesNoSetting("StatsDone", true));
}

TEST_F(PlayerPrefsTest, DeleteAllRemovesEveryKeyOfTheStore)
{
    // The three keys arrive by different routes, a script call, an engine setting and the store
    // itself, and deleting all must remove them alike.
    PlayerPrefsSetInt("script", 1);
    WriteYesNoSetting("StatsDone", true);
    StandardPreferences().SetString("BANNER_SYSTEM_STATE", "x"); // the game maker's own key
    PlayerPrefsDeleteAll();
    EXPECT_TRUE(StandardPreferences().Keys().empty());
    ASSERT_TRUE(PlayerPrefsFlush());
    NextRun();
    EXPECT_FALSE(PlayerPrefsHasKey("BANNER_SYSTEM_STATE"));
}

namespace
{
// Called by the flush with the path of its temporary file. Exit code 42 means the file was there
// when the process ended, 43 that it was not. _exit runs no destructors or exit handlers, so
// nothing is tidied up, as in a crash.
void DieMidWrite(const char* temporaryPath)
{
    // The temporary file exists and is half written: end the process here.
    if (access(temporaryPath, F_OK) == 0)
        _exit(42);
    _exit(43);
}
} // namespace

TEST_F(PlayerPrefsTest, ACrashWhileWritingLosesNothingAlreadyFlushed)
{
    // Enough data that a half-written file would be obviously incomplete.
    const std::string big(20000, 'z');
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child leaves only through _exit, so it never goes on to run the remaining tests.
        // Code 1 means the first flush failed and 2 that the hook did not end the second one.
        PlayerPrefsSetString("kept", big);
        PlayerPrefsSetInt("count", 1);
        if (!PlayerPrefsFlush())
            _exit(1);
        // The flushed file holds a count of 1. These later values reach only memory and the
        // temporary file, so the parent must read 1 and find no "lost".
        PlayerPrefsSetInt("count", 2);
        PlayerPrefsSetString("lost", "never written");
        SetPreferencesWriteHook(&DieMidWrite);
        PlayerPrefsFlush();
        _exit(2); // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case the exit code would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);

    LogCapture capture;
    NextRun();
    EXPECT_EQ(PlayerPrefsGetString("kept", ""), big);
    EXPECT_EQ(PlayerPrefsGetInt("count", 0), 1);
    EXPECT_FALSE(PlayerPrefsHasKey("lost"));
    EXPECT_EQ(capture.Count("Preferences"), 0); // the file read cleanly

    // The next flush of this process replaces it completely.
    PlayerPrefsSetInt("count", 3);
    // This also shows that the temporary file the child left behind does not stand in the way.
    ASSERT_TRUE(PlayerPrefsFlush());
    NextRun();
    EXPECT_EQ(PlayerPrefsGetInt("count", 0), 3);
}

TEST_F(PlayerPrefsTest, DamagedFilesAreKeptAndReported)
{
    // The test writes the file itself, and opening a stream does not create missing folders.
    MakeDirectoryTree(PreferencesFolderPath());
    {
        std::ofstream out(PreferencesFilePath(), std::ios::binary);
        out << "RarodPreferences 1\n"
               "i\tgood\t7\n"
               "i\tbad\tseven\n"
               "x\tunknown\t1\n"
               "s\talso good\tfine\n";
    }
    {
        LogCapture capture;
        // The file is read on first use, so the capture has to be open before this call.
        EXPECT_EQ(PlayerPrefsGetInt("good", 0), 7);
        EXPECT_EQ(capture.Count("line 3 is not readable"), 1);
        EXPECT_EQ(capture.Count("line 4 is not readable"), 1);
    }
    EXPECT_EQ(PlayerPrefsGetString("also good", ""), "fine");
    EXPECT_FALSE(PlayerPrefsHasKey("bad"));

    NextRun();
    {
        std::ofstream out(PreferencesFilePath(), std::ios::binary);
        out << "something else entirely";
    }
    LogCapture capture;
    // Without the header the file is refused as a whole, and its text is kept under the
    // ".unreadable" name checked below.
    EXPECT_FALSE(PlayerPrefsHasKey("good"));
    EXPECT_EQ(capture.Count("not in the preferences format"), 1);
    EXPECT_EQ(ReadFile(PreferencesFilePath() + ".unreadable"), "something else entirely");
}

TEST_F(PlayerPrefsTest, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    PlayerPrefsSetInt("v", 1);
    ASSERT_TRUE(PlayerPrefsFlush());
    // A folder where the file should go makes the rename fail.
    const std::string path = PreferencesFilePath();
    // The store is built before the folder exists at its path, so only the later save meets the
    // obstacle.
    PreferencesStore blocked(path + ".d");
    MakeDirectoryTree(path + ".d");
    blocked.SetInteger("v", 2);
    LogCapture capture;
    EXPECT_FALSE(blocked.Synchronize());
    EXPECT_EQ(capture.Count("Preferences could not be saved"), 1);
    EXPECT_TRUE(IsDirectoryAtPath(path + ".d"));
    NextRun();
    // The blocked store has its own path, so the standard file still holds the 1 flushed at the
    // start.
    EXPECT_EQ(PlayerPrefsGetInt("v", 0), 1);
    // No stray temporary files are left behind.
    PathSet entries;
    ASSERT_TRUE(ListDirectoryEntries(PreferencesFolderPath(), entries));
    for (const auto& entry : entries)
        EXPECT_EQ(std::string(entry.c_str()).find(".tmp."), std::string::npos) << entry.c_str();
}
