// FreeType and the machine's faces for the font module: the library's start
// and stop, the map of the machine's font faces, the search of a face by
// names and glyphs rendered to 8-bit coverage.
#include "Runtime/Filters/Misc/FontFaces.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Filters/Misc/GetFonts.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
FT_Library g_Library = nullptr;
bool g_Started = false;
OSFontFaceMap* g_OSFaces = nullptr;
// The scan of the machine's fonts runs on a thread of its own once the
// first frame is shown (fontconfig and opening every file take longer than
// the first frame's wait allows, and beside the start they take cores and
// the heap's lock from it); whatever reads the face map waits for it, or
// scans itself when the scan is still due.
Thread* g_OSFaceScan = nullptr;
bool g_OSFaceScanDue = false;
int g_ScanOpened = 0; // files the scan opened, counted once it is waited for
FT_Bitmap g_Converted;
bool g_ConvertedMade = false;

// Whether a face of that style name takes the style's place in the map. A
// regular face is "Regular", or "Book" in the families that call it so
// (DejaVu Sans): its extra-light face, listed before it, must not keep it.
bool IsCanonicalStyleName(const std::string& name, int style)
{
    static const char* const names[] = {"Regular", "Bold", "Italic", "Bold Italic"};
    return name == names[style & 3] || ((style & 3) == 0 && name == "Book");
}

struct ProbedFace
{
    std::string family;
    std::string styleName;
    int styleFlags = 0;
    int faceFlags = 0;
};

// One face of a system file: from the table when the file is in it (the scan
// then ends after this face), else from FreeType.
bool ProbeFontFile(FT_Library library, const std::string& path, int faceIndex, int& faceCount, ProbedFace& out,
                   int& opened)
{
    OSFontInfo info;
    if (LookupOSFontInfo(RemovePathExtension(PathLeafName(path)).c_str(), info))
    {
        out = ProbedFace{info.family, info.styleName, info.styleFlags, info.faceFlags};
        faceCount = faceIndex + 1;
        return true;
    }
    if (library == nullptr)
        return false;
    ++opened;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), faceIndex, &face) != 0)
        return false;
    faceCount = int(face->num_faces);
    const bool named = face->family_name != nullptr;
    if (named)
        out = ProbedFace{face->family_name, face->style_name != nullptr ? face->style_name : "", int(face->style_flags),
                         int(face->face_flags)};
    FT_Done_Face(face);
    return named;
}

void FillOSFaceMap(FT_Library library, const std::vector<std::string>& files, OSFontFaceMap& faces, int& opened,
                   const Thread* scan = nullptr)
{
    faces.clear();
    for (const std::string& path : files)
    {
        // The way out of the process does not wait for the whole scan.
        if (scan != nullptr && scan->IsQuitSignaled())
            return;
        int faceCount = 1;
        for (int faceIndex = 0; faceIndex < faceCount; ++faceIndex)
        {
            ProbedFace probed;
            if (!ProbeFontFile(library, path, faceIndex, faceCount, probed, opened))
                continue;
            if ((probed.faceFlags & FT_FACE_FLAG_SCALABLE) == 0)
                continue;
            const FontFaceKey key(probed.family.c_str(), EngineFontStyle(probed.styleFlags));
            auto at = faces.find(key);
            const std::pair<EngineString, int> where(path.c_str(), faceIndex);
            if (at == faces.end())
                faces.emplace(key, where);
            else if (at->second != where && IsCanonicalStyleName(probed.styleName, key.style))
                at->second = where;
        }
    }
}

// A FreeType library serves one thread at a time: the scan opens the files
// with a library of its own.
int ScanOSFaces(void* faces)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        library = nullptr;
    int opened = 0;
    std::vector<std::string> files;
    ListOSFontFiles(GetOSFontFolders(), files);
    FillOSFaceMap(library, files, *static_cast<OSFontFaceMap*>(faces), opened, g_OSFaceScan);
    if (library != nullptr)
        FT_Done_FreeType(library);
    g_ScanOpened = opened;
    return 0;
}

// Joins a scan that runs; a due scan stays due.
void JoinOSFaceScan()
{
    if (g_OSFaceScan == nullptr)
        return;
    RemoveEngineThreadOwner(&g_OSFaceScan);
    g_OSFaceScan->WaitUntilFinished(false);
    delete g_OSFaceScan;
    g_OSFaceScan = nullptr;
    OSFontFilesOpenedCounter() += g_ScanOpened;
}

