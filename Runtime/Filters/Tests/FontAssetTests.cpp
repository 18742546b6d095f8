// The font's stream form against byte images built here, its type tree, and
// the character and kerning lookups.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Textures/Texture2D.h"
#include <fstream>
#include <iterator>

namespace
{
// A font with default values, static until its convert case says otherwise. The caller destroys it
// with DestroyObjectFully.
Font* NewFont()
{
    EnsureEngineClassesRegistered();
    Font* font = dynamic_cast<Font*>(CreateObjectOfClass(CLASS_Font, 0, kMemBaseObject, kCreateObjectDefault));
    font->SetDefaults();
    return font;
}

// Little-endian stream bytes, as the transfer writes them.
class Image
{
  public:
    Image& I(int32_t v) { return Raw(&v, 4); }
    Image& U16(uint16_t v) { return Raw(&v, 2); }
    Image& F(float v) { return Raw(&v, 4); }
    Image& B(uint8_t v) { return Raw(&v, 1); }
    // A string is its length, its characters without a terminator, and zeros up to the next
    // multiple of four: "Fixed" takes 4 + 5 + 3 = 12 bytes.
    Image& Str(const char* s)
    {
        I(int32_t(strlen(s)));
        Raw(s, strlen(s));
        return Align();
    }
    // A null reference, two zero words or 8 bytes.
    Image& Ref() { return I(0).I(0); }
    // Padding is counted from the start of the image, which matches the stream only because an
    // image always begins at its first byte.
    Image& Align()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
        return *this;
    }
    Image& Raw(const void* p, size_t n)
    {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        return *this;
    }
    // One character record of 44 bytes: the index, four floats for each rectangle and the width
    // make 40, then the flipped byte and three of padding.
    Image& Record(uint32_t index, Rectf uv, Rectf vert, float width, bool flipped)
    {
        I(int32_t(index)).F(uv.x).F(uv.y).F(uv.width).F(uv.height);
        F(vert.x).F(vert.y).F(vert.width).F(vert.height).F(width).B(flipped).B(0).B(0).B(0);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// A font as the file describes it, with the given size word and records.
Image FontImage(int convertCase, float fontSize, bool withRecords, int spacing = 1, int padding = 0,
                Rectf secondUV = Rectf(0.5f, 0, 0.5f, 0.5f))
{
    // The fields must follow the order of the font's transfer, since the stream holds no names.
    // Values that FillFixedFont does not set, such as the kerning of 1 here and the pixel scale of
    // 0.1 below, are the font's defaults.
    Image image;
    image.Str("Fixed").I(32).F(1.0f).F(16.0f).I(spacing).I(padding).I(convertCase).Ref();
    if (withRecords)
        image.I(2)
            .Record(0xFFFFFFFFu, Rectf(0, 0, 0.5f, 0.5f), Rectf(0, 0, 8, -8), 8.0f, false)
            .Record(33, secondUV, Rectf(1, 2, 6, -7), 7.0f, true);
    else
        image.I(0);
    // After the null texture comes one kerning pair; its two 16-bit codes fill a word together, so
    // the value needs no padding before it.
    image.Ref().I(1).U16('A').U16('V').F(-1.5f);
    image.F(0.1f);
    // Three data bytes are followed by one zero, so the float after them starts on a multiple of
    // four again.
    image.I(3).B(1).B(2).B(3).Align();
    image.F(fontSize).F(10.0f).I(0);
    // One font name, then an empty list of fallback fonts and a last word of 0.
    image.I(1).Str("Arial");
    image.I(0).Align();
    image.I(0);
    return image;
}

// The same font as FontImage(convertCase, 12, true) describes, set through the object's own
// methods. The two are compared byte for byte, so a value changed in one has to change in the
// other.
void FillFixedFont(Font& font, int convertCase)
{
    font.SetName("Fixed");
    font.SetAsciiStartOffset(32);
    font.SetLineSpacing(16.0f);
    font.SetConvertCase(convertCase);
    CharacterInfo a;
    // An index of all ones stands for the record's own place in the list and is written out
    // unchanged.
    a.index = 0xFFFFFFFFu;
    a.uv = Rectf(0, 0, 0.5f, 0.5f);
    a.vert = Rectf(0, 0, 8, -8);
    a.width = 8.0f;
    CharacterInfo b;
    b.index = 33;
    b.uv = Rectf(0.5f, 0, 0.5f, 0.5f);
    b.vert = Rectf(1, 2, 6, -7);
    b.width = 7.0f;
    b.flipped = true;
    font.GetCharacterInfos() = {a, b};
    font.GetKerningValues() = {{{'A', 'V'}, -1.5f}};
    font.GetFontData() = {1, 2, 3};
    font.SetFontSize(12);
    font.SetAscent(10.0f);
    font.GetFontNamesRef() = {"Arial"};
}

// The font's bytes as a serialized file would hold them. ReadInto uses the same flags, which it
// must, because flags can change what a transfer reads and writes.
std::vector<uint8_t> Written(Font& font)
{
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    EXPECT_TRUE(WriteObjectToMemory(font, bytes, kTransferFileReferences | kTransferFromSerializedFile));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ReadInto(Font& font, const std::vector<uint8_t>& image)
{
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    bytes.assign(image.begin(), image.end());
    ReadObjectFromMemory(font, bytes, kTransferFileReferences | kTransferFromSerializedFile);
}
} // namespace

// Checks writing and reading against a fixed image separately, so that a mistake made the same way
// in both directions cannot cancel itself out.
TEST(FontAsset, StaticFontWritesAndReadsTheFileLayout)
{
    Font* font = NewFont();
    FillFixedFont(*font, 0);
    const Image image = FontImage(0, 12.0f, true);
    EXPECT_EQ(Written(*font), image.bytes);

    Font* read = NewFont();
    ReadInto(*read, image.bytes);
    EXPECT_STREQ(read->GetName(), "Fixed");
    EXPECT_EQ(read->GetAsciiStartOffset(), 32);
    EXPECT_EQ(read->GetFontSize(), 12);
    ASSERT_EQ(read->GetCharacterInfos().size(), 2u);
    EXPECT_EQ(read->GetCharacterInfos()[1].index, 33u);
    EXPECT_TRUE(read->GetCharacterInfos()[1].flipped);
    ASSERT_EQ(read->GetKerningValues().size(), 1u);
    EXPECT_EQ(read->GetKerningValues()[0].second, -1.5f);
    EXPECT_EQ(read->GetFontData().size(), 3u);
    ASSERT_EQ(read->GetFontNames().size(), 1u);
    EXPECT_EQ(read->GetFontNames()[0], "Arial");
    // Writing the font that was read catches any field that was lost on the way and is not
    // compared above.
    EXPECT_EQ(Written(*read), image.bytes);
    DestroyObjectFully(read);
    DestroyObjectFully(font);
}

TEST(FontAsset, DynamicFontWritesNoRecordsAndDropsStoredOnes)
{
    Font* font = NewFont();
    FillFixedFont(*font, kDynamicFontConvertCase);
    // The writer leaves out the two records the font holds: a dynamic font's characters are
    // rendered again when needed, so the count in the file is 0.
    EXPECT_EQ(Written(*font), FontImage(kDynamicFontConvertCase, 12.0f, false).bytes);

    Font* read = NewFont();
    // This image does hold two records. The reader has to step over their 88 bytes before dropping
    // them, or every later field would be read from the wrong place.
    ReadInto(*read, FontImage(kDynamicFontConvertCase, 12.0f, true).bytes);
    EXPECT_TRUE(read->IsDynamic());
    EXPECT_TRUE(read->GetCharacterInfos().empty());
    EXPECT_EQ(read->GetFontNames().size(), 1u); // the fields after the records still line up
    DestroyObjectFully(read);
    DestroyObjectFully(font);
}

// The size is a float in the file and an int in the font. A value the int cannot hold has to be
// caught before the conversion, which C++ leaves undefined for it.
TEST(FontAsset, StoredSizeTruncatesAndAnImpossibleOneReadsZero)
{
    struct Case
    {
        float stored;
        int expected;
        bool reported;
    } cases[] = {{12.9f, 12, false},
                 {-3.7f, -3, false},
                 {std::numeric_limits<float>::quiet_NaN(), 0, true},
                 {3e9f, 0, true},
                 {-std::numeric_limits<float>::infinity(), 0, true}};
    for (const Case& c : cases)
    {
        Font* font = NewFont();
        LogCapture log;
        ReadInto(*font, FontImage(0, c.stored, true).bytes);
        EXPECT_EQ(font->GetFontSize(), c.expected) << c.stored;
        // The expected count of 0 matters as much as the 1: a size that was merely truncated must
        // not be reported.
        EXPECT_EQ(log.Count("Font 'Fixed' stores an invalid font size; it is read as 0"), c.reported ? 1 : 0);
        DestroyObjectFully(font);
    }
}

TEST(FontAsset, TypeTreeNamesTheFieldsWithTheirVersionsAndFlags)
{
    Font* font = NewFont();
    TypeTree tree;
    BuildObjectTypeTree(*font, tree, 0);
    EXPECT_EQ(tree.m_Type, "Font");
    EXPECT_EQ(tree.m_Version, 4);
    // Elements of a list are reached through "Array.data", which describes one element whatever
    // the number of elements.
    const TypeTree* record = TypeTree::FindNodeByPath(tree, "m_CharacterRects.Array.data");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_Type, "CharacterInfo");
    EXPECT_EQ(record->m_Version, 2);
    // This path starts at the record's node, not at the root of the tree.
    const TypeTree* uv = TypeTree::FindNodeByPath(*record, "uv");
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->m_Type, "Rectf");
    EXPECT_EQ(uv->m_Version, 2);
    const TypeTree* flipped = TypeTree::FindNodeByPath(*record, "flipped");
    ASSERT_NE(flipped, nullptr);
    EXPECT_EQ(flipped->m_Type, "bool");
    const TypeTree* kerning = TypeTree::FindNodeByPath(tree, "m_KerningValues");
    ASSERT_NE(kerning, nullptr);
    EXPECT_EQ(kerning->m_Type, "map");
    // The map's key is itself a pair, so "first.second" is the second character of a kerning pair,
    // a 16-bit code.
    const TypeTree* pairFirst = TypeTree::FindNodeByPath(tree, "m_KerningValues.Array.data.first.second");
    ASSERT_NE(pairFirst, nullptr);
    EXPECT_EQ(pairFirst->m_Type, "UInt16");
    struct Flag
    {
        const char* path;
        const char* type;
        uint32_t meta;
    } flags[] = {{"m_ConvertCase", "int", 0},       {"m_DefaultMaterial", "PPtr<Material>", 0},
                 {"m_Texture", "PPtr<Texture>", 1}, {"m_PixelScale", "float", 1},
                 {"m_FontData", "vector", 1},       {"m_FontSize", "float", 1},
                 {"m_DefaultStyle", "unsigned int", 1}, {"m_FontNames", "vector", 1},
                 {"m_FallbackFonts", "vector", 1},  {"m_FontRenderingMode", "int", 0}};
    for (const Flag& f : flags)
    {
        const TypeTree* node = TypeTree::FindNodeByPath(tree, f.path);
        ASSERT_NE(node, nullptr) << f.path;
        EXPECT_EQ(node->m_Type, f.type) << f.path;
        // Only the lowest flag bit is compared; other bits may be set without failing the test.
        EXPECT_EQ(node->m_MetaFlag & 1u, f.meta) << f.path;
    }
    DestroyObjectFully(font);
}

