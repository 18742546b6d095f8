/*
 * Reads and writes files through C streams, and replaces whole files through POSIX descriptors.
 * Each stream is opened by OpenFileWithMode, which resolves relative paths against the base
 * folder, so SetBaseFolderPath has to come before the first relative open. WriteBufferToFileWhole
 * does not go that way: it uses its path as given, and a relative one falls under the working
 * directory. DiskFile remembers its offset between calls so that sequential access needs no seek.
 */
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/WholeFile.h"
#include "Runtime/Threads/Thread.h"
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
EngineString& BaseFolder()
{
    static EngineString folder;
    return folder;
}

FileRetrySleepFunction g_RetrySleep = SleepSeconds;

// Null marks an unknown mode; OpenFileWithMode and DiskFile::Open both test for it.
const char* ModeText(int mode)
{
    switch (mode)
    {
    case kFileReadMode:
        return "rb";
    case kFileWriteMode:
        return "wb";
    case kFileReadWriteMode:
        return "r+b";
    case kFileAppendMode:
        return "ab";
    default:
        return nullptr;
    }
}

void ReportOpenFailure(std::string_view path)
{
    EngineString message("Failed to open file at path: ");
    message.append(path.data(), path.size());
    ErrorString(message.c_str());
}

// A handle on a regular file (not a folder, which fopen accepts here), or null.
FILE* OpenRegularFileForReading(std::string_view path)
{
    FILE* file = OpenFileWithMode(path, kFileReadMode);
    if (file == nullptr)
        return nullptr;
    // The question goes to the open handle, not the path, so the answer holds for the very file
    // that will be read even if the path is renamed meanwhile.
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))
    {
        fclose(file);
        return nullptr;
    }
    return file;
}

// The length of an open file, or -1.
long FileLength(FILE* file)
{
    // The offset at the end is the length; the second seek goes back to the start, where the
    // callers' reads begin.
    if (fseek(file, 0, SEEK_END) != 0)
        return -1;
    long length = ftell(file);
    if (length < 0 || fseek(file, 0, SEEK_SET) != 0)
        return -1;
    return length;
}
} // namespace

void SetBaseFolderPath(std::string_view path)
{
    BaseFolder().assign(path.data(), path.size());
}

void ClearBaseFolderPath()
{
    BaseFolder().clear();
}

EngineString GetBaseFolderPath()
{
    return BaseFolder();
}

EngineString ToAbsolutePath(std::string_view path)
{
    if (IsAbsolutePath(path))
        return EngineString(path.data(), path.size());
    return JoinPath(BaseFolder(), path);
}

