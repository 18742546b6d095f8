/*
 * Sets text into an RGBA box on the CPU and shows it as a GL texture. The string is decoded to
 * code points, wrapped by measured advances, then each glyph is rendered and blended over the
 * background. Measuring and drawing share one set of opened faces, which lives for a single
 * rendering. The picture class keeps the finished texture and repeats the work only when its key
 * changes, so drawing an unchanged text costs one textured rectangle. Uploading and drawing need a
 * current GL context; rendering the pixels does not.
 */
#include "Classes/Rarod/ShellText.h"

#include <GLES2/gl2.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>

#include "Classes/Platform/GlContext.h"
#include "Classes/Rarod/ShellGraphics.h"
#include "Runtime/Filters/Misc/FontFaces.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// The machine's sans-serif family, then the font module's fallback names.
const EngineString kShellFontNames[] = {"DejaVu Sans"};
// The largest glyph the shell sets, on either side.
constexpr int kLargestGlyph = 4096;

// The font module's faces are the font asset's to start; a run without one
// (the shell's own tests) starts them with the first words, and stops them
// with the engine's shutdown.
void StartFontFaces()
{
    // A module someone else started is left to them: no shutdown callback is registered for it
    // here.
    if (DynamicFontsStarted())
        return;
    InitializeDynamicFonts();
    // The static makes the registration happen once, however often this point is reached.
    static const bool stopAtShutdown = RegisterStartupAndShutdownCallbacks(nullptr, &CleanupDynamicFonts);
    (void)stopAtShutdown;
}

// The faces one drawing opens from the machine's fonts, closed when it ends.
class Faces
{
public:
    explicit Faces(int style) : m_Style(style) {}
    ~Faces()
    {
        for (auto& entry : m_Open)
            if (entry.second)
                FT_Done_Face(entry.second);
    }
    Faces(const Faces&) = delete;
    Faces& operator=(const Faces&) = delete;

    FT_Face For(char32_t point)
    {
        // Open gets this object back through the context pointer, so faces opened during the
        // search land in m_Open.
        return SearchFontFaces(kShellFontNames, std::size(kShellFontNames), m_Style, int(point), &Open, this);
    }
    int Style() const { return m_Style; }

private:
    static FT_FaceRec_* Open(const FontFaceKey& key, void* context)
    {
        auto& open = static_cast<Faces*>(context)->m_Open;
        auto at = open.find(key);
        // A null result is stored too, so a font that cannot be opened is tried once per drawing;
        // the destructor skips those entries.
        if (at == open.end())
            at = open.emplace(key, OpenOSFontFace(key)).first;
        return at->second;
    }
    int m_Style;
    std::map<FontFaceKey, FT_Face> m_Open;
};

// UTF-8 to code points; a broken sequence is one U+FFFD.
std::u32string Decode(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = (unsigned char)text[i];
        // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte matches nothing and gives 0.
        const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t point = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        // The length is checked against the end first, so the loop below never reads past the
        // text.
        bool ok = length > 0 && i + length <= text.size();
        for (int k = 1; ok && k < length; ++k)
        {
            const unsigned char next = (unsigned char)text[i + k];
            ok = (next & 0xC0) == 0x80;
            // Each continuation byte adds six bits: C3 A9 starts as 3, then (3 << 6) | 0x29 gives
            // 0xE9.
            point = (point << 6) | (next & 0x3F);
        }
        out.push_back(ok ? point : U'\uFFFD');
        // After a failure only one byte is skipped, so decoding resumes at the very next byte and
        // a valid character there is kept.
        i += ok ? length : 1;
    }
    return out;
}

// One drawing's words at one size: each character's face and advance.
class Setter
{
public:
    Setter(Faces& faces, int size) : m_Faces(faces), m_Size(size) {}

    // Renders the character; false when no face draws it (it then takes no room).
    bool Render(char32_t point, RenderedGlyph& glyph)
    {
        FT_Face face = m_Faces.For(point);
        return face && RenderFaceGlyph(face, int(point), m_Size, m_Faces.Style(), GetFreeTypeLoadFlags(1),
                                       kLargestGlyph, glyph) != kGlyphNotRendered;
    }
    int Advance(char32_t point)
    {
        auto at = m_Advances.find(point);
        if (at != m_Advances.end())
            return at->second;
        RenderedGlyph glyph;
        // A character without a glyph measures 0, matching the drawing loop, which skips it
        // without moving the pen. Were the two to differ, lines would sit off centre.
        const int advance = Render(point, glyph) ? int(glyph.advance) : 0;
        m_Advances.emplace(point, advance);
        return advance;
    }
    int WidthOf(const std::u32string& text)
    {
        int width = 0;
        for (const char32_t point : text)
            width += Advance(point);
        return width;
    }

private:
    Faces& m_Faces;
    int m_Size;
    std::map<char32_t, int> m_Advances;
};

// The lines of the text wrapped at spaces to the width; a word wider than
// the width has a line of its own.
std::vector<std::u32string> Lines(Setter& setter, const std::u32string& text, int width)
{
    std::vector<std::u32string> lines;
    size_t start = 0;
    for (;;)
    {
        // With no further line break, find returns npos, and the minimum turns that into the end
        // of the text.
        const size_t end = std::min(text.find(U'\n', start), text.size());
        const std::u32string paragraph = text.substr(start, end - start);
        std::u32string line;
        size_t at = 0;
        while (at <= paragraph.size())
        {
            const size_t space = std::min(paragraph.find(U' ', at), paragraph.size());
            const std::u32string word = paragraph.substr(at, space - at);
            at = space + 1;
            // Empty words come from leading, trailing or repeated spaces, so runs of spaces shrink
            // to one.
            if (word.empty())
                continue;
            const std::u32string longer = line.empty() ? word : line + U' ' + word;
            // The test needs a line already begun; an overlong first word is therefore accepted as
            // it is, and the next word pushes it out as its own line.
            if (!line.empty() && setter.WidthOf(longer) > width)
            {
                lines.push_back(line);
                line = word;
            }
            else
                line = longer;
        }
        // Pushed even when empty, so a blank line keeps its height and an empty text still yields
        // one line.
        lines.push_back(line);
        if (end >= text.size())
            break;
        start = end + 1;
    }
    return lines;
}
} // namespace

