// Dynamic fonts over the font module's faces (FontFaces.h): each font's face
// cache, its own faces from its bytes, the order its faces are searched in,
// and its characters rendered to 8-bit coverage.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <cmath>
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Carries the font and its fallback list through the void pointer that SearchFontFaces hands back
// to FindInFont. It lives on the stack of FindFaceForNames, so it is valid for that one search.
struct FaceSearch
{
    Font* font;
    const Font::FallbackFonts* fallbacks;
};

FT_FaceRec_* FindInFont(const FontFaceKey& key, void* context)
{
    FaceSearch& search = *static_cast<FaceSearch*>(context);
    return search.font->FindFace(key, *search.fallbacks);
}
} // namespace

// FindFace never caches a fallback's face here, so that face is left to the fallback's own cache
// to close. Without a library the pointers are only dropped.
void Font::CloseFaces()
{
    for (auto& entry : m_FaceCache)
        if (entry.second != nullptr && DynamicFontLibrary() != nullptr)
            FT_Done_Face(entry.second);
    m_FaceCache.clear();
}

void Font::LoadFontData()
{
    if (m_FontData.empty() || DynamicFontLibrary() == nullptr)
        return;
    const FT_Byte* bytes = reinterpret_cast<const FT_Byte*>(m_FontData.data());
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(DynamicFontLibrary(), bytes, FT_Long(m_FontData.size()), 0, &face) != 0)
    {
        ErrorStringObject("Failed to load font from memory", this);
        return;
    }
    // The embedded family goes in front of the names already listed: {Arial} becomes {family,
    // Arial}. A second load finds it in front and adds nothing.
    const EngineString family = face->family_name != nullptr ? face->family_name : "Unreadeable font name.";
    if (m_FontNames.empty() || m_FontNames.front() != family)
        m_FontNames.insert(m_FontNames.begin(), family);
    const int style = EngineFontStyle(face->style_flags);
    // Takes over the face. A key that is already cached has its old face closed first, since
    // emplace alone would keep the old one and leak the new.
    auto put = [this](const FontFaceKey& key, FT_Face f) {
        auto at = m_FaceCache.find(key);
        if (at != m_FaceCache.end())
        {
            FT_Done_Face(at->second);
            at->second = f;
        }
        else
            m_FaceCache.emplace(key, f);
    };
    put(FontFaceKey(family, style), face);
    // Regular requests find a face whose only style is bold or italic.
    if (style != 0)
    {
        // A second face is opened instead of caching the first under both keys, because CloseFaces
        // would then close one face twice.
        FT_Face regular = nullptr;
        if (FT_New_Memory_Face(DynamicFontLibrary(), bytes, FT_Long(m_FontData.size()), 0, &regular) == 0)
            put(FontFaceKey(family, 0), regular);
    }
}

// Looks for the exact key in the font's own cache, then in the caches of its fallbacks, and last
// among the system's fonts.
FT_Face Font::FindFace(const FontFaceKey& key, const FallbackFonts& fallbacks)
{
    auto own = m_FaceCache.find(key);
    if (own != m_FaceCache.end())
        return own->second;
    for (const PPtr<Font>& reference : fallbacks)
    {
        Font* fallback = reference;
        if (fallback == nullptr || fallback == this)
            continue;
        // A hit is returned without being cached here: the fallback may close it at any time,
        // which would leave a dangling pointer in this cache.
        auto at = fallback->m_FaceCache.find(key);
        if (at != fallback->m_FaceCache.end())
            return at->second;
    }
    // A failed open is not remembered, so the next request for the key tries again.
    FT_Face face = OpenOSFontFace(key);
    if (face != nullptr)
        m_FaceCache.emplace(key, face);
    return face;
}

FT_Face Font::FindFaceForNames(const FontNames& names, const FallbackFonts& fallbacks, int style, int character)
{
    FaceSearch search{this, &fallbacks};
    return SearchFontFaces(names.data(), names.size(), style, character, &FindInFont, &search);
}

bool Font::RenderGlyph(int character, int size, int style, RenderedGlyph& out)
{
    out = RenderedGlyph();
    if (DynamicFontLibrary() == nullptr)
        return false;
    if (size == 0)
        size = m_FontSize;
    // A size beyond the limit becomes 0 and then the font's own size: with a limit of 4096, 5000
    // in a font of size 16 renders at 16. If the font's size is out of range too, nothing is
    // rendered.
    size = ClampFontRenderSize(size);
    if (size == 0)
        size = ClampFontRenderSize(m_FontSize);
    if (size <= 0)
        return false;
    FT_Face face = FindFaceForNames(m_FontNames, m_FallbackFonts, style, character);
    if (face == nullptr)
    {
        // The last resort searches for this font's names through the built-in font's cache and
        // fallbacks. When this font is the built-in one, that would only repeat the search above.
        Font* builtin = dynamic_cast<Font*>(
            ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_Font, "Arial.ttf"));
        if (builtin == nullptr || builtin == this)
            return false;
        face = builtin->FindFaceForNames(m_FontNames, builtin->m_FallbackFonts, style, character);
        if (face == nullptr)
            return false;
    }

    const int limit = MaxFontRenderSize();
    const GlyphRendering rendered =
        RenderFaceGlyph(face, character, size, style, GetFreeTypeLoadFlags(m_FontRenderingMode), limit, out);
    if (rendered == kGlyphTooLarge)
    {
        // It stands empty, so that the rest of its text draws.
        if (m_OversizedGlyphs.insert({character, {size, style}}).second)
            ErrorStringObject(FormatToString("Font '%s': character %d at size %d is larger than the largest font "
                                             "texture (%d pixels); it is drawn empty",
                                             GetName(), character, size, limit)
                                  .c_str(),
                              this);
        return true;
    }
    if (rendered != kGlyphRendered)
        return false;
    out.vert.y -= m_Ascent;
    return true;
}
