#pragma once
// The application's standard folders as the platform gives them.
//
// On this machine they are settings of the platform layer. Each defaults to a
// folder under one root: the environment variable RAROD_PLATFORM_ROOT when it
// is set and not empty, else "RarodPlatform" under the current directory at
// the first query. Nothing here ever points at the user's home.
//
//   bundle     <root>/Bundle
//   documents  <root>/Documents
//   library    <root>/Library
//   caches     <root>/Library/Caches
//
// A relative root is taken from the current directory when it is first used
// (the environment) or set.
//
// The queries only name the folders; they create nothing (the engine's
// folder helpers create documents and caches on demand). An empty setting
// stands for "the platform gives none".
#include <string>
#include "Runtime/Utilities/EngineString.h"

std::string DocumentsDirectoryPath();
std::string CachesDirectoryPath();
std::string BundlePath();
std::string LibraryDirectoryPath();

// The root under which the defaults lie; an empty root goes back to the
// environment / current-directory default.
void SetPlatformRootFolder(const std::string& root);
std::string GetPlatformRootFolder();

// Overrides of single folders (an empty path means the platform gives none).
// ResetPlatformFolders drops every override and the explicit root.
void SetDocumentsDirectoryPath(const std::string& path);
void SetCachesDirectoryPath(const std::string& path);
void SetBundlePath(const std::string& path);
void SetLibraryDirectoryPath(const std::string& path);
void ResetPlatformFolders();

// The documents / caches folder, created when missing; empty when the
// platform gives none or it cannot be created.
EngineString PersistentDataFolderPath();
EngineString TemporaryCacheFolderPath();
// The bundle folder joined with "Data"; the data folder joined with "Raw".
EngineString DataFolderPath();
EngineString RawDataFolderPath();
