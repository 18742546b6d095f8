// A style's text layouts, its measuring and its cursor positions.
#include <algorithm>
#include <cmath>
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMeshLayout.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIPixelSnap.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleInternal.h"
#include "Runtime/IMGUI/IMGUIState.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Both TextMeshLayout::Get calls in these methods pass this pair, so text is measured with the
// same tabs and line spacing it is laid out with.
const float kTabSize = 16.0f;
const float kLineSpacing = 1.0f;

// A text-alone style or an image that resolves to no texture gives (0, 0), so callers can add the
// result or take the larger without testing for an image first.
Vector2f ImageSize(const GUIStyle& style, const GUIContent& content)
{
    if (style.m_ImagePosition == kTextAlone)
        return Vector2f(0, 0);
    Texture* image = ResolveGUITexture(content.image);
    return image != nullptr ? Vector2f(float(image->GetImageWidth()), float(image->GetImageHeight())) : Vector2f(0, 0);
}

int LayoutAlignment(int alignment)
{
    return alignment >= 0 && alignment <= 8 ? alignment : 0;
}
} // namespace

// wrapWidth stays 0 unless the style wraps, and 0 means the lines are not wrapped. The rect is the
// area for the content itself: padding must already be off, as in GetContentTextLayout.
TextMeshLayout* GUIStyle::GetTextLayout(const Rectf& rect, const GUIContent& content, Font* font,
                                        const ColorRGBAf& color) const
{
    float wrapWidth = 0.0f;
    if (m_WordWrap)
    {
        // Null comes back here just for a wrapping style. An image-alone style that does not wrap
        // still gets a layout of its text, so a caller that must ignore that text checks
        // m_ImagePosition itself.
        if (m_ImagePosition == kImageAlone)
            return nullptr;
        wrapWidth = rect.width;
        const Vector2f image = ImageSize(*this, content);
        if (m_ImagePosition == kImageBeforeText && image.x > 0.0f)
        {
            // The image is shrunk to fit the rect but not enlarged, and a negative rect counts as
            // scale 0. A 64x32 image in a 100x16 rect gets min(100/64, 16/32) = 0.5, so it takes
            // 32 of the width and leaves 68 for the text to wrap in.
            const float s = std::min(1.0f, std::max(0.0f, std::min(rect.width / image.x, rect.height / image.y)));
            wrapWidth -= SnapToPixel(image.x * s);
        }
    }
    // The anchor matches the alignment; codes outside 0 ... 8 act as 0.
    return TextMeshLayout::Get(content.text, font, LayoutAlignment(m_Alignment), kTextAlignmentOfAnchor, wrapWidth,
                               kTabSize, kLineSpacing, m_RichText != 0, true, GUIColorToBytes(color), m_FontSize,
                               m_FontStyle);
}

// Takes no padding off the rect, unlike GetContentTextLayout, and uses the caller's colour as it
// is.
TextMeshLayout* GUIStyle::GetDrawTextLayout(const Rectf& rect, const GUIContent& content,
                                            const ColorRGBAf& color) const
{
    return GetTextLayout(rect, content, GetCurrentFont(), color);
}

// CalcSize, CalcHeight and both cursor methods get their layout here, so a size, a cursor position
// and a string index agree on where lines break. The colour comes from the normal state whatever
// state is being drawn, since these callers read only geometry from the layout.
TextMeshLayout* GUIStyle::GetContentTextLayout(const IMGUIState& state, const Rectf& rect,
                                               const GUIContent& content) const
{
    ColorRGBAf color = MultiplyColors(m_States[kNormal].textColor, MultiplyColors(state.color, state.contentColor));
    if (!state.enabled)
        color.a *= 0.5f;
    return GetTextLayout(PaddingReduced(rect), content, GetCurrentFont(), color);
}

// Without a font the height is 0, not an error.
float GUIStyle::GetLineHeight() const
{
    Font* font = GetCurrentFont();
    return font != nullptr ? font->GetLineSpacing(m_FontSize) : 0.0f;
}

// Adds up text and image, then padding, and lets the fixed sizes replace the result last. When
// both fixed sizes are set the content cannot change the answer, so no layout is made.
Vector2f GUIStyle::CalcSize(const IMGUIState& state, const GUIContent& content) const
{
    if (m_FixedWidth != 0.0f && m_FixedHeight != 0.0f)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    Vector2f text(0, 0);
    // The text's own size is its lines unwrapped: a layout of no width once
    // the padding is taken off (less than none would wrap at every word).
    const Rectf unbounded(0, 0, float(m_Padding.left + m_Padding.right), float(m_Padding.top + m_Padding.bottom));
    if (content.text.length != 0 && m_ImagePosition != kImageAlone)
        if (TextMeshLayout* layout = GetContentTextLayout(state, unbounded, content))
            text = Vector2f(layout->GetRect().width, layout->GetRect().height);
    const Vector2f image = ImageSize(*this, content);
    Vector2f size(0, 0);
    // With text of 50x16 and an image of 24x24, an image before the text gives 74x24 and an image
    // over the text gives 50x40.
    switch (m_ImagePosition)
    {
    case kImageBeforeText:
        size = Vector2f(text.x + image.x, std::max(text.y, image.y));
        break;
    case kImageOverText:
        size = Vector2f(std::max(text.x, image.x), text.y + image.y);
        break;
    case kImageAlone:
        size = image;
        break;
    case kTextAlone:
        size = text;
        break;
    default:
        break;
    }
    // Content with neither text nor image still gets one line of height, so an empty field does
    // not collapse to its padding. The width gets no such minimum.
    if (content.text.length == 0 && ResolveGUITexture(content.image) == nullptr && m_ImagePosition != kImageAlone)
        size.y = GetLineHeight();
    size.x += float(m_Padding.left + m_Padding.right);
    size.y += float(m_Padding.top + m_Padding.bottom);
    // A fixed size already includes the padding, so it replaces the sum: a fixed width of 100 with
    // padding 4 + 4 gives 100, not 108.
    if (m_FixedWidth != 0.0f)
        size.x = m_FixedWidth;
    if (m_FixedHeight != 0.0f)
        size.y = m_FixedHeight;
    return size;
}

