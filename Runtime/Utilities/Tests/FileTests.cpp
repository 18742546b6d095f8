/*
 * Checks DiskFile and the whole-file helpers against real files in a fresh folder per test:
 * retries on open, the tracked position, failures with their reports, and relative paths. The
 * fixture swaps the sleep between open attempts for RetryRecorder, which notes the delays and can
 * create the awaited file midway, so retries cost no time. The sleep function, the base folder and
 * the recorder's static fields outlive a test, so SetUp and TearDown reset them.
 */
#include <gtest/gtest.h>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <vector>
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/Tests/FileTestSupport.h"

namespace
{
// Counts the sleeps between open attempts instead of sleeping.
struct RetryRecorder
{
    static std::vector<double> sleeps;
    static std::string createOnSleep; // made during the fourth sleep when set
    static void Sleep(double seconds)
    {
        sleeps.push_back(seconds);
        // The size is tested after the push, so the file appears during the fourth sleep, just
        // before the fifth and last attempt.
        if (sleeps.size() == 4 && !createOnSleep.empty())
            WriteTextFile(createOnSleep, "late");
    }
};
std::vector<double> RetryRecorder::sleeps;
std::string RetryRecorder::createOnSleep;

class DiskFileTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        folder = MakeTestFolder();
        RetryRecorder::sleeps.clear();
        RetryRecorder::createOnSleep.clear();
        // Keeps the function that was installed, for TearDown to put back.
        previousSleep = SetFileRetrySleepFunction(&RetryRecorder::Sleep);
    }
    void TearDown() override
    {
        SetFileRetrySleepFunction(previousSleep);
        // A base folder left set would change how the next test's relative paths resolve.
        ClearBaseFolderPath();
    }
    std::string folder;
    FileRetrySleepFunction previousSleep = nullptr;
};
} // namespace

TEST_F(DiskFileTest, RetryMakesFiveAttemptsTwoTenthsApartThenReports)
{
    std::string missing = folder + "/missing.bin";
    DiskFile file;
    ReportCapture capture;
    bool opened = file.Open(missing, kFileReadMode, kFileFlagRetry);
    std::string report = capture.Stop();

    EXPECT_FALSE(opened);
    EXPECT_FALSE(file.IsOpen());
    // Five attempts have four gaps between them, so there are four sleeps; none follows the last
    // failure.
    EXPECT_EQ(RetryRecorder::sleeps, (std::vector<double>{0.2, 0.2, 0.2, 0.2}));
    EXPECT_NE(report.find("Failed to open file at path: " + missing), std::string::npos) << report;
}

TEST_F(DiskFileTest, FifthAttemptStillCounts)
{
    std::string late = folder + "/late.bin";
    RetryRecorder::createOnSleep = late;
    DiskFile file;
    ASSERT_TRUE(file.Open(late, kFileReadMode, kFileFlagRetry | kFileFlagSilent));
    EXPECT_EQ(RetryRecorder::sleeps.size(), 4u);
    char buffer[8] = {};
    // Asks for eight bytes and gets the four that were written during the last sleep.
    EXPECT_EQ(file.Read(0, buffer, sizeof(buffer)), 4u);
    EXPECT_EQ(std::string(buffer, 4), "late");
}

TEST_F(DiskFileTest, WithoutRetryOneAttemptAndSilentFlagKeepsQuiet)
{
    DiskFile file;
    ReportCapture capture;
    EXPECT_FALSE(file.Open(folder + "/none", kFileReadMode, kFileFlagSilent));
    EXPECT_FALSE(file.Open(folder + "/none", kFileReadWriteMode, kFileFlagSilent)); // r+b never creates
    EXPECT_FALSE(file.Open(folder + "/none", 7, kFileFlagSilent | kFileFlagRetry)); // unknown mode
    std::string report = capture.Stop();
    // The unknown mode is refused without a retry: no sleep is recorded even though that call
    // passed the retry flag.
    EXPECT_TRUE(RetryRecorder::sleeps.empty());
    EXPECT_EQ(report, "");
    EXPECT_FALSE(EntryExists(folder + "/none"));
}

