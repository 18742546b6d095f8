// Dynamic fonts on the machine's real font files: the folder listing, the
// face map, the face search and FreeType's coverage.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/GetFonts.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Testing/ThreadNames.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The whole file as bytes; a file that cannot be opened gives an empty vector, not an error.
std::vector<char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// FreeType's own rendering of a character, the way the font renders it in mode 0.
std::vector<uint8_t> ReferenceCoverage(const char* path, int character, int size, int& width, int& rows)
{
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Face(library, path, 0, &face);
    // The height is in 64ths of a point, and at 72 dpi a point is a pixel: size 32 passes 2048 and
    // gives 32 pixels per em.
    FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    // Hinting has to be off here as it is in the font's mode 0, or outlines would be moved to the
    // pixel grid and the bytes would differ.
    FT_Load_Glyph(face, FT_Get_Char_Index(face, character), FT_LOAD_NO_HINTING);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    const FT_Bitmap& b = face->glyph->bitmap;
    width = int(b.width);
    rows = int(b.rows);
    std::vector<uint8_t> out;
    // Rows are copied one at a time because the pitch may be larger than the width; the result
    // holds width x rows bytes without padding.
    for (int y = 0; y < rows; ++y)
        out.insert(out.end(), b.buffer + y * b.pitch, b.buffer + y * b.pitch + width);
    // The glyph's bitmap belongs to the face, so it is copied out before the face and then the
    // library go.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

// Packs a rendered glyph the way ReferenceCoverage packs its own, so that two glyphs compare equal
// whatever their pitches are.
std::vector<uint8_t> Rows(const RenderedGlyph& glyph)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < glyph.rows; ++y)
        out.insert(out.end(), glyph.bitmap + y * glyph.pitch, glyph.bitmap + y * glyph.pitch + glyph.width);
    return out;
}

// Starts the dynamic fonts for each test and owns the fonts a test makes through DynamicFont.
// Folder overrides made with UseFolders are global state, so TearDown has to undo them.
class DynamicFontTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureEngineClassesRegistered();
        InitializeDynamicFonts();
    }
    void TearDown() override
    {
        for (Font* font : m_Fonts)
            DestroyObjectFully(font);
        if (m_Injected)
        {
            // The injected list is emptied and the fonts scanned again, so the next test does not
            // look up faces in this test's folders.
            SetOSFontFoldersForTests({});
            RescanOSFonts();
        }
    }
    // The machine's fonts out of the way: only these folders are listed.
    void UseFolders(const std::vector<std::string>& folders)
    {
        SetOSFontFoldersForTests(folders);
        // The new folders take effect through the rescan; a face map made earlier would still
        // describe the old ones.
        RescanOSFonts();
        m_Injected = true;
    }
    // Makes a font that draws from the file at dataPath, or, when that is null, one that has only
    // its names to find a face by. The fixture destroys it.
    Font* DynamicFont(const char* dataPath, std::vector<const char*> names, int size = 32)
    {
        Font* font = dynamic_cast<Font*>(CreateObjectOfClass(CLASS_Font, 0, kMemBaseObject, kCreateObjectDefault));
        font->SetDefaults();
        // This convert case value is what makes the font a dynamic one; it is set before any face
        // is loaded.
        font->SetConvertCase(kDynamicFontConvertCase);
        font->SetFontSize(size);
        for (const char* name : names)
            font->GetFontNamesRef().push_back(name);
        if (dataPath != nullptr)
        {
            const std::vector<char> bytes = ReadFile(dataPath);
            font->GetFontData().assign(bytes.begin(), bytes.end());
            // Loading comes after the names are in place, because it puts the family of the loaded
            // face in front of them: "Unknown Family" alone becomes "DejaVu Sans" first.
            font->LoadFontData();
        }
        m_Fonts.push_back(font);
        return font;
    }
    std::vector<Font*> m_Fonts;
    bool m_Injected = false;
};
} // namespace