// Walks a static font's look-up one setting at a time. The settings stay on the same font, so the
// order of the steps matters: each part puts back or replaces what the one before had set.
TEST(FontAsset, LookupFollowsIndicesCaseConversionAndOffsets)
{
    Font* font = NewFont();
    Font::CharacterInfos infos(8);
    // Record i gets index i and width i + 1, so a returned width tells which record was found.
    for (size_t i = 0; i < infos.size(); ++i)
    {
        infos[i].index = uint32_t(i);
        infos[i].width = float(i + 1);
    }
    // Place 5 now has an index of all ones and must still answer for 5 with its width of 6. Place
    // 7 answers for 'A' instead of 7.
    infos[5].index = 0xFFFFFFFFu; // stands for its position
    infos[7].index = 'A';
    infos[7].width = 20.0f;
    // Passed through the setter and not written into the list directly, so that the look-up data
    // is made from the finished records.
    font->SetCharacterInfos(infos);
    EXPECT_EQ(font->GetAsciiEntry(5).index, 5u);
    EXPECT_EQ(font->GetCharacterAdvance(5, 0, 0), 6.0f);

    font->SetConvertCase(1);
    // Convert case 1 maps to upper case: 'a', 97, becomes 'A', 65.
    EXPECT_EQ(font->CharacterToIndex('a'), 'A');
    EXPECT_EQ(font->CharacterToIndex(0x161), 'A'); // only the low byte counts
    // The advance uses the same conversion: 0x161 keeps its low byte 0x61, 'a', which becomes 'A'
    // and finds the record of width 20.
    EXPECT_EQ(font->GetCharacterAdvance(0x161, 0, 0), 20.0f);
    // The low byte is taken as signed, so codes from 0x80 up turn negative: 0xE9 is 233 and
    // becomes 233 - 256 = -23.
    EXPECT_EQ(font->CharacterToIndex(0xE9), int(int8_t(0xE9)));
    font->SetConvertCase(2);
    EXPECT_EQ(font->CharacterToIndex('Q'), 'q');
    font->SetConvertCase(0);
    font->SetAsciiStartOffset(32);
    // The start offset is subtracted from the code, 65 - 32 = 33.
    EXPECT_EQ(font->CharacterToIndex('A'), 'A' - 32);
    font->SetAsciiStartOffset(0);
    font->SetKerning(2.0f);
    // The font's kerning is a factor on the width, not an addition: 20 x 2 = 40.
    EXPECT_EQ(font->GetCharacterAdvance('A', 0, 0), 40.0f);
    // No record has this index, so the advance is 0 and nothing beyond the eight records is read.
    EXPECT_EQ(font->GetCharacterAdvance(300, 0, 0), 0.0f);
    DestroyObjectFully(font);
}

