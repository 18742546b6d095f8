#pragma once
// The native string tables of the game's languages: "<code>.lproj" folders
// in the application bundle (the data folder's parent), each with its
// "Localizable.strings" ("KEY = text" lines) holding the texts the native
// services show.
#include <string>

// False, with an error, when a folder or table cannot be written.
bool AuthorLanguageFolders(const std::string& bundleFolder);