TEST_F(DynamicFontTest, MachineFontsAreFoundThroughFontconfig)
{
    const std::vector<std::string> folders = GetOSFontFolders();
    EXPECT_NE(std::find(folders.begin(), folders.end(), "/usr/share/fonts/truetype/dejavu"), folders.end());
    std::vector<std::string> files;
    GetOSFontFiles(files);
    // The path is compared in full, so the listing must return the folder and file name joined
    // exactly as the constant spells them.
    EXPECT_NE(std::find(files.begin(), files.end(), kDejaVu), files.end());
    const OSFontFaceMap& faces = GetOSFontFaceMap();
    auto regular = faces.find(FontFaceKey("DejaVu Sans", 0));
    ASSERT_NE(regular, faces.end());
    // Its regular face is "Book": the extra-light face, listed before it, does not keep the place.
    EXPECT_STREQ(regular->second.first.c_str(), kDejaVu);
    auto liberation = faces.find(FontFaceKey("Liberation Sans", 0));
    ASSERT_NE(liberation, faces.end());
    EXPECT_STREQ(liberation->second.first.c_str(), kLiberation);
    // Each style has a key of its own: the same family with the bold flag leads to another file
    // than with 0.
    auto bold = faces.find(FontFaceKey("DejaVu Sans", kFontStyleBold));
    ASSERT_NE(bold, faces.end());
    EXPECT_STREQ(bold->second.first.c_str(), kDejaVuBold);
    EXPECT_NE(faces.find(FontFaceKey("Liberation Sans", kFontStyleBold | kFontStyleItalic)), faces.end());
}

// Checks each row of the built-in font table against what FreeType reports for the real file of
// that name. A wrong row would go unnoticed otherwise, since files in the table are not opened by
// the scan.
TEST_F(DynamicFontTest, TableRowsSayWhatFreeTypeReads)
{
    std::vector<std::string> files;
    GetOSFontFiles(files);
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    int checked = 0;
    for (const std::string& name : GetOSFontInfoNames())
    {
        OSFontInfo info;
        ASSERT_TRUE(LookupOSFontInfo(name, info));
        for (const std::string& path : files)
        {
            // Rows are named after the file without folder and extension, "DejaVuSans" for
            // DejaVuSans.ttf. A row whose file is not on this machine matches nothing and is
            // passed over.
            if (RemovePathExtension(PathLeafName(path)).c_str() != name)
                continue;
            FT_Face face;
            ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0) << path;
            EXPECT_EQ(info.family, face->family_name) << path;
            EXPECT_EQ(info.styleName, face->style_name) << path;
            // Only the low 16 bits are style flags; FreeType keeps the number of named instances
            // of a variable font above them.
            EXPECT_EQ(info.styleFlags, int(face->style_flags & 0xFFFF)) << path;
            EXPECT_EQ(info.faceFlags, int(face->face_flags)) << path;
            FT_Done_Face(face);
            ++checked;
        }
    }
    FT_Done_FreeType(library);
    // Without a lower bound the test would pass on a machine where no row had a file to compare.
    EXPECT_GE(checked, 3); // the packages the build installs
}

