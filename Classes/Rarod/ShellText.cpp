#include "Classes/Rarod/ShellText.h"

#include <GLES2/gl2.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Classes/Platform/GlContext.h"
#include "Classes/Rarod/ShellGraphics.h"
#include "Runtime/GfxDevice/GlesCalls.h"

namespace
{
struct Faces
{
    FT_Library library = nullptr;
    FT_Face face[2] = {nullptr, nullptr}; // regular, bold
    bool tried[2] = {false, false};
};

Faces& TheFaces()
{
    static Faces faces;
    return faces;
}

// The file of the face fontconfig chooses for the pattern, or "".
std::string MatchedFile(const char* name)
{
    std::string file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pattern)
        return file;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result))
    {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

FT_Face FaceOf(bool bold)
{
    Faces& faces = TheFaces();
    const int i = bold ? 1 : 0;
    if (faces.tried[i])
        return faces.face[i];
    faces.tried[i] = true;
    if (!faces.library && FT_Init_FreeType(&faces.library) != 0)
        faces.library = nullptr;
    const std::string file = MatchedFile(bold ? "sans-serif:bold" : "sans-serif");
    if (faces.library && !file.empty() && FT_New_Face(faces.library, file.c_str(), 0, &faces.face[i]) != 0)
        faces.face[i] = nullptr;
    return faces.face[i];
}

// UTF-8 to code points; a broken sequence is one U+FFFD.
std::u32string Decode(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = (unsigned char)text[i];
        const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t point = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        bool ok = length > 0 && i + length <= text.size();
        for (int k = 1; ok && k < length; ++k)
        {
            const unsigned char next = (unsigned char)text[i + k];
            ok = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        out.push_back(ok ? point : U'\uFFFD');
        i += ok ? length : 1;
    }
    return out;
}

int Advance(FT_Face face, char32_t point)
{
    return FT_Load_Char(face, point, FT_LOAD_DEFAULT) == 0 ? int(face->glyph->advance.x >> 6) : 0;
}

int WidthOf(FT_Face face, const std::u32string& text)
{
    int width = 0;
    for (const char32_t point : text)
        width += Advance(face, point);
    return width;
}

// The lines of the text wrapped at spaces to the width; a word wider than
// the width has a line of its own.
std::vector<std::u32string> Lines(FT_Face face, const std::u32string& text, int width)
{
    std::vector<std::u32string> lines;
    size_t start = 0;
    for (;;)
    {
        const size_t end = std::min(text.find(U'\n', start), text.size());
        const std::u32string paragraph = text.substr(start, end - start);
        std::u32string line;
        size_t at = 0;
        while (at <= paragraph.size())
        {
            const size_t space = std::min(paragraph.find(U' ', at), paragraph.size());
            const std::u32string word = paragraph.substr(at, space - at);
            at = space + 1;
            if (word.empty())
                continue;
            const std::u32string longer = line.empty() ? word : line + U' ' + word;
            if (!line.empty() && WidthOf(face, longer) > width)
            {
                lines.push_back(line);
                line = word;
            }
            else
                line = longer;
        }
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
    FT_Face face = FaceOf(style.bold);
    if (!face && style.bold)
        face = FaceOf(false);
    const int size = std::max(1, (int)std::lround(style.pixelSize));
    if (!face || FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0)
        return false;
    const std::vector<std::u32string> lines = Lines(face, Decode(text), width);
    const int ascender = int(face->size->metrics.ascender >> 6), descender = int(face->size->metrics.descender >> 6);
    const int lineHeight = std::max(1, (int)std::lround(size * style.lineSpacing));
    const int total = lineHeight * int(lines.size());
    int top = style.centreVertically ? (height - total) / 2 : 0;
    for (const std::u32string& line : lines)
    {
        const int baseline = top + (lineHeight - (ascender - descender)) / 2 + ascender;
        int pen = (width - WidthOf(face, line)) / 2;
        for (const char32_t point : line)
        {
            if (FT_Load_Char(face, point, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot glyph = face->glyph;
            const FT_Bitmap& bitmap = glyph->bitmap;
            for (unsigned row = 0; row < bitmap.rows && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY; ++row)
            {
                const int y = baseline - glyph->bitmap_top + int(row);
                if (y < 0 || y >= height)
                    continue;
                for (unsigned column = 0; column < bitmap.width; ++column)
                {
                    const int x = pen + glyph->bitmap_left + int(column);
                    const int cover = bitmap.buffer[row * bitmap.pitch + column];
                    if (x < 0 || x >= width || cover == 0)
                        continue;
                    uint8_t* pixel = &rgba[(size_t(y) * width + x) * 4];
                    for (int c = 0; c < 3; ++c)
                    {
                        const int mixed = pixel[c] + (style.colour[c] - pixel[c]) * cover / 255;
                        pixel[c] = uint8_t(std::clamp(mixed, 0, 255));
                    }
                }
            }
            pen += int(glyph->advance.x >> 6);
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
    const std::string key = sizes + text;
    if (!m_Texture || key != m_Key)
    {
        std::vector<uint8_t> rgba;
        RenderShellText(text, width, height, style, rgba);
        UploadShellPixels(m_Texture, width, height, rgba.data());
        m_Key = key;
    }
    ShellDrawTextureInRect(m_Texture, width, height, x, framebufferHeight - top - height, width, height, true);
}

void ShellTextPicture::Release()
{
    if (m_Texture && GlContext::Current())
        GLES_CALL(DeleteTextures, 1, &m_Texture);
    m_Texture = 0;
    m_Key.clear();
}