TEST_F(DiskFileTest, PositionsFollowReadsWritesAndSeeks)
{
    std::string path = folder + "/data.bin";
    DiskFile file;
    ASSERT_TRUE(file.Open(path, kFileWriteMode, 0));
    EXPECT_EQ(file.GetPath(), EngineString(path.c_str()));
    EXPECT_TRUE(file.Write("abcdef", 6));
    EXPECT_EQ(file.GetPosition(), 6);
    // Overwrites c and d, leaving abXYef with the position at 4; the next write then puts Z over
    // e, which gives abXYZf.
    EXPECT_TRUE(file.WriteAt(2, "XY", 2)); // seeks back
    EXPECT_EQ(file.GetPosition(), 4);
    EXPECT_TRUE(file.Write("Z", 1)); // no seek: continues at 4
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.GetPath(), EngineString());

    ASSERT_TRUE(file.Open(path, kFileReadWriteMode, 0));
    char buffer[16] = {};
    EXPECT_EQ(file.Read(0, buffer, 16), 6u); // the end of the file is not a failure
    EXPECT_EQ(std::string(buffer, 6), "abXYZf");
    EXPECT_EQ(file.GetPosition(), 6);
    // A read at the end gives 0 bytes and keeps the position, unlike the failed seek below, which
    // also gives 0 but sets it to -1.
    EXPECT_EQ(file.Read(6, buffer, 4), 0u);
    EXPECT_EQ(file.GetPosition(), 6);
    EXPECT_EQ(file.Read(1, buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "bX");
    EXPECT_EQ(file.GetPosition(), 3);
    EXPECT_EQ(file.Read(-5, buffer, 2), 0u); // a failed seek
    EXPECT_EQ(file.GetPosition(), -1);
    EXPECT_EQ(file.Read(4, buffer, 2), 2u); // and the next read seeks again
    EXPECT_EQ(std::string(buffer, 2), "Zf");
    file.Close();

    ASSERT_TRUE(file.Open(path, kFileAppendMode, 0));
    EXPECT_EQ(file.GetPosition(), 6); // the handle's offset at the end
    EXPECT_TRUE(file.Write("!", 1));
    EXPECT_EQ(file.GetPosition(), 7);
    file.Close();
    // The size is asked for after Close, when buffered bytes have reached the file: six old ones
    // and the appended one.
    EXPECT_EQ(FileSizeAtPath(path), 7);
}

TEST_F(DiskFileTest, ClosedFileReportsUseAndFailedReadSetsPositionMinusOne)
{
    DiskFile file;
    char buffer[4];
    ReportCapture capture;
    EXPECT_EQ(file.Read(0, buffer, 4), 0u);
    EXPECT_FALSE(file.Write("a", 1));
    EXPECT_FALSE(file.WriteAt(0, "a", 1));
    EXPECT_TRUE(file.Close()); // closing a closed file is fine and silent
    std::string report = capture.Stop();
    EXPECT_NE(report.find("Reading failed because the file was not opened"), std::string::npos) << report;
    EXPECT_NE(report.find("Writing failed because the file was not opened"), std::string::npos) << report;

    // A folder opens for reading here, but reading it fails.
    ASSERT_TRUE(file.Open(folder, kFileReadMode, 0));
    EXPECT_EQ(file.Read(0, buffer, 4), 0u);
    // An error during the read leaves the same -1 as a failed seek.
    EXPECT_EQ(file.GetPosition(), -1);
}

TEST_F(DiskFileTest, DestructorClosesTheHandle)
{
    std::string path = folder + "/held.bin";
    WriteTextFile(path, "x");
    int fd = -1;
    {
        DiskFile file;
        ASSERT_TRUE(file.Open(path, kFileReadMode, 0));
        // The descriptor number is kept so that it can be queried once the DiskFile is gone.
        fd = fileno(file.GetHandle());
        ASSERT_NE(fcntl(fd, F_GETFD), -1);
    }
    // Cleared first, so that EBADF can only come from the fcntl below, which fails with it on a
    // closed descriptor.
    errno = 0;
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    // The destructor closes the handle, so a copy would close it a second time; copying is ruled
    // out at compile time.
    static_assert(!std::is_copy_constructible_v<DiskFile> && !std::is_copy_assignable_v<DiskFile>);
}