TEST_F(DynamicFontTest, ListingTakesFontFilesOfOneFolderLevel)
{
    const std::string folder = MakeTestFolder() + "/fonts";
    mkdir(folder.c_str(), 0755);
    mkdir((folder + "/sub").c_str(), 0755);
    const std::vector<char> dejavu = ReadFile(kDejaVu);
    // The same font bytes go under several names, so that only the name and the folder decide what
    // is listed: the upper-case extension counts, while ".ttf.bak" and the file one level down do
    // not.
    WriteFile(folder + "/X.TTF", dejavu);
    WriteFile(folder + "/X.ttf.bak", dejavu);
    WriteFile(folder + "/notes.txt", {'h', 'i'});
    WriteFile(folder + "/sub/Y.ttf", dejavu);
    // In the table, so never opened: its bytes are no font at all.
    WriteFile(folder + "/LiberationSans-Regular.ttf", {'n', 'o', 'p', 'e'});
    // The counter runs on across tests, so only the difference from here on means anything.
    const int openedBefore = OSFontFilesOpenedCounter();
    // The second folder does not exist; it must add nothing and, as the capture below checks, log
    // nothing.
    UseFolders({folder, folder + "/missing"});
    std::vector<std::string> files;
    {
        LogCapture log;
        GetOSFontFiles(files);
        EXPECT_TRUE(log.Empty());
    }
    EXPECT_EQ(files, (std::vector<std::string>{folder + "/LiberationSans-Regular.ttf", folder + "/X.TTF"}));
    EXPECT_EQ(OSFontFilesOpenedCounter() - openedBefore, 1); // X.TTF, at the rescan
    const OSFontFaceMap& faces = GetOSFontFaceMap();
    ASSERT_EQ(faces.size(), 2u);
    // The family comes from the table row alone, as the four bytes in that file could not have
    // supplied one.
    EXPECT_EQ(faces.at(FontFaceKey("Liberation Sans", 0)).first.c_str(), folder + "/LiberationSans-Regular.ttf");
    EXPECT_EQ(faces.at(FontFaceKey("DejaVu Sans", 0)).first.c_str(), folder + "/X.TTF");
}

// The dynamic fonts' start leaves the machine's fonts alone: they are
// scanned on a thread of their own once started (the player starts it after
// its first shown frame), or at the first look-up; a stop before either opens
// nothing.
TEST_F(DynamicFontTest, MachineFontsAreScannedOnceStartedOrLookedUp)
{
    const std::string folder = MakeTestFolder() + "/fonts";
    mkdir(folder.c_str(), 0755);
    WriteFile(folder + "/X.TTF", ReadFile(kDejaVu));
    // The look-up in here is itself a trigger: it returns only once the scan's result is there, so
    // calling it any earlier would spoil the checks that nothing was opened.
    auto scanned = [&] {
        const OSFontFaceMap& faces = GetOSFontFaceMap();
        auto face = faces.find(FontFaceKey("DejaVu Sans", 0));
        return face != faces.end() && face->second.first.c_str() == folder + "/X.TTF";
    };
    // SetUp has already started the dynamic fonts, so they are stopped first to give the test a
    // fresh start.
    CleanupDynamicFonts();
    UseFolders({folder});
    // Taken after UseFolders, so files opened by its rescan are not counted below.
    const int opened = OSFontFilesOpenedCounter();

    InitializeDynamicFonts();
    EXPECT_TRUE(ThreadsNamed("RarodFontScan").empty());
    CleanupDynamicFonts();
    EXPECT_EQ(OSFontFilesOpenedCounter(), opened);

    InitializeDynamicFonts();
    EXPECT_TRUE(scanned());
    EXPECT_EQ(OSFontFilesOpenedCounter(), opened + 1);

    CleanupDynamicFonts();
    InitializeDynamicFonts();
    StartOSFontScan();
    EXPECT_TRUE(scanned());
    // One more than after the first look-up, not two: the look-up took the result of the started
    // scan and did not open X.TTF again.
    EXPECT_EQ(OSFontFilesOpenedCounter(), opened + 2);
    // The scan's thread is gone once its result has been handed over.
    EXPECT_TRUE(ThreadsNamed("RarodFontScan").empty());
}

TEST_F(DynamicFontTest, FallbackNamesKeepTheirOrder)
{
    const std::vector<std::string>& names = GetOSFallbackFontNames();
    ASSERT_EQ(names.size(), 14u);
    EXPECT_EQ(names[0], "Arial");
    EXPECT_EQ(names[10], "LastResort");
    EXPECT_EQ(names[11], "Liberation Sans");
    EXPECT_EQ(names[13], "Noto Sans CJK JP");
    // Equal addresses show that the list is one lasting object and not built anew for each call,
    // so callers may keep the reference.
    EXPECT_EQ(&GetOSFallbackFontNames(), &names);
}

