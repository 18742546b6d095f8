/*
 * Tests, lists, creates and deletes files and folders through POSIX calls. The tests use stat and
 * follow symbolic links, while deletion examines the link itself; a link to a folder therefore
 * counts as a folder when asked about but is removed as a link. The lock search, the deletion and
 * the making of folder trees all work by recursion. DeletePathRecursive takes its path as given,
 * so RemovePathFromDisk resolves it against the base folder first.
 */
#include "Runtime/Utilities/FileUtilities.h"
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
bool StatAbsolute(std::string_view path, struct stat& info)
{
    return stat(ToAbsolutePath(path).c_str(), &info) == 0;
}

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Tries to take an exclusive lock without waiting and gives it straight back, so the answer holds
// only for that moment. Such locks are advisory: only holders that use flock are noticed.
bool IsFileLocked(std::string_view path)
{
    DiskFile file;
    if (!file.Open(path, kFileReadMode, 0))
        return true;
    int fd = fileno(file.GetHandle());
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        flock(fd, LOCK_UN | LOCK_NB);
    file.Close();
    return locked;
}
} // namespace

bool IsFileAtPath(std::string_view path)
{
    struct stat info;
    return StatAbsolute(path, info) && S_ISREG(info.st_mode);
}

bool IsDirectoryAtPath(std::string_view path)
{
    struct stat info;
    return StatAbsolute(path, info) && S_ISDIR(info.st_mode);
}

namespace
{
typedef std::pair<dev_t, ino_t> FolderIdentity;
typedef std::set<FolderIdentity, std::less<FolderIdentity>, stl_allocator<FolderIdentity, kMemUtilityTempId>>
    VisitedFolders;

// Device and inode together identify a folder whichever path led to it, so the set recognises one
// reached again through a link. A path that cannot be examined, such as a dangling link, counts as
// not locked.
bool IsPathLockedBelow(std::string_view path, VisitedFolders& visited)
{
    struct stat info;
    if (!StatAbsolute(path, info))
        return false;
    if (S_ISDIR(info.st_mode))
    {
        // A link back up the tree would otherwise recurse without end.
        if (!visited.insert(std::make_pair(info.st_dev, info.st_ino)).second)
            return false;
        // The listing leaves out ignored names, so a locked "x.tmp" does not make its folder
        // locked.
        PathSet entries;
        ListDirectoryEntries(path, entries);
        for (const EngineString& entry : entries)
            if (IsPathLockedBelow(entry, visited))
                return true;
        return false;
    }
    if (S_ISREG(info.st_mode))
        return IsFileLocked(path);
    // Pipes, sockets and devices are not opened; opening a pipe for reading could wait for a
    // writer.
    return false;
}
} // namespace

bool IsPathLocked(std::string_view path)
{
    VisitedFolders visited;
    return IsPathLockedBelow(path, visited);
}

bool ListDirectoryEntries(std::string_view folder, PathSet& entries)
{
    DIR* dir = opendir(ToAbsolutePath(folder).c_str());
    if (dir == nullptr)
        return false;
    while (dirent* entry = readdir(dir))
    {
        const char* name = entry->d_name;
        if (IsDotOrDotDot(name) || IsIgnoredFileName(name, strlen(name)))
            continue;
        entries.insert(JoinPath(folder, name));
    }
    closedir(dir);
    return true;
}

bool IsIgnoredFileName(const char* name, size_t length)
{
    // The empty name is tested first because the other two tests index into the name.
    if (length == 0 || name[0] == '.' || name[length - 1] == '~')
        return true;
    if (EqualsIgnoreCaseAscii(name, length, "cvs", 3))
        return true;
    return length >= 4 && EqualsIgnoreCaseAscii(name + length - 4, 4, ".tmp", 4);
}

namespace
{
// Deletes name inside the folder open as parentFd. Each folder is opened
// relative to its parent without following links and must be the one that
// was examined: a path swapped for a link between the checks is not followed.
int DeleteTreeAt(int parentFd, const char* name)
{
    struct stat info;
    int result = fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW);
    if (result != 0)
        return result;
    // A link to a folder is not itself a folder here, so it is unlinked and its target stays.
    if (!S_ISDIR(info.st_mode))
        return unlinkat(parentFd, name, 0);

    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
    {
        close(fd);
        // Set after close, which may change errno itself.
        errno = ESTALE;
        return -1;
    }
    // From here on the stream owns the descriptor and closedir closes it; only when fdopendir
    // fails is it closed by hand.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr)
    {
        close(fd);
        return -1;
    }
    result = 0;
    while (dirent* entry = readdir(dir))
    {
        // Ignored names are not skipped here: the folder has to be empty before it can be removed.
        if (IsDotOrDotDot(entry->d_name))
            continue;
        result = DeleteTreeAt(dirfd(dir), entry->d_name);
        if (result != 0)
            break;
    }
    closedir(dir);
    if (result != 0)
        return result;
    return unlinkat(parentFd, name, AT_REMOVEDIR);
}
} // namespace

int DeletePathRecursive(const char* path)
{
    return DeleteTreeAt(AT_FDCWD, path);
}

bool RemovePathFromDisk(std::string_view path)
{
    return DeletePathRecursive(ToAbsolutePath(path).c_str()) == 0;
}

bool MakeDirectory(std::string_view path)
{
    EngineString absolute = ToAbsolutePath(path);
    struct stat info;
    if (stat(absolute.c_str(), &info) == 0)
    {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = ENOTDIR; // the caller's cause: a file stands where the folder goes
        return false;
    }
    if (errno != ENOENT)
        return false; // a loop, a name too long, no right to look: errno says which
    // Another process may make the folder between the stat and this call; EEXIST then still counts
    // as success if a folder stands there.
    return mkdir(absolute.c_str(), 0755) == 0 || (errno == EEXIST && IsDirectoryAtPath(absolute));
}

// Climbs until a parent exists, then makes the folders on the way back down. With only "/a"
// present, "/a/b/c" first makes "/a/b" and then "/a/b/c"; a failure higher up stops the ones below
// from being tried.
bool MakeDirectoryTree(std::string_view path)
{
    EngineString absolute = ToAbsolutePath(path);
    EngineString parent = ParentPath(absolute);
    if (parent.empty() && IsAbsolutePath(absolute))
        parent.push_back('/'); // a folder right below the root
    if (parent.empty() || IsDirectoryAtPath(parent))
        return MakeDirectory(absolute); // true for a folder already there, false for a file
    return MakeDirectoryTree(parent) && MakeDirectory(absolute);
}