bool RenderShellText(const std::string& text, int width, int height, const ShellTextStyle& style,
                     std::vector<uint8_t>& rgba)
{
    if (width <= 0 || height <= 0)
    {
        rgba.clear();
        return false;
    }
    rgba.resize(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        rgba[i] = style.background[0];
        rgba[i + 1] = style.background[1];
        rgba[i + 2] = style.background[2];
        rgba[i + 3] = 255;
    }
    StartFontFaces();
    Faces faces(style.bold ? kFontStyleBold : 0);
    const int size = std::clamp((int)std::lround(style.pixelSize), 1, kLargestGlyph);
    // The lines' metrics are those of the face that sets a space.
    FT_Face face = faces.For(U' ');
    if (!face)
        return false;
    Setter setter(faces, size);
    setter.Advance(U' '); // sets the face at the size
    // FreeType gives these metrics in 64ths of a pixel, hence the shift. The descender is normally
    // negative, so ascender minus descender is the full height.
    const int ascender = int(face->size->metrics.ascender >> 6), descender = int(face->size->metrics.descender >> 6);
    const std::vector<std::u32string> lines = Lines(setter, Decode(text), width);
    const int lineHeight = std::max(1, (int)std::lround(size * style.lineSpacing));
    const int total = lineHeight * int(lines.size());
    // Text taller than the box gets a negative top when centred, and the row test below clips it
    // at both ends.
    int top = style.centreVertically ? (height - total) / 2 : 0;
    for (const std::u32string& line : lines)
    {
        // Centres the face's height in the line: with line height 19, ascender 15 and descender -4
        // the slack is 0 and the baseline lies 15 below top.
        const int baseline = top + (lineHeight - (ascender - descender)) / 2 + ascender;
        int pen = (width - setter.WidthOf(line)) / 2;
        for (const char32_t point : line)
        {
            RenderedGlyph glyph;
            if (!setter.Render(point, glyph))
                continue;
            for (int row = 0; row < glyph.rows && glyph.bitmap; ++row)
            {
                // vert.y is the glyph's top above the baseline, while y counts downwards, so it is
                // subtracted.
                const int y = baseline - int(glyph.vert.y) + row;
                if (y < 0 || y >= height)
                    continue;
                for (int column = 0; column < glyph.width; ++column)
                {
                    const int x = pen + int(glyph.vert.x) + column;
                    const int cover = glyph.bitmap[row * glyph.pitch + column];
                    if (x < 0 || x >= width || cover == 0)
                        continue;
                    uint8_t* pixel = &rgba[(size_t(y) * width + x) * 4];
                    for (int c = 0; c < 3; ++c)
                    {
                        // Coverage weighs text against what is already there: black over white at
                        // 128 gives 255 - 128 = 127, and at 255 the text colour itself.
                        const int mixed = pixel[c] + (style.colour[c] - pixel[c]) * cover / 255;
                        pixel[c] = uint8_t(std::clamp(mixed, 0, 255));
                    }
                }
            }
            pen += int(glyph.advance);
        }
        top += lineHeight;
    }
    return true;
}

void UploadShellPixels(GLuint& texture, int width, int height, const uint8_t* rgba)
{
    if (!texture)
    {
        GLES_CALL(GenTextures, 1, &texture);
        GLES_CALL(BindTexture, GL_TEXTURE_2D, texture);
        // The default minifying filter wants mipmaps, which are not made here, and ES 2 samples
        // sizes that are not powers of two only with clamped edges.
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    GLES_CALL(BindTexture, GL_TEXTURE_2D, texture);
    GLES_CALL(PixelStorei, GL_UNPACK_ALIGNMENT, 4);
    GLES_CALL(TexImage2D, GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void ShellTextPicture::Draw(const std::string& text, int x, int top, int width, int height,
                            const ShellTextStyle& style, int framebufferHeight)
{
    if (width <= 0 || height <= 0)
        return;
    char sizes[160];
    std::snprintf(sizes, sizeof(sizes), "%d %d %g %d %d %d %d %d %d %d %d %g|", width, height, style.pixelSize,
                  style.bold, style.colour[0], style.colour[1], style.colour[2], style.background[0],
                  style.background[1], style.background[2], style.centreVertically, style.lineSpacing);
    // The bar closing the numbers keeps a text that starts with digits from running into the line
    // spacing. Position is left out, so moving the box does not render it again.
    const std::string key = sizes + text;
    if (!m_Texture || key != m_Key)
    {
        std::vector<uint8_t> rgba;
        RenderShellText(text, width, height, style, rgba);
        UploadShellPixels(m_Texture, width, height, rgba.data());
        m_Key = key;
    }
    // The rectangle is measured from the bottom: in a framebuffer 480 tall, a box 30 high at top
    // 10 starts at 440.
    ShellDrawTextureInRect(m_Texture, width, height, x, framebufferHeight - top - height, width, height, true);
}

void ShellTextPicture::Release()
{
    // Without a context the name cannot be deleted, so it is only forgotten; clearing both members
    // makes the next Draw start afresh.
    if (m_Texture && GlContext::Current())
        GLES_CALL(DeleteTextures, 1, &m_Texture);
    m_Texture = 0;
    m_Key.clear();
}