TEST(FontAsset, OverridesOnAStaticFontAreReportedUnlessTheyAreItsOwnSize)
{
    Font* font = NewFont();
    font->SetFontSize(16);
    Font::CharacterInfos infos(1);
    infos[0].index = 'x';
    infos[0].width = 0.0f; // a width of 0 is missing in the table
    font->SetCharacterInfos(infos);
    {
        LogCapture log;
        // Size 16 is the font's own, so this is no override and nothing is logged. The answer is
        // false because of the width of 0, although the record exists.
        EXPECT_FALSE(font->HasCharacterInTexture('x', 16, 0));
        EXPECT_TRUE(log.Empty());
    }
    {
        LogCapture log;
        // Both the size and the style differ from the font's own, yet the message comes once for
        // the call.
        font->GetCharacterAdvance('x', 20, 1);
        EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1);
    }
    DestroyObjectFully(font);
}

// In a dynamic font a record is found by character, size and style together, not by its place in
// the list.
TEST(FontAsset, SortedEntriesAnswerSizesAndStylesAndKeepTheFirstOfAKey)
{
    Font* font = NewFont();
    font->SetConvertCase(kDynamicFontConvertCase);
    font->SetFontSize(16);
    Font::CharacterInfos infos(3);
    infos[0].index = 'a';
    infos[0].size = 32;
    infos[0].width = 3.0f;
    // The copy repeats character, size and style, so only the width tells which of the two is
    // found.
    infos[1] = infos[0];
    infos[1].width = 9.0f; // same key: ignored
    infos[2].index = 0x4E2D;
    infos[2].style = kFontStyleBold;
    infos[2].width = 5.0f;
    font->SetCharacterInfos(infos);
    // Three records give two sorted entries, as the repeated key is entered once. The list itself
    // keeps all three, as checked further down.
    EXPECT_EQ(font->GetSortedEntryCount(), 2u);
    EXPECT_EQ(font->GetCharacterAdvance('a', 32, 0), 3.0f);
    // Size 0 asks for the font's own size, 16, and does not match the 'a' stored at size 32.
    EXPECT_EQ(font->GetCharacterAdvance('a', 0, 0), 0.0f);
    PlayerLoopFrameCounter = 77;
    // The record has no size set, which stands for the font's own, so asking for 16 by number has
    // to find it too.
    EXPECT_TRUE(font->HasCharacterInTexture(0x4E2D, 16, kFontStyleBold)); // 16 is the font's size
    EXPECT_EQ(font->GetCharacterInfos().size(), 3u);
    Rectf vert, uv;
    // Starts as true so that the check below can tell a value that was reset from one that was
    // left alone.
    bool flipped = true;
    // This character has no record, so the rectangles come back empty and flipped false; callers
    // can draw the result without checking first.
    font->GetCharacterRenderInfo(0x4E2E, 0, 0, vert, uv, flipped);
    EXPECT_EQ(vert, Rectf());
    EXPECT_FALSE(flipped);
    EXPECT_TRUE(font->ContainsCharacter(0x4E2E)); // dynamic: anything printable
    // 31 is the last control code before the space, 32.
    EXPECT_FALSE(font->ContainsCharacter(31));
    DestroyObjectFully(font);
}