// The width is the outer one, with padding still in it; GetContentTextLayout takes the padding off
// before wrapping. A fixed height is returned as it is, with no padding added.
float GUIStyle::CalcHeight(const IMGUIState& state, const GUIContent& content, float width) const
{
    if (m_FixedHeight != 0.0f)
        return m_FixedHeight;
    float text = 0.0f;
    // The height of 1000 stands for plenty of room. It enters the layout only through the scale of
    // an image before wrapped text, where it can matter just for images taller than 1000 less the
    // vertical padding.
    if (TextMeshLayout* layout = GetContentTextLayout(state, Rectf(0, 0, width, 1000), content))
        text = layout->GetRect().height;
    const float image = ImageSize(*this, content).y;
    float height = 0.0f;
    switch (m_ImagePosition)
    {
    case kImageBeforeText:
        height = std::max(text, image);
        break;
    case kImageOverText:
        height = text + image;
        break;
    case kImageAlone:
        height = image;
        break;
    case kTextAlone:
        height = text;
        break;
    default:
        break;
    }
    return height + float(m_Padding.top + m_Padding.bottom);
}

// The maximum is the width of the unwrapped text; the minimum is the same, or at most 32 for a
// style that wraps. Wrapping text 200 wide with a 16 wide image before it and padding 4 + 4 gives
// 32 + 16 + 8 = 56 and 200 + 16 + 8 = 224. The GUI state is not needed, as the text colour does
// not affect widths.
void GUIStyle::CalcMinMaxWidth(const IMGUIState&, const GUIContent& content, float& minWidth, float& maxWidth) const
{
    if (m_FixedWidth != 0.0f)
    {
        minWidth = maxWidth = m_FixedWidth;
        return;
    }
    // Size and style go into the layout only when m_Font resolves to a font. Otherwise the font
    // from GetCurrentFont is laid out with 0 for both.
    Font* own = dynamic_cast<Font*>(PPtr<Object>::FromInstanceID(m_Font).Resolve());
    TextMeshLayout* layout = TextMeshLayout::Get(content.text, GetCurrentFont(), LayoutAlignment(m_Alignment),
                                                 kTextAlignmentOfAnchor, 0.0f, kTabSize, kLineSpacing, m_RichText != 0,
                                                 true, ColorRGBA32(255, 255, 255, 255), own != nullptr ? m_FontSize : 0,
                                                 own != nullptr ? m_FontStyle : 0);
    const float width = layout != nullptr ? layout->GetRect().width : 0.0f;
    maxWidth = width;
    minWidth = m_WordWrap ? std::min(32.0f, width) : width;
    const float image = ImageSize(*this, content).x;
    if (image > 0.0f)
    {
        if (m_ImagePosition == kImageAlone)
            minWidth = maxWidth = image;
        else if (m_ImagePosition == kImageOverText)
        {
            minWidth = std::max(minWidth, image);
            maxWidth = std::max(maxWidth, image);
        }
        else if (m_ImagePosition == kImageBeforeText)
        {
            minWidth += image;
            maxWidth += image;
        }
    }
    minWidth += float(m_Padding.left + m_Padding.right);
    maxWidth += float(m_Padding.left + m_Padding.right);
}

// With no layout the answer is plain (0, 0), without the offsets. Otherwise the content offset and
// clipOffset are added, so a caller that wants the position without clipOffset has to subtract it.
Vector2f GUIStyle::GetCursorPixelPosition(const IMGUIState& state, const Rectf& rect, const GUIContent& content,
                                          int index) const
{
    TextMeshLayout* layout = GetContentTextLayout(state, rect, content);
    if (layout == nullptr)
        return Vector2f(0, 0);
    return layout->GetCursorPosition(PaddingReduced(rect), index) + m_ContentOffset + clipOffset;
}

// The inverse of GetCursorPixelPosition: it subtracts the same two offsets before asking the
// layout. Change the offsets in both methods together, or a click will land on a different
// character than the cursor shows.
int GUIStyle::GetCursorStringIndex(const IMGUIState& state, const Rectf& rect, const GUIContent& content,
                                   const Vector2f& point) const
{
    TextMeshLayout* layout = GetContentTextLayout(state, rect, content);
    if (layout == nullptr)
        return 0;
    return layout->GetCursorIndexAtPosition(PaddingReduced(rect), point - (m_ContentOffset + clipOffset));
}
