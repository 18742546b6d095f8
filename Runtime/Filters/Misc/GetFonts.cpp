#include "Runtime/Filters/Misc/GetFonts.h"
#include <fontconfig/fontconfig.h>
#include <map>
#include "Runtime/Filters/Misc/FontFaces.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The files of the font packages the player is installed with (family, style
// name, FreeType style flags, FreeType face flags, as FreeType reports face 0).
// A file found here is not opened by the scan. The sans CJK collections are
// left out: each holds one face per script (JP, KR, SC, TC, HK), which the
// texts of each script name, and the scan opens them to list every face by
// its own family (some 20 ms a face). No text names a serif CJK face but the
// Japanese one, face 0 of its collection.
struct OSFontRow
{
    const char* baseName;
    const char* family;
    const char* styleName;
    int styleFlags;
    int faceFlags;
};
const OSFontRow kOSFontRows[] = {
    {"DejaVuSans-Bold", "DejaVu Sans", "Bold", 2, 2649},
    {"DejaVuSans", "DejaVu Sans", "Book", 0, 2649},
    {"DejaVuSansMono-Bold", "DejaVu Sans Mono", "Bold", 2, 2589},
    {"DejaVuSansMono", "DejaVu Sans Mono", "Book", 0, 2589},
    {"DejaVuSerif-Bold", "DejaVu Serif", "Bold", 2, 2649},
    {"DejaVuSerif", "DejaVu Serif", "Book", 0, 2649},
    {"LiberationMono-Bold", "Liberation Mono", "Bold", 2, 2589},
    {"LiberationMono-BoldItalic", "Liberation Mono", "Bold Italic", 3, 2589},
    {"LiberationMono-Italic", "Liberation Mono", "Italic", 1, 2589},
    {"LiberationMono-Regular", "Liberation Mono", "Regular", 0, 2589},
    {"LiberationSans-Bold", "Liberation Sans", "Bold", 2, 2649},
    {"LiberationSans-BoldItalic", "Liberation Sans", "Bold Italic", 3, 2649},
    {"LiberationSans-Italic", "Liberation Sans", "Italic", 1, 2649},
    {"LiberationSans-Regular", "Liberation Sans", "Regular", 0, 2649},
    {"LiberationSerif-Bold", "Liberation Serif", "Bold", 2, 2649},
    {"LiberationSerif-BoldItalic", "Liberation Serif", "Bold Italic", 3, 2649},
    {"LiberationSerif-Italic", "Liberation Serif", "Italic", 1, 2649},
    {"LiberationSerif-Regular", "Liberation Serif", "Regular", 0, 2649},
    {"NotoSerifCJK-Bold", "Noto Serif CJK JP", "Bold", 2, 57},
    {"NotoSerifCJK-Regular", "Noto Serif CJK JP", "Regular", 0, 57},
};

struct OSFontLookup
{
    std::vector<std::string> folders;
    std::map<std::string, OSFontInfo> table;
    std::vector<std::string> fallbackNames;
};
OSFontLookup* g_Lookup = nullptr;
std::vector<std::string> g_TestFolders;
int g_FilesOpened = 0;

OSFontLookup& Lookup()
{
    if (g_Lookup == nullptr)
        g_Lookup = new OSFontLookup;
    return *g_Lookup;
}

// The table of file names, filled on first use.
const std::map<std::string, OSFontInfo>& InfoTable()
{
    OSFontLookup& lookup = Lookup();
    if (lookup.table.empty())
        for (const OSFontRow& row : kOSFontRows)
            lookup.table[row.baseName] = OSFontInfo{row.family, row.styleName, row.styleFlags, row.faceFlags};
    return lookup.table;
}

// Every folder fontconfig scans, sub-folders included (each is listed on its own).
std::vector<std::string> FontconfigFolders()
{
    std::vector<std::string> folders;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr)
        return folders;
    if (FcStrList* list = FcConfigGetFontDirs(config))
    {
        while (FcChar8* folder = FcStrListNext(list))
            folders.emplace_back(reinterpret_cast<const char*>(folder));
        FcStrListDone(list);
    }
    FcConfigDestroy(config);
    return folders;
}

bool IsFontFileExtension(const EngineString& extension)
{
    EngineString lower(extension);
    for (char& c : lower)
        c = ToLowerAscii(c);
    return lower == "ttf" || lower == "ttc" || lower == "otf" || lower == "dfont";
}
} // namespace

void InitializeOSFontLookup()
{
    // Filled here, so the background scan of the machine's fonts only reads it.
    InfoTable();
}

void CleanupOSFontLookup()
{
    delete g_Lookup;
    g_Lookup = nullptr;
}

void SetOSFontFoldersForTests(const std::vector<std::string>& folders)
{
    WaitForOSFontScan();
    g_TestFolders = folders;
}

std::vector<std::string> GetOSFontFolders()
{
    return g_TestFolders.empty() ? FontconfigFolders() : g_TestFolders;
}

void GetOSFontFiles(std::vector<std::string>& out)
{
    WaitForOSFontScan();
    OSFontLookup& lookup = Lookup();
    lookup.folders = GetOSFontFolders();
    ListOSFontFiles(lookup.folders, out);
}

void ListOSFontFiles(const std::vector<std::string>& folders, std::vector<std::string>& out)
{
    out.clear();
    for (const std::string& folder : folders)
    {
        PathSet entries;
        if (!ListDirectoryEntries(folder, entries))
            continue;
        for (const EngineString& path : entries)
            if (!IsDirectoryAtPath(path) && IsFontFileExtension(GetPathExtension(path)))
                out.emplace_back(path.c_str());
    }
}

bool LookupOSFontInfo(const std::string& baseName, OSFontInfo& out)
{
    const std::map<std::string, OSFontInfo>& table = InfoTable();
    auto it = table.find(baseName);
    if (it == table.end())
        return false;
    out = it->second;
    return true;
}

std::vector<std::string> GetOSFontInfoNames()
{
    std::vector<std::string> names;
    for (const OSFontRow& row : kOSFontRows)
        names.emplace_back(row.baseName);
    return names;
}

int& OSFontFilesOpenedCounter()
{
    WaitForOSFontScan();
    return g_FilesOpened;
}

// Tried in this order after a font's own names: the Latin faces of the
// platforms the data was made on, the machine's Latin faces, then the
// Japanese face of the CJK collection for a CJK character that no font of
// the text names. A text in Chinese or Korean names its own face of the
// collection ("Noto Sans CJK SC", "Noto Sans CJK KR") in its font, which is
// tried before this list, so that its characters take their own script's
// shapes.
const std::vector<std::string>& GetOSFallbackFontNames()
{
    OSFontLookup& lookup = Lookup();
    if (lookup.fallbackNames.empty())
        lookup.fallbackNames = {"Arial",
                                "Arial Unicode MS",
                                "Microsoft Sans Serif",
                                "Microsoft YaHei",
                                "Gulim",
                                "MS Gothic",
                                "Hiragino Kaku Gothic ProN",
                                "Heiti TC",
                                "AppleGothic",
                                ".LastResort",
                                "LastResort",
                                "Liberation Sans",
                                "DejaVu Sans",
                                "Noto Sans CJK JP"};
    return lookup.fallbackNames;
}