TEST_F(DiskFileTest, WholeFileOperationsRoundTrip)
{
    std::string path = folder + "/whole.bin";
    // The embedded zero shows that the length, not a terminator, decides how much is written and
    // read back.
    const char bytes[] = {'a', '\0', 'b', '\xff', 'c'};
    ASSERT_TRUE(WriteBufferToFile(bytes, sizeof(bytes), path));
    EXPECT_EQ(FileSizeAtPath(path), 5);

    TempString whole;
    ASSERT_TRUE(ReadWholeFile(whole, path));
    EXPECT_EQ(std::string(whole.data(), whole.size()), std::string(bytes, sizeof(bytes)));

    char head[3];
    EXPECT_TRUE(ReadFileBytes(path, head, 3));
    EXPECT_EQ(std::string(head, 3), std::string(bytes, 3));
    char tooMuch[6];
    // Six bytes from a five-byte file is a failure: a short read does not count as success.
    EXPECT_FALSE(ReadFileBytes(path, tooMuch, 6));

    // Empty files are files too.
    ASSERT_TRUE(WriteBufferToFile("", 0, folder + "/empty"));
    // Old text goes in first, to show that reading an empty file clears the output instead of
    // leaving it alone.
    whole = "stale";
    EXPECT_TRUE(ReadWholeFile(whole, folder + "/empty"));
    EXPECT_TRUE(whole.empty());
}

TEST_F(DiskFileTest, WholeFileFailuresGiveFalseAndEmptyOutput)
{
    TempString whole("stale");
    EXPECT_FALSE(ReadWholeFile(whole, folder + "/missing"));
    EXPECT_TRUE(whole.empty());
    whole = "stale";
    EXPECT_FALSE(ReadWholeFile(whole, folder)); // a folder is no file
    EXPECT_TRUE(whole.empty());
    // A missing path and a folder both give size 0, so a size of 0 does not prove that a file
    // exists.
    EXPECT_EQ(FileSizeAtPath(folder + "/missing"), 0);
    EXPECT_EQ(FileSizeAtPath(folder), 0);
    char byte;
    EXPECT_FALSE(ReadFileBytes(folder + "/missing", &byte, 1));

    ReportCapture capture;
    // Missing parent folders are not created; the open fails and is reported.
    bool written = WriteBufferToFile("x", 1, folder + "/no/such/folder/file");
    std::string report = capture.Stop();
    EXPECT_FALSE(written);
    EXPECT_NE(report.find("Failed to open file at path: "), std::string::npos) << report;
}

TEST_F(DiskFileTest, WriteThatFailsOnlyAtCloseIsNotSuccess)
{
    if (!EntryExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    ReportCapture capture;
    // /dev/full can be opened, but writes to it fail for lack of space. Eight bytes fit in the
    // stdio buffer, so the error appears only when the close flushes them, and the close result
    // has to count.
    bool written = WriteBufferToFile("buffered", 8, "/dev/full");
    std::string report = capture.Stop();
    EXPECT_FALSE(written);
    EXPECT_NE(report.find("Closing file /dev/full"), std::string::npos) << report;
}

TEST_F(DiskFileTest, RelativePathsResolveAgainstTheBaseFolder)
{
    EXPECT_EQ(ToAbsolutePath("rel/x"), EngineString("rel/x")); // no base folder yet
    SetBaseFolderPath(folder);
    EXPECT_EQ(GetBaseFolderPath(), EngineString(folder.c_str()));
    EXPECT_EQ(ToAbsolutePath("rel/x"), EngineString((folder + "/rel/x").c_str()));
    EXPECT_EQ(ToAbsolutePath("/abs/x"), EngineString("/abs/x"));

    ASSERT_TRUE(WriteBufferToFile("hello", 5, "relative.txt"));
    EXPECT_TRUE(IsFileAtPath(folder + "/relative.txt"));
    EXPECT_TRUE(IsFileAtPath("relative.txt"));
    DiskFile file;
    ASSERT_TRUE(file.Open("relative.txt", kFileReadMode, 0));
    EXPECT_EQ(file.GetPath(), EngineString("relative.txt")); // kept as given
    file.Close();
    // Resolves against the base folder as DiskFile does, but returns a plain FILE that the caller
    // must close.
    FILE* raw = OpenFileWithMode("relative.txt", kFileReadMode);
    ASSERT_NE(raw, nullptr);
    fclose(raw);
    // An unsupported mode gives null even though the file exists.
    EXPECT_EQ(OpenFileWithMode("relative.txt", 4), nullptr);

    ClearBaseFolderPath();
    EXPECT_EQ(GetBaseFolderPath(), EngineString());
    // Without a base folder the path is taken from the working directory, where there is no such
    // file.
    EXPECT_FALSE(IsFileAtPath("relative.txt"));
}