void StopOSFaceScan(void*)
{
    if (g_OSFaceScan != nullptr)
        g_OSFaceScan->SignalQuit();
    JoinOSFaceScan();
}

void ScanOSFacesHere()
{
    ScanOSFaces(g_OSFaces);
    OSFontFilesOpenedCounter() += g_ScanOpened;
}

void StartOSFaceScan()
{
    g_OSFaceScan = new Thread;
    g_OSFaceScan->SetName("RarodFontScan");
    AddEngineThreadOwner(kStopFontThreads, "RarodFontScan", &StopOSFaceScan, &g_OSFaceScan);
    if (!g_OSFaceScan->Start(&ScanOSFaces, g_OSFaces))
    {
        RemoveEngineThreadOwner(&g_OSFaceScan);
        delete g_OSFaceScan;
        g_OSFaceScan = nullptr;
        ScanOSFacesHere();
    }
}

bool HasGlyph(FT_Face face, int character)
{
    return face != nullptr && FT_Get_Char_Index(face, FT_ULong(character)) != 0;
}
} // namespace

void StartOSFontScan()
{
    if (!g_OSFaceScanDue)
        return;
    g_OSFaceScanDue = false;
    StartOSFaceScan();
}

void WaitForOSFontScan()
{
    if (g_OSFaceScanDue)
    {
        g_OSFaceScanDue = false;
        ScanOSFacesHere();
        return;
    }
    JoinOSFaceScan();
}

void InitializeDynamicFonts()
{
    if (g_Started)
        return;
    InitializeOSFontLookup();
    g_OSFaces = new OSFontFaceMap;
    if (FT_Init_FreeType(&g_Library) != 0)
    {
        ErrorString("Could not initialize FreeType");
        g_Library = nullptr;
    }
    g_OSFaceScanDue = g_Library != nullptr;
    g_Started = true;
}

void CleanupDynamicFonts()
{
    g_OSFaceScanDue = false;
    JoinOSFaceScan();
    if (g_ConvertedMade && g_Library != nullptr)
        FT_Bitmap_Done(g_Library, &g_Converted);
    g_ConvertedMade = false;
    if (g_Library != nullptr)
        FT_Done_FreeType(g_Library);
    g_Library = nullptr;
    g_Started = false;
    delete g_OSFaces;
    g_OSFaces = nullptr;
    CleanupOSFontLookup();
}

bool DynamicFontsStarted()
{
    return g_Started;
}

const OSFontFaceMap& GetOSFontFaceMap()
{
    static const OSFontFaceMap empty;
    WaitForOSFontScan();
    return g_OSFaces != nullptr ? *g_OSFaces : empty;
}

void RescanOSFonts()
{
    WaitForOSFontScan();
    if (g_OSFaces == nullptr)
        return;
    std::vector<std::string> files;
    GetOSFontFiles(files);
    FillOSFaceMap(g_Library, files, *g_OSFaces, OSFontFilesOpenedCounter());
}