// Both codes of a pair are compared in all their 16 bits, and the order within the pair counts.
TEST(FontAsset, KerningComparesWholeCodesInStoredOrder)
{
    Font* font = NewFont();
    // Set directly, without the reader that does the sorting, so the pairs have to be listed in
    // ascending order here: 0x41 with 0x56, 0x41 with 0xE9, 0xC0, 0x141.
    font->GetKerningValues() = {{{'A', 'V'}, -1.0f}, {{'A', 0xE9}, -2.0f}, {{0xC0, 'T'}, -3.0f},
                                {{0x141, 'A'}, -4.0f}};
    float offset = 0.0f;
    EXPECT_TRUE(font->GetKerningOffset('A', 'V', offset));
    EXPECT_EQ(offset, -1.0f);
    EXPECT_TRUE(font->GetKerningOffset('A', 0xE9, offset));
    EXPECT_EQ(offset, -2.0f);
    EXPECT_TRUE(font->GetKerningOffset(0xC0, 'T', offset));
    EXPECT_EQ(offset, -3.0f);
    EXPECT_TRUE(font->GetKerningOffset(0x141, 'A', offset));
    EXPECT_EQ(offset, -4.0f);
    // 0x41 is the low byte of 0x141; a comparison of single bytes would take it for the stored
    // pair.
    EXPECT_FALSE(font->GetKerningOffset(0x41, 'A', offset)); // not 0x141
    // The pair is stored as 'A' then 'V', and the reverse is a pair of its own.
    EXPECT_FALSE(font->GetKerningOffset('V', 'A', offset));
    // Neither value fits 16 bits. Cut down they would become 0xFFFF and 0, so they must be refused
    // before being narrowed.
    EXPECT_FALSE(font->GetKerningOffset(-1, 0x10000, offset));
    DestroyObjectFully(font);
}

