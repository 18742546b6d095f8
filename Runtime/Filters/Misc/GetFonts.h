#pragma once
// The machine's own font files for dynamic fonts: the folders that hold them
// (fontconfig's font folders), a table of the installed files' family and
// style so that start-up need not open them, and the family names tried last.
#include <string>
#include <vector>

struct OSFontInfo
{
    std::string family;
    std::string styleName;
    int styleFlags = 0; // FreeType's: 1 italic, 2 bold
    int faceFlags = 0;  // FreeType's face flags; bit 0 scalable
};

void InitializeOSFontLookup();
void CleanupOSFontLookup();

// Every font file (ttf, ttc, otf, dfont, any case) directly in the font
// folders, in sorted order per folder; folders that cannot be listed give none.
void GetOSFontFiles(std::vector<std::string>& out);
// The same for the given folders, touching no shared state (the background scan).
void ListOSFontFiles(const std::vector<std::string>& folders, std::vector<std::string>& out);
// The folders listed: fontconfig's font folders, or the ones a test set
// (an empty list restores fontconfig's).
void SetOSFontFoldersForTests(const std::vector<std::string>& folders);
std::vector<std::string> GetOSFontFolders();

// The table row of a file's base name (no folder, no extension), exact case.
bool LookupOSFontInfo(const std::string& baseName, OSFontInfo& out);
// The table's file base names (for the test that checks them against FreeType).
std::vector<std::string> GetOSFontInfoNames();
// How many times the scan opened a file with FreeType (tests).
int& OSFontFilesOpenedCounter();

const std::vector<std::string>& GetOSFallbackFontNames();
