#pragma once
// Folders on disk: entry tests, listing with ignored names, recursive
// deletion, folder trees and the application's standard folders. Path
// arguments are made absolute with ToAbsolutePath unless a line says otherwise.
#include <cstddef>
#include <set>
#include <string_view>
#include "Runtime/Utilities/EngineString.h"

// Sorted by byte-wise comparison.
typedef std::set<EngineString, std::less<EngineString>, stl_allocator<EngineString, kMemStringId>> PathSet;

bool IsFileAtPath(std::string_view path);
bool IsDirectoryAtPath(std::string_view path);

// A folder is locked when any entry below it is; a file when it cannot be
// opened or another holder has a lock on it.
bool IsPathLocked(std::string_view path);

// Inserts JoinPath(folder as given, name) for every entry whose name is not
// ignored. Returns whether the folder could be opened.
bool ListDirectoryEntries(std::string_view folder, PathSet& entries);

// Empty names, names starting with '.', "cvs" (any case), names ending with
// '~' and names ending with ".tmp" (any case).
bool IsIgnoredFileName(const char* name, size_t length);

// Deletes the path (used as given, not made absolute) and everything below
// it. Symbolic links are removed, never followed. Returns 0, or the result of
// the first call that failed.
int DeletePathRecursive(const char* path);
bool RemovePathFromDisk(std::string_view path);

// False when a file is in the way (errno ENOTDIR) or the folder cannot be
// made (errno says why), true when the folder exists or was made (mode 0755).
bool MakeDirectory(std::string_view path);
// Makes the folder and any missing folders above it; on failure errno holds
// the cause.
bool MakeDirectoryTree(std::string_view path);