// Stored pairs in any order are all found: the reader sorts them.
TEST(FontAsset, KerningPairsStoredOutOfOrderAreAllFound)
{
    // Neither ascending nor descending, and three pairs share the first code 'A', so the second
    // code has to take part in the sorting. Each value is different and shows which pair was
    // found.
    const std::vector<Font::KerningPair> stored = {{{'V', 'A'}, -1.0f}, {{'A', 'V'}, -2.0f}, {{0x141, 'A'}, -3.0f},
                                                   {{'A', 'T'}, -4.0f}, {{'T', 'o'}, -5.0f}, {{'A', 'A'}, -6.0f}};
    Font* font = NewFont();
    FillFixedFont(*font, 0);
    font->GetKerningValues().assign(stored.begin(), stored.end());
    // The writer keeps the order it was given, as a file may.
    const std::vector<uint8_t> bytes = Written(*font);
    Font* read = NewFont();
    ReadInto(*read, bytes);
    for (const Font::KerningPair& pair : stored)
    {
        float offset = 0.0f;
        EXPECT_TRUE(read->GetKerningOffset(pair.first.first, pair.first.second, offset)) << pair.second;
        EXPECT_EQ(offset, pair.second);
    }
    DestroyObjectFully(read);
    DestroyObjectFully(font);
}

