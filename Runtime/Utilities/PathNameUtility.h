#pragma once
// Path strings: pure string operations, no file system access. '/' is the
// only separator.
#include <string_view>
#include "Runtime/Utilities/EngineString.h"

// Joins with exactly one '/' between the parts (none added to an empty part).
EngineString JoinPath(std::string_view a, std::string_view b);

// path + "." + ext; the path unchanged when ext is empty.
EngineString AddPathExtension(std::string_view path, std::string_view ext);
// The text after the last '.' of the last path component; empty when none.
EngineString GetPathExtension(std::string_view path);
// The path without its last component's extension (from its last '.' on).
EngineString RemovePathExtension(std::string_view path);

// The text before the last '/'; empty when there is no '/'.
EngineString ParentPath(std::string_view path);
// The text after the last '/'; the whole path when there is no '/'.
EngineString PathLeafName(std::string_view path);

// ASCII-case-insensitive: the path starts with the folder, followed by the
// end of the path or a '/' (or the folder is empty or ends with '/').
bool PathIsInsideFolder(std::string_view path, std::string_view folder);

// Non-empty and starts with '/'.
bool IsAbsolutePath(std::string_view path);
