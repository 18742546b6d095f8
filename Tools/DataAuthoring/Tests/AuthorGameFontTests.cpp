// The game's fonts for Chinese, Japanese and Korean draw each character of
// their language file as their own script's face of the CJK collection
// draws it: the glyphs rendered through the font match FreeType's rendering
// of that face, pixel for pixel, and the characters whose shapes differ
// between the scripts' faces are there to tell them apart. The face each
// character resolves to, read back from FreeType, is the language's own:
// Hangul is drawn alike by every face, so only its face's name can tell a
// Korean font that falls to another script's face.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Tools/DataAuthoring/AuthorBuiltinResources.h"
#include "Tools/DataAuthoring/AuthorGame.h"

namespace
{
namespace fs = std::filesystem;

constexpr int kSize = 40;

// The CJK characters of a language file (ideographs, kana, Hangul).
std::set<int> CjkCharacters(const char* language)
{
    const fs::path path = fs::path(__FILE__).parent_path() / "../../../Game/Languages" / (std::string(language) + ".txt");
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<int> out;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int code = c, extra = 0;
        if (c >= 0xF0)
            code = c & 0x07, extra = 3;
        else if (c >= 0xE0)
            code = c & 0x0F, extra = 2;
        else if (c >= 0xC0)
            code = c & 0x1F, extra = 1;
        for (int k = 1; k <= extra && i + size_t(k) < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
        i += size_t(extra) + 1;
        if ((code >= 0x3040 && code <= 0x30FF) || (code >= 0x4E00 && code <= 0x9FFF) ||
            (code >= 0xAC00 && code <= 0xD7AF))
            out.insert(code);
    }
    return out;
}

// A face's own rendering of a character, as the dynamic fonts render it in
// their default mode; empty when the face lacks it.
std::vector<uint8_t> FaceCoverage(FT_Library library, const std::pair<EngineString, int>& file, int character)
{
    FT_Face face;
    if (FT_New_Face(library, file.first.c_str(), file.second, &face) != 0)
        return {};
    std::vector<uint8_t> out;
    FT_Set_Char_Size(face, 0, kSize * 64, 72, 72);
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(character));
    if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0)
    {
        const FT_Bitmap& b = face->glyph->bitmap;
        out.push_back(uint8_t(b.width));
        out.push_back(uint8_t(b.rows));
        for (unsigned y = 0; y < b.rows; ++y)
            out.insert(out.end(), b.buffer + y * unsigned(b.pitch), b.buffer + y * unsigned(b.pitch) + b.width);
    }
    FT_Done_Face(face);
    return out;
}

std::vector<uint8_t> FontCoverage(Font& font, int character)
{
    RenderedGlyph glyph;
    if (!font.RenderGlyph(character, kSize, 0, glyph) || glyph.bitmap == nullptr)
        return {};
    std::vector<uint8_t> out{uint8_t(glyph.width), uint8_t(glyph.rows)};
    for (int y = 0; y < glyph.rows; ++y)
        out.insert(out.end(), glyph.bitmap + y * glyph.pitch, glyph.bitmap + y * glyph.pitch + glyph.width);
    return out;
}
} // namespace

TEST(GameCjkFonts, EachLanguageDrawsItsCharactersWithItsOwnScriptsFace)
{
    EnsureEngineClassesRegistered();
    InitializeDynamicFonts();
    const OSFontFaceMap& faces = GetOSFontFaceMap();
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const CjkFace& cjk : kCjkFaces)
    {
        const auto own = faces.find(FontFaceKey(cjk.face, 0));
        ASSERT_NE(own, faces.end()) << cjk.face;
        DynamicFontAsset asset = MakeCjkFontAsset(cjk, nullptr);
        ASSERT_NE(asset.font, nullptr);
        const std::set<int> characters = CjkCharacters(cjk.language);
        ASSERT_FALSE(characters.empty()) << cjk.language;
        // The characters whose shapes in another script's face differ from
        // the own face's: the ones a wrong face would draw wrong.
        std::map<std::string, int> differing;
        std::vector<int> wrong;
        std::map<std::string, int> resolved;
        Font& font = *static_cast<Font*>(asset.font);
        for (int c : characters)
        {
            FT_Face face = font.FindFaceForNames(font.GetFontNames(), font.GetFallbackFonts(), 0, c);
            ++resolved[face != nullptr && face->family_name != nullptr ? face->family_name : "none"];
            const std::vector<uint8_t> want = FaceCoverage(library, own->second, c);
            ASSERT_FALSE(want.empty()) << cjk.face << " U+" << std::hex << c;
            if (FontCoverage(*asset.font, c) != want)
                wrong.push_back(c);
            for (const CjkFace& other : kCjkFaces)
                if (&other != &cjk)
                {
                    const auto at = faces.find(FontFaceKey(other.face, 0));
                    ASSERT_NE(at, faces.end()) << other.face;
                    differing[other.face] += FaceCoverage(library, at->second, c) != want;
                }
        }
        EXPECT_EQ(wrong, std::vector<int>()) << cjk.language << " drawn other than with " << cjk.face;
        EXPECT_EQ(resolved, (std::map<std::string, int>{{cjk.face, int(characters.size())}}))
            << cjk.language << "'s characters resolve to other faces";
        // Chinese and Japanese share ideographs drawn differently; the
        // Korean file's Hangul is the same in every face.
        if (std::string(cjk.language) != "Korean")
        {
            for (const auto& [face, count] : differing)
                EXPECT_GT(count, 0) << cjk.language << " has no character that " << face << " draws otherwise";
        }
        DestroyObjectFully(asset.font);
        DestroyObjectFully(asset.material);
        DestroyObjectFully(asset.texture);
    }
    FT_Done_FreeType(library);
}