// Metrics that are not finite numbers (or beyond any coordinate) are
// reported on read and read as the defaults, where they made text vanish.
TEST(FontAsset, NonFiniteMetricsAreReadAsDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case stores one bad value through set, passes the font through its file form, and
    // compares what get returns. The lambdas capture nothing, which lets them become plain
    // function pointers.
    struct Case
    {
        void (*set)(Font&, float);
        float (*get)(Font&);
        float stored, expected;
        const char* report;
    } cases[] = {
        {[](Font& f, float v) { f.SetKerning(v); }, [](Font& f) { return f.GetKerning(); }, nan, 1.0f,
         "Font 'Fixed' stores an invalid kerning (nan); it is read as 1"},
        {[](Font& f, float v) { f.SetLineSpacing(v); }, [](Font& f) { return f.GetLineSpacingField(); }, inf, 0.1f,
         "Font 'Fixed' stores an invalid line spacing (inf); it is read as 0.1"},
        {[](Font& f, float v) { f.SetAscent(v); }, [](Font& f) { return f.GetAscent(); }, -inf, 0.0f,
         "Font 'Fixed' stores an invalid ascent (-inf); it is read as 0"},
        {[](Font& f, float v) { f.SetPixelScale(v); }, [](Font& f) { return f.GetPixelScale(); }, nan, 0.1f,
         "Font 'Fixed' stores an invalid pixel scale (nan); it is read as 0.1"},
        {[](Font& f, float v) { f.SetAscent(v); }, [](Font& f) { return f.GetAscent(); }, 12.5f, 12.5f, nullptr},
        {[](Font& f, float v) { f.GetKerningValues() = {{{'A', 'V'}, v}, {{'V', 'A'}, -2.0f}}; },
         [](Font& f) {
             // Starts at a value other than the expected 0, so a passing result must have been
             // written by the look-up.
             float offset = -1.0f;
             f.GetKerningOffset('A', 'V', offset);
             return offset;
         },
         nan, 0.0f, "Font 'Fixed' stores 1 invalid kerning values; they are read as 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.report != nullptr ? c.report : "finite");
        Font* font = NewFont();
        FillFixedFont(*font, 0);
        c.set(*font, c.stored);
        const std::vector<uint8_t> bytes = Written(*font);
        Font* read = NewFont();
        // The capture begins after the writing, so only messages from the read are counted.
        LogCapture capture;
        ReadInto(*read, bytes);
        EXPECT_EQ(c.get(*read), c.expected);
        if (c.report != nullptr)
            EXPECT_EQ(capture.Count(c.report), 1);
        else
            EXPECT_EQ(capture.Count("Font 'Fixed' stores"), 0);
        DestroyObjectFully(read);
        DestroyObjectFully(font);
    }
}

// Gaps the packer cannot place and rectangles no quad can have are reported
// on read and read as the defaults; a dynamic font read with them packs its
// characters inside its texture.
TEST(FontAsset, HostileGapsAndRectanglesAreReadAsDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int spacing, padding;
        Rectf uv;
        int expectedSpacing, expectedPadding;
        const char* report;
    } cases[] = {
        {3, 2, Rectf(0.5f, 0, 0.5f, 0.5f), 3, 2, nullptr},
        {1, -8, Rectf(0.5f, 0, 0.5f, 0.5f), 1, 0, "Font 'Fixed' stores an invalid character padding (-8); it is read as 0"},
        {1, -100000, Rectf(0.5f, 0, 0.5f, 0.5f), 1, 0,
         "Font 'Fixed' stores an invalid character padding (-100000); it is read as 0"},
        {1, 1 << 30, Rectf(0.5f, 0, 0.5f, 0.5f), 1, 0,
         "Font 'Fixed' stores an invalid character padding (1073741824); it is read as 0"},
        {-5, 0, Rectf(0.5f, 0, 0.5f, 0.5f), 1, 0, "Font 'Fixed' stores an invalid character spacing (-5); it is read as 1"},
        {1, 0, Rectf(nan, 0, 0.5f, 0.5f), 1, 0, "Font 'Fixed' stores 1 invalid character rectangles; they are read as empty"},
        {1, 0, Rectf(0, 0, 1e30f, 0.5f), 1, 0, "Font 'Fixed' stores 1 invalid character rectangles; they are read as empty"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.padding);
        Font* font = NewFont();
        LogCapture capture;
        ReadInto(*font, FontImage(0, 12.0f, true, c.spacing, c.padding, c.uv).bytes);
        EXPECT_EQ(font->GetCharacterSpacing(), c.expectedSpacing);
        EXPECT_EQ(font->GetCharacterPadding(), c.expectedPadding);
        ASSERT_EQ(font->GetCharacterInfos().size(), 2u); // records keep their places
        if (c.report != nullptr)
            EXPECT_EQ(capture.Count(c.report), 1);
        else
            EXPECT_EQ(capture.Count("Font 'Fixed' stores"), 0);
        const CharacterInfo& second = font->GetCharacterInfos()[1];
        // Covers both bad rectangles: the NaN would fail the first half and the width of 1e30 the
        // second, had they not been replaced.
        EXPECT_TRUE(std::isfinite(second.uv.x) && std::fabs(second.uv.width) <= 1.0f);
        DestroyObjectFully(font);
    }

    // A dynamic font with a stored padding of -100000 renders into its own
    // texture's image (which a negative padding wrote outside of).
    InitializeDynamicFonts();
    // The caps are shared by the whole process, so the flag is saved here and put back at the end
    // for later tests.
    GfxDeviceCaps& caps = GetGfxDeviceCaps();
    const bool savedFlag = caps.fontFlag;
    caps.fontFlag = true;
    Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    Font* font = NewFont();
    ReadInto(*font, FontImage(kDynamicFontConvertCase, 12.0f, false, 1, -100000).bytes);
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    // The image's three data bytes are replaced with a real font, so there are outlines to render.
    font->GetFontData().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Texture and font data are both in place before the font is awakened, which is when it takes
    // them into use.
    font->GetTextureRef() = PPtr<Texture>(texture);
    font->AwakeAfterLoad(kDidLoadFromDisk);
    const std::u16string text = u"AgW";
    // The u16 string and the font's text are both 16-bit units, so the characters are passed
    // without conversion. Size and style 0 mean the font's own.
    EXPECT_TRUE(font->RequestCharacters(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, 0, nullptr));
    // Three different characters, so one record each; a repeated one would make fewer records than
    // units.
    ASSERT_EQ(font->GetCharacterInfos().size(), text.size());
    for (const CharacterInfo& info : font->GetCharacterInfos())
    {
        // Texture coordinates run from 0 to 1, so a left edge below 0 or a right edge above 1
        // would mean a glyph placed outside the image.
        EXPECT_GE(info.uv.x, 0.0f);
        EXPECT_LE(info.uv.x + info.uv.width, 1.0f);
    }
    // The font refers to the texture and goes first.
    DestroyObjectFully(font);
    DestroyObjectFully(texture);
    caps.fontFlag = savedFlag;
}