// Splits the joined path at slashes and keeps a stack of segments that ".." pops. With the working
// directory "/w", "a/./b//../c" leaves w, a and c on the stack and gives "/w/a/c". The disk is not
// asked about the segments, so symbolic links are not resolved.
std::string AbsolutePathFromWorkingDirectory(std::string_view path)
{
    std::string joined;
    if (!IsAbsolutePath(path))
    {
        char buffer[4096];
        joined = getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "/";
        joined += '/';
    }
    joined.append(path.data(), path.size());
    // Fold the segments; ".." at the root stays at the root.
    std::vector<std::string_view> segments;
    // The segments are views into joined, so it must stay unchanged until the result is built.
    std::string_view rest(joined);
    while (!rest.empty())
    {
        const size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..")
        {
            if (!segments.empty())
                segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string result;
    for (const std::string_view& segment : segments)
    {
        result += '/';
        result.append(segment.data(), segment.size());
    }
    // No segments left means that the path folded up to the root.
    return result.empty() ? std::string("/") : result;
}

FILE* OpenFileWithMode(std::string_view path, int mode)
{
    const char* modeText = ModeText(mode);
    if (modeText == nullptr)
        return nullptr;
    return fopen(ToAbsolutePath(path).c_str(), modeText);
}

FileRetrySleepFunction SetFileRetrySleepFunction(FileRetrySleepFunction sleep)
{
    FileRetrySleepFunction previous = g_RetrySleep;
    // Null puts the real sleep back, so the pointer can be called without a test.
    g_RetrySleep = sleep != nullptr ? sleep : SleepSeconds;
    return previous;
}

DiskFile::DiskFile() : m_Position(0), m_File(nullptr) {}

DiskFile::~DiskFile()
{
    // Closing here keeps a forgotten Close from leaking the handle.
    if (m_File != nullptr)
        Close();
}

bool DiskFile::Open(std::string_view path, int mode, int flags)
{
    // Close empties m_Path, so the new path is stored after it.
    Close();
    m_Path.assign(path.data(), path.size());
    m_Position = 0;

    m_File = OpenFileWithMode(path, mode);
    // An unknown mode can never open, so it is not retried. For a missing file the loop makes five
    // attempts in all and sleeps about 0.8 seconds.
    if (ModeText(mode) != nullptr && (flags & kFileFlagRetry) != 0)
    {
        for (int retry = 0; m_File == nullptr && retry < kFileOpenRetries; ++retry)
        {
            g_RetrySleep(kFileOpenRetryDelay);
            m_File = OpenFileWithMode(path, mode);
        }
    }
    if (m_File == nullptr)
    {
        if ((flags & kFileFlagSilent) == 0)
            ReportOpenFailure(path);
        // GetPath still gives the path that was tried, until the next Close or Open.
        return false;
    }
    if (mode == kFileAppendMode)
        m_Position = static_cast<int>(ftell(m_File));
    return true;
}

bool DiskFile::SeekTo(int position)
{
    if (position == m_Position)
        return true;
    if (fseek(m_File, position, SEEK_SET) != 0)
    {
        // No offset from 0 up equals -1, so the next positioned access seeks again and does not
        // rely on where the failed call left the stream.
        m_Position = -1;
        return false;
    }
    m_Position = position;
    return true;
}

size_t DiskFile::Read(int position, void* buffer, size_t count)
{
    if (m_File == nullptr)
    {
        ErrorString("Reading failed because the file was not opened");
        return 0;
    }
    if (!SeekTo(position))
        return 0;
    size_t got = fread(buffer, 1, count, m_File);
    // A short count without a stream error means the end of the file: reading 8 bytes at position
    // 6 of a 10-byte file returns 4 and leaves the position at 10.
    if (got == count || !ferror(m_File))
    {
        m_Position += static_cast<int>(got);
        return got;
    }
    // The error mark stays on the stream until cleared, and would make a later short read at the
    // end of the file look like a failure.
    clearerr(m_File);
    m_Position = -1;
    return 0;
}

bool DiskFile::Write(const void* bytes, size_t count)
{
    if (m_File == nullptr)
    {
        ErrorString("Writing failed because the file was not opened");
        return false;
    }
    if (fwrite(bytes, 1, count, m_File) != count)
        return false;
    m_Position += static_cast<int>(count);
    return true;
}

bool DiskFile::WriteAt(int position, const void* bytes, size_t count)
{
    if (m_File == nullptr)
    {
        ErrorString("Writing failed because the file was not opened");
        return false;
    }
    if (!SeekTo(position))
        return false;
    if (fwrite(bytes, 1, count, m_File) != count)
    {
        m_Position = -1;
        return false;
    }
    m_Position += static_cast<int>(count);
    return true;
}

bool DiskFile::Close()
{
    if (m_File != nullptr && fclose(m_File) != 0)
    {
        EngineString message("Closing file ");
        message += m_Path;
        ErrorString(message.c_str());
    }
    // The stream is gone even when fclose fails, so the pointer is dropped in both cases and never
    // closed twice.
    m_File = nullptr;
    m_Path.clear();
    return true;
}

bool ReadFileBytes(std::string_view path, void* buffer, size_t count)
{
    FILE* file = OpenRegularFileForReading(path);
    if (file == nullptr)
        return false;
    long length = FileLength(file);
    // The length is tested first, so a file that is too short fails before the buffer is touched.
    // The sign test has to precede the cast, which would turn -1 into a huge length.
    bool ok = length >= 0 && static_cast<unsigned long>(length) >= count && fread(buffer, 1, count, file) == count;
    fclose(file);
    return ok;
}

bool ReadWholeFile(TempString& output, std::string_view path)
{
    output.clear();
    FILE* file = OpenRegularFileForReading(path);
    if (file == nullptr)
        return false;
    long length = FileLength(file);
    bool ok = length >= 0;
    if (ok)
    {
        // An empty file gives a size of 0, the read of 0 bytes matches it, and the call succeeds
        // with empty output.
        output.resize(static_cast<size_t>(length));
        ok = fread(output.data(), 1, output.size(), file) == output.size();
    }
    fclose(file);
    if (!ok)
        output.clear();
    return ok;
}

bool WriteBufferToFile(const void* bytes, size_t length, std::string_view path)
{
    FILE* file = OpenFileWithMode(path, kFileWriteMode);
    if (file == nullptr)
    {
        ReportOpenFailure(path);
        return false;
    }
    bool written = fwrite(bytes, 1, length, file) == length;
    // Buffered bytes reach the disk only now; a failure here is lost data too.
    bool closed = fclose(file) == 0;
    if (!closed)
    {
        EngineString message("Closing file ");
        message.append(path.data(), path.size());
        ErrorString(message.c_str());
    }
    return written && closed;
}

// Writes everything to a neighbouring ".partial" file and renames it over the target, so the
// target's name leads to either the old content or the complete new one. Both names are in the
// same folder, which keeps the rename within one file system. On return error is 0 for success,
// else the cause of the first step that failed.
bool WriteBufferToFileWhole(const void* bytes, size_t length, std::string_view path, int& error)
{
    const std::string target(path);
    const std::string partial = target + ".partial";
    error = 0;
    // errno is left alone by calls that succeed: each step keeps its own.
    const auto step = [&error](bool ok) {
        // The first cause wins over those of later clean-up steps. EIO stands in when a step fails
        // with errno at 0, as when write takes no bytes.
        if (!ok && error == 0)
            error = errno != 0 ? errno : EIO;
        return ok;
    };
    errno = 0;
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (!step(fd >= 0))
        return false;
    const char* data = static_cast<const char*>(bytes);
    size_t written = 0;
    bool ok = true;
    while (ok && written < length)
    {
        // One write may take fewer bytes than asked, so the loop goes on from the count so far; a
        // call interrupted by a signal is simply repeated.
        const ssize_t n = ::write(fd, data + written, length - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = step(n > 0);
        if (ok)
            written += size_t(n);
    }
    // The bytes reach the disk before the name does: a crash after the
    // rename never leaves an empty or short file under the target's name.
    ok = ok && step(::fsync(fd) == 0);
    // The close stands left of the && so that it runs even after an earlier failure; the other way
    // round the descriptor would leak.
    ok = step(::close(fd) == 0) && ok;
    ok = ok && step(std::rename(partial.c_str(), target.c_str()) == 0);
    // The cause is already stored in error, so it does not matter if unlink changes errno.
    if (!ok)
        ::unlink(partial.c_str());
    return ok;
}

int FileSizeAtPath(std::string_view path)
{
    FILE* file = OpenRegularFileForReading(path);
    if (file == nullptr)
        return 0;
    long length = FileLength(file);
    fclose(file);
    // An empty file also gives 0, so the result alone cannot tell it from a file that could not be
    // opened.
    return length < 0 ? 0 : static_cast<int>(length);
}
