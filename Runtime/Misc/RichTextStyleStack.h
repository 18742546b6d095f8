#pragma once
// The style stack of one rich-text pass: an opening tag pushes a copy of the
// current style with the tag's change applied, a closing tag pops it.
#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

struct RichTextStyle
{
    enum
    {
        kBold = 0x1,
        kItalic = 0x2
    };
    uint32_t style;
    uint32_t colour;
    int32_t size; // 0: the font's own size
    int32_t material;
    float imageRect[4]; // x, y, width, height
};

struct RichTextFormatChange
{
    enum Flags : uint32_t
    {
        kBold = 0x1,
        kItalic = 0x2,
        kColor = 0x4,
        kSize = 0x8,
        kMaterial = 0x10,
        kImage = 0x20,
        kClosing = 0x8000
    };
    int startPosition;
    int skipLength;
    uint32_t flags;
    RichTextStyle format;
};

class RichTextStyleStack
{
  public:
    // One base entry: material 0, image rectangle (0, 0, 1, 1).
    RichTextStyleStack(uint32_t style, uint32_t colour, int32_t size);

    void ApplyFormatChange(const RichTextFormatChange& change);

    const RichTextStyle& Top() const { return m_Entries.back(); }
    size_t Depth() const { return m_Entries.size(); }

  private:
    dynamic_array<RichTextStyle> m_Entries;
};