// The CJK collection lists a face per script under its own family, each at
// its own index of the one file: Chinese and Korean texts name theirs.
TEST_F(DynamicFontTest, EachScriptOfTheCjkCollectionIsAFaceOfItsOwn)
{
    const OSFontFaceMap& faces = GetOSFontFaceMap();
    std::vector<int> indices;
    std::string file;
    for (const char* family : {"Noto Sans CJK JP", "Noto Sans CJK SC", "Noto Sans CJK KR"})
    {
        auto at = faces.find(FontFaceKey(family, 0));
        ASSERT_NE(at, faces.end()) << family;
        if (file.empty())
            file = at->second.first.c_str();
        // The first family found sets the file, and the others must name the same one.
        EXPECT_EQ(at->second.first.c_str(), file) << family;
        indices.push_back(at->second.second);
    }
    std::sort(indices.begin(), indices.end());
    // After sorting, equal indices stand side by side and unique would return an earlier end: 0,
    // 1, 2 keeps all three, while 0, 0, 2 would not.
    EXPECT_EQ(std::unique(indices.begin(), indices.end()), indices.end());
}

TEST_F(DynamicFontTest, NameWithBoldFindsTheFamilyInBold)
{
    Font* font = DynamicFont(nullptr, {"DejaVu Sans Bold"});
    // Style 0 is asked for, so the bold can come only from the last word of the name.
    FT_FaceRec_* face = font->FindFaceForNames(font->GetFontNames(), font->GetFallbackFonts(), 0, 'A');
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    EXPECT_TRUE(face->style_flags & FT_STYLE_FLAG_BOLD);
    // The face is cached under the split name, family plus bold flag, and not under the full
    // "DejaVu Sans Bold".
    EXPECT_EQ(font->GetFaceCache().count(FontFaceKey("DejaVu Sans", kFontStyleBold)), 1u);
}

TEST_F(DynamicFontTest, CoverageIsFreeTypesOwn)
{
    // The name matches no installed family, so the glyph has to come from the font data.
    Font* font = DynamicFont(kDejaVu, {"Unknown Family"});
    EXPECT_EQ(font->GetFontNames()[0], "DejaVu Sans"); // the face's family comes first
    RenderedGlyph glyph;
    ASSERT_TRUE(font->RenderGlyph('g', 0, 0, glyph));
    ASSERT_NE(glyph.bitmap, nullptr);
    int width = 0, rows = 0;
    const std::vector<uint8_t> reference = ReferenceCoverage(kDejaVu, 'g', 32, width, rows);
    EXPECT_EQ(glyph.width, width);
    EXPECT_EQ(glyph.rows, rows);
    EXPECT_EQ(Rows(glyph), reference);
    EXPECT_EQ(glyph.vert.width, float(width));
    // The quad's height is negative because its rectangle starts at the top edge and extends
    // downwards: 20 rows give -20.
    EXPECT_EQ(glyph.vert.height, -float(rows));
    EXPECT_GT(glyph.advance, 0.0f);

    RenderedGlyph space;
    // A character without ink still succeeds: the bitmap is null, but the advance is needed to
    // move the pen.
    ASSERT_TRUE(font->RenderGlyph(' ', 0, 0, space));
    EXPECT_EQ(space.bitmap, nullptr);
    EXPECT_GT(space.advance, 0.0f);
}