int GetFreeTypeLoadFlags(int renderingMode)
{
    switch (renderingMode)
    {
    case 0:
    case 3:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_MONO;
    default:
        ErrorString("Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}


FT_LibraryRec_* DynamicFontLibrary()
{
    return g_Library;
}

int EngineFontStyle(long freeTypeStyleFlags)
{
    return ((freeTypeStyleFlags & FT_STYLE_FLAG_BOLD) ? kFontStyleBold : 0) |
           ((freeTypeStyleFlags & FT_STYLE_FLAG_ITALIC) ? kFontStyleItalic : 0);
}

FT_FaceRec_* OpenOSFontFace(const FontFaceKey& key)
{
    if (g_OSFaces == nullptr || g_Library == nullptr)
        return nullptr;
    WaitForOSFontScan();
    auto system = g_OSFaces->find(key);
    if (system == g_OSFaces->end())
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(g_Library, system->second.first.c_str(), system->second.second, &face) != 0)
        return nullptr;
    return face;
}

namespace
{
FT_Face FindFaceWithCharacter(const FontFaceKey& key, int character, FontFaceFinder find, void* context)
{
    FT_Face face = find(key, context);
    if (HasGlyph(face, character))
        return face;
    if (key.style != 0)
    {
        face = find(FontFaceKey(key.family, 0), context);
        if (HasGlyph(face, character))
            return face;
    }
    return nullptr;
}
} // namespace

FT_FaceRec_* SearchFontFaces(const EngineString* names, size_t nameCount, int style, int character,
                             FontFaceFinder find, void* context)
{
    for (size_t i = 0; i < nameCount; ++i)
    {
        const EngineString& name = names[i];
        if (FT_Face face = FindFaceWithCharacter(FontFaceKey(name, style), character, find, context))
            return face;
        EngineString shortened = name;
        int shortenedStyle = style;
        bool removed = false;
        for (const auto& [word, bit] : {std::pair<const char*, int>(" Bold", kFontStyleBold),
                                        std::pair<const char*, int>(" Italic", kFontStyleItalic)})
        {
            const size_t at = shortened.find(word);
            if (at == EngineString::npos)
                continue;
            shortened.erase(at, strlen(word));
            shortenedStyle |= bit;
            removed = true;
        }
        if (removed)
            if (FT_Face face =
                    FindFaceWithCharacter(FontFaceKey(shortened, shortenedStyle), character, find, context))
                return face;
    }
    for (const std::string& name : GetOSFallbackFontNames())
        if (FT_Face face = FindFaceWithCharacter(FontFaceKey(name.c_str(), style), character, find, context))
            return face;
    return nullptr;
}

GlyphRendering RenderFaceGlyph(FT_FaceRec_* face, int character, int size, int style, int loadFlags, int limit,
                               RenderedGlyph& out)
{
    out = RenderedGlyph();
    if (g_Library == nullptr || face == nullptr || size <= 0)
        return kGlyphNotRendered;
    FT_Matrix transform;
    transform.xx = (style & kFontStyleBold) && !(face->style_flags & FT_STYLE_FLAG_BOLD) ? 0x14000 : 0x10000;
    transform.xy = (style & kFontStyleItalic) && !(face->style_flags & FT_STYLE_FLAG_ITALIC) ? 0x4000 : 0;
    transform.yx = 0;
    transform.yy = 0x10000;
    FT_Set_Transform(face, &transform, nullptr);
    FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, 72, 72);

    const FT_UInt glyphIndex = FT_Get_Char_Index(face, FT_ULong(character));
    if (glyphIndex == 0)
        return kGlyphNotRendered;
    if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0)
        return kGlyphNotRendered;
    FT_GlyphSlot slot = face->glyph;
    // A glyph larger than the largest font texture can never be packed: it
    // is not rendered (a few hundred bytes of font can ask for a gigabyte of
    // coverage).
    int64_t glyphWidth = slot->bitmap.width, glyphRows = slot->bitmap.rows;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
    {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        glyphWidth = (int64_t(box.xMax) - int64_t(box.xMin)) / 64 + 2;
        glyphRows = (int64_t(box.yMax) - int64_t(box.yMin)) / 64 + 2;
    }
    if (glyphWidth > limit || glyphRows > limit)
    {
        out.advance = std::clamp(std::floor(float(slot->advance.x) / 64.0f + 0.5f), -float(limit), float(limit));
        return kGlyphTooLarge;
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_Render_Mode((loadFlags >> 16) & 15)) != 0)
        return kGlyphNotRendered;

    FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!g_ConvertedMade)
        {
            FT_Bitmap_Init(&g_Converted);
            g_ConvertedMade = true;
        }
        if (FT_Bitmap_Convert(g_Library, bitmap, &g_Converted, 4) != 0)
            return kGlyphNotRendered;
        const int grays = g_Converted.num_grays;
        if (grays != 256 && grays > 1)
        {
            const float scale = 255.0f / float(grays - 1);
            const size_t bytes = size_t(g_Converted.rows) * size_t(std::abs(g_Converted.pitch));
            // A strike's bytes may pass its stated number of grays (LCD bytes are copied as they are).
            for (size_t i = 0; i < bytes; ++i)
                g_Converted.buffer[i] = uint8_t(float(std::min<int>(g_Converted.buffer[i], grays - 1)) * scale);
        }
        bitmap = &g_Converted;
    }
    out.width = int(bitmap->width);
    out.rows = int(bitmap->rows);
    out.pitch = bitmap->pitch;
    out.vert = Rectf(float(slot->bitmap_left), float(slot->bitmap_top), float(bitmap->width), -float(bitmap->rows));
    out.advance = std::floor(float(slot->advance.x) / 64.0f + 0.5f);
    if (out.width * out.rows != 0)
        out.bitmap = bitmap->buffer;
    return kGlyphRendered;
}
