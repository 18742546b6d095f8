#pragma once
// Rich-text markup: tags such as <b>, <color=red> or <quad size=16 ...> in a
// UTF-16 text become a list of format changes; layout and the font's
// character requests walk a format stack alongside the text. The tag
// characters stay in the text (layout hides them).
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/dynamic_array.h"

struct TextFormat
{
    enum
    {
        kBold = 0x1,
        kItalic = 0x2
    };
    int32_t style;
    ColorRGBA32 colour;
    int32_t size; // 0: the font's own size
    int32_t material;
    float quad[4]; // x, y, width, height in texture coordinates
};

struct TextFormatChange
{
    enum Flags : int32_t
    {
        kBold = 0x1,
        kItalic = 0x2,
        kColor = 0x4,
        kSize = 0x8,
        kMaterial = 0x10,
        kQuad = 0x20,
        kClosing = 0x8000
    };
    int32_t position; // the tag's '<'
    int32_t length;   // '<' to '>' inclusive; 0 for the implicit close of a quad
    TextFormat format;
    int32_t flags;
};

class TextFormatStack
{
  public:
    // One base entry: material 0, quad (0, 0, 1, 1).
    TextFormatStack(int32_t style, ColorRGBA32 colour, int32_t size);

    void ApplyFormatChange(const TextFormatChange& change);

    const TextFormat& Top() const { return m_Entries.back(); }
    size_t Depth() const { return m_Entries.size(); }

  private:
    dynamic_array<TextFormat> m_Entries;
};

// The stack's start and one change; the members above under their own names.
inline TextFormatStack InitTextFormatStack(ColorRGBA32 colour, int32_t size, int32_t style)
{
    return TextFormatStack(style, colour, size);
}
inline void ApplyTextFormatChange(TextFormatStack& stack, const TextFormatChange& change)
{
    stack.ApplyFormatChange(change);
}

// The changes of a text; empty when its markup does not nest (the text then
// shows its tags and uses no formatting).
void ParseRichText(const uint16_t* text, int length, dynamic_array<TextFormatChange>& changes);
// Whether every closing change closes the innermost open one and none stays open.
bool ValidateRichTextNesting(const dynamic_array<TextFormatChange>& changes);
// A colour value: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" or one of the 22 names; white otherwise.
ColorRGBA32 ParseRichTextColor(const char* value, size_t length);