TEST_F(DynamicFontTest, SyntheticBoldOnlyWhereTheFaceIsNotBold)
{
    // With no folder to search, the real bold face of the family cannot be found and the bold has
    // to be made from the regular outline.
    UseFolders({MakeTestFolder() + "/no-fonts-here"});
    Font* regular = DynamicFont(kDejaVu, {});
    RenderedGlyph plain, bold;
    ASSERT_TRUE(regular->RenderGlyph('H', 0, 0, plain));
    ASSERT_TRUE(regular->RenderGlyph('H', 0, kFontStyleBold, bold));
    // The made bold is about a quarter wider, with two pixels of tolerance for rounding: a plain
    // width of 20 allows 23 to 27.
    EXPECT_NEAR(bold.width, plain.width * 1.25, 2.0);
    EXPECT_EQ(bold.rows, plain.rows);

    Font* boldFace = DynamicFont(kDejaVuBold, {});
    RenderedGlyph asRegular, asBold;
    ASSERT_TRUE(boldFace->RenderGlyph('H', 0, 0, asRegular));
    ASSERT_TRUE(boldFace->RenderGlyph('H', 0, kFontStyleBold, asBold));
    // The face is bold already, so asking for bold must not thicken it a second time, and both
    // requests give the same bytes.
    EXPECT_EQ(asRegular.width, asBold.width);
    EXPECT_EQ(Rows(asRegular), Rows(asBold));
}

TEST_F(DynamicFontTest, MonochromeModeGivesFullOrNoCoverage)
{
    Font* font = DynamicFont(kDejaVu, {});
    font->SetFontRenderingMode(2);
    RenderedGlyph glyph;
    ASSERT_TRUE(font->RenderGlyph('@', 0, 0, glyph));
    ASSERT_NE(glyph.bitmap, nullptr);
    const std::vector<uint8_t> bytes = Rows(glyph);
    // The monochrome glyph still arrives as one byte per pixel, with 0 and 255 as the only values.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0 || b == 255; }));
    // An empty or blank bitmap would satisfy the check above, so at least one pixel must be set.
    EXPECT_NE(std::count(bytes.begin(), bytes.end(), 255), 0);

    LogCapture log;
    // An unknown mode uses the flags of mode 0. Both calls run under the capture, so the count of
    // 1 also shows that mode 0 reports nothing.
    EXPECT_EQ(GetFreeTypeLoadFlags(7), GetFreeTypeLoadFlags(0));
    EXPECT_EQ(log.Count("Unknown font rendering mode."), 1);
}

TEST_F(DynamicFontTest, FallbackFontsLoadedFaceSuppliesAMissingCharacter)
{
    UseFolders({MakeTestFolder() + "/no-fonts-here"});
    const int snowman = 0x2603;
    Font* fallback = DynamicFont(kDejaVu, {});
    Font* font = DynamicFont(kLiberation, {});
    // FreeType gives index 0 for a character the face lacks. If the font had the snowman itself,
    // the fallback would never be asked.
    ASSERT_EQ(FT_Get_Char_Index(font->GetFaceCache().begin()->second, snowman), 0u) << "the test needs a gap";
    font->GetFallbackFonts().push_back(PPtr<Font>(fallback));
    RenderedGlyph glyph;
    ASSERT_TRUE(font->RenderGlyph(snowman, 0, 0, glyph));
    int width = 0, rows = 0;
    EXPECT_EQ(Rows(glyph), ReferenceCoverage(kDejaVu, snowman, 32, width, rows));
    // Copying the fallback's face into this cache would give two owners to one face.
    EXPECT_EQ(font->GetFaceCache().size(), 1u); // the fallback's face stays the fallback's
}

TEST_F(DynamicFontTest, UnreadableFontDataIsReportedAndLeavesNoFace)
{
    Font* font = DynamicFont(nullptr, {"Nothing"});
    // Set directly and not through the helper, so that the load runs under the log capture.
    font->GetFontData() = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    LogCapture log;
    font->LoadFontData();
    EXPECT_EQ(log.Count("Failed to load font from memory"), 1);
    EXPECT_TRUE(font->GetFaceCache().empty());
}
