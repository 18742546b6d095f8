#include "Runtime/Utilities/FileUtilities.h"
#include <cstring>
#include <dirent.h>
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
        PathSet entries;
        ListDirectoryEntries(path, entries);
        for (const EngineString& entry : entries)
            if (IsPathLockedBelow(entry, visited))
                return true;
        return false;
    }
    if (S_ISREG(info.st_mode))
        return IsFileLocked(path);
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
    if (length == 0 || name[0] == '.' || name[length - 1] == '~')
        return true;
    if (EqualsIgnoreCaseAscii(name, length, "cvs", 3))
        return true;
    return length >= 4 && EqualsIgnoreCaseAscii(name + length - 4, 4, ".tmp", 4);
}

int DeletePathRecursive(const char* path)
{
    struct stat info;
    int result = lstat(path, &info);
    if (result != 0)
        return result;
    if (!S_ISDIR(info.st_mode))
        return unlink(path);

    DIR* dir = opendir(path);
    if (dir == nullptr)
        return -1;
    result = 0;
    while (dirent* entry = readdir(dir))
    {
        if (IsDotOrDotDot(entry->d_name))
            continue;
        result = DeletePathRecursive(JoinPath(path, entry->d_name).c_str());
        if (result != 0)
            break;
    }
    closedir(dir);
    if (result != 0)
        return result;
    return rmdir(path);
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
        return S_ISDIR(info.st_mode);
    return mkdir(absolute.c_str(), 0755) == 0;
}

bool MakeDirectoryTree(std::string_view path)
{
    EngineString absolute = ToAbsolutePath(path);
    EngineString parent = ParentPath(absolute);
    if (parent.empty() && IsAbsolutePath(absolute))
        parent.push_back('/'); // a folder right below the root
    if (IsDirectoryAtPath(parent))
        return MakeDirectory(absolute); // true for a folder already there, false for a file
    if (absolute.find('/') == EngineString::npos)
        return false;
    return MakeDirectoryTree(parent) && MakeDirectory(absolute);
}

