/*
 * Keeps the nested styles of rich text as full copies, so that closing a tag only has to drop the
 * last entry to restore the style before it.
 */
#include "Runtime/Misc/RichTextStyleStack.h"

RichTextStyleStack::RichTextStyleStack(uint32_t style, uint32_t colour, int32_t size) : m_Entries(kMemFont)
{
    RichTextStyle base = {style, colour, size, 0, {0.0f, 0.0f, 1.0f, 1.0f}};
    m_Entries.push_back(base);
}

void RichTextStyleStack::ApplyFormatChange(const RichTextFormatChange& change)
{
    if (change.flags & RichTextFormatChange::kClosing)
    {
        // The tag parser hands over balanced lists; the base entry stays even
        // if one is not.
        if (m_Entries.size() > 1)
            m_Entries.pop_back();
        return;
    }
    // Taken by value: push_back may move the storage that back() refers to.
    RichTextStyle top = m_Entries.back();
    if (change.flags & RichTextFormatChange::kBold)
        top.style |= RichTextStyle::kBold;
    if (change.flags & RichTextFormatChange::kItalic)
        top.style |= RichTextStyle::kItalic;
    if (change.flags & RichTextFormatChange::kColor)
        top.colour = change.format.colour;
    if (change.flags & RichTextFormatChange::kSize)
        top.size = change.format.size;
    if (change.flags & RichTextFormatChange::kMaterial)
        top.material = change.format.material;
    // Pushed even when none of the flags above is set, so that the matching closing change pops
    // its own entry.
    m_Entries.push_back(top);
}
