#pragma once
// Files: the base folder that relative paths resolve against, the disk-file
// object with explicit positions and retrying open, and whole-file helpers.
// Every path argument is made absolute with ToAbsolutePath first.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include "Runtime/Utilities/EngineString.h"

// The process-wide base folder: empty at start, set by the player at start-up
// and cleared at shutdown.
void SetBaseFolderPath(std::string_view path);
void ClearBaseFolderPath();
EngineString GetBaseFolderPath();

// The path unchanged when absolute, else joined to the base folder.
EngineString ToAbsolutePath(std::string_view path);

// What a path typed by a person means: absolute against the process's working
// directory (never the base folder), with "." and ".." segments, repeated and
// trailing slashes folded. Paths from the command line and the environment
// go through this once, before anything else sees them.
std::string AbsolutePathFromWorkingDirectory(std::string_view path);

// Open modes and the fopen modes they stand for.
enum FileOpenMode
{
    kFileReadMode = 0,      // "rb"
    kFileWriteMode = 1,     // "wb": create or truncate
    kFileReadWriteMode = 2, // "r+b": an existing file
    kFileAppendMode = 3     // "ab": the position starts at the handle's offset
};

enum FileOpenFlags
{
    kFileFlagSilent = 1, // no report when the file cannot be opened
    kFileFlagRetry = 2   // up to four more attempts, 0.2 s apart
};

enum
{
    kFileOpenRetries = 4
};
const double kFileOpenRetryDelay = 0.2;

// fopen of the absolute path with the mode's text; null for an unknown mode.
FILE* OpenFileWithMode(std::string_view path, int mode);

// The sleep between open attempts. Tests put their own here to count the
// attempts without waiting; returns the previous function.
typedef void (*FileRetrySleepFunction)(double seconds);
FileRetrySleepFunction SetFileRetrySleepFunction(FileRetrySleepFunction sleep);

// A file on disk with an explicit position. The position is -1 after a failed
// read, write or seek; the next positioned read or write seeks again. One
// thread at a time. Destroying an open file closes it.
class DiskFile
{
  public:
    DiskFile();
    ~DiskFile();
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    // Closes whatever is open first. Reports "Failed to open file at path: "
    // with the path on failure unless kFileFlagSilent is set.
    bool Open(std::string_view path, int mode, int flags);
    // The bytes read (reaching the end of the file is not a failure); 0 on failure.
    size_t Read(int position, void* buffer, size_t count);
    // Writes at the current position, without seeking.
    bool Write(const void* bytes, size_t count);
    // Seeks when the position differs from the current one, then writes.
    bool WriteAt(int position, const void* bytes, size_t count);
    // Always true; a failing close is reported.
    bool Close();

    bool IsOpen() const { return m_File != nullptr; }
    int GetPosition() const { return m_Position; }
    const EngineString& GetPath() const { return m_Path; }
    // The system stream, for callers that need its descriptor (file locks).
    FILE* GetHandle() const { return m_File; }

  private:
    bool SeekTo(int position);

    int m_Position;
    EngineString m_Path;
    FILE* m_File;
};

// Exactly count bytes from the start of the file.
bool ReadFileBytes(std::string_view path, void* buffer, size_t count);
// The whole file into output; on failure output is emptied.
bool ReadWholeFile(TempString& output, std::string_view path);
// Creates or truncates the file and writes the bytes. False when the file
// cannot be opened (reported) or the bytes did not all reach it, including a
// failure that shows only when the file is closed.
bool WriteBufferToFile(const void* bytes, size_t length, std::string_view path);
// The file's length; 0 when it cannot be opened or is not a file.
int FileSizeAtPath(std::string_view path);