TEST(FontAsset, LegacyPixelScaleBecomesUnitsOfTheTexture)
{
    Font* font = NewFont();
    Texture2D* texture = CreateTexture2DObject(kDefaultAwakeFromLoad);
    texture->AllocateImage(256, 64, 1, 0, 1);
    font->GetTextureRef() = PPtr<Texture>(texture);
    // A negative scale marks the legacy form. Here -128 with a texture 256 wide ends as 0.5, and
    // the awakening converts the other metrics to match.
    font->SetPixelScale(-128.0f);
    font->SetLineSpacing(10.0f);
    Font::CharacterInfos infos(1);
    infos[0].index = 'A';
    infos[0].width = 4.0f;
    // The records go straight into the list, as a read would leave them; converting them is left
    // to the awakening.
    font->GetCharacterInfos() = infos;
    font->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(font->GetPixelScale(), 0.5f);
    EXPECT_EQ(font->GetCharacterInfos()[0].vert, Rectf(0, 0, 2, -2));
    // The width is divided by the new scale, 4 / 0.5 = 8, and the line spacing below likewise, 10
    // / 0.5 = 20.
    EXPECT_EQ(font->GetCharacterInfos()[0].width, 8.0f);
    EXPECT_EQ(font->GetLineSpacingField(), 20.0f);
    // The look-up must give the converted width as well; data made before the conversion would
    // still answer 4.
    EXPECT_EQ(font->GetCharacterAdvance('A', 0, 0), 8.0f);
    DestroyObjectFully(font);
    DestroyObjectFully(texture);
}

TEST(FontAsset, NamesOnlyChangeOnADynamicFont)
{
    Font* font = NewFont();
    LogCapture log;
    // The font is static by default, so the call is refused with a message and the names stay as
    // they were.
    font->SetFontNames({"Liberation Sans"});
    EXPECT_EQ(log.Count("Font.names can only be set for dynamic fonts."), 1);
    EXPECT_TRUE(font->GetFontNames().empty());
    EXPECT_EQ(font->GetLineSpacing(32), 0.1f); // no size: the stored spacing
    font->SetFontSize(16);
    font->SetLineSpacing(20.0f);
    // The spacing belongs to the font's own size and grows with the size asked for: 20 x 32 / 16 =
    // 40. With a font size of 0, as above, there is no ratio to scale by.
    EXPECT_EQ(font->GetLineSpacing(32), 40.0f);
    DestroyObjectFully(font);
}
