/*
 * Answers where the application's folders are, from overrides if set and otherwise from names
 * below one root. All settings sit in one structure behind one mutex, which the public queries and
 * setters take for a short time. The root is worked out at the first query that needs it and then
 * kept. Only the persistent and temporary folder helpers touch the disk, after the path query has
 * released the mutex.
 */
#include "Platform/Folders.h"
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unistd.h>
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// A field without a value means the default applies; a field holding an empty string is an
// override and is returned as it is.
struct FolderSettings
{
    std::optional<std::string> root;
    std::optional<std::string> documents;
    std::optional<std::string> caches;
    std::optional<std::string> bundle;
    std::optional<std::string> library;
};

std::mutex g_Lock;

FolderSettings& Settings()
{
    // Built at first use, so a call from another file's static initialiser finds it ready.
    static FolderSettings settings;
    return settings;
}

std::string CurrentDirectory()
{
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer)) == nullptr)
        return ".";
    return buffer;
}

// Relative roots are taken from the current directory once, so that the
// engine's base folder never reinterprets them.
std::string AbsoluteRoot(const std::string& root)
{
    if (!root.empty() && root[0] == '/')
        return root;
    return CurrentDirectory() + "/" + root;
}

// Called with g_Lock held.
std::string RootLocked()
{
    FolderSettings& s = Settings();
    if (s.root)
        return *s.root;
    const char* env = getenv("RAROD_PLATFORM_ROOT");
    // The answer is stored, so later changes to the variable or the current directory do not move
    // folders already handed out.
    if (env != nullptr && env[0] != '\0')
        s.root = AbsoluteRoot(env);
    else
        s.root = CurrentDirectory() + "/RarodPlatform";
    return *s.root;
}

// `field` picks the setting and `below` is its default place under the root. An override is
// returned without looking at the root.
std::string Query(std::optional<std::string> FolderSettings::*field, const char* below)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    const std::optional<std::string>& value = Settings().*field;
    if (value)
        return *value;
    // GetPlatformRootFolder would lock g_Lock a second time and deadlock, hence the variant for a
    // held lock.
    std::string root = RootLocked();
    // Avoids a double slash: "/tmp/x/" gives "/tmp/x/Documents", and "/" gives "/Documents".
    if (!root.empty() && root.back() == '/')
        root.pop_back();
    return root + "/" + below;
}

void Store(std::optional<std::string> FolderSettings::*field, const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    Settings().*field = path;
}
} // namespace

std::string DocumentsDirectoryPath()
{
    return Query(&FolderSettings::documents, "Documents");
}
std::string CachesDirectoryPath()
{
    return Query(&FolderSettings::caches, "Library/Caches");
}
std::string BundlePath()
{
    return Query(&FolderSettings::bundle, "Bundle");
}
std::string LibraryDirectoryPath()
{
    return Query(&FolderSettings::library, "Library");
}

void SetPlatformRootFolder(const std::string& root)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    // Only forgets the root; the next query works it out again from the environment or current
    // directory.
    if (root.empty())
        Settings().root.reset();
    else
        Settings().root = AbsoluteRoot(root);
}

std::string GetPlatformRootFolder()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    return RootLocked();
}

void SetDocumentsDirectoryPath(const std::string& path)
{
    Store(&FolderSettings::documents, path);
}
void SetCachesDirectoryPath(const std::string& path)
{
    Store(&FolderSettings::caches, path);
}
void SetBundlePath(const std::string& path)
{
    Store(&FolderSettings::bundle, path);
}
void SetLibraryDirectoryPath(const std::string& path)
{
    Store(&FolderSettings::library, path);
}

void ResetPlatformFolders()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    Settings() = FolderSettings();
}

namespace
{
EngineString CreatedFolder(const std::string& folder)
{
    // An empty path is caught first, so that no folder is made for a setting that means none.
    if (folder.empty() || !MakeDirectoryTree(folder))
        return EngineString();
    return EngineString(folder.c_str(), folder.size());
}
} // namespace

EngineString PersistentDataFolderPath()
{
    return CreatedFolder(DocumentsDirectoryPath());
}

EngineString TemporaryCacheFolderPath()
{
    return CreatedFolder(CachesDirectoryPath());
}

EngineString DataFolderPath()
{
    return JoinPath(BundlePath(), "Data");
}

EngineString RawDataFolderPath()
{
    return JoinPath(DataFolderPath(), "Raw");
}
